#pragma once

#include "engine/filters/FilterUnit.h"
#include "engine/snapshot/SynthParameterBlocks.h"
#include "engine/voice/VoiceFilterPlan.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The settings of both filters of a pair (filters 1 and 2, or 3 and 4) that
    their configuration turns into channel options, cutoffs and resonances:
    each filter's full setup and its graphic block. Neither pointer is null
    while a configuration runs. */
struct FilterPairSettings
{
    std::array<const Filter34Settings*, 2> filters{};
    std::array<const CurveBank*, 2> graphics{};
};

/** The summed per-voice modulation of filters 1 and 2 (filters 3 and 4 get
    an all-zero record). Cutoffs in semitones, spreads in semitones. */
struct FilterModOffsets
{
    std::array<float, 2> cutoff{};
    float bothCutoff = 0.0f;
    std::array<float, 2> resonance{};
    float bothResonance = 0.0f;
    std::array<float, 2> keyTrack{};
    std::array<float, 2> cutoffSpread{};
    std::array<float, 2> vowelMorph{};
    std::array<float, 2> formantShift{};
};

/** The five float pairs of one pair configuration: index 0 filter A, 1 filter B. */
struct FilterPairInputs
{
    std::array<float, 2> cutoffOctaves{ 14.0f, 14.0f };
    std::array<float, 2> resonance{};
    std::array<float, 2> cutoffSpread{}; ///< semitones
    std::array<float, 2> stereoFade{};   ///< 0 mono .. 1 full spread
    std::array<float, 2> keyCenterModulation{};
};

/** What a pair configuration returns: the keyed cutoffs (before the stereo
    spread) and the final resonances. */
struct FilterPairResult
{
    std::array<float, 2> keyedCutoffHz{};
    std::array<float, 2> resonance{};
};

/** The last inputs of each pair's configuration, so that an unchanged
    control update skips it. Float keys compare as floats: NaN never
    matches, so a NaN input recomputes. */
struct FilterConfigCache
{
    /** The extra pair's configuration inputs: the note pitch, the pitch
        offset, the smoothed cutoff, resonance, drive and mix of filters 3 and
        4, then the route offsets of those eight destinations. */
    std::array<double, 18> extraKey{};
    bool extraValid = false;

    /** The main pair's configuration inputs: the note pitch, the smoothed
        cutoffs, resonances, cutoff spreads and stereo fades, the offset
        slots 4..7, 16..19, 35..46 and 96..99 (they hold every named offset
        the configuration reads), and the route offsets of the key centres of
        filters 1 and 2 (two lanes unused). */
    double mainPitch = 0.0;
    std::array<float, 8> mainRamps{};
    std::array<float, 24> mainOffsets{};
    std::array<float, 4> mainRouteOffsets{};
    bool mainValid = false;

    /** The per-frame inputs of the main pair's route settings: the smoothed
        drives, mixes, balance and pan (two lanes unused), the offset slots of
        destinations 38..45 (the six the routing reads among them), then the
        routing and drive switches and the capture flag; and the settings and
        frame path they gave. */
    std::array<float, 8> routeRamps{};
    std::array<float, 8> routeOffsets{};
    std::array<int32_t, 5> routeSwitches{};
    FilterRouteSettings route{};
    MainRoutePlan routePlan = MainRoutePlan::general;
    bool routeValid = false;

    /** The render rate and the routing change-over length last sized for it
        (-1: not yet), so that the length is recomputed only when either moved. */
    double changeOverRate = 0.0;
    int32_t changeOverFrames = -1;
};

/** The full setup of filter 1 (index 0) or 2 as its configuration reads it:
    the block's setup with the fields that block 2's own record of the filter
    carries (model, response, slope, kernel, switches, key tracking, level
    contour and the vowels of filter 2) taken from there. */
Filter34Settings mainFilterSetup (const FilterPairBlock& block, int index) noexcept;

/** The cutoff (Hz) of a vector frequency position 0..1: MIDI note 0 at 0, 11.4 octaves higher at 1. */
float vectorFrequencyHz (float position) noexcept;

/** Left and right cutoffs `spreadSemitones` apart around cutoffHz (each clamped to 10..20000 Hz). */
std::array<float, 2> spreadCutoffPair (float cutoffHz, float spreadSemitones) noexcept;

/** Warps a modulated cutoff around the manual reference: with the knob at the
    reference it passes unchanged; below, it is drawn towards 20 Hz, above
    towards 20 kHz, by the knob's octave distance from the reference. */
float warpCutoffToReference (float referenceHz, float knobCutoffOctaves, float cutoffHz) noexcept;

/** Moves a cutoff along the contour curve by an offset (0 leaves it, 1 reaches 20 kHz). */
float offsetCutoffContour (float cutoffHz, float offset) noexcept;

/** The output gain of a filter 3/4 stage from its output gain, output law
    value (negative: off) and level contour. */
float filterStageOutputGain (float outputGain, float outputLawValue, float levelContour) noexcept;

/** The key tracking of a filter in semitones. */
float filterKeyTrackingSemitones (double notePitch,
                                  float pitchOffset,
                                  float keyCenter,
                                  float keyCenterModulation,
                                  float keyTracking,
                                  float keyTrackOffset) noexcept;

} // namespace velmor
