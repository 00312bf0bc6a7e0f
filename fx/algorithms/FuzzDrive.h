#pragma once

#include "fx/algorithms/DriveCircuits.h"
#include "fx/algorithms/OversamplingFilter.h"

#include <array>
#include <limits>

namespace velmor
{

/** What one stereo sample of Fuzz / Drive reads from the slot engine: the
    smoothed and modulated main controls in their units, the path choices
    from the settings copy and the slot's level envelope. */
struct FuzzDriveInputs
{
    float driveDb = 18.0f;       ///< "DRIVE", 0..36 dB (fold and mode paths)
    float toneHz = 7500.0f;      ///< "TONE", 200..20000 Hz
    float biasPercent = 15.0f;   ///< "BIAS", -100..100 %
    float sagPercent = 25.0f;    ///< "SAG", 0..100 %
    float lowGainDb = 0.0f;      ///< "LOW GAIN", -12..12 dB
    float highGainDb = 0.0f;     ///< "HIGH GAIN", -12..12 dB
    float crossoverHz = 900.0f;  ///< "CROSSOVER", 100..8000 Hz
    float circuitDriveDb = 0.0f; ///< characteristic drive plus modulation, 0..48 dB (circuit path)
    float levelEnvelope = 0.0f;
    int mode = 0;        ///< 0 "Fuzz", 1 "Hard Clip", 2 "Rectifier", 3 "Multiband"
    int circuit = 0;     ///< drive circuit 0..7; 1..7 take the circuit path
    int foldVariant = 0; ///< 0 "Saved drive", 1 "Sine fold", 2 "Triangle fold"
    bool compensate = false;
    bool oversample = false; ///< the slot's quality switch: four sub-samples per sample
};

/** Fuzz / Drive (FX type 19): fuzz, hard clipping, rectification and
    multiband saturation with envelope-driven supply sag (the mode path), the
    sine and triangle folds (the fold path) and the drive circuits (the
    circuit path), each optionally run at four times the rate through the
    channels' oversampling filters.

    Owned by value by the slot engine, which prepares and resets it with
    itself, clears its oversampling on a quality change and calls process once
    per stereo sample from its frame. Audio thread only after prepare; no
    allocation, no locks. */
class FuzzDrive
{
public:
    static constexpr int kOversamplingQuality = 4;
    static constexpr float kToneBypassHz = 19999.0f;

    /** Takes the slot rate and prepares both oversampling filters at factor 4. */
    void prepare (double sampleRate) noexcept;

    /** Clears every channel state and both filters. */
    void reset() noexcept;

    /** Clears the filters and the previous-sample values, so that a path
        that starts or stops oversampling interpolates from silence. */
    void clearOversampling() noexcept;

    /** Replaces both samples by the effect's output; the left channel first. */
    void process (float& left, float& right, const FuzzDriveInputs& in) noexcept;

    /** The mode path's shaping of one sample, before the DC reference: v =
        (low + high) g + bias through the mode's curve ("Multiband" shapes
        g low and g high separately and ignores the bias). */
    static float shapeMode (int mode, float low, float high, float gain, float bias) noexcept;

    /** The mode path's DC reference: the curve's output for a silent input. */
    static float modeReference (int mode, float gain, float bias) noexcept;

private:
    struct Channel
    {
        float crossover = 0.0f;
        float dcTracker = 0.0f;
        float tone = 0.0f;
        float previousLow = 0.0f; ///< the previous input in the circuit path
        float previousHigh = 0.0f;
        OversamplingFilter filter;
    };

    /** A value derived from a control (a coefficient, a gain), recomputed
        only when the control moves: the controls rest at their targets
        most of the time, and the exponentials cost more than the shaping. */
    struct ControlMemo
    {
        float control = std::numeric_limits<float>::quiet_NaN();
        float value = 0.0f;

        template <typename Derive>
        float get (float c, Derive derive) noexcept
        {
            if (!(c == control))
            {
                control = c;
                value = derive (c);
            }
            return value;
        }
    };

    /** The circuit path's curve and compensation level for one drive and choice. */
    struct CircuitMemo
    {
        float driveDb = std::numeric_limits<float>::quiet_NaN();
        int circuit = 0;
        bool compensate = false;
        DriveCircuitCurve curve;
        float level = 1.0f;
    };

    /** The crossover of a sample, shared by both channels. */
    struct BandSplit
    {
        float coefficient, lowGain, highGain;
    };

    BandSplit bandSplit (const FuzzDriveInputs& in) noexcept;

    /** The fold and mode paths' shaping of one channel: the crossover split,
        then shape (low, high) once, or at four sub-samples through the
        channel's oversampling filter; the previous band values follow. */
    template <typename Shape>
    static float shapeBands (Channel& ch, float x, const BandSplit& bands, bool oversample, Shape shape) noexcept;

    float toneCoefficient (float toneHz) noexcept;
    void processCircuit (float& left, float& right, const FuzzDriveInputs& in) noexcept;
    void processFold (float& left, float& right, const FuzzDriveInputs& in) noexcept;
    void processMode (float& left, float& right, const FuzzDriveInputs& in) noexcept;

    std::array<Channel, 2> channels{};
    double sampleRate = 48000.0;
    float dcCoefficient = 0.0f;
    ControlMemo crossoverMemo, toneMemo, lowGainMemo, highGainMemo, driveGainMemo;
    CircuitMemo circuitMemo;
};

} // namespace velmor
