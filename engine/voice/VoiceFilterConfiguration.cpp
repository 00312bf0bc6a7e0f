/*
 * Turns the voice's filter settings, smoothed ramps and modulation offsets into the state of its
 * filter channels, two filters with a left and a right channel each. Both the main pair and the
 * extra pair go through the same two steps: first the options on all four channels, then each
 * filter's cutoff and resonance, which may rewrite formant values the options set. A cached key of
 * the moving inputs lets a control update skip work, and for the main pair it also tells which
 * filter moved. Settings outside the key take effect when the caller passes useCache as false.
 * Keyed cutoffs, resonances and comb status go to the display words.
 */
#include "engine/modulation/ModOffsetBlock.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceFilterKeys.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{

// These limits also decide whether a manual reference exists: a reference below 20 Hz, or NaN,
// counts as none wherever it is tested.
constexpr float minCutoffHz = 20.0f;
constexpr float maxCutoffHz = 20000.0f;
// A spread channel may fall to 10 Hz, an octave below the usual 20 Hz floor, so that the low side
// of a low cutoff still moves.
constexpr float minSpreadCutoffHz = 10.0f;
constexpr float maxSpreadSemitones = 24.0f;
constexpr float minReferenceHz = 400.0f;
constexpr float maxReferenceHz = 12000.0f;
constexpr float contourCurve = 7.1f;
constexpr float levelContourCurve = -2.0f;
// The floor and the range together make the level contour span -70 dB to +12 dB.
constexpr float levelContourFloorDb = -70.0f;
constexpr float levelContourRangeDb = 82.0f;
constexpr float maxStageDrive = 31.622778f; // +30 dB
constexpr float displayMinCutoffHz = 10.0f;
// The displayed cutoff stops at this fraction of the render rate: 21600 Hz at a rate of 48000.
constexpr float displayMaxRateFraction = 0.45f;
constexpr float vectorFrequencyBaseHz = 8.175799f; // MIDI note 0
// Position 1 lies 11.4 octaves above the base, at about 22.1 kHz.
constexpr float vectorFrequencyOctaves = 11.4f;
constexpr float maxKeyTrack = 2.0f;
constexpr float maxFormantShift = 24.0f;
constexpr int ladderModel = 1;

// The display words are contiguous: two cutoffs at 1074 and 1075, two resonances at 1076 and 1077,
// then the four status words up to 1081. Adding a word to one group would run into the next.
constexpr int firstCutoffWord = 1074;
constexpr int firstResonanceWord = 1076;
constexpr int firstCombStatusWord = 1078; ///< four words: filter 1 left's comb-distortion status

// Named modulation destinations (semitones, or units of the parameter, as the offset block scales them).
constexpr int filter1CutoffDestination = 3;
constexpr int filter1ResonanceDestination = 4;
constexpr int filter2CutoffDestination = 11;
constexpr int filter2ResonanceDestination = 12;
// The two shared destinations are added to both filters, so a move in either one reconfigures
// both.
constexpr int bothCutoffDestination = 36;
constexpr int bothResonanceDestination = 37;
constexpr int filter1KeyTrackDestination = 40;
constexpr int filter2KeyTrackDestination = 43;
constexpr int filter1CutoffSpreadDestination = 46;
constexpr int filter2CutoffSpreadDestination = 47;
constexpr int filter1VowelMorphDestination = 77;
constexpr int filter1FormantShiftDestination = 78;
constexpr int filter2VowelMorphDestination = 79;
constexpr int filter2FormantShiftDestination = 80;

// Parameter destinations read from the route outputState.
constexpr int filter1KeyCenterDestination = 1575;
constexpr int filter2KeyCenterDestination = 1576;
constexpr int filter3CutoffDestination = 1735;
constexpr int filter3ResonanceDestination = 1736;
constexpr int filter4CutoffDestination = 1737;
constexpr int filter4ResonanceDestination = 1738;
constexpr int filter3DriveDestination = 1760;
constexpr int filter3MixDestination = 1761;
constexpr int filter4DriveDestination = 1791;
constexpr int filter4MixDestination = 1792;

constexpr int combModel = 3;
constexpr int formantModel = 5;
constexpr int vectorFormantsKernel = 10;
constexpr float optionOnThreshold = 0.5f; ///< a P1 at or above it switches an option on
constexpr float loopDriveCurve = 5.0f;    ///< loop drive gain 1 + 32 (e^5x - 1)/(e^5 - 1): 1..33
constexpr float loopDriveSpan = 32.0f;
constexpr float formantPositionPerOctave = 0.125f; ///< the Vector Formants position follows the cutoff by 1/8 an octave
constexpr float minGraphicCutoffRatio = 1.0e-6f;

// Needed ahead of std::clamp, which passes a NaN through because every comparison with it is
// false.
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float loopDriveGain (float loopDrive) noexcept
{
    const float x = std::clamp (finiteOr (loopDrive, 0.0f), 0.0f, 1.0f);
    return 1.0f + loopDriveSpan * std::expm1 (loopDriveCurve * x) / std::expm1 (loopDriveCurve);
}

// In this mode the comb option supplies the filter's own base cutoff (comb[2], in Hz) and
// resonance (comb[3], in percent) in place of the knob values.
bool combMode (const Filter34Settings& s) noexcept
{
    return s.modelCode == combModel && s.comb[0] >= optionOnThreshold;
}

/** The base cutoff of a filter before key tracking and modulation. */
float baseCutoffHz (const Filter34Settings& s, float cutoffOctaves) noexcept
{
    // Later sources override earlier ones, so the order sets the priority: knob, manual reference,
    // contour, comb mode, vector frequency. The contour bends the knob or reference cutoff, and
    // has no effect once comb mode or the vector frequency replaces the value.
    float cutoff = std::exp2 (cutoffOctaves);
    if (s.manualReferenceHz >= minCutoffHz)
        cutoff = s.manualReferenceHz;
    if (s.contour != 0.0f)
        cutoff = offsetCutoffContour (cutoff, s.contour);
    if (combMode (s))
        cutoff = s.comb[2];
    if (s.vectorFrequency)
        cutoff = vectorFrequencyHz (s.vectorFrequencyPosition);
    return cutoff;
}

/** The options every channel of a filter takes first, in their order. */
void applyLeadingOptions (FilterUnit& channel, const Filter34Settings& s, int oversampling) noexcept
{
    // The setters run on every options pass, also when nothing changed; values written straight to
    // fields below are compared first, so that markChanged runs just for a real change.
    channel.setCombDistortion (s.distComb, s.combPosition, s.combDrive, s.combPad);
    channel.setVowelShape (s.vowelPosition, s.vowelStructure);
    channel.setKernel (s.kernel);
    channel.options.resonanceCurve = s.resonanceCurve;
    channel.setFourPoleLoopEnabled (s.loopCoupled);
    // The comparison is with the computed gain, not the control, because the gain is what the
    // channel stores.
    if (const float gain = loopDriveGain (s.loopDrive); gain != channel.fourPoleLoopDrive)
    {
        channel.fourPoleLoopDrive = gain;
        channel.markChanged();
    }
    channel.setPhaseNetwork (s.phaseNetwork, oversampling);
    if (s.combFeedforward != channel.allPass.combFeedForward)
    {
        channel.allPass.combFeedForward = s.combFeedforward;
        channel.markChanged();
    }
    // The clamp keeps the feedback magnitude below 1, and a non-finite setting becomes 0. The
    // clamped value is what gets compared, so a setting of 1.5 held steady at 0.98 does not set
    // the feedback again.
    if (const float p = std::clamp (finiteOr (s.phaseFeedback, 0.0f), -0.98f, 0.98f);
        p != channel.allPass.feedbackAmount)
        channel.setAllPassFeedback (p);
}

/** Loop tone, circuit values, response and pole count of one channel. */
void applyModelOptions (FilterUnit& channel, const Filter34Settings& s) noexcept
{
    channel.setCombDamping (s.loopToneHz);

    // The circuit values are written straight into the model, so they must be in place before the
    // calls below that update the channel.
    channel.circuitModel.rawControls = s.circuitValues;
    channel.setCircuitSettings (s.duoRevision, s.dcoHighPass);
    channel.updateCoefficients();

    if (channel.mode != s.subMode)
        channel.setMode (s.subMode);

    // A legacy setup takes its pole count from the model: four poles for the ladder, two stages'
    // worth for no other model code. Otherwise the steep-slope switch decides for whichever model
    // is set.
    const bool fourPole = !s.legacyModel ? s.steepSlope : s.modelCode == ladderModel;
    channel.setSecondStage (fourPole);
    // Updated a second time because the mode and the second stage may have changed since the call
    // above.
    channel.updateCoefficients();
}

/** The spectrum, comb, reverb and biquad options, the circuit switches and the steep split. */
void applyStageOptions (FilterUnit& channel, const Filter34Settings& s) noexcept
{
    channel.setSpectrumOption (s.spectrum);
    channel.setCombOption (s.comb);
    channel.setReverbOption (s.reverb);
    channel.setBiquadOption (s.biquad);
    channel.setLumenCircuit (s.lumenCircuit);
    channel.setStageEnabled (FilterStageSwitch::ladderCircuit, s.ladderCircuit);
    channel.setCascadeCircuit (s.cascadeCircuit);
    channel.setSteepSplit (s.steepSplit, s.steepSpread);
    channel.setPhaseBlend (s.phaseBlend);
}

// The sums are clamped, not the offsets: a formant shift of 20 with an offset of 10 gives 24. For
// a formant filter with a manual reference, applyFormantReference may replace these values later
// in the same update.
void applyVowels (FilterUnit& channel, const Filter34Settings& s, float morphOffset, float shiftOffset) noexcept
{
    channel.setVowels (s.vowelA,
                       s.vowelB,
                       std::clamp (s.vowelMorph + morphOffset, 0.0f, 1.0f),
                       std::clamp (s.formantShift + shiftOffset, -maxFormantShift, maxFormantShift));
}

/** The formant references of a filter with a manual reference: its formants
    follow how far each channel's cutoff moved from the base cutoff. */
void applyFormantReference (FilterUnit& channel,
                            const Filter34Settings& s,
                            float channelCutoff,
                            float baseCutoff,
                            float morphOffset,
                            float shiftOffset) noexcept
{
    // The movement in octaves, 0 when the channel sits at the base cutoff. A channel at 2000 Hz
    // over a base of 1000 Hz gives 1, which adds 0.125 to the vector position, doubles
    // spectrum[2], or adds 12 semitones to the vowel shift. Each branch starts from the stored
    // setting rather than the channel's last value, so repeated updates do not accumulate.
    const float k = std::log2 (channelCutoff / baseCutoff);
    if (s.kernel == vectorFormantsKernel)
        channel.setVowelShape (std::clamp (k * formantPositionPerOctave + s.vowelPosition, 0.0f, 1.0f),
                               s.vowelStructure);
    else if (s.spectrum[0] >= optionOnThreshold)
        channel.options.spectrum.formants.setParameters (
            s.spectrum[1] / 100.0f, std::exp2 (k) * s.spectrum[2], s.spectrum[3], s.spectrum[4]);
    else
        channel.setVowels (s.vowelA, s.vowelB, s.vowelMorph + morphOffset, 12.0f * k + s.formantShift + shiftOffset);
}

// The offset ranges the main configuration's key compares: they hold every
// named offset it reads (a wider key only recomputes more often).
constexpr std::array<size_t, 4> mainOffsetRangeStarts{ 4, 16, 35, 96 };
// The ranges cover slots 4-7, 16-19, 35-46 and 96-99, 24 values packed one after another in the
// cache. The lengths are repeated as template arguments and as the packed positions 4, 8 and 20
// where the key is compared and stored, so they must change together.
constexpr std::array<size_t, 4> mainOffsetRangeLengths{ 4, 4, 12, 4 };

// Each range is half open: slot 7 is in the first one and slot 8 is not.
constexpr bool inMainOffsetKey (size_t slot) noexcept
{
    for (size_t r = 0; r < mainOffsetRangeStarts.size(); ++r)
        if (slot >= mainOffsetRangeStarts[r] && slot < mainOffsetRangeStarts[r] + mainOffsetRangeLengths[r])
            return true;
    return false;
}

// Checks at compile time that no listed destination falls outside the key, where a move would go
// unnoticed and leave the filter at a stale value. It knows just this list, so a destination newly
// read by updateMainFilters has to be added here too.
constexpr bool mainOffsetKeyCoversItsReads() noexcept
{
    constexpr std::array<int, 14> destinations{ filter1CutoffDestination,       filter1ResonanceDestination,
                                                filter2CutoffDestination,       filter2ResonanceDestination,
                                                bothCutoffDestination,          bothResonanceDestination,
                                                filter1KeyTrackDestination,     filter2KeyTrackDestination,
                                                filter1CutoffSpreadDestination, filter2CutoffSpreadDestination,
                                                filter1VowelMorphDestination,   filter1FormantShiftDestination,
                                                filter2VowelMorphDestination,   filter2FormantShiftDestination };
    // A negative slot would wrap to a huge size_t in the cast, match no range and fail the
    // assertion.
    for (const int destination : destinations)
        if (!inMainOffsetKey (static_cast<size_t> (modDestinationSlot (destination).slot)))
            return false;
    return true;
}
static_assert (mainOffsetKeyCoversItsReads(), "the main configuration key compares every offset it reads");

/** The smoothed cutoffs, resonances, cutoff spreads and stereo fades as they stand. */
std::array<float, 8> mainConfigRampsOf (const VoiceRamps& r) noexcept
{
    // Filter 1 and filter 2 alternate, and mainConfigMoves relies on it when it steps through the
    // entries by two.
    return {
        r.cutoffs[0].current,       r.cutoffs[1].current,       r.resonances[0].current,  r.resonances[1].current,
        r.cutoffSpreads[0].current, r.cutoffSpreads[1].current, r.stereoFades[0].current, r.stereoFades[1].current
    };
}

/** True when the cached main configuration was built from values equal to these. */
bool mainConfigCacheHolds (const FilterConfigCache& cache,
                           double pitch,
                           const std::array<float, 8>& rampKey,
                           const float* offsets,
                           const std::array<float, 4>& routeKey) noexcept
{
    // The verdict gathers all the ranges before it is asked, with no early exit. The offsets are
    // compared in the packed layout that storeMainConfigKey writes.
    filterKeys::Verdict verdict;
    verdict.addRange<8> (rampKey.data(), cache.mainRamps.data());
    verdict.addRange<4> (routeKey.data(), cache.mainRouteOffsets.data());
    const float* held = cache.mainOffsets.data();
    verdict.addRange<4> (offsets + mainOffsetRangeStarts[0], held);
    verdict.addRange<4> (offsets + mainOffsetRangeStarts[1], held + 4);
    verdict.addRange<12> (offsets + mainOffsetRangeStarts[2], held + 8);
    verdict.addRange<4> (offsets + mainOffsetRangeStarts[3], held + 20);
    // The single ampersands evaluate every term without branching. An invalid cache fails here
    // even if its old values happen to match.
    return cache.mainValid & (pitch == cache.mainPitch) & verdict.holds();
}

// Overwrites the previous key, so mainConfigMoves has to compare against it before this runs.
void storeMainConfigKey (FilterConfigCache& cache,
                         double pitch,
                         const std::array<float, 8>& rampKey,
                         const float* offsets,
                         const std::array<float, 4>& routeKey) noexcept
{
    cache.mainPitch = pitch;
    cache.mainRamps = rampKey;
    cache.mainRouteOffsets = routeKey;
    float* held = cache.mainOffsets.data();
    filterKeys::copyRange<4> (held, offsets + mainOffsetRangeStarts[0]);
    filterKeys::copyRange<4> (held + 4, offsets + mainOffsetRangeStarts[1]);
    filterKeys::copyRange<12> (held + 8, offsets + mainOffsetRangeStarts[2]);
    filterKeys::copyRange<4> (held + 20, offsets + mainOffsetRangeStarts[3]);
    // Marks the key usable before the configuration itself has run; updateMainFilters goes on to
    // apply it in the same call.
    cache.mainValid = true;
}

/** The offset a configuration key holds for one of its slots. */
float heldMainOffset (const FilterConfigCache& cache, int slot) noexcept
{
    // Counts the packed entries of the ranges passed so far. For slot 40 the first two ranges add
    // 8, and the third, starting at 35, gives entry 8 + 40 - 35 = 13.
    size_t held = 0;
    for (size_t r = 0; r < mainOffsetRangeStarts.size(); ++r)
    {
        const auto start = mainOffsetRangeStarts[r];
        if (static_cast<size_t> (slot) >= start && static_cast<size_t> (slot) < start + mainOffsetRangeLengths[r])
            return cache.mainOffsets[held + static_cast<size_t> (slot) - start];
        held += mainOffsetRangeLengths[r];
    }
    return 0.0f; // every slot asked for lies in the key (mainOffsetKeyCoversItsReads)
}

/** What moved since the cached main configuration, where it is valid: the
    options (the vowel offsets they read) and each filter's cutoff inputs.
    Inputs compare as the key does (NaN always moves). */
struct MainConfigMoves
{
    // Everything starts as moved, so an update without the cache, which never calls
    // mainConfigMoves, configures all of it.
    bool options = true;
    std::array<bool, 2> filters{ true, true };
};

MainConfigMoves mainConfigMoves (const FilterConfigCache& cache,
                                 double pitch,
                                 const std::array<float, 8>& rampKey,
                                 const float* offsets,
                                 const std::array<float, 4>& routeKey) noexcept
{
    MainConfigMoves moves;
    // An invalid cache says nothing about what the channels hold, so everything is reported as
    // moved.
    if (!cache.mainValid)
        return moves;
    // Reads the held value from the old key, which must not have been overwritten yet.
    const auto moved = [&cache, offsets] (int destination) noexcept
    {
        const int slot = modDestinationSlot (destination).slot;
        return !(offsets[static_cast<size_t> (slot)] == heldMainOffset (cache, slot));
    };
    // One flag serves both filters because configurePairOptions sets all four channels in a single
    // pass.
    moves.options = moved (filter1VowelMorphDestination) || moved (filter1FormantShiftDestination) ||
                    moved (filter2VowelMorphDestination) || moved (filter2FormantShiftDestination);
    // The pitch feeds both filters' key tracking, and the shared offsets are added to both.
    const bool both = !(pitch == cache.mainPitch) || moved (bothCutoffDestination) || moved (bothResonanceDestination);
    constexpr std::array<std::array<int, 4>, 2> own{ { { filter1CutoffDestination,
                                                         filter1ResonanceDestination,
                                                         filter1KeyTrackDestination,
                                                         filter1CutoffSpreadDestination },
                                                       { filter2CutoffDestination,
                                                         filter2ResonanceDestination,
                                                         filter2KeyTrackDestination,
                                                         filter2CutoffSpreadDestination } } };
    for (size_t f = 0; f < 2; ++f)
    {
        // Route entry f is filter f's key-centre offset, which affects the tracking of that filter
        // alone.
        bool filterMoved = both || !(routeKey[f] == cache.mainRouteOffsets[f]);
        // Steps over the alternating ramp entries: 0, 2, 4 and 6 for the first filter, 1, 3, 5 and
        // 7 for the second.
        for (size_t r = f; r < rampKey.size(); r += 2)
            filterMoved = filterMoved || !(rampKey[r] == cache.mainRamps[r]);
        for (const int destination : own[f])
            filterMoved = filterMoved || moved (destination);
        moves.filters[f] = filterMoved;
    }
    return moves;
}

} // namespace

//==============================================================================
Filter34Settings mainFilterSetup (const FilterPairBlock& block, int index) noexcept
{
    // Builds a main filter in the settings form the extra filters use, so that both pairs share
    // one configuration path. The block's own fields overwrite those of the stored setup. The
    // index must be 0 or 1, since it also selects the setup.
    const auto& f = index == 0 ? block.filter1 : block.filter2;
    Filter34Settings setup = block.setups[static_cast<size_t> (index)];
    setup.modelCode = f.model;
    setup.subMode = f.mode;
    setup.kernel = f.vectorKernel;
    // The block carries the steep-slope switch; without it the ladder runs its four poles.
    setup.steepSlope = f.slope;
    // The inverse of the slope switch, so applyModelOptions looks at the model code exactly when
    // the switch is off.
    setup.legacyModel = !f.slope;
    setup.loopCoupled = f.loopCoupled;
    setup.ladderCircuit = f.ladderCircuit;
    setup.lumenCircuit = f.lumenCircuit;
    setup.phaseNetwork = f.phaseNetwork;
    setup.keyTracking = f.keyTracking;
    setup.vectorKeyCenter = f.vectorKeyCenter;
    setup.levelContour = f.levelContour;
    // The second filter takes its vowel values from separate fields of the block; the first keeps
    // those already in its setup.
    if (index == 1)
    {
        setup.vowelMorph = block.filter2VowelMorph;
        setup.formantShift = block.filter2FormantShift;
    }
    return setup;
}

// Position 0 gives about 8.18 Hz and each 1 / 11.4 of travel doubles it. The position is not
// clamped here.
float vectorFrequencyHz (float position) noexcept
{
    return vectorFrequencyBaseHz * std::exp2 (vectorFrequencyOctaves * position);
}

// Moves the two sides apart by half the spread each, so their geometric mean stays at the cutoff
// unless a clamp acts. A spread of 12 semitones at 1000 Hz gives about 707 and 1414 Hz, one octave
// apart; a negative spread swaps the sides.
std::array<float, 2> spreadCutoffPair (float cutoffHz, float spreadSemitones) noexcept
{
    if (!std::isfinite (spreadSemitones))
        return { cutoffHz, cutoffHz };
    const float s = std::clamp (spreadSemitones, -maxSpreadSemitones, maxSpreadSemitones);
    // Without a spread the cutoff is returned as given, not clamped to the 10 Hz to 20 kHz range.
    if (s == 0.0f)
        return { cutoffHz, cutoffHz };
    const float m = std::exp2 (s / 24.0f);
    return { std::clamp (cutoffHz / m, minSpreadCutoffHz, maxCutoffHz),
             std::clamp (cutoffHz * m, minSpreadCutoffHz, maxCutoffHz) };
}

// Rescales a cutoff computed around the reference so that the reference itself lands on the knob's
// cutoff, while the end of the range on the knob's side stays fixed. With reference 1000, knob 200
// and limit 20, the exponent is about 0.411: a cutoff of 1000 becomes 200, 2000 becomes about 301,
// and 20 stays 20.
float warpCutoffToReference (float referenceHz, float knobCutoffOctaves, float cutoffHz) noexcept
{
    // Written as a negated comparison so that a NaN reference also returns the cutoff untouched.
    if (!(referenceHz >= minCutoffHz))
        return cutoffHz;

    const double k = std::clamp (static_cast<double> (std::exp2 (knobCutoffOctaves)), 20.0, 20000.0);
    const double rc = std::clamp (static_cast<double> (referenceHz), 400.0, 12000.0);
    const double xc = std::clamp (static_cast<double> (cutoffHz), 20.0, 20000.0);
    // With the knob at the reference the exponent would be 0, so just the clamped cutoff remains.
    if (k == rc)
        return static_cast<float> (xc);

    // The end of the range on the same side of the reference as the knob. The reference is held to
    // 400 to 12000, so it cannot equal either limit and the logarithm dividing below is never 0.
    const double limit = rc > k ? 20.0 : 20000.0;
    // At the very end of the range the exponent would be 1, which gives the limit whatever the
    // cutoff is: modulation no longer moves it.
    if (k == limit)
        return static_cast<float> (limit);

    const double exponent = std::log2 (k / rc) / std::log2 (limit / rc);
    return static_cast<float> (xc * std::pow (limit / xc, exponent));
}

// Converts the cutoff to a position on the exponential contour, adds the offset there and converts
// back. From 20 Hz, position 0, an offset of 0.5 leads to about 578 Hz.
float offsetCutoffContour (float cutoffHz, float offset) noexcept
{
    // The early return leaves the cutoff bit for bit as it was; the way there and back would round
    // it and clamp it to 20 Hz to 20 kHz.
    if (offset == 0.0f)
        return cutoffHz;
    const float span = maxCutoffHz - minCutoffHz;
    const float scale = std::expm1 (contourCurve);
    const float x = std::clamp ((cutoffHz - minCutoffHz) / span, 0.0f, 1.0f);
    const float y = std::clamp (std::log1p (scale * x) / contourCurve + offset, 0.0f, 1.0f);
    return std::expm1 (contourCurve * y) * span / scale + minCutoffHz;
}

float filterStageOutputGain (float outputGain, float outputLawValue, float levelContour) noexcept
{
    // A negative law value means the law is off. Otherwise the gain is scaled by four times its
    // square: 0.5 keeps the gain, and 1 multiplies it by 4, about +12 dB.
    float g = outputGain;
    if (outputLawValue >= 0.0f)
        g = 4.0f * outputLawValue * outputLawValue * g;
    if (levelContour == 0.0f)
        return g;

    const float scale = std::expm1 (levelContourCurve); // e^-2 - 1
    // The small floor keeps the logarithm finite for a gain of 0; the resulting -240 dB then
    // clamps to position 0.
    const float d = 20.0f * std::log10 (std::max (g, 1.0e-12f));
    // The level becomes a position within the 82 dB range, is offset along the curve and turned
    // back. Unity gain sits at 70 / 82, about 0.854; a contour of 0.1 moves it to about +4.5 dB, a
    // gain of 1.68.
    const float x = std::clamp ((d - levelContourFloorDb) / levelContourRangeDb, 0.0f, 1.0f);
    const float y = std::clamp (std::log1p (scale * x) / levelContourCurve + levelContour, 0.0f, 1.0f);
    // The bottom of the contour is true silence rather than the -70 dB the curve would give.
    if (y <= 0.0f)
        return 0.0f;
    const float db = std::expm1 (levelContourCurve * y) * levelContourRangeDb / scale + levelContourFloorDb;
    return std::pow (10.0f, db / 20.0f);
}

// Semitones the cutoff follows the note by, 0 at the key centre. Note 72 with centre 60 and an
// amount of 0.5 gives 6. The amount cannot turn negative or exceed 2, whatever the offset.
float filterKeyTrackingSemitones (double notePitch,
                                  float pitchOffset,
                                  float keyCenter,
                                  float keyCenterModulation,
                                  float keyTracking,
                                  float keyTrackOffset) noexcept
{
    const double note = pitchOffset != 0.0f ? notePitch + pitchOffset : notePitch;
    // A modulation of 1 shifts the centre by the full 127 notes, and the sum is held to 0 to 127.
    const float center = std::clamp (keyCenterModulation * 127.0f + keyCenter, 0.0f, 127.0f);
    const float amount = std::clamp (keyTracking + keyTrackOffset, 0.0f, maxKeyTrack);
    return static_cast<float> ((note - center) * amount);
}

//==============================================================================
namespace
{

/** The options of a pair's four channels: every setting but the cutoffs and
    resonances. They read the settings, the oversampling and the vowel
    offsets alone, and setting them again to the same values changes nothing. */
void configurePairOptions (const FilterPairSettings& settings,
                           const FilterPairChannels& channels,
                           const FilterModOffsets& offsets,
                           int oversampling) noexcept
{
    const auto& a = *settings.filters[0];
    const auto& b = *settings.filters[1];
    auto& aLeft = *channels[0];
    auto& aRight = *channels[1];
    auto& bLeft = *channels[2];
    auto& bRight = *channels[3];
    // One settings entry per channel lets the loops run over channels in their order: A left, A
    // right, B left, B right.
    const std::array<const Filter34Settings*, 4> channelSettings{ &a, &a, &b, &b };

    // The options of every channel, then filter A's model between its channels'
    // all-pass stages and balances, its loop, circuit, response and poles.
    for (size_t c = 0; c < 4; ++c)
        applyLeadingOptions (*channels[c], *channelSettings[c], oversampling);
    aLeft.setModel (a.modelCode);
    for (size_t c = 0; c < 4; ++c)
    {
        channels[c]->setAllPassStages (channelSettings[c]->allpassStages);
        channels[c]->setLowHighBalance (channelSettings[c]->lowHighBalance);
    }
    aRight.setModel (a.modelCode);
    applyModelOptions (aLeft, a);
    applyModelOptions (aRight, a);

    for (size_t c = 0; c < 4; ++c)
        applyStageOptions (*channels[c], *channelSettings[c]);

    applyVowels (aLeft, a, offsets.vowelMorph[0], offsets.formantShift[0]);
    applyVowels (aRight, a, offsets.vowelMorph[0], offsets.formantShift[0]);
    // Filter B takes its model after the leading and stage options of all channels, whereas filter
    // A took it before its stage options. Keep the sequence when adding a setter.
    for (auto* channel : { &bLeft, &bRight })
    {
        channel->setModel (b.modelCode);
        applyModelOptions (*channel, b);
        applyVowels (*channel, b, offsets.vowelMorph[1], offsets.formantShift[1]);
    }
}

/** Filter f's cutoff and resonance on its two channels (after the options):
    key tracking, the base cutoff, the modulated, reference-warped cutoff,
    the stereo spread and the graphic curve. Writes result's entries f. */
void configurePairFilter (size_t f,
                          const FilterPairSettings& settings,
                          const FilterPairChannels& channels,
                          const FilterModOffsets& offsets,
                          double notePitch,
                          float pitchOffset,
                          const FilterPairInputs& inputs,
                          FilterPairResult& result) noexcept
{
    const auto& s = *settings.filters[f];
    // Filter f owns channels 2f and 2f + 1, left first.
    auto& left = *channels[2 * f];
    auto& right = *channels[2 * f + 1];

    const float tracking = filterKeyTrackingSemitones (
        notePitch, pitchOffset, s.vectorKeyCenter, inputs.keyCenterModulation[f], s.keyTracking, offsets.keyTrack[f]);
    // Kept apart from the modulated cutoff because the formant reference measures movement from
    // it.
    const float base = baseCutoffHz (s, inputs.cutoffOctaves[f]);
    const float semitones = tracking + offsets.cutoff[f] + offsets.bothCutoff;
    // The modulation is applied in semitones, 12 doubling the base, and the warp follows so that
    // it sees the modulated cutoff. Without a manual reference the warp returns its input and no
    // clamp is applied here.
    const float keyed =
        warpCutoffToReference (s.manualReferenceHz, inputs.cutoffOctaves[f], base * std::exp2 (semitones / 12.0f));
    // Comb mode replaces the resonance input, 50 percent becoming 0.5, but the modulation offsets
    // still add to it.
    const float resonanceInput = combMode (s) ? s.comb[3] / 100.0f : inputs.resonance[f];
    const float resonance = std::clamp (resonanceInput + offsets.resonance[f] + offsets.bothResonance, 0.0f, 1.0f);
    // The fade scales the whole spread, so at 0 both channels get the keyed cutoff.
    const auto stereo =
        spreadCutoffPair (keyed, (inputs.cutoffSpread[f] + offsets.cutoffSpread[f]) * inputs.stereoFade[f]);

    const bool referenced = s.manualReferenceHz >= minCutoffHz;
    // Has to follow the options, whose vowel or formant values it replaces. Each side uses its own
    // spread cutoff, so the formants spread with the channels.
    if (referenced && (s.modelCode == formantModel || s.kernel == vectorFormantsKernel))
    {
        applyFormantReference (left, s, stereo[0], base, offsets.vowelMorph[f], offsets.formantShift[f]);
        applyFormantReference (right, s, stereo[1], base, offsets.vowelMorph[f], offsets.formantShift[f]);
    }

    // The graphic curve's shift: with the curve off, the channels only note
    // that it is off and read no shift.
    const auto& graphic = *settings.graphics[f];
    const bool graphicOn = graphic.graphicEnabled != 0;
    // Semitones from the reference to the knob: a knob at 2000 Hz over a reference of 1000 Hz
    // gives 12. It is added because the base cutoff started from the reference, not the knob.
    const float graphicOffset =
        graphicOn && referenced
            ? 12.0f * std::log2 (std::exp2 (inputs.cutoffOctaves[f]) /
                                 std::clamp (s.manualReferenceHz, minReferenceHz, maxReferenceHz))
            : 0.0f;
    for (size_t side = 0; side < 2; ++side)
    {
        // The side's distance from the keyed cutoff, about -6 and +6 semitones for a spread of 12,
        // plus the shifts common to both sides. The floor on the ratio keeps the logarithm away
        // from 0.
        const float pitch =
            graphicOn
                ? 12.0f * std::log2 (std::max (minGraphicCutoffRatio, stereo[side] / keyed)) + graphicOffset + semitones
                : 0.0f;
        channels[2 * f + side]->designGraphicEq (graphic, s.vectorFrequencyPosition, resonance, pitch);
    }

    left.setCutoffAndResonance (stereo[0], resonance);
    right.setCutoffAndResonance (stereo[1], resonance);

    // The cutoff is reported before the stereo spread, so one value stands for both channels.
    result.keyedCutoffHz[f] = keyed;
    result.resonance[f] = resonance;
}

} // namespace

// Runs both steps unconditionally, which suits the extra filters; updateMainFilters calls the
// steps itself so that it can leave out what did not move.
FilterPairResult Voice::configureFilterPair (const FilterPairSettings& settings,
                                             const FilterPairChannels& channels,
                                             const FilterModOffsets& offsets,
                                             double notePitch,
                                             float pitchOffset,
                                             int oversampling,
                                             const FilterPairInputs& inputs) noexcept
{
    configurePairOptions (settings, channels, offsets, oversampling);
    FilterPairResult result;
    for (size_t f = 0; f < 2; ++f)
        configurePairFilter (f, settings, channels, offsets, notePitch, pitchOffset, inputs, result);
    return result;
}

//==============================================================================
void Voice::updateExtraFilters (bool useCache) noexcept
{
    auto& cache = outputState.filterCache;
    const auto& r = ramps;
    const float pitchOffset = params.synth.pitchReference.vectorPitchOffset;

    // The route offsets the configuration reads are part of its key, so that
    // a route that moves them takes effect at the next control update.
    const std::array<float, 2> cutoffRoutes{ liveDestinationValue (filter3CutoffDestination),
                                             liveDestinationValue (filter4CutoffDestination) };
    const std::array<float, 2> resonanceRoutes{ liveDestinationValue (filter3ResonanceDestination),
                                                liveDestinationValue (filter4ResonanceDestination) };
    const std::array<float, 2> driveRoutes{ liveDestinationValue (filter3DriveDestination),
                                            liveDestinationValue (filter4DriveDestination) };
    const std::array<float, 2> mixRoutes{ liveDestinationValue (filter3MixDestination),
                                          liveDestinationValue (filter4MixDestination) };
    // Floats widen to double exactly, so the comparison is as strict as on the originals, and a
    // NaN entry never matches, which forces a new configuration.
    const std::array<double, 18> key{ glidePitch[0],
                                      pitchOffset,
                                      r.extraCutoffs[0].current,
                                      r.extraResonances[0].current,
                                      r.extraDrives[0].current,
                                      r.extraMixes[0].current,
                                      r.extraCutoffs[1].current,
                                      r.extraResonances[1].current,
                                      r.extraDrives[1].current,
                                      r.extraMixes[1].current,
                                      cutoffRoutes[0],
                                      resonanceRoutes[0],
                                      driveRoutes[0],
                                      mixRoutes[0],
                                      cutoffRoutes[1],
                                      resonanceRoutes[1],
                                      driveRoutes[1],
                                      mixRoutes[1] };
    // Returning here also keeps the pan, balance and stage gains from the last run. The setups are
    // not in the key, so a change to them needs a call with useCache false.
    if (useCache && cache.extraValid && key == cache.extraKey)
        return;
    // Stored also on an uncached call, unlike the main key, so the next cached call with the same
    // inputs can return at once.
    cache.extraKey = key;
    cache.extraValid = true;

    const auto& routing = params.synth.filterRouting;
    const auto& setups = routing.filter34Setups;

    FilterPairInputs inputs;
    for (size_t k = 0; k < 2; ++k)
    {
        inputs.resonance[k] = std::clamp (r.extraResonances[k].current + resonanceRoutes[k], 0.0f, 1.0f);
        // A route value of 0.1 moves the cutoff by one octave. The limits are the octave forms of
        // 20 Hz and 20 kHz, about 4.32 and 14.29.
        inputs.cutoffOctaves[k] = std::clamp (
            r.extraCutoffs[k].current + 10.0f * cutoffRoutes[k], std::log2 (minCutoffHz), std::log2 (maxCutoffHz));
        inputs.cutoffSpread[k] = setups[k].cutoffSpread;
        // The extra filters have no smoothed fade: the spread is either fully on or off.
        inputs.stereoFade[k] = setups[k].stereoEnabled ? 1.0f : 0.0f;
    }

    const FilterPairSettings settings{ { &setups[0], &setups[1] },
                                       { &params.synth.filter34Curves[0], &params.synth.filter34Curves[1] } };
    auto& extra = extraFilters->channels;
    // The named offsets are left at their defaults, because the extra pair's cutoff and resonance
    // routes are already added to the inputs above. The returned pair is not needed, as the
    // display words hold the main filters.
    configureFilterPair (settings,
                         { &extra[0], &extra[1], &extra[2], &extra[3] },
                         FilterModOffsets{},
                         glidePitch[0],
                         pitchOffset,
                         oversamplingFactor,
                         inputs);

    outputState.extraPan = routing.filter34StereoSpread;
    outputState.extraBalance = routing.filter34Balance;

    for (size_t k = 0; k < 2; ++k)
    {
        // The route scales the drive in powers of two: 0.5 multiplies it by 4. The clamp keeps the
        // gain from falling below unity or rising above +30 dB.
        filterStageGains[k] =
            std::clamp (std::exp2 (4.0f * driveRoutes[k]) * r.extraDrives[k].current, 1.0f, maxStageDrive);
        // The gains are laid out by kind: entries 0 and 1 hold the drives, 2 and 3 the mixes, 4
        // and 5 the output gains.
        filterStageGains[2 + k] = std::clamp (r.extraMixes[k].current + mixRoutes[k], 0.0f, 1.0f);
        filterStageGains[4 + k] =
            filterStageOutputGain (setups[k].outputGain, setups[k].vectorOutput, setups[k].levelContour);
    }
}

void Voice::updateMainFilters (bool useCache) noexcept
{
    auto& cache = outputState.filterCache;
    const auto& r = ramps;
    const float* slots = frame.offsets.data();

    // The key-centre route offsets are keyed with the rest, so that a route
    // that moves them takes effect at the next control update.
    const std::array<float, 4> routeKey{ liveDestinationValue (filter1KeyCenterDestination),
                                         liveDestinationValue (filter2KeyCenterDestination),
                                         0.0f,
                                         0.0f };

    // An unchanged key skips the configuration; the offsets are read only when
    // it runs. A key that moved in one filter's cutoff inputs alone (a route
    // on one cutoff) sets that filter's cutoff and resonance alone: the
    // options and the other filter keep what the same inputs gave them.
    MainConfigMoves moves;
    if (useCache)
    {
        const auto rampKey = mainConfigRampsOf (r);
        if (mainConfigCacheHolds (cache, glidePitch[0], rampKey, slots, routeKey))
            return;
        // Compared before the store on the next line; the other way round, the new key would be
        // checked against itself and nothing would seem to have moved.
        moves = mainConfigMoves (cache, glidePitch[0], rampKey, slots, routeKey);
        storeMainConfigKey (cache, glidePitch[0], rampKey, slots, routeKey);
    }
    else
    {
        // An uncached update stores no key, so the next cached call finds it invalid, configures
        // everything once more and stores the key then.
        cache.mainValid = false;
    }

    // Whatever destination is read through this has to lie in the key ranges, and those in turn in
    // the list that mainOffsetKeyCoversItsReads checks.
    const auto at = [slots] (int destination) noexcept
    { return slots[static_cast<size_t> (modDestinationSlot (destination).slot)]; };
    FilterModOffsets offsets;
    offsets.keyTrack = { at (filter1KeyTrackDestination), at (filter2KeyTrackDestination) };
    offsets.cutoff = { at (filter1CutoffDestination), at (filter2CutoffDestination) };
    offsets.bothCutoff = at (bothCutoffDestination);
    offsets.resonance = { at (filter1ResonanceDestination), at (filter2ResonanceDestination) };
    offsets.bothResonance = at (bothResonanceDestination);
    offsets.cutoffSpread = { at (filter1CutoffSpreadDestination), at (filter2CutoffSpreadDestination) };
    offsets.vowelMorph = { at (filter1VowelMorphDestination), at (filter2VowelMorphDestination) };
    offsets.formantShift = { at (filter1FormantShiftDestination), at (filter2FormantShiftDestination) };

    FilterPairInputs inputs;
    for (size_t k = 0; k < 2; ++k)
    {
        inputs.cutoffOctaves[k] = r.cutoffs[k].current;
        inputs.resonance[k] = r.resonances[k].current;
        inputs.cutoffSpread[k] = r.cutoffSpreads[k].current;
        inputs.stereoFade[k] = r.stereoFades[k].current;
    }
    inputs.keyCenterModulation = { routeKey[0], routeKey[1] };

    const auto& pair = params.synth.filterPair;
    // Held as locals because the settings below keep pointers to them; they must outlive both
    // configuration steps.
    const std::array<Filter34Settings, 2> setups{ mainFilterSetup (pair, 0), mainFilterSetup (pair, 1) };
    const FilterPairSettings settings{ { &setups[0], &setups[1] },
                                       { &params.synth.filterCurves[0], &params.synth.filterCurves[1] } };
    const FilterPairChannels channels{ &mainFilters[0], &mainFilters[1], &mainFilters[2], &mainFilters[3] };
    const float pitchOffset = params.synth.pitchReference.vectorPitchOffset;
    // When the options run, both filters are configured after them as well, since the options
    // reset the vowels that a formant reference sets again.
    if (moves.options)
        configurePairOptions (settings, channels, offsets, oversamplingFactor);
    FilterPairResult result;
    for (size_t f = 0; f < 2; ++f)
        if (moves.options || moves.filters[f])
            configurePairFilter (f, settings, channels, offsets, glidePitch[0], pitchOffset, inputs, result);

    // A filter left as it was keeps its display words too.
    const auto maxDisplayHz = static_cast<float> (displayMaxRateFraction * renderRate);
    for (int k = 0; k < 2; ++k)
    {
        // The result has no values for a filter that was not configured, so writing its words
        // would show values nobody computed.
        if (!moves.options && !moves.filters[static_cast<size_t> (k)])
            continue;
        const float cutoff = result.keyedCutoffHz[static_cast<size_t> (k)];
        // The inner maximum keeps the upper bound at or above the lower one, as std::clamp
        // requires, even at a very low render rate.
        displayState.setFloat (firstCutoffWord + k,
                               std::clamp (cutoff, displayMinCutoffHz, std::max (displayMinCutoffHz, maxDisplayHz)));
        displayState.setFloat (firstResonanceWord + k, result.resonance[static_cast<size_t> (k)]);
    }
}

void Voice::updateFilters (bool useCache) noexcept
{
    // Cleared even if the extra filters are idle now, so that when they come into use a cached
    // call cannot match a key from before the settings changed.
    if (!useCache)
        outputState.filterCache.extraValid = false;

    const auto& routing = params.synth.filterRouting;
    // The extra pair is configured just when it is fed or in use; otherwise its channels stay as
    // they are.
    if (routing.filter34Input || params.synth.voiceExtras.filters34InUse)
        updateExtraFilters (useCache);

    updateMainFilters (useCache);

    // Read after the main update, so the words reflect the configuration just applied. They are
    // refreshed even when the cache let that update return early.
    const auto status = mainFilters[0].options.combDistortion.statusValues();
    for (int k = 0; k < 4; ++k)
        displayState.setFloat (firstCombStatusWord + k, status[static_cast<size_t> (k)]);
    filterConfigValid = true;
}

} // namespace velmor
