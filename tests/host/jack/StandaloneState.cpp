// Prints, for the standalone's audio test, the plug-in state of a factory program as the
// standalone keeps it in its settings ("filterState", the framework's base-64 form), and what the
// processor and the canvas say about it at 48 kHz with blocks of 1024: the latency, the program's
// Time and the echo time the Delay lane shows (lowest and highest over the lane), so that the test
// can tell a fault of its own from one of the product.
//
// Usage: vesk_standalone_state <program name> [--mix M] [--fft I] [--advanced] [--skin N]
// (HOME must be a folder of the test's own: constructing the processor installs the factory
// presets there)

#include "model/ParameterIds.h"
#include "processor/TavrinAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vesk_standalone_state <program name> [--mix M] [--fft I] [--advanced] [--skin N]\n";
        return 2;
    }

    const juce::String programName (argv[1]);
    juce::ScopedJuceInitialiser_GUI init;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<TavrinAudioProcessor>();

    int program = -1;

    for (int k = 0; k < processor->getNumPrograms(); ++k)
        if (processor->getProgramName (k) == programName)
            program = k;

    if (program < 0)
    {
        std::cerr << "no factory program named " << programName << "\n";
        return 1;
    }

    processor->loadFactoryProgram (program);

    for (int i = 2; i < argc; ++i)
    {
        const juce::String option (argv[i]);

        if (option == "--mix" && i + 1 < argc)
            processor->parameterServices().setParameterPlainValue (vesk::ParamId::mix, (float) juce::String (argv[++i]).getDoubleValue());
        else if (option == "--fft" && i + 1 < argc) // the FFT SIZE choice: 0 2048, 1 1024, 2 512, 3 MULTI
            processor->parameterServices().setParameterPlainValue (vesk::ParamId::fftSize, (float) juce::String (argv[++i]).getIntValue());
        else if (option == "--skin" && i + 1 < argc)
            processor->parameterServices().setUiSkin (juce::String (argv[++i]).getIntValue());
        else if (option == "--advanced")
            processor->parameterServices().setUiView (0);
        else
        {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }

    constexpr double rate = 48000.0;
    constexpr int block = 1024;
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int i = 0; i < 8; ++i)
    {
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    std::array<float, 128> lane {};
    processor->laneDocument().getLaneModel().renderDelayLane (lane.data(), (int) lane.size(), false, false);
    const auto [lowest, highest] = std::minmax_element (lane.begin(), lane.end());

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    std::cout << "program=" << program << "\n"
              << "latency=" << processor->getLatencySamples() << "\n"
              << "time_ms=" << processor->getParameterTree().getRawParameterValue (vesk::idText (vesk::ParamId::time))->load() << "\n"
              << "canvas_echo_ms_low=" << processor->displayFeed().delayMsAt (*lowest) << "\n"
              << "canvas_echo_ms_high=" << processor->displayFeed().delayMsAt (*highest) << "\n"
              << "filterState=" << state.toBase64Encoding() << "\n";

    processor->releaseResources();
    return 0;
}
