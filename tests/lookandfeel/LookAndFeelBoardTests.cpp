/*
 * Renders every button, slider and popover style of VeskLookAndFeel in each of five skins on one
 * Board, then checks sampled pixels against colours derived from the palette. Further tests cover
 * button text colours, sub-text and ellipsis in the preset field, tiny rotaries, tooltips and the
 * shared helpers. Board lays controls on a six-column grid with a caption each, and holds the
 * palette that its look and feel reads through a pointer, so setSkin only reassigns the palette
 * and reapplies colours. Variants builds one control per variant and keeps pointers to them, and
 * the at, near and nearestDistance helpers compare pixels relative to each control. The last test
 * writes the boards as PNGs next to the executable.
 */
#include "lookandfeel/VeskFonts.h"
#include "lookandfeel/VeskGlyphs.h"
#include "lookandfeel/VeskLookAndFeel.h"
#include "support/ImageFiles.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using vesk::activeSegmentIndex;
using vesk::layoutTooltipText;
using vesk::paintBevelledBody;
using vesk::placeTooltipBox;
using vesk::popoverSurfaceFill;
using vesk::popoverSurfaceOutline;
using vesk::SkinPalette;
using vesk::skinPalette0;
using vesk::skinPalette1;
using vesk::skinPalette3;
using vesk::skinPaletteFor;
using vesk::VeskFonts;
using vesk::VeskGlyphs;
using vesk::VeskLookAndFeel;

namespace
{

using juce::Colour;

juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

/** A TextButton painted as highlighted and/or pressed, whatever the mouse does. */
struct StateButton : juce::TextButton
{
    // These flags replace the mouse state: paintButton ignores the framework's highlighted and
    // down arguments and passes the flags instead.
    bool highlighted = false, down = false;

    void paintButton (juce::Graphics& g, bool, bool) override { TextButton::paintButton (g, highlighted, down); }
};

/** A cell that paints through one look-and-feel call. */
struct PaintCell : juce::Component
{
    // Called on every paint, so it must be set before the cell is painted; calling an empty
    // std::function throws std::bad_function_call.
    std::function<void (juce::Graphics&, PaintCell&)> painter;
    void paint (juce::Graphics& g) override { painter (g, *this); }
};

struct Bubble : juce::BubbleComponent
{
    // Fixed 60 x 20 content with nothing inside, so drawBubble can be exercised without real
    // content.
    void getContentSize (int& w, int& h) override { w = 60; h = 20; }
    void paintContent (juce::Graphics&, int, int) override {}
};

/** Every look variant of the look and feel, on the content's body colour. */
struct Board : juce::Component
{
    // The look and feel keeps a pointer to this member. Declared before laf, it is built before
    // the look and feel and destroyed after it.
    SkinPalette palette;
    VeskLookAndFeel laf;
    juce::OwnedArray<juce::Component> controls;
    juce::StringArray captions;
    juce::Component calloutParent;
    std::unique_ptr<juce::CallOutBox> callout;
    juce::Label calloutContent;
    Bubble bubble;

    // Each control gets a 168 x 64 cell, six to a row.
    static constexpr int cellW = 168, cellH = 64, columns = 6;

    Board()
    {
        // The address is taken before palette holds skin 1. This works because laf reads through
        // the pointer at paint time.
        setLookAndFeel (&laf);
        laf.setPalette (&palette);
        palette = skinPaletteFor (1);

        calloutContent.setSize (60, 30);
        // Given calloutParent as its parent, the call-out box stays off the desktop. It exists
        // only to be passed to drawCallOutBoxBackground.
        callout = std::make_unique<juce::CallOutBox> (calloutContent, juce::Rectangle<int> (100, 100, 10, 10), &calloutParent);
    }

    ~Board() override
    {
        // calloutContent is declared after callout and so would be destroyed first. Resetting here
        // removes the box while its content still exists.
        callout.reset();
        setLookAndFeel (nullptr);
    }

    void setSkin (int id)
    {
        // Replaces the palette in place, and laf sees the new skin through its pointer; the text
        // colours derived from it must then be set again.
        palette = skinPaletteFor (id);
        applyColours();
    }

    template <typename C>
    C& add (const juce::String& caption, std::unique_ptr<C> control, int w, int h)
    {
        // The index picks the cell: x = (index % 6) * 168 + 10 and y = (index / 6) * 64 + 22,
        // leaving room for a caption 13 px above. For example, index 6 sits at (10, 86). The board
        // grows to whole rows: 7 controls give (7 + 5) / 6 = 2 rows, so a height of 138.
        const auto index = controls.size();
        const auto x = (index % columns) * cellW + 10;
        const auto y = (index / columns) * cellH + 22;
        control->setBounds (x, y, w, h);
        addAndMakeVisible (*control);
        captions.add (caption);
        auto& ref = *control;
        // controls takes ownership; the reference returned stays valid for as long as the board
        // does.
        controls.add (control.release());
        setSize (columns * cellW, (controls.size() + columns - 1) / columns * cellH + 10);
        return ref;
    }

    StateButton& button (const juce::String& caption, const juce::String& text, std::initializer_list<std::pair<const char*, juce::var>> buttonProperties,
                         int w = 96, int h = 24, bool toggled = false, bool highlighted = false, bool down = false)
    {
        // Properties choose the variant, and toggled, highlighted and down fix the painted state,
        // so each render is the same whatever the mouse does.
        auto b = std::make_unique<StateButton>();
        b->setButtonText (text);
        for (auto& [name, value] : buttonProperties)
            b->getProperties().set (name, value);
        b->setToggleState (toggled, juce::dontSendNotification);
        b->highlighted = highlighted;
        b->down = down;
        return add (caption, std::move (b), w, h);
    }

    juce::Slider& slider (const juce::String& caption, juce::Slider::SliderStyle style, const char* property, double value, int w, int h)
    {
        auto s = std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox);
        s->setRange (0.0, 1.0);
        s->setValue (value, juce::dontSendNotification);
        // The rotary arc runs from 1.25π to 2.75π, so a value of 0.5 lands at 2π, pointing
        // straight up, which is where the rotary checks sample. A null property adds no variant
        // flag.
        s->setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);
        if (property != nullptr)
            s->getProperties().set (property, true);
        return add (caption, std::move (s), w, h);
    }

    PaintCell& cell (const juce::String& caption, int w, int h, std::function<void (juce::Graphics&, PaintCell&)> painter)
    {
        auto c = std::make_unique<PaintCell>();
        c->painter = std::move (painter);
        return add (caption, std::move (c), w, h);
    }

    /** The colours the content gives its controls. */
    void applyColours()
    {
        // Off text uses slot 49, but stepper and combolike buttons use slot 17. On text uses slot
        // 17, but sw and menu buttons use slot 48. Combo boxes get slot 49 text with a transparent
        // background and outline.
        for (auto* c : controls)
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (c))
            {
                const auto& props = b->getProperties();
                auto off = palette[49], on = palette[17];

                // A property that was never set reads as a void var, which converts to false.
                if (props["stepper"] || props["combolike"])
                    off = palette[17];
                if (props["sw"] || props["menu"])
                    on = palette[48];

                b->setColour (juce::TextButton::textColourOffId, off);
                b->setColour (juce::TextButton::textColourOnId, on);
            }

            if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            {
                box->setColour (juce::ComboBox::textColourId, palette[49]);
                box->setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
                box->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
            }
        }

        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        // The ground is slot 1. Each caption is drawn 13 px above its control in slot 49 at 0.8,
        // up to the cell width less 12 px, with an ellipsis if it is too long.
        g.fillAll (palette[1]);
        g.setColour (palette[49].withAlpha (0.8f));

        for (int i = 0; i < captions.size(); ++i)
        {
            const auto* c = controls[i];
            VeskGlyphs::drawText (g, captions[i], VeskFonts::plain (9.0f), juce::Rectangle<int> (c->getX(), c->getY() - 13, cellW - 12, 12),
                                  juce::Justification::centredLeft, true);
        }
    }
};

struct Variants
{
    Board board;

    // Non-owning pointers into board.controls, valid while board lives.
    StateButton *ghost, *swOff, *swOn, *pillOff, *pillOn, *pillHover, *pillOnCanvas, *combolike, *combolikeSub, *combolikeCrowded,
        *stepper, *stepperHover, *chipOff, *chipOn, *chipSeg, *segPlain, *segOffNegative, *segOnNegative, *segOne, *segZero, *menu,
        *action, *actionDown, *danger, *dangerDown, *plainDown, *stopLoop, *segOnCanvas, *chipHover, *combolikeHover, *menuHover, *actionHover,
        *dangerHover, *plainHover;
    juce::ComboBox* combo;
    juce::Slider *vfader, *crossfader, *hero, *normal, *ghostKnob;
    PaintCell *tickOn, *tickOff, *tooltip, *bubbleCell, *calloutCell, *symbols, *mappedCharacters;

    // Creation order fixes each control's cell. Checks sample relative to the control through
    // at(), so reordering moves cells without changing what is measured.
    Variants()
    {
        auto& b = board;
        ghost = &b.button ("ghost", "", { { "ghost", true } });
        swOff = &b.button ("sw off", "", { { "sw", true } }, 56, 26);
        swOn = &b.button ("sw on", "", { { "sw", true } }, 56, 26, true);
        pillOff = &b.button ("pill", "SIMPLE", { { "pill", true } }, 88, 26);
        pillOn = &b.button ("pill toggled", "AUTO-SHAPE", { { "pill", true } }, 120, 22, true);
        pillHover = &b.button ("pill highlighted", "ADVANCED", { { "pill", true } }, 88, 26, false, true);
        pillOnCanvas = &b.button ("pill onCanvas", "SIMPLE", { { "pill", true }, { "onCanvas", true } }, 88, 26);
        combolike = &b.button ("combolike", "Init Patch", { { "combolike", true } }, 150, 30);
        combolikeSub = &b.button ("combolike comboSub", "Warm Pad", { { "combolike", true }, { "comboSub", "Pads" } }, 150, 30);
        combolikeCrowded = &b.button ("combolike crowded",
                                      "Long Preset Name",
                                      { { "combolike", true }, { "comboSub", "A Very Long Folder Name" } }, 150, 30);
        stepper = &b.button ("stepper", utf8 ("\xe2\x80\xb9"), { { "stepper", true } }, 32, 30);
        stepperHover = &b.button ("stepper highlighted", utf8 ("\xe2\x80\xba"), { { "stepper", true } }, 32, 30, false, true);
        chipOff = &b.button ("toolChip", "UNDO", { { "toolChip", true } }, 32, 22);
        chipOn = &b.button ("toolChip toggled", "?", { { "toolChip", true } }, 22, 22, true);
        // Two segments named by the "|"-separated list, with segment 1 active.
        chipSeg = &b.button ("toolChip seg 2", "", { { "toolChip", true }, { "seg", 2 }, { "segLabels", "1|2" }, { "segActive", 1 } }, 42, 22);
        segPlain = &b.button ("seg 3", "", { { "seg", 3 }, { "segLabels", "MANUAL|AUTO|MIDI" }, { "segActive", 1 } }, 150, 20);
        // segActive -1 leaves the choice to the toggle state, as ActiveSegmentRule below pins
        // down.
        segOffNegative = &b.button ("seg -1 off", "", { { "seg", 2 }, { "segLabels", "MS|SYNC" }, { "segActive", -1 } }, 80, 20);
        segOnNegative = &b.button ("seg -1 on", "", { { "seg", 2 }, { "segLabels", "FREE|SYNC" }, { "segActive", -1 } }, 80, 20, true);
        segOne = &b.button ("toolChip seg 1", "COPY", { { "toolChip", true }, { "seg", 1 }, { "segLabels", "A|B" } }, 42, 22, true);
        // With seg 1 or 0, the chip is drawn as one bevelled body when toggled, like a plain tool
        // chip.
        segZero = &b.button ("toolChip seg 0", "COPY", { { "toolChip", true }, { "seg", 0 } }, 42, 22, true);
        menu = &b.button ("menu", "STORY", { { "menu", true } }, 80, 22);
        action = &b.button ("action", "RESET", { { "action", true } }, 60, 22);
        actionDown = &b.button ("action down", "SET B", { { "action", true } }, 60, 22, false, false, true);
        danger = &b.button ("danger", "PANIC", { { "danger", true } }, 82, 22);
        dangerDown = &b.button ("danger down", "PANIC", { { "danger", true } }, 82, 22, false, false, true);
        plainDown = &b.button ("plain down", "", {}, 60, 22, false, false, true);
        stopLoop = &b.button ("toolChip symbol", utf8 ("\xe2\x96\xa0 STOP LOOP"), { { "toolChip", true } }, 120, 22);
        segOnCanvas = &b.button ("seg 3 onCanvas", "", { { "seg", 3 }, { "segLabels", "MANUAL|AUTO|MIDI" }, { "segActive", 0 }, { "onCanvas", true } },
                                 150, 20);
        chipHover = &b.button ("toolChip highlighted", "REDO", { { "toolChip", true } }, 32, 22, false, true);
        combolikeHover = &b.button ("combolike highlighted", "Init Patch", { { "combolike", true } }, 150, 30, false, true);
        menuHover = &b.button ("menu highlighted", "STORY", { { "menu", true } }, 80, 22, false, true);
        actionHover = &b.button ("action highlighted", "RESET", { { "action", true } }, 60, 22, false, true);
        dangerHover = &b.button ("danger highlighted", "PANIC", { { "danger", true } }, 82, 22, false, true);
        plainHover = &b.button ("plain highlighted", "", {}, 60, 22, false, true);

        auto comboBox = std::make_unique<juce::ComboBox>();
        comboBox->addItemList ({ "Minor", "Major" }, 1);
        comboBox->setSelectedId (1, juce::dontSendNotification);
        combo = &b.add ("combo box", std::move (comboBox), 110, 22);

        vfader = &b.slider ("vfader", juce::Slider::LinearVertical, "vfader", 0.8, 24, 56);
        crossfader = &b.slider ("crossfader", juce::Slider::LinearHorizontal, "crossfader", 0.3, 140, 24);
        hero = &b.slider ("rotary hero", juce::Slider::RotaryVerticalDrag, "hero", 0.5, 48, 48);
        normal = &b.slider ("rotary", juce::Slider::RotaryVerticalDrag, nullptr, 0.5, 48, 48);
        ghostKnob = &b.slider ("rotary knobGhost", juce::Slider::RotaryVerticalDrag, "knobGhost", 0.5, 48, 48);

        auto& laf = b.laf;
        // Captures laf by reference; the board that owns it lives as long as these cells.
        tickOn = &b.cell ("tick box ticked", 18, 18, [&laf] (juce::Graphics& g, PaintCell& c)
                          { laf.drawTickBox (g, c, 0, 0, 18, 18, true, true, false, false); });
        tickOff = &b.cell ("tick box", 18, 18, [&laf] (juce::Graphics& g, PaintCell& c)
                           { laf.drawTickBox (g, c, 0, 0, 18, 18, false, true, false, false); });
        tooltip = &b.cell ("tooltip", 150, 44, [&laf] (juce::Graphics& g, PaintCell& c)
                           { laf.drawTooltip (g, "Title\nBody text of the tip", c.getWidth(), c.getHeight()); });
        // The bubble's body spans 4..76 by 2..30, with its tip at (40, 39) below it.
        bubbleCell = &b.cell ("bubble", 80, 40, [this] (juce::Graphics& g, PaintCell&)
                              { board.laf.drawBubble (g, board.bubble, { 40.0f, 39.0f }, { 4.0f, 2.0f, 72.0f, 28.0f }); });
        calloutCell = &b.cell ("call-out", 80, 40, [this] (juce::Graphics& g, PaintCell&)
                               {
                                   juce::Path path;
                                   // The call-out body starts at y 10, with its arrow tip at (40,
                                   // 1) above it.
                                   path.addBubble ({ 4.0f, 10.0f, 72.0f, 28.0f }, { 0.0f, 0.0f, 80.0f, 40.0f }, { 40.0f, 1.0f }, 5.0f, 12.0f);
                                   // An empty cache image is passed on every paint.
                                   juce::Image cached;
                                   board.laf.drawCallOutBoxBackground (*board.callout, g, path, cached);
                               });
        symbols = &b.cell ("symbols drawn as paths", 150, 40, [this] (juce::Graphics& g, PaintCell& c)
                           {
                               g.setColour (board.palette[49]);
                               VeskGlyphs::drawText (g, utf8 ("\xe2\x98\x85 \xe2\x98\x86 \xe2\x9a\xa0 \xe2\x97\x86 \xe2\x96\xbe \xe2\x96\xb8 \xe2\x96\xb6 \xe2\x96\xa0 \xe2\x99\xaa \xe2\x9c\x8e"),
                                                     VeskFonts::plain (11.0f), c.getLocalBounds().removeFromTop (18), juce::Justification::centredLeft);
                               VeskGlyphs::drawText (g, utf8 ("RANGE \xe2\x99\xaa 1/4 \xe2\x96\xbe  \xe2\x97\x86 NODES"), VeskFonts::bold (9.0f),
                                                     c.getLocalBounds().removeFromBottom (20), juce::Justification::centredLeft);
                           });
        mappedCharacters = &b.cell ("characters of the font", 150, 40, [this] (juce::Graphics& g, PaintCell& c)
                                    {
                                        g.setColour (board.palette[49]);
                                        VeskGlyphs::drawText (g, utf8 ("\xc2\xb7 \xe2\x86\x92 \xe2\x80\xa6 \xe2\x80\xb9 \xe2\x80\xba \xe2\x80\x94 \xe2\x86\xb6 \xe2\x86\xb7 \xe2\x9c\x93"),
                                                              VeskFonts::plain (11.0f), c.getLocalBounds().removeFromTop (18), juce::Justification::centredLeft);
                                        VeskGlyphs::drawText (g, utf8 ("1\xe2\x86\x92" "2  \xe2\x86\x92" "Delay  EDIT\xe2\x80\xa6"), VeskFonts::bold (9.0f),
                                                              c.getLocalBounds().removeFromBottom (20), juce::Justification::centredLeft);
                                    });
    }

    juce::Image render (int skin, float scale)
    {
        // The snapshot size is the board size times scale.
        board.setSkin (skin);
        return board.createComponentSnapshot (board.getLocalBounds(), true, scale);
    }
};

// The expected colour of a translucent fill: c composited with its own alpha onto background.
Colour over (Colour background, Colour c) { return background.overlaidWith (c); }

// Compares RGB only, alpha ignored, by the largest channel difference; e.g. (10, 20, 30) against
// (12, 20, 27) is off by 3.
testing::AssertionResult near (Colour actual, Colour expected, int tolerance)
{
    const auto d = juce::jmax (std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                               std::abs (actual.getBlue() - expected.getBlue()));

    if (d <= tolerance)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true) << " (off by " << d << ")";
}

// x and y are local to the component and floored, so a fractional position picks the pixel it
// falls in. The component's position is added unscaled, so this suits scale 1 renders.
Colour at (const juce::Image& image, const juce::Component& c, float x, float y)
{
    return image.getPixelAt (c.getX() + juce::roundToInt (std::floor (x)), c.getY() + juce::roundToInt (std::floor (y)));
}

/** The pixel of region nearest to colour (text strokes are anti-aliased). */
int nearestDistance (const juce::Image& image, juce::Rectangle<int> region, Colour colour)
{
    // Starts above any channel difference (at most 255), so an empty region returns 1000 and fails
    // every "< n" check.
    int best = 1000;

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            best = juce::jmin (best, juce::jmax (std::abs (p.getRed() - colour.getRed()), std::abs (p.getGreen() - colour.getGreen()),
                                                 std::abs (p.getBlue() - colour.getBlue())));
        }

    return best;
}

} // namespace

//==============================================================================
TEST (LookAndFeelBoard, EveryVariantInEverySkin)
{
    Variants v;

    // Skins 0 to 4, each with its own palette; every expected colour is rebuilt from the current
    // palette.
    for (int skin = 0; skin < 5; ++skin)
    {
        SCOPED_TRACE ("skin " + std::to_string (skin));
        const auto image = v.render (skin, 1.0f);
        const auto& p = v.board.palette;
        const auto bg = p[1];
        const auto base = p[49];

        // ghost: nothing behind the (empty) text.
        EXPECT_TRUE (near (at (image, *v.ghost, 48, 12), bg, 0));

        // sw: the knob slides right and takes the "on" text colour when toggled.
        {
            // For the 26 px high switch, r = (24 - 13) / 2 = 5.5 and cy = 13. Off, the sample is
            // at x 12.5; on, the knob is sampled at 55 - 11.5 = 43.5 and the left end at 12.5 must
            // show bare ground.
            const auto r = (24.0f - 13.0f) / 2.0f, cy = 24.0f / 2.0f + 1.0f;
            EXPECT_TRUE (near (at (image, *v.swOff, r + 7.0f, cy), over (bg, base.withAlpha (0.55f)), 3));
            EXPECT_TRUE (near (at (image, *v.swOn, 55.0f - (r + 6.0f), cy), p[48], 3));
            EXPECT_TRUE (near (at (image, *v.swOn, r + 7.0f, cy), bg, 3));
        }

        // pill: outlined when off, filled with slot 16 when toggled, tinted when highlighted.
        EXPECT_TRUE (near (at (image, *v.pillOff, 8, 13), bg, 2));
        // Row 1 at x 44 is on the top edge of the pill, where the outline is slot 49 at 0.72; the
        // onCanvas pill uses slot 5 instead.
        EXPECT_TRUE (near (at (image, *v.pillOff, 44, 1), over (bg, base.withAlpha (0.72f)), 3));
        EXPECT_TRUE (near (at (image, *v.pillOn, 8, 11), p[16], 3));
        EXPECT_TRUE (near (at (image, *v.pillHover, 8, 13), over (bg, base.withAlpha (0.1f)), 3));
        EXPECT_TRUE (near (at (image, *v.pillOnCanvas, 44, 1), over (bg, p[5].withAlpha (0.72f)), 3));

        // combolike: a slot-16 field with a slot-17 arrow.
        EXPECT_TRUE (near (at (image, *v.combolike, 20, 5), p[16], 2));
        // The arrow is looked for in a 7 x 6 region 16 px from the right end and 12 px down;
        // anti-aliasing allows a distance of up to 40.
        EXPECT_LT (nearestDistance (image, { v.combolike->getX() + 150 - 16, v.combolike->getY() + 12, 7, 6 }, p[17]), 40);

        // stepper: slot 16, lightened when highlighted.
        EXPECT_TRUE (near (at (image, *v.stepper, 5, 15), p[16], 2));
        // Each channel moves toward 255, keeping 0.952381 of its distance: a red of 40 gives 255 -
        // 215 * 0.952381 = 50.2, which rounds to 50.
        const auto lifted = Colour ((juce::uint8) juce::roundToInt (255 - (255 - p[16].getRed()) * 0.952381),
                                    (juce::uint8) juce::roundToInt (255 - (255 - p[16].getGreen()) * 0.952381),
                                    (juce::uint8) juce::roundToInt (255 - (255 - p[16].getBlue()) * 0.952381));
        EXPECT_TRUE (near (at (image, *v.stepperHover, 5, 15), lifted, 2));

        // toolChip: bare when off, the bevelled body when toggled; "seg" 0 and 1 draw as one chip.
        const auto bevel = over (bg, p.withAlphaByte (49, 235));
        // bevel is slot 49 at alpha byte 235 over the ground, the body paintBevelledBody draws.
        EXPECT_TRUE (near (at (image, *v.chipOff, 3, 11), bg, 2));
        EXPECT_TRUE (near (at (image, *v.chipOn, 3, 11), bevel, 3));
        EXPECT_TRUE (near (at (image, *v.segOne, 3, 11), bevel, 3));
        EXPECT_TRUE (near (at (image, *v.segZero, 3, 11), bevel, 3));

        // Segmented chip: segment 1 raised, segment 0 on a faint dark ground.
        EXPECT_TRUE (near (at (image, *v.chipSeg, 23, 11), bevel, 3));
        // The inactive segment sits on black at alpha byte 20 over the ground.
        EXPECT_TRUE (near (at (image, *v.chipSeg, 3, 11), over (bg, juce::Colours::black.withAlpha ((juce::uint8) 20)), 3));

        // Segmented selector: the active segment in slot 16, the others on black at 0.1.
        {
            // A 150 px selector, less 1 px at each side, gives s = 148 / 3, about 49.3 px per
            // segment. So x 53.3 falls in segment 1, the active one, and x 103.7 falls in segment
            // 2.
            const auto s = 148.0f / 3.0f;
            const auto dim = over (bg, juce::Colours::black.withAlpha (0.1f));
            EXPECT_TRUE (near (at (image, *v.segPlain, 1.0f + s + 3.0f, 10), p[16], 3));
            EXPECT_TRUE (near (at (image, *v.segPlain, 1.0f + 2.0f * s + 4.0f, 10), dim, 3));

            // segActive -1: the first segment when off, the last when on.
            EXPECT_TRUE (near (at (image, *v.segOffNegative, 12, 10), p[16], 3));
            // x 12 lies in the first of the two segments and x 68 in the second.
            EXPECT_TRUE (near (at (image, *v.segOffNegative, 68, 10), dim, 3));
            EXPECT_TRUE (near (at (image, *v.segOnNegative, 12, 10), dim, 3));
            EXPECT_TRUE (near (at (image, *v.segOnNegative, 68, 10), p[16], 3));
        }

        // menu, action, danger, and a plain button pressed.
        EXPECT_TRUE (near (at (image, *v.menu, 4, 11), over (bg, juce::Colours::black.withAlpha (0.08f)), 3));
        EXPECT_LT (nearestDistance (image, { v.menu->getX() + 80 - 12, v.menu->getY() + 8, 7, 6 }, over (bg, base.withAlpha (0.7f))), 24);
        EXPECT_TRUE (near (at (image, *v.action, 4, 11), over (bg, juce::Colours::black.withAlpha (0.1f)), 3));
        EXPECT_TRUE (near (at (image, *v.actionDown, 4, 11), over (bg, p.withAlpha (19, 0.55f)), 3));
        // The danger body is a vertical blend from slot 9 to slot 10. Row 11 (centre 11.5) sits at
        // (11.5 - 1.5) / 19, about 0.53, of the way. The tolerance is 6 because the blend is
        // sampled, not flat.
        EXPECT_TRUE (near (at (image, *v.danger, 4, 11), p[9].interpolatedWith (p[10], (11.5f - 1.5f) / 19.0f), 6));
        EXPECT_TRUE (near (at (image, *v.dangerDown, 4, 11),
                           over (p[9].interpolatedWith (p[10], (11.5f - 1.5f) / 19.0f), p.withAlpha (10, 0.24f)), 6));
        // The PANIC text is looked for in slot 40 inside the body, 20 px in from each side and 5
        // px from top and bottom.
        EXPECT_LT (nearestDistance (image, v.danger->getBounds().reduced (20, 5), p[40]), 60);
        EXPECT_TRUE (near (at (image, *v.plainDown, 30, 11), over (bg, p.withAlpha (19, 0.55f)), 3));

        // Highlighted states.
        EXPECT_TRUE (near (at (image, *v.chipHover, 3, 11), over (bg, p.withAlpha (49, 0.1f)), 3));
        // A highlighted combolike field is slot 16 brightened by 0.05.
        EXPECT_TRUE (near (at (image, *v.combolikeHover, 20, 5), p[16].brighter (0.05f), 3));
        EXPECT_TRUE (near (at (image, *v.menuHover, 4, 11), over (bg, juce::Colours::black.withAlpha (0.12f)), 3));
        EXPECT_TRUE (near (at (image, *v.actionHover, 4, 11), over (bg, juce::Colours::black.withAlpha (0.16f)), 3));
        EXPECT_TRUE (near (at (image, *v.dangerHover, 4, 11),
                           over (p[9].interpolatedWith (p[10], (11.5f - 1.5f) / 19.0f), p.withAlpha (10, 0.12f)), 6));
        EXPECT_TRUE (near (at (image, *v.plainHover, 30, 11), over (bg, p.withAlpha (19, 0.3f)), 3));

        // "onCanvas" outlines a segmented selector in slot 5 instead of slot 49.
        EXPECT_TRUE (near (at (image, *v.segOnCanvas, 130, 1), over (over (bg, juce::Colours::black.withAlpha (0.1f)), p[5].withAlpha (0.38f)), 3));
        // Both selectors are sampled on the top edge at x 130, over the dim ground: onCanvas draws
        // its outline in slot 5 and the plain one in slot 49, both at 0.38.
        EXPECT_TRUE (near (at (image, *v.segPlain, 130, 1), over (over (bg, juce::Colours::black.withAlpha (0.1f)), base.withAlpha (0.38f)), 3));

        // Tick box: the accent dot when ticked, slot 19 when not.
        EXPECT_TRUE (near (at (image, *v.tickOn, 9, 9), p[48], 3));
        EXPECT_TRUE (near (at (image, *v.tickOff, 9, 9), p[19], 2));

        // Combo box: a faint dark field.
        EXPECT_TRUE (near (at (image, *v.combo, 3, 11), over (bg, juce::Colours::black.withAlpha (0.08f)), 3));

        // Faders: the vfader thumb in slot 13, the crossfader thumb in slot 16.
        {
            // getPositionOfValue gives the thumb's pixel along the track. The vfader is sampled 5
            // px left of its 12 px centre line, and the crossfader 3 px before its thumb position.
            const auto thumbY = (float) v.vfader->getPositionOfValue (0.8);
            EXPECT_TRUE (near (at (image, *v.vfader, 12.0f - 5.0f, thumbY), p[13], 3));
            const auto thumbX = (float) v.crossfader->getPositionOfValue (0.3);
            EXPECT_TRUE (near (at (image, *v.crossfader, thumbX - 3.0f, 12), p[16], 3));
        }

        // Rotaries at mid value point straight up: the pointer in slot 13 above the centre, the
        // body gradient below it; the ghost knob is a flat slot-10 disc.
        for (auto* knob : { v.hero, v.normal })
        {
            const auto hero = knob == v.hero;
            // m is the margin (6 for hero, 4 otherwise), so R = (48 - 2m) / 2 is 18 or 20. b takes
            // off a ring and an inset: 18 - 1.5 - 6 = 10.5 for hero and 20 - 1 - 4 = 15 otherwise.
            // Samples at half b above the centre hit the pointer, and below it the body at 0.75 of
            // the slot 9 to 10 blend.
            const auto m = hero ? 6.0f : 4.0f;
            const auto R = (48.0f - 2.0f * m) / 2.0f;
            const auto b = R - (hero ? 1.5f : 1.0f) - (hero ? 6.0f : 4.0f);
            EXPECT_TRUE (near (at (image, *knob, 24.0f, 24.0f - 0.5f * b), p[13], 6)) << (hero ? "hero" : "normal");
            EXPECT_TRUE (near (at (image, *knob, 24.0f, 24.0f + 0.5f * b), p[9].interpolatedWith (p[10], 0.75f), 6)) << (hero ? "hero" : "normal");
        }

        // The ghost knob is flat slot 10 at alpha byte 140 over the ground.
        EXPECT_TRUE (near (at (image, *v.ghostKnob, 20, 28), over (bg, p.withAlphaByte (10, 140)), 3));

        // Tooltip, bubble and call-out share one surface.
        const auto surface = over (bg, popoverSurfaceFill (p));
        // All three popovers are sampled against popoverSurfaceFill over the ground. The tooltip
        // is sampled near its right edge at (145, 22).
        EXPECT_TRUE (near (at (image, *v.tooltip, 145, 22), surface, 3));
        EXPECT_TRUE (near (at (image, *v.bubbleCell, 70, 16), surface, 3));
        // The bubble's pointer: 10 wide at the body, narrowing to the tip below it.
        EXPECT_TRUE (near (at (image, *v.bubbleCell, 40, 34), surface, 3));
        // At row 32, 7 px to either side of the pointer's centre line is already outside it, so
        // the ground shows there.
        EXPECT_TRUE (near (at (image, *v.bubbleCell, 33, 32), bg, 2));
        EXPECT_TRUE (near (at (image, *v.bubbleCell, 47, 32), bg, 2));
        EXPECT_TRUE (near (at (image, *v.calloutCell, 70, 24), surface, 3));
        // At row 3, above the call-out body but well right of its arrow at x 40, the ground shows.
        EXPECT_TRUE (near (at (image, *v.calloutCell, 70, 3), bg, 2));
    }
}

TEST (LookAndFeelBoard, ButtonTextColours)
{
    // Text strokes are anti-aliased: look for the pixel nearest to the expected colour (scale 2).
    Variants v;

    for (int skin = 0; skin < 5; ++skin)
    {
        SCOPED_TRACE ("skin " + std::to_string (skin));
        const auto image = v.render (skin, 2.0f);
        const auto& p = v.board.palette;
        const auto bg = p[1];

        // Renders are at scale 2, so strokes have fully covered pixels. The text area is the
        // bounds doubled and shrunk by 4 px, to keep edge pixels out.
        auto textArea = [] (const juce::Component& c) { return (c.getBounds() * 2).reduced (4); };

        // Buttons with a body of their own take their text colours: the preset arrows and the
        // preset name in slot 17 on slot 16, PANIC in warning red.
        EXPECT_LT (nearestDistance (image, textArea (*v.stepper), p[17]), 30);
        EXPECT_LT (nearestDistance (image, textArea (*v.combolike), p[17]), 30);
        EXPECT_LT (nearestDistance (image, textArea (*v.danger), p[40]), 30);
        EXPECT_LT (nearestDistance (image, textArea (*v.pillOn), p[17]), 30);

        // Tool chips: slot 49 at 0.65 when off; when toggled slot 17 on the dark skins and
        // slot 5 on the light ones, over the raised body.
        EXPECT_LT (nearestDistance (image, textArea (*v.chipOff), over (bg, p.withAlpha (49, 0.65f))), 20);
        // Which slot a toggled chip's text takes depends on the palette's isDark flag.
        EXPECT_LT (nearestDistance (image, textArea (*v.chipOn), p.isDark ? p[17] : p[5]), 30);
        EXPECT_LT (nearestDistance (image, textArea (*v.segPlain), p[17]), 30);
    }
}

TEST (LookAndFeelBoard, CrowdedComboSubShowsOnlyTheText)
{
    Variants v;
    v.board.setSkin (1);

    // A sub-text that does not fit is left out entirely: the snapshot must match, pixel for pixel,
    // one taken with the property removed.
    auto textOnly = v.combolikeCrowded->createComponentSnapshot (v.combolikeCrowded->getLocalBounds());
    v.combolikeCrowded->getProperties().remove ("comboSub");
    auto withoutSub = v.combolikeCrowded->createComponentSnapshot (v.combolikeCrowded->getLocalBounds());

    for (int y = 0; y < textOnly.getHeight(); ++y)
        for (int x = 0; x < textOnly.getWidth(); ++x)
            ASSERT_EQ (textOnly.getPixelAt (x, y), withoutSub.getPixelAt (x, y)) << x << "," << y;

    // A sub-text that fits is drawn left of the text in the dimmed colour.
    auto withSub = v.combolikeSub->createComponentSnapshot (v.combolikeSub->getLocalBounds());
    v.combolikeSub->getProperties().remove ("comboSub");
    auto plain = v.combolikeSub->createComponentSnapshot (v.combolikeSub->getLocalBounds());
    // The sub-text goes to the left of the name, so only the left 75 px are compared, and more
    // than 10 pixels must differ.
    int differing = 0;

    for (int y = 0; y < withSub.getHeight(); ++y)
        for (int x = 0; x < 75; ++x)
            differing += withSub.getPixelAt (x, y) != plain.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 10);
}

TEST (LookAndFeelBoard, ALongPresetNameEndsWithAnEllipsisInsideTheField)
{
    auto palette = skinPalette1();
    VeskLookAndFeel laf;
    laf.setPalette (&palette);

    juce::TextButton name;
    name.setLookAndFeel (&laf);
    name.getProperties().set ("combolike", true);
    name.setColour (juce::TextButton::textColourOffId, palette[17]);
    name.setBounds (0, 0, 228, 30);

    // Text ink: opaque pixels much darker than the body in slot 16 (the snapshot is transparent
    // around the rounded body).
    const auto isInk = [] (juce::Colour c)
    { return c.getAlpha() == 255 && c.getPerceivedBrightness() < 0.55f; };

    // Columns (at scale 2) holding the text's ink.
    const auto inkColumns = [&name, &isInk]
    {
        // At scale 2, rows 8 from the top and bottom are skipped. Each column with any ink joins a
        // union of half-open ranges, and the break only leaves the row loop. Ink is opaque and
        // darker than 0.55 perceived brightness; the transparent corners of the snapshot never
        // count.
        const auto image = name.createComponentSnapshot (name.getLocalBounds(), true, 2.0f);
        juce::Range<int> ink;
        bool any = false;

        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 8; y < image.getHeight() - 8; ++y)
                if (isInk (image.getPixelAt (x, y)))
                {
                    ink = any ? ink.getUnionWith (juce::Range<int> (x, x + 1)) : juce::Range<int> (x, x + 1);
                    any = true;
                    break;
                }

        return ink;
    };

    // The arrow at the right end (from x 206) is ink too; the text must stay left of it.
    name.setButtonText ("Init");
    const auto shortInk = inkColumns();
    // The first ink of the short name lies right of 60 px (120 at scale 2), so it does not start
    // at the field's left end.
    EXPECT_GT (shortInk.getStart(), 2 * 60);

    // A name far too long for the field: no ink under the rounded left end, and the text ends
    // inside the text area, with an ellipsis (the cut text is narrower than the whole).
    name.setButtonText ("Spectral Elastic Morphing Cathedral Bloom Under Glass");
    const auto longInk = inkColumns();
    // Even a name far too long starts at least 13 px in, clear of the rounded left end.
    EXPECT_GE (longInk.getStart(), 2 * 13);

    const auto font = laf.getTextButtonFont (name, 30);
    // Checks that the name really overflows the 204 px text area, 228 less 24, so the ellipsis
    // path is taken.
    EXPECT_GT (VeskGlyphs::getStringWidth (font, name.getButtonText()), 228.0f - 24.0f);

    // Only the first 204 px are snapshotted, leaving out the arrow, so any ink found belongs to
    // the text.
    const auto textImage = name.createComponentSnapshot ({ 0, 0, 204, 30 }, true, 2.0f);
    int rightmost = 0;
    // Scans from the right and stops at the first column with ink; a rightmost of 0 means no ink
    // was found.
    for (int x = textImage.getWidth() - 1; x >= 0 && rightmost == 0; --x)
        for (int y = 8; y < textImage.getHeight() - 8; ++y)
            if (isInk (textImage.getPixelAt (x, y)))
            {
                rightmost = x;
                break;
            }

    // Ink ends inside the 204 px area but past 184 px, so the cut text, ellipsis included, runs to
    // within 20 px of the area's end.
    EXPECT_LE (rightmost, 2 * (228 - 24));
    EXPECT_GT (rightmost, 2 * (228 - 24 - 20)); // the cut text fills the area up to its end

    name.setLookAndFeel (nullptr);
}

TEST (LookAndFeelBoard, RotaryTooSmallDrawsNothing)
{
    auto palette = skinPalette1();
    VeskLookAndFeel laf;
    laf.setPalette (&palette);

    // Each variant, and an empty string for no property, must leave a 22 x 22 rotary completely
    // transparent.
    for (auto* property : { "hero", "knobGhost", "" })
    {
        juce::Slider tiny (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        tiny.setLookAndFeel (&laf);
        if (*property != 0)
            tiny.getProperties().set (property, true);
        tiny.setBounds (0, 0, 22, 22);

        const auto image = tiny.createComponentSnapshot (tiny.getLocalBounds());

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << property << " " << x << "," << y;

        tiny.setLookAndFeel (nullptr);
    }
}

TEST (LookAndFeelBoard, ButtonsWithoutAPaletteDrawNothing)
{
    VeskLookAndFeel laf;
    juce::TextButton button ("PANIC");
    button.getProperties().set ("danger", true);
    button.setLookAndFeel (&laf);
    button.setBounds (0, 0, 60, 22);

    // No setPalette call was made, so the danger button must leave every pixel transparent.
    const auto image = button.createComponentSnapshot (button.getLocalBounds());

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    button.setLookAndFeel (nullptr);
}

TEST (LookAndFeelBoard, TooltipTextTitleAndBody)
{
    const auto p = skinPalette3();

    {
        // A first line ended by a newline becomes a bold 10.5 title in slot 5, and the last line a
        // regular 9.5 body in slot 6.
        const auto layout = layoutTooltipText ("Title\nBody text", p, 300.0f);
        ASSERT_GE (layout.getNumLines(), 2);
        const auto& titleRun = *layout.getLine (0).runs.getFirst();
        EXPECT_EQ (titleRun.colour, p[5]);
        EXPECT_EQ (titleRun.font.getTypefacePtr(), VeskFonts::getTypeface (true));
        EXPECT_FLOAT_EQ (titleRun.font.getHeight(), 10.5f);

        const auto& bodyRun = *layout.getLine (layout.getNumLines() - 1).runs.getFirst();
        EXPECT_EQ (bodyRun.colour, p[6]);
        EXPECT_EQ (bodyRun.font.getTypefacePtr(), VeskFonts::getTypeface (false));
        EXPECT_FLOAT_EQ (bodyRun.font.getHeight(), 9.5f);
    }

    {
        // Text without a newline is a single line in the regular typeface, coloured slot 5 like a
        // title.
        const auto layout = layoutTooltipText ("No title here", p, 300.0f);
        ASSERT_EQ (layout.getNumLines(), 1);
        const auto& run = *layout.getLine (0).runs.getFirst();
        EXPECT_EQ (run.colour, p[5]);
        EXPECT_EQ (run.font.getTypefacePtr(), VeskFonts::getTypeface (false));
    }

    // Long text wraps at the width.
    const auto wrapped = layoutTooltipText ("one two three four five six seven eight nine ten eleven twelve", p, 80.0f);
    // At 80 px the text wraps to more than two lines, none wider than 80.5.
    EXPECT_GT (wrapped.getNumLines(), 2);
    EXPECT_LE (wrapped.getWidth(), 80.5f);
}

TEST (LookAndFeelBoard, TooltipsDrawEveryLineTheyWereMeasuredFor)
{
    // Preset browser rows: a name with its category; a user preset with its author and tags.
    const juce::String texts[] = { "Synced Throw\nStart Here", "Sub Glue\nStart Here", "Pads/Warm Glass\nby Ann Lee\n" + utf8 ("SPEED \xc2\xb7 STORYBOARD"), "Frozen Hold\nFreeze\nby Vesk\n" + utf8 ("STORYBOARD \xc2\xb7 MOTION"), "A single line without a title" };

    for (const int skin : { 0, 1 })
    {
        auto palette = skinPaletteFor (skin);
        VeskLookAndFeel laf;
        laf.setPalette (&palette);

        for (const auto& text : texts)
        {
            SCOPED_TRACE (text.replace ("\n", " | ") + " skin " + juce::String (skin));
            const auto box = laf.getTooltipBounds (text, { 100, 100 }, { 0, 0, 1080, 700 });
            const auto measured = layoutTooltipText (text, palette, 320.0f);
            // One laid-out line per text line at 320 px proves nothing wrapped, so the last
            // measured line is the last text line.
            ASSERT_EQ (measured.getNumLines(), juce::StringArray::fromLines (text).size());

            // Drawn into an image taller than the box: no ink may fall below the box.
            juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight() + 30, true);
            {
                juce::Graphics g (image);
                // The image is 30 px taller than the box, so any ink drawn past the box's bottom
                // lands in rows that must stay empty.
                laf.drawTooltip (g, text, box.getWidth(), box.getHeight());
            }

            for (int y = box.getHeight(); y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "ink below the box at " << x << "," << y;

            // The last line is there, in its colour, where it was measured.
            const auto last = measured.getLine (measured.getNumLines() - 1).getLineBounds().translated (11.0f, 6.0f);
            // The measured last line is offset by (11, 6) into the box. It must show its colour
            // (slot 6 as body, slot 5 if it is the only line) and end at least 5 px above the
            // box's bottom.
            const auto lastColour = measured.getNumLines() > 1 ? palette[6] : palette[5];
            EXPECT_LT (nearestDistance (image, last.getSmallestIntegerContainer(), lastColour), 40);
            EXPECT_LE (last.getBottom(), (float) box.getHeight() - 5.0f);
        }
    }
}

TEST (LookAndFeelBoard, TooltipOpensAwayFromTheNearEdges)
{
    const juce::Rectangle<int> parent (0, 0, 1080, 700);
    const juce::Point<int> box (100, 40);

    struct Case
    {
        juce::Point<int> pointer;
        juce::Rectangle<int> expected;
    };

    // For a 100 x 40 box, a pointer in the left and top half places the box at pointer + (24, 6).
    // In the right half x = pointer - 100 - 12, and in the bottom half y = pointer - 40 - 6. E.g.
    // (1060, 5) gives (948, 11), and the exact centre (540, 350) counts as top left, giving (564,
    // 356).
    const Case cases[] = {
        { { 100, 100 }, { 124, 106, 100, 40 } },           // top left: right of and below the pointer
        { { 1000, 100 }, { 1000 - 100 - 12, 106, 100, 40 } }, // right half: to the left
        { { 100, 650 }, { 124, 650 - 40 - 6, 100, 40 } },   // bottom half: above
        { { 1075, 695 }, { 1075 - 112, 695 - 46, 100, 40 } },
        { { 540, 350 }, { 564, 356, 100, 40 } },           // the centre itself counts as the top left
        { { 1060, 5 }, { 948, 11, 100, 40 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (placeTooltipBox (box, c.pointer, parent), c.expected) << c.pointer.toString();

    // Kept inside the parent area.
    EXPECT_EQ (placeTooltipBox ({ 300, 40 }, { 500, 10 }, { 0, 0, 700, 200 }), juce::Rectangle<int> (188, 16, 300, 40));

    // The look and feel measures the laid-out text: box = text + 22 x 12.
    auto palette = skinPalette1();
    VeskLookAndFeel laf;
    laf.setPalette (&palette);
    const auto text = juce::String ("FREEZE-CHORDS\nClick an empty pad to photograph the current tail into it.");
    const auto bounds = laf.getTooltipBounds (text, { 1000, 650 }, parent);
    const auto layout = layoutTooltipText (text, palette, 320.0f);
    // The box is the laid-out text rounded up plus 22 x 12. A pointer at (1000, 650) is in the
    // bottom right, so the box ends 12 px left of and 6 px above it; even at the far corner it
    // stays inside the parent.
    EXPECT_EQ (bounds.getWidth(), (int) std::ceil (layout.getWidth()) + 22);
    EXPECT_EQ (bounds.getHeight(), (int) std::ceil (layout.getHeight()) + 12);
    EXPECT_EQ (bounds.getRight(), 1000 - 12);
    EXPECT_EQ (bounds.getBottom(), 650 - 6);
    EXPECT_TRUE (parent.contains (laf.getTooltipBounds (text, { 1079, 699 }, parent)));
}

TEST (LookAndFeelBoard, ActiveSegmentRule)
{
    const struct
    {
        int segActive;
        bool toggled;
        int n, expected;
    } cases[] = { { -1, false, 2, 0 }, { -1, true, 2, 1 }, { -1, true, 3, 2 }, { 1, false, 3, 1 },
                  { 5, false, 3, 2 }, { -7, false, 3, 0 }, { 0, true, 0, 0 } };

    // -1 picks the first segment when off and the last (n - 1) when on. An index in range is kept,
    // 5 and -7 with n = 3 come out as 2 and 0, and n = 0 gives 0.
    for (const auto& c : cases)
        EXPECT_EQ (activeSegmentIndex (c.segActive, c.toggled, c.n), c.expected) << c.segActive << " " << c.toggled << " " << c.n;
}

TEST (LookAndFeelBoard, SharedPiecesAndBaseFallbacks)
{
    const auto p = skinPalette0();

    // The shared surface: slot 21 x 20/27 (truncated) at alpha 247; outline slot 42 at alpha 140.
    const auto fill = popoverSurfaceFill (p);
    // Each channel of slot 21 is scaled by 20/27 with integer truncation, e.g. 0x37 = 55 gives
    // 1100 / 27 = 40. Alpha is 247.
    EXPECT_EQ (fill.getARGB(), Colour ((juce::uint8) (0x37 * 20 / 27), (juce::uint8) (0x68 * 20 / 27), (juce::uint8) (0x88 * 20 / 27),
                                       (juce::uint8) 247).getARGB());
    // In the packed ARGB, the top byte 0x8c is the alpha of 140.
    EXPECT_EQ (popoverSurfaceOutline (p).getARGB(), 0x8ceae4d8u);

    // paintBevelledBody: slot 49 at 235 with a light line on top and a dark one at the bottom.
    juce::Image image (juce::Image::ARGB, 40, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        // On white, the centre must match slot 49 at 235 over white, with the top row brighter and
        // the bottom row darker than that body.
        paintBevelledBody (g, p, { 0.0f, 0.0f, 40.0f, 20.0f });
    }
    const auto body = juce::Colours::white.overlaidWith (p.withAlphaByte (49, 235));
    EXPECT_TRUE (near (image.getPixelAt (20, 10), body, 2));
    EXPECT_GT (image.getPixelAt (20, 0).getBrightness(), body.getBrightness());
    EXPECT_LT (image.getPixelAt (20, 19).getBrightness(), body.getBrightness());

    // Without a palette the tooltip is the base drawing: opaque at its corner pixel.
    VeskLookAndFeel laf;
    juce::Image tip (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (tip);
        laf.drawTooltip (g, "tip", 100, 30);
    }
    // With no palette the base drawing is used, and the sampled middle pixel is fully opaque.
    EXPECT_EQ (tip.getPixelAt (50, 15).getAlpha(), 255);

    // The slider popup is placed above the slider.
    EXPECT_EQ (laf.getSliderPopupPlacement (*std::make_unique<juce::Slider>()), juce::BubbleComponent::above);
}

TEST (LookAndFeelBoard, WritesTheBoardForALook)
{
    // Images for a look by eye, in the build folder: a dark and a light skin at scale 1 and 2,
    // and every skin at scale 1.
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory()
                            .getChildFile ("lookandfeel-board");
    ASSERT_TRUE (folder.createDirectory());

    Variants v;

    // Seven renders: skins 1 and 0 at scales 1 and 2, and skins 2 to 4 at scale 1, each written as
    // board-skin<N>-x<scale>.png.
    for (auto [skin, scale] : { std::pair { 1, 1.0f }, { 1, 2.0f }, { 0, 1.0f }, { 0, 2.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f } })
    {
        const auto image = v.render (skin, scale);
        const auto file = folder.getChildFile ("board-skin" + juce::String (skin) + "-x" + juce::String ((int) scale) + ".png");
        ASSERT_TRUE (vesk::test::writePng (image, file));
        // The image width must be the board width times scale, rounded.
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) v.board.getWidth() * scale));
    }

    // The symbols and the font's own special characters, close up.
    v.board.setSkin (1);
    // The two glyph cells plus 4 px of margin, snapshotted at 4x.
    const auto area = v.symbols->getBounds().getUnion (v.mappedCharacters->getBounds()).expanded (4);
    const auto closeUp = v.board.createComponentSnapshot (area, true, 4.0f);
    const auto file = folder.getChildFile ("symbols-skin1-x4.png");
    ASSERT_TRUE (vesk::test::writePng (closeUp, file));
}
