#pragma once

#include "canvas/VeskCanvas.h"
#include "support/CanvasAccess.h"
#include "lookandfeel/SkinPalette.h"
#include "processor/TavrinAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

using vesk::canvasPaletteFor;
using vesk::SkinPalette;
using vesk::skinPalette1;
using vesk::VeskCanvas;

/** The real processor, prepared, with its timer stopped so nothing writes behind a test's back, and a
    canvas on it at the advanced size with the dark skin's palettes. */
struct CanvasOnProcessor : public ::testing::Test
{
    CanvasOnProcessor()
    {
        processor.prepareToPlay (44100.0, 512);
        processor.stopTimer();
        palette = skinPalette1();
        canvasPalette = canvasPaletteFor (palette);
        vesk::test::CanvasAccess::canvasPalette (canvas) = &canvasPalette;
        vesk::test::CanvasAccess::mainPalette (canvas) = &palette;
        canvas.setBounds (0, 0, 796, 418);
    }

    ~CanvasOnProcessor() override { processor.releaseResources(); }

    /** Paints the canvas once, so the regions the mouse code tests exist. */
    void paintOnce()
    {
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
    }

    /** The canvas painted once into an image. */
    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
        return image;
    }

    /** Runs check once for each skin with the canvas on that skin's palettes (a palette object of
        its own each time, so the canvas makes its cached images again). */
    void forEachSkin (const std::function<void (int skin)>& check)
    {
        std::array<SkinPalette, 5> palettes;

        for (int skin = 0; skin < 5; ++skin)
        {
            SCOPED_TRACE ("skin " + std::to_string (skin));
            palette = vesk::skinPaletteFor (skin);
            palettes[(size_t) skin] = canvasPaletteFor (palette);
            vesk::test::CanvasAccess::canvasPalette (canvas) = &palettes[(size_t) skin];
            check (skin);
        }

        canvasPalette = palettes.back();
        vesk::test::CanvasAccess::canvasPalette (canvas) = &canvasPalette;
    }

    void resetUndo()
    {
        processor.laneDocument().getUndoHistory().flushPendingParameterEdits();
        processor.laneDocument().getUndoHistory().clearStacks();
    }

    int undoDepth()
    {
        processor.laneDocument().getUndoHistory().flushPendingParameterEdits();
        return processor.laneDocument().getUndoHistory().getNumUndoEntries();
    }

    std::unique_ptr<TavrinAudioProcessor> processorOwner = std::make_unique<TavrinAudioProcessor>(); // several megabytes: never on the stack
    TavrinAudioProcessor& processor = *processorOwner;
    SkinPalette palette, canvasPalette;
    VeskCanvas canvas { processor.parameterServices(), processor.laneDocument(), processor.getStoryboard(), processor.displayFeed() };
};
