/*
 * Stands in for the engines a LaneModel uploads to. Every upload, clear, reset, parameter write
 * and step call is appended to public records that tests read directly or through uploadsOfLane
 * and lastUploadOfLane. clearRecords empties those records between steps. Parameters live in a map
 * of atomics, and reading or setting an ID outside the set fails the test. LaneFixture builds the
 * target, lock and model, then points the target at the lock so tilt and curve writes made while
 * it is held are counted.
 */
#pragma once

#include "model/LaneModel.h"
#include "support/LanePrinting.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace vesk::test
{

/** Records everything the lane model sends to its engines and serves a small parameter set. A test
    that reads or sets a parameter the set lacks fails, naming it. */
class FakeLaneTarget : public LaneUploadTarget
{
public:
    struct Curve
    {
        int index; // lane, slot or side
        std::vector<float> values;
    };

    // The default set is a morph parameter for each lane, tilt at 0 and curve at 1; a test adds
    // anything else it needs with addParameter.
    FakeLaneTarget()
    {
        for (auto lane : allLanes)
            addParameter (laneMorphParameterId (lane), 0.0f);

        addParameter (ParamId::tilt, 0.0f);
        addParameter (ParamId::curve, 1.0f);
        spectrum.fill (0.0f);
    }

    void addParameter (ParamId id, float value)
    {
        // Adding an ID already in the set puts a new atomic in its place, so a pointer handed out
        // earlier by getLaneParameterPointer does not see this value.
        params[id] = std::make_unique<std::atomic<float>> (value);
    }

    // Once an ID is removed, getLaneParameterPointer returns nullptr for it and parameter() fails
    // the test.
    void removeParameter (ParamId id) { params.erase (id); }

    void setParameter (ParamId id, float value)
    {
        if (auto it = params.find (id); it != params.end())
            it->second->store (value);
        else
            ADD_FAILURE() << "no parameter \"" << idText (id) << "\" to set";
    }

    /** The parameter's value; NaN (and the test fails) for one the set lacks. */
    float parameter (ParamId id) const
    {
        if (auto it = params.find (id); it != params.end())
            return it->second->load();

        ADD_FAILURE() << "no parameter \"" << idText (id) << "\"";
        return std::numeric_limits<float>::quiet_NaN();
    }

    void clearRecords()
    {
        // Only the records are emptied; parameters, spectrum, storyLane, storyValue, sampleRate
        // and laneLock keep their values.
        laneCurves.clear();
        delay2048.clear();
        delay1024.clear();
        delay512.clear();
        delaySides.clear();
        clearedLanes.clear();
        speedResets = 0;
        parameterWrites.clear();
        stepRefreshes = 0;
        stepEditEnds = 0;
        events.clear();
        modifierWritesUnderLaneLock = 0;
    }

    int uploadsOfLane (Lane lane) const
    {
        int n = 0;

        // Only laneCurves is counted; delay uploads go to their own vectors.
        for (auto& c : laneCurves)
            n += c.index == toIndex (lane) ? 1 : 0;

        return n;
    }

    const Curve* lastUploadOfLane (Lane lane) const
    {
        // The walk runs from the newest entry, so the most recent upload of the lane is returned.
        // The pointer is into laneCurves and is no longer valid after the next upload or
        // clearRecords.
        for (auto it = laneCurves.rbegin(); it != laneCurves.rend(); ++it)
            if (it->index == toIndex (lane))
                return &*it;

        return nullptr;
    }

    //==============================================================================
    void publishLaneCurve (Lane lane, const float* curve) override { laneCurves.push_back ({ toIndex (lane), { curve, curve + 1025 } }); }
    void clearLaneCurve (Lane lane) override { clearedLanes.push_back (lane); }
    void requestSpeedReset() override { ++speedResets; }
    void uploadDelaySlot2048 (int slot, const float* v) override
    {
        // Each delay size copies half its frame plus one values (2048 gives 1025, 1024 gives 513,
        // 512 gives 257). Only 2048-slot and side uploads are logged in events.
        delay2048.push_back ({ slot, { v, v + 1025 } });
        events.push_back ("delay");
    }
    void uploadDelaySlot1024 (int slot, const float* v) override { delay1024.push_back ({ slot, { v, v + 513 } }); }
    void uploadDelaySlot512 (int slot, const float* v) override { delay512.push_back ({ slot, { v, v + 257 } }); }
    void uploadDelaySide (int side, const float* v) override
    {
        delaySides.push_back ({ side, { v, v + 1025 } });
        events.push_back ("delay");
    }
    double getLaneSampleRate() const override { return sampleRate; }

    bool copyActiveInputSpectrum (float* out) const override
    {
        // All 128 values of spectrum are copied, and the copy always reports success.
        std::copy (spectrum.begin(), spectrum.end(), out);
        return true;
    }

    std::atomic<float>* getLaneParameterPointer (ParamId id) override
    {
        auto it = params.find (id);
        return it != params.end() ? it->second.get() : nullptr;
    }

    // As the processor's tree: a parameter the set lacks takes no value.
    void setParameterPlainValue (ParamId id, float value) override
    {
        parameterWrites.push_back ({ idText (id), value });

        if (auto it = params.find (id); it != params.end())
            it->second->store (value);

        // Only tilt and curve writes go into events and are checked against the lane lock.
        if (id == ParamId::tilt || id == ParamId::curve)
        {
            events.push_back (idText (id));

            if (laneLock != nullptr && laneLock->isHeld())
                ++modifierWritesUnderLaneLock;
        }
    }

    bool renderStoryLane (Lane lane, float* out, int count) override
    {
        // Only the lane named in storyLane renders: it fills count values with storyValue. Any
        // other lane, or an unset storyLane, returns false.
        if (storyLane != lane)
            return false;

        for (int i = 0; i < count; ++i)
            out[i] = storyValue;

        return true;
    }

    void refreshEditedStep() override { ++stepRefreshes; }
    void endStepEdit (bool) override { ++stepEditEnds; }

    //==============================================================================
    double sampleRate = 44100.0;
    std::array<float, 128> spectrum {};
    std::optional<Lane> storyLane;
    float storyValue = 0.0f;

    std::vector<Curve> laneCurves, delay2048, delay1024, delay512, delaySides;
    std::vector<Lane> clearedLanes;
    int speedResets = 0;
    std::vector<std::pair<juce::String, float>> parameterWrites;
    int stepRefreshes = 0;
    int stepEditEnds = 0;

    // Order of "tilt" / "curve" writes and Delay uploads ("delay"), and the writes made while the
    // lane lock was held (never wanted: they notify the host).
    const SpinLock* laneLock = nullptr;
    std::vector<juce::String> events;
    int modifierWritesUnderLaneLock = 0;

private:
    std::map<ParamId, std::unique_ptr<std::atomic<float>>> params;
};

/** A lane model with its fake target and lock. */
struct LaneFixture
{
    FakeLaneTarget target;
    SpinLock lock;
    // The model must be declared after target and lock, because members are built in declaration
    // order and the model takes references to both.
    LaneModel model { target, lock };

    LaneFixture() { target.laneLock = &lock; }

    void fillLane (Lane lane, float value)
    {
        float t[128];
        std::fill (t, t + 128, value);
        model.setLaneTable (lane, t);
    }

    void rampLane (Lane lane)
    {
        float t[128];

        // The ramp runs from 0 at index 0 to exactly 1 at index 127.
        for (int i = 0; i < 128; ++i)
            t[i] = (float) i / 127.0f;

        model.setLaneTable (lane, t);
    }
};

} // namespace vesk::test
