#pragma once

namespace velmor::ui
{
/** A level in dB as 0..1 on a 62 dB scale (-62 dB gives 0, 0 dB gives 1); 0
    when not enabled or not finite. Pure. */
float decibelsToUnit (bool enabled, float decibels) noexcept;

/** The activity follower of the FX flow panel: two one-pole envelopes over a
    slot's two levels, a flash on a fresh hit, and a repaint throttle. A plain
    record the panel owns and steps from the editor's readout refresh; it
    decides, the panel draws. Message thread. */
struct FlowActivityFollower
{
    static constexpr double restartGapSeconds = 0.4;
    static constexpr double minimumStepSeconds = 0.001;
    static constexpr double maximumStepSeconds = 0.07;
    static constexpr double restingSinceHitSeconds = 12.0;

    struct Input
    {
        float levelDb[2]{};
        bool active = false;
        /** The slot's "Enabled" and "Mix" parameter values. */
        float enabledValue = 0.0f;
        float mixPercent = 0.0f;
        int mode = 0;
        double nowMs = 0.0;
    };

    float envelope[2]{};
    float flash = 0.0f;
    float mix = 0.0f;
    double runningSeconds = 0.0;
    double sinceHitSeconds = restingSinceHitSeconds;
    int mode = 0;
    double lastMs = -1.0;
    double lastRepaintMs = 0.0;
    bool resting = true;

    /** One step; true when the panel should repaint now. */
    bool update (const Input& input) noexcept;
    void reset() noexcept;
};
} // namespace velmor::ui
