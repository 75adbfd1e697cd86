// Writes what the processor itself says about its parameters and programs, so the VST3 host
// test can check that a host sees exactly the same through the plug-in module.

#include "processor/TavrinAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vesk_describe <output file>\n";
        return 2;
    }

    // Construction installs the preset pack into the user folder: keep it away from the real one.
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vesk-describe-", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");

    juce::String out;

    {
        juce::ScopedJuceInitialiser_GUI init;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto processor = std::make_unique<TavrinAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        const auto& params = processor->getParameters();

        for (int i = 0; i < params.size(); ++i)
        {
            auto* p = params[i];
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            out << "param\t" << i << "\t" << (withId != nullptr ? withId->getParameterID() : juce::String())
                << "\t" << p->getName (256) << "\t" << juce::String (p->getDefaultValue(), 6)
                << "\t" << p->getNumSteps() << "\t" << (p->isAutomatable() ? 1 : 0)
                << "\t" << (p->isBoolean() ? 1 : 0) << "\t" << (p->isDiscrete() ? 1 : 0) << "\n";
        }

        out << "bypass\t" << (processor->getBypassParameter() != nullptr ? processor->getBypassParameter()->getParameterIndex() : -1) << "\n";

        for (int k = 0; k < processor->getNumPrograms(); ++k)
            out << "program\t" << k << "\t" << processor->getProgramName (k) << "\n";

        // The normalised values each program sets, for a selection of programs.
        for (const int k : { 0, 1, 7, 60, 120 })
        {
            processor->loadFactoryProgram (k);
            out << "programvalues\t" << k;

            for (auto* p : params)
                out << "\t" << juce::String (p->getValue(), 6);

            out << "\n"
                << "programplain\t" << k;

            for (auto* p : params)
                if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                    out << "\t" << withId->getParameterID() << "="
                        << juce::String (processor->getParameterTree().getRawParameterValue (withId->getParameterID())->load(), 6);

            out << "\n";
        }
    }

    home.deleteRecursively();
    juce::DeletedAtShutdown::deleteAll();

    return juce::File (argv[1]).replaceWithText (out) ? 0 : 1;
}
