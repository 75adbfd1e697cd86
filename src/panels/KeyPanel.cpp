/*
 * Shows and edits the key: a three-segment source button cycles MANUAL, AUTO and MIDI through the
 * "keyAuto" and "keyMidi" parameters, two combo boxes are attached to the root and scale
 * parameters, and a status line and a wheel of twelve pitch classes show the key in effect. Paint
 * reads the display feed (effective key, detected key, last MIDI pitch class, confidence), and
 * keyInView decides which key is drawn. A 50 ms timer keeps the button and the box locks in step
 * with the parameters and repaints, until the panel is no longer inside an editor. A click on the
 * wheel sets the root and drops back to manual. After dropServices, paint, clicks and cycling do
 * nothing.
 */
#include "KeyPanel.h"

#include "lookandfeel/VeskFonts.h"
#include "model/ParameterGesture.h"
#include "model/ParameterIds.h"
#include "model/ParameterLookup.h"
#include "model/SpectralDisplay.h"
#include "panels/EngineRows.h"
#include "processor/EditorServices.h"
#include "uicommon/KeyAndScale.h"

namespace vesk
{

KeyInView keyInView (int effectiveRoot, int effectiveScale, bool keyAuto, bool keyMidi, int lastMidiPitchClass, int detectedKey) noexcept
{
    KeyInView key { effectiveRoot, effectiveScale };

    // AUTO leads only when MIDI is off or no MIDI note has arrived yet, and only once a key has
    // been detected; detected values 0 to 11 give scale 0 and 12 and up give scale 1, so 14
    // becomes root 2, scale 1.
    if (keyAuto && (! keyMidi || lastMidiPitchClass < 0) && detectedKey >= 0)
        key = { detectedKey % 12, detectedKey > 11 ? 1 : 0 };

    // Wraps negatives as well, so a root of -1 becomes 11.
    key.root = ((key.root % 12) + 12) % 12;
    // Keeps the scale within the 15 scale names the scale box lists.
    key.scale = juce::jlimit (0, 14, key.scale);
    return key;
}

juce::String keyStatusText (KeyInView key, bool keyAuto, bool keyMidi, int lastMidiPitchClass, int detectedKey, float confidence)
{
    auto text = juce::String (noteName (key.root)) + "  " + scaleDisplayName (key.scale);

    // Under MIDI with a note received, the confidence is left out and the prefix is added.
    if (keyMidi && lastMidiPitchClass >= 0)
        return "MIDI  " + text;

    // Confidence falls into three bands: 0.7 gives High, 0.5 gives Med and 0.2 gives Low.
    if (keyAuto && detectedKey >= 0)
        text << juce::String::fromUTF8 (" \xc2\xb7 ") << (confidence >= 0.66f ? "High" : (confidence >= 0.33f ? "Med" : "Low"));

    return text;
}

std::optional<int> keyWheelRootAt (juce::Point<float> d) noexcept
{
    // Offsets closer than 10 units to the centre (squared distance under 100) pick nothing.
    if (d.x * d.x + d.y * d.y < 100.0f)
        return std::nullopt;

    // Screen y grows downwards, so positive angles run clockwise from the right-hand side.
    const auto degrees = juce::radiansToDegrees (std::atan2 (d.y, d.x));
    // Adding 90 degrees puts 0 at the top and each pitch class spans 30 degrees: straight up gives
    // 0, right gives 3, down gives 6, left gives 9; up-left at -150 degrees rounds to -2 and wraps
    // to 10.
    return ((juce::roundToInt ((degrees + 90.0f) / 30.0f) % 12) + 12) % 12;
}

bool writeNextKeySource (const ParameterServices& parameters)
{
    auto* keyAuto = parameters.parameter (ParamId::keyAuto);
    auto* keyMidi = parameters.parameter (ParamId::keyMidi);

    if (keyAuto == nullptr || keyMidi == nullptr)
        return false;

    // A parameter counts as on when its plain value is above 0.5.
    const auto isOn = [] (const juce::RangedAudioParameter& p)
    { return p.convertFrom0to1 (p.getValue()) > 0.5f; };
    const auto next = nextKeySource (isOn (*keyAuto), isOn (*keyMidi));
    // Each flag is written as its own one-shot gesture.
    ParameterGesture::setPlainOnce (keyAuto, next.keyAuto ? 1.0f : 0.0f);
    ParameterGesture::setPlainOnce (keyMidi, next.keyMidi ? 1.0f : 0.0f);
    return true;
}

KeyPanel::KeyPanel (vesk::ParameterServices* parameters, const vesk::DisplayFeed* display, const SkinPalette* paletteToUse)
    : VeskPanel (paletteToUse), parameterServices (parameters), displayFeed (display)
{
    // The segment count, labels and canvas flag are stored as component properties; syncButtons
    // later keeps "segActive" on the lit segment.
    sourceButton.getProperties().set ("seg", 3);
    sourceButton.getProperties().set ("segLabels", "MANUAL|AUTO|MIDI");
    sourceButton.getProperties().set ("onCanvas", true);
    sourceButton.setTooltip ("Key source - MANUAL (Root/Scale), AUTO (Krumhansl-Schmuckler detect), MIDI (last note-on sets the root). "
                             "Precedence MIDI > Auto > manual.");

    if (palette != nullptr)
    {
        sourceButton.setColour (juce::TextButton::buttonColourId, (*palette)[PaletteSlot::labelInk]);
        sourceButton.setColour (juce::TextButton::buttonOnColourId, (*palette)[PaletteSlot::inkOnLight]);
    }

    sourceButton.onClick = [this] { cycleKeySource(); };
    addAndMakeVisible (sourceButton);

    const auto setUpBox = [this] (juce::ComboBox& box, const juce::StringArray& items)
    {
        // Item IDs start at 1 because a JUCE ComboBox reserves ID 0 for no selection.
        box.addItemList (items, 1);
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        box.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);

        if (palette != nullptr)
            box.setColour (juce::ComboBox::textColourId, (*palette)[PaletteSlot::ink]);

        addAndMakeVisible (box);
    };

    juce::StringArray roots, scales;

    for (int i = 0; i < 12; ++i)
        roots.add (vesk::noteName (i));

    for (int i = 0; i < 15; ++i)
        scales.add (vesk::scaleDisplayName (i));

    setUpBox (rootBox, roots);

    // Without services or the parameter the box stays unbound and shows no parameter value.
    if (parameterServices != nullptr)
        if (auto* parameter = parameterServices->parameter (vesk::ParamId::keyRoot))
            rootAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, rootBox);

    setUpBox (scaleBox, scales);

    if (parameterServices != nullptr)
        if (auto* parameter = parameterServices->parameter (vesk::ParamId::scale))
            scaleAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*parameter, scaleBox);

    // Sets the button and the box locks at once rather than on the first timer tick.
    syncButtons();
    startTimer (50);
    setSize (248, 300);
}

KeyPanel::~KeyPanel()
{
    // The timer is stopped first so no callback runs while the panel is being torn down.
    stopTimer();
    rootAttachment.reset();
    scaleAttachment.reset();
}

void KeyPanel::dropServices()
{
    // With these null, readsOn reports off, paint draws nothing and clicks and cycling are
    // ignored.
    parameterServices = nullptr;
    displayFeed = nullptr;
}

void KeyPanel::releaseBindings()
{
    rootAttachment.reset();
    scaleAttachment.reset();
}

bool KeyPanel::readsOn (ParamId id) const
{
    if (parameterServices == nullptr)
        return false;

    auto* parameter = parameterServices->parameter (id);
    return parameter != nullptr && parameter->convertFrom0to1 (parameter->getValue()) > 0.5f;
}

void KeyPanel::writePlain (ParamId id, float plain)
{
    if (parameterServices == nullptr)
        return;

    ParameterGesture::setPlainOnce (parameterServices->parameter (id), plain);
}

void KeyPanel::resized()
{
    const auto innerWidth = juce::jmax (getWidth() - 20, 0);
    auto remaining = juce::jmax (getHeight() - 20, 0);
    auto y = 10;

    // Each step takes at most what height is left, so on a short panel the later parts get zero
    // height instead of running past the bottom.
    const auto take = [&] (int amount)
    {
        const auto taken = juce::jmin (remaining, amount);
        remaining -= taken;
        y += taken;
        return taken;
    };

    auto height = juce::jmin (remaining, 24);
    sourceButton.setBounds (10, y, innerWidth, height);
    take (height);
    take (6);

    // At the default width of 248 the inner width is 228, so root and scale boxes are 111 wide
    // with a 6-unit gap.
    const auto half = juce::jmin (innerWidth, innerWidth / 2 - 3);
    const auto gap = juce::jmin (innerWidth - half, 6);
    height = juce::jmin (remaining, 24);
    rootBox.setBounds (10, y, half, height);
    scaleBox.setBounds (10 + half + gap, y, innerWidth - half - gap, height);
    take (height);
    take (4);

    height = juce::jmin (remaining, 16);
    statusBounds = { 10, y, innerWidth, height };
    take (height);
    // Moves y without shrinking the remaining height; the wheel then gives up 12 units of height
    // and width, so at 248 by 300 it is 216 by 194 at (16, 90).
    y += 6;

    wheelBounds = { 16, y, juce::jmax (innerWidth - 12, 0), juce::jmax (remaining - 12, 0) };
}

juce::Point<float> KeyPanel::getWheelCentre() const noexcept
{
    return { (float) (wheelBounds.getX() + wheelBounds.getWidth() / 2), (float) (wheelBounds.getY() + wheelBounds.getHeight() / 2) };
}

void KeyPanel::syncButtons()
{
    const auto keyAuto = readsOn (vesk::ParamId::keyAuto);
    const auto keyMidi = readsOn (vesk::ParamId::keyMidi);
    // MIDI wins over AUTO, which wins over manual: segment 2, 1 or 0.
    const auto source = keyMidi ? 2 : (keyAuto ? 1 : 0);

    // Repaints the button only when the lit segment changes.
    if ((int) sourceButton.getProperties().getWithDefault ("segActive", -1) != source)
    {
        sourceButton.getProperties().set ("segActive", source);
        sourceButton.repaint();
    }

    const auto lastMidi = displayFeed != nullptr ? displayFeed->getLastMidiPitchClass() : -1;
    const auto lock = [] (juce::ComboBox& box, bool locked)
    {
        box.setAlpha (locked ? 0.65f : 1.0f);
        box.setInterceptsMouseClicks (! locked, ! locked);
    };

    // The root is locked under AUTO, and under MIDI once a note has set it; the scale is locked
    // only under AUTO. Locked boxes are dimmed and take no clicks.
    lock (rootBox, keyAuto || (keyMidi && lastMidi >= 0));
    lock (scaleBox, keyAuto);
}

void KeyPanel::cycleKeySource()
{
    if (parameterServices == nullptr || ! writeNextKeySource (*parameterServices))
        return;

    syncButtons();
    repaint();
}

void KeyPanel::timerCallback()
{
    // The timer stops itself when no editor is above the panel, and nothing here starts it again.
    if (vesk::findParentEditor (*this) == nullptr)
    {
        stopTimer();
        return;
    }

    syncButtons();
    repaint();
}

void KeyPanel::mouseDown (const juce::MouseEvent& e)
{
    if (parameterServices == nullptr || ! wheelBounds.toFloat().contains (e.position))
        return;

    const auto root = vesk::keyWheelRootAt (e.position - getWheelCentre());

    if (! root.has_value())
        return;

    // Picking a root on the wheel clears both source flags, so the source becomes manual; each
    // write is a separate gesture.
    writePlain (vesk::ParamId::keyRoot, (float) *root);
    writePlain (vesk::ParamId::keyAuto, 0.0f);
    writePlain (vesk::ParamId::keyMidi, 0.0f);
    syncButtons();
    repaint();
}

void KeyPanel::paint (juce::Graphics& g)
{
    if (palette == nullptr || parameterServices == nullptr || displayFeed == nullptr)
        return;

    const auto& p = *palette;
    const auto keyAuto = readsOn (vesk::ParamId::keyAuto);
    const auto keyMidi = readsOn (vesk::ParamId::keyMidi);
    const auto lastMidi = displayFeed->getLastMidiPitchClass();
    const auto detected = displayFeed->getDetectedKey();
    const auto key = vesk::keyInView (displayFeed->getEffectiveKeyRoot(), displayFeed->getEffectiveScaleIndex(), keyAuto,
                                      keyMidi, lastMidi, detected);

    g.setColour (p[PaletteSlot::ink]);
    g.setFont (VeskFonts::plain (11.0f, 0.05f));
    g.drawText (vesk::keyStatusText (key, keyAuto, keyMidi, lastMidi, detected, displayFeed->getKeyConfidence()), statusBounds,
                juce::Justification::centred, true);

    paintKeyWheel (g, key, detected);
}

void KeyPanel::paintKeyWheel (juce::Graphics& g, KeyInView key, int detected)
{
    const auto& p = *palette;
    const auto centre = getWheelCentre();
    // Half the smaller wheel side less 16 keeps the note circles inside the wheel area; below a
    // radius of 8 the wheel is not drawn.
    const auto radius = (float) juce::jmin (wheelBounds.getWidth(), wheelBounds.getHeight()) * 0.5f - 16.0f;

    if (radius < 8.0f)
        return;

    for (int i = 0; i < 12; ++i)
    {
        // Uses the same layout as keyWheelRootAt: pitch class 0 at the top and then clockwise in
        // 30-degree steps.
        const auto angle = juce::degreesToRadians ((float) (30 * i - 90));
        const juce::Point<float> position (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle));
        // The interval above the root, wrapped into 0 to 11, decides whether the pitch class is in
        // the scale.
        const auto interval = ((i - key.root) % 12 + 12) % 12;
        const auto inScale = vesk::display::isScaleDegree (key.scale, interval);
        const auto isRoot = i == key.root;
        const auto diameter = isRoot ? 22.0f : 18.0f;
        const auto circle = juce::Rectangle<float> (diameter, diameter).withCentre (position);

        if (isRoot)
        {
            g.setColour (p[PaletteSlot::highlight]);
            g.fillEllipse (circle);
        }
        else if (inScale)
        {
            g.setColour (p.withAlphaByte (PaletteSlot::ink, 217));
            g.fillEllipse (circle);
        }
        else
        {
            g.setColour (p.withAlphaByte (PaletteSlot::ink, 41));
            g.drawEllipse (circle, 1.2f);
        }

        // The ring marks only the detected root; the scale part of the detected value is dropped
        // by the modulo.
        if (detected >= 0 && i == detected % 12)
        {
            g.setColour (p[PaletteSlot::keyMark]);
            g.drawEllipse (circle.expanded (3.2f), 1.8f);
        }

        g.setColour (p[isRoot || inScale ? PaletteSlot::inkOnLight : PaletteSlot::secondaryInk]);
        g.setFont (isRoot ? VeskFonts::bold (10.0f) : VeskFonts::plain (9.0f));
        g.drawText (vesk::noteName (i), circle, juce::Justification::centred, false);
    }
}

} // namespace vesk
