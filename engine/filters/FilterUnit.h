#pragma once

namespace velmor
{

/** One multi-model filter channel, shared by voices, effect slots and response
    graphs. Plain record, audio thread only after prepare.

    So far the channel keeps its rates; its models, kernels and circuit
    options arrive with the filters, and until then it passes signals
    through unchanged. */
struct FilterUnit
{
    double sampleRate = 44100.0;
    double baseRate = 44100.0;
    bool parametersSet = false; ///< false until the first configuration after prepare

    /** Binds the channel to its rate and the engine's base rate and clears it. */
    void prepare (double rate, double newBaseRate) noexcept;

    /** Clears every internal state and keeps the parameters. */
    void reset() noexcept;

    /** One sample through the channel's current model. */
    float processSample (float input, float drive, int driveStyle) noexcept;
};

} // namespace velmor
