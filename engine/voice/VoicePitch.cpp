/*
 * Turns a voice's tuning parameters, glide, bend and live modulation into oscillator frequencies,
 * and sets the oscillators' start phases when a note begins. basePitch sums the semitone terms of
 * one source; updatePitch adds unison detune to it for sources in the shared unison, while sources
 * with their own unison or ratio tuning go through unisonUnitFrequency, which adds stack, chord
 * and ratio laws. updatePitch leaves early when its recorded inputs are unchanged, so the units
 * then keep the frequencies set before. restartOscillators is independent of that: it clears the
 * per-note render state, then gives phases to the shared units first and to the own-unison sources
 * second.
 */
#include "engine/sources/SourceReaders.h"
#include "engine/voice/NoteSeeds.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceControlLaws.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmor
{

namespace
{
// Entries of the live offset block that the pitch reads, in semitones: the
// per-source and global pitch slots of the offset record and the master tuning.
constexpr auto sourcePitchEntries = SourceOffsetEntries::pitch;
constexpr auto globalPitchEntry = static_cast<size_t> (SourceOffsetEntries::allPitch);
constexpr auto masterTuningEntry = static_cast<size_t> (VoiceControlState::masterTuningEntry);
// Bits 0 to 3, one per source. An ownUnisonMask equal to this means no source is left on the
// shared unison.
constexpr uint32_t allSourcesMask = 15;

constexpr int lumenSourceKind = 2;
constexpr int voltageEngine = 5;
constexpr int maxUnison = Voice::unitsPerSource;
// Upper limit for the plain per-source detune. Source A's entry has already been held to 100 cents
// by clampToVoiceLimits, so the wider range reaches only the other sources.
constexpr float maxSourceDetuneCents = 200.0f;
constexpr double octaveSemitones = 12.0;

// Wave-circuit controls P<k> of a source, as indices into its value list.
constexpr size_t stackCountControl = 33;    // P34: stack unit count (fractional)
constexpr size_t distributionControl = 35;  // P36: chord distribution switch
constexpr size_t stackDetuneControl = 37;   // P38: stack detune
constexpr size_t stackIntervalControl = 39; // P40: interval set
constexpr size_t chordVoicingValue = 0;     // first Lumen value: the chord voicing

// Wave-circuit stack detune at full control. The exponential curve keeps the lower half fine: a
// control of 0.5 gives about 60 cents, 1.0 gives 600.
constexpr double stackDetuneCents = 600.0;
constexpr double stackDetuneCurve = 4.39;
// Positions of the seven distribution units, unevenly spaced around an undetuned centre; higher
// unit indices reuse the last one.
constexpr std::array<double, 7> distributionPoints{ -1.0, -0.6, -0.2, 0.0, 0.2, 0.6, 1.0 };
constexpr double distributionBelow = 0.11156;
constexpr double distributionAbove = 0.105012;

// The vector stack law: up to 200 cents at full detune, on a 1.25 power curve.
constexpr double vectorStackDetuneCents = 200.0;
constexpr double vectorStackDetuneExponent = 1.25;

// Ratio tuning.
constexpr int noteReference = 4;     ///< reference 4 is the source's own played pitch
constexpr double lowestRatio = -1.0; ///< ratios below 1 count octaves down: 0 is 1/2, -1 is 1/4
constexpr double highestRatio = 64.0;
constexpr double highestRatioHz = 200000.0; ///< a ratio-tuned unit never exceeds this in magnitude

// A chord as semitones above the root. Only the first count notes are read, and sourceUnitInterval
// divides by count, so it must be at least 1.
struct ChordVoicing
{
    int count;
    std::array<int, 5> notes;
};

constexpr std::array<ChordVoicing, 12> chordVoicings{ {
    { 1, { 0 } },
    { 2, { 0, 7 } },
    { 3, { 0, 3, 7 } },
    { 4, { 0, 3, 7, 10 } },
    { 5, { 0, 3, 7, 10, 14 } },
    { 3, { 0, 4, 7 } },
    { 4, { 0, 4, 7, 10 } },
    { 4, { 0, 4, 7, 11 } },
    { 5, { 0, 4, 7, 11, 14 } },
    { 5, { 0, 4, 7, 9, 14 } },
    { 3, { 0, 2, 7 } },
    { 3, { 0, 5, 7 } },
} };

// Semitones above the root by interval set and unit index. Each row has eight entries because
// sourceUnitInterval clamps the unit index to 0 to 7.
constexpr std::array<std::array<int, 8>, 4> stackIntervals{ {
    { 0, 12, 24, 36, 48, 60, 72, 84 }, // octaves
    { 0, 7, 12, 19, 24, 31, 36, 43 },  // open fifths
    { 0, 5, 7, 12, 17, 19, 24, 29 },   // suspended fourths
    { 0, 3, 7, 12, 15, 19, 24, 27 },   // minor triads
} };

// Equal temperament with pitch 69 at 440 Hz, so 81 gives 880 Hz. Fractions are allowed, which is
// how cents and modulation get through.
double pitchToHz (double pitch) noexcept
{
    return 440.0 * std::exp2 ((pitch - 69.0) / 12.0);
}

// The parameter limits let NaN through, so pitch terms pass here before they are summed; one bad
// term then drops out instead of spoiling the whole frequency.
float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

// Lumen sources count as wave circuits even when their waveCircuit flag is off, so the stack
// controls apply to them as well.
bool runsWaveCircuit (const SynthParameterBlock& synth, size_t s) noexcept
{
    return synth.sources[s].waveCircuit || synth.voiceExtras.synthesisCore[s] == lumenSourceKind;
}

// Raises units 0, 2, 4 and so on by an octave when the source's mask bit is set. A single unit is
// never raised, so one voice keeps its played pitch.
bool octaveStacked (const SynthParameterBlock& synth, size_t s, int count, int index) noexcept
{
    return ((synth.pitchReference.octaveStackMask >> s) & 1) != 0 && count >= 2 && index % 2 == 0;
}

/** Position w of unit i in the spread of a source with n units (P34 shapes a wave-circuit stack). */
double spreadPosition (const SynthParameterBlock& synth, size_t s, int n, int i) noexcept
{
    const auto& values = synth.sources[s].waveCircuitValues;
    const float stack = values[stackCountControl];

    // A fractional stack count glides between layouts. With 3.5 units, c is 3 and frac 0.5: unit 1
    // lies between 0, its place among three, and -1/3, its place among four, giving -1/6. A unit
    // past the whole count waits at the outer edge, 1, which is where it belongs once the count
    // reaches the next whole number. A count of 0 or NaN falls through to the plain spread.
    if (runsWaveCircuit (synth, s) && stack > 0.0f)
    {
        const double v = std::clamp (static_cast<double> (stack), 1.0, 8.0);
        const int c = static_cast<int> (v);
        const double frac = v - c;
        if (i >= c)
            return 1.0;
        const double h = c == 1 ? 0.0 : 2.0 * i / (c - 1) - 1.0;
        const double g = 2.0 * i / c - 1.0;
        return (g - h) * frac + h;
    }

    // Five units lie at -1, -0.5, 0, 0.5 and 1. The index is capped because updatePitch runs up to
    // the layout's total count, which may exceed this source's own count.
    return n == 1 ? 0.0 : 2.0 * std::min (i, n - 1) / (n - 1) - 1.0;
}

/** Detune H of unit i in semitones. */
double sourceUnitDetune (const SynthParameterBlock& synth,
                         size_t s,
                         int n,
                         int i,
                         bool chordStack,
                         bool vectorStack,
                         float vectorStackDetune) noexcept
{
    const auto& values = synth.sources[s].waveCircuitValues;
    const bool waveCircuit = runsWaveCircuit (synth, s);
    const float stackDetune = values[stackDetuneControl];
    const bool distribution = waveCircuit && values[distributionControl] >= 0.5f;

    // A Lumen chord stack sounds its chord notes undetuned.
    const bool lumenChord =
        synth.voiceExtras.synthesisCore[s] == lumenSourceKind && chordStack &&
        (values[stackIntervalControl] >= 0.5f || synth.sources[s].lumenValues[chordVoicingValue] >= 0.5f);
    // This has to come before the detune laws below; the distribution switch is the one setting
    // that still detunes a Lumen chord.
    if (lumenChord && !distribution)
        return 0.0;

    // The offset is linear in frequency and turned into semitones by the logarithm. At full detune
    // unit 0 plays at 0.88844 times the frequency, about -2.05 semitones, and unit 6 at 1.105012
    // times, about +1.73. Cubing m keeps low settings close to unison.
    if (distribution)
    {
        const double t = distributionPoints[static_cast<size_t> (std::clamp (i, 0, 6))];
        const double m = std::clamp (static_cast<double> (finiteOrZero (stackDetune)), 0.0, 1.0);
        const double c = t < 0.0 ? distributionBelow : distributionAbove;
        return octaveSemitones * std::log2 (c * t * m * m * m + 1.0);
    }

    // The first matching law wins: vector stack, then wave-circuit stack, then the source's own
    // detune in cents. A wave circuit with a negative or NaN stack detune also uses the last. At
    // half detune the vector law gives about 84 cents.
    double amountCents = 0.0;
    if (vectorStack)
        amountCents = vectorStackDetuneCents *
                      std::pow (std::clamp (static_cast<double> (finiteOrZero (vectorStackDetune)), 0.0, 1.0),
                                vectorStackDetuneExponent);
    else if (waveCircuit && stackDetune >= 0.0f)
        amountCents = stackDetuneCents *
                      std::expm1 (stackDetuneCurve * std::clamp (static_cast<double> (stackDetune), 0.0, 1.0)) /
                      std::expm1 (stackDetuneCurve);
    else
        amountCents = std::clamp (finiteOrZero (synth.sourceCore.detuneCents[s]), 0.0f, maxSourceDetuneCents);

    // The amount is the distance of the outermost units from the centre; 0.01 converts cents to
    // semitones.
    return amountCents * spreadPosition (synth, s, n, i) * 0.01;
}

/** Interval b of unit i in semitones: a Lumen chord voicing or a wave-circuit stack. */
double sourceUnitInterval (const SynthParameterBlock& synth, size_t s, int i) noexcept
{
    const auto& block = synth.sources[s];
    const float voicing = block.lumenValues[chordVoicingValue];

    // Voicing values are rounded and count from 1, with values below 0.5 meaning no chord. Units
    // beyond the chord's notes repeat it an octave higher: voicing 3 is 0, 3, 7, so unit 4 takes
    // note 1 plus 12 and sounds at 15.
    if (synth.voiceExtras.synthesisCore[s] == lumenSourceKind && voicing >= 0.5f)
    {
        const int chord = std::clamp (static_cast<int> (voicing + 0.5f) - 1, 0, 11);
        const auto& chordNotes = chordVoicings[static_cast<size_t> (chord)];
        const int a = std::clamp (i, 0, 7);
        return chordNotes.notes[static_cast<size_t> (a % chordNotes.count)] + 12.0 * (a / chordNotes.count);
    }

    // Reached by a Lumen source only when it has no chord voicing. The control is truncated, so
    // 2.9 still picks set 2, where unit 3 sounds 19 semitones up; values outside 1 to 4 leave all
    // units at the root.
    if (runsWaveCircuit (synth, s))
    {
        const float set = block.waveCircuitValues[stackIntervalControl];
        const int k = std::isfinite (set) ? static_cast<int> (set) : 0;
        if (k >= 1 && k <= 4)
            return stackIntervals[static_cast<size_t> (k - 1)][static_cast<size_t> (std::clamp (i, 0, 7))];
    }

    return 0.0;
}
} // namespace

//==============================================================================
double Voice::voiceTuningSemitones() const noexcept
{
    // The tuning table has one entry in cents for each step of the note cycle; the index is
    // clamped to its eight entries, and a non-finite entry counts as no detune.
    const float cents = params.synth.contours.tunings[static_cast<size_t> (std::clamp (noteCycleIndex, 0, 7))];
    return cents != 0.0f && std::isfinite (cents) ? 0.01 * cents : 0.0;
}

// A fixed note of 0 or more replaces the glide and the vector offset together, but the voice's
// cycle tuning still applies on top. A negative value means the source follows the keyboard.
double Voice::playedPitch (int source) const noexcept
{
    const auto& reference = params.synth.pitchReference;
    const int fixedNote = reference.fixedPitchNote[static_cast<size_t> (source)];
    const float vectorOffset = finiteOrZero (reference.vectorPitchOffset);

    const double p = fixedNote >= 0 ? static_cast<double> (fixedNote) : glidePitch[0] + vectorOffset;
    return p + voiceTuningSemitones();
}

// Quantizing works on the modulation alone, before it joins the other terms, so fine tuning and
// bend stay continuous.
float Voice::sourcePitchModulation (int source) const noexcept
{
    const auto s = static_cast<size_t> (source);
    const float modulation = finiteOrZero (control.liveOffsets[static_cast<size_t> (sourcePitchEntries[s])]);
    const auto& contours = params.synth.contours;
    return contours.pitchQuantize[s] ? quantizeToScale (modulation, contours.pitchScaleMask[s]) : modulation;
}

// The pitch of a source in semitones before any unison, octave stack or interval. Only fineCents
// is in cents, hence the division. Ratio references and the grain clouds use this same value.
double Voice::basePitch (int source) const noexcept
{
    const auto s = static_cast<size_t> (source);
    const auto& core = params.synth.sourceCore;
    return core.coarseSemitones[s] + playedPitch (source) + finiteOrZero (core.fineCents[s]) / 100.0 +
           noteState.pitchBendSemitones + sourcePitchModulation (source) +
           finiteOrZero (control.liveOffsets[globalPitchEntry]);
}

// Counts units by the source's own unisonVoices entry, not by the layout's shared count. In normal
// tuning the offsets add to the pitch in semitones.
double Voice::unisonUnitFrequency (int source, int unisonIndex) const noexcept
{
    const auto& synth = params.synth;
    const auto s = static_cast<size_t> (source);
    const int n = std::clamp (synth.sourceCore.unisonVoices[s], 1, maxUnison);
    const int i = unisonIndex;

    const double octave = octaveStacked (synth, s, n, i) ? octaveSemitones : 0.0;
    const double detune = sourceUnitDetune (synth,
                                            s,
                                            n,
                                            i,
                                            sourceSettings.spectrumChordStack[s],
                                            sourceSettings.vectorStack[s],
                                            sourceSettings.vectorStackDetune[s]);
    const double interval = sourceUnitInterval (synth, s, i);

    const auto& block = synth.sources[s];
    if (!block.ratioTuning)
        return pitchToHz (basePitch (source) + octave + detune + interval);

    // Under ratio tuning the reference already is a frequency, so the same offsets become a
    // factor: 12 semitones in total doubles it. The factor also multiplies the Hz offset, which is
    // part of the tuned frequency.
    return std::exp2 ((detune + octave + interval) / octaveSemitones) *
           ratioTunedHz (ratioReferenceHz (source, block.ratioReference), block.ratioPosition, block.ratioOffsetHz);
}

double Voice::ratioReferenceHz (int source, int reference) const noexcept
{
    // A source that names itself has no pitch to follow: it sounds at its offset alone.
    if (reference == source)
        return 0.0;
    // The reference is the other source's basePitch, not its final frequency, so two ratio-tuned
    // sources can name each other without recursion. Detune and stacking of the referenced source
    // are not followed.
    return pitchToHz (basePitch (reference >= noteReference ? source : std::clamp (reference, 0, sourceCount - 1)));
}

double ratioTunedHz (double referenceHz, float ratio, float offsetHz) noexcept
{
    double q = std::isfinite (ratio) ? std::clamp (static_cast<double> (ratio), lowestRatio, highestRatio) : 1.0;
    // Below 1 the scale turns exponential and joins at 1 without a jump: 0.5 gives about 0.707 and
    // 0 gives 0.5.
    if (q < 1.0)
        q = std::exp2 (q - 1.0);
    const double offset = std::isfinite (offsetHz) ? static_cast<double> (offsetHz) : 0.0;
    // An offset may push the sum below zero; the sign is dropped, so 440 Hz at ratio 2 with an
    // offset of -1000 Hz sounds at 120 Hz.
    return std::min (std::abs (q * referenceHz + offset), highestRatioHz);
}

//==============================================================================
void Voice::updatePitch() noexcept
{
    const auto& synth = params.synth;
    const auto& core = synth.sourceCore;
    const auto& layout = unisonLayout;

    // 1. Reference frequencies of the grain clouds, without unison detune.
    if (synth.voiceExtras.nebula.amount > 0.0f || nebulaAmountRamp.current > 0.0f)
        for (int s = 0; s < sourceCount; ++s)
            sourceReferenceHz[static_cast<size_t> (s)] = pitchToHz (basePitch (s));

    // 2. Skip the computation when none of its inputs moved.
    std::array<double, VoicePitchCache::inputCount> inputs{};
    // Six shared values, five for each source and two more go in, in a fixed order.
    // VoicePitchCache::inputCount must have room for them, since k is not checked. A NaN in the
    // list never equals itself, so it forces a new computation on each call.
    size_t k = 0;
    inputs[k++] = glidePitch[0];
    inputs[k++] = noteState.pitchBendSemitones;
    inputs[k++] = layout.detuneCents;
    inputs[k++] = layout.randomDetuneCents;
    inputs[k++] = layout.detuneCurve;
    inputs[k++] = layout.sharedCount;
    for (size_t s = 0; s < static_cast<size_t> (sourceCount); ++s)
    {
        inputs[k++] = core.coarseSemitones[s];
        inputs[k++] = core.fineCents[s];
        inputs[k++] = sourcePitchModulation (static_cast<int> (s));
        inputs[k++] = playedPitch (static_cast<int> (s));
        inputs[k++] = (synth.pitchReference.octaveStackMask >> s) & 1;
    }
    inputs[k++] = synth.subNoise.subOctave;
    inputs[k++] = finiteOrZero (control.liveOffsets[globalPitchEntry]);

    if (pitchCacheReady && inputs == pitchCache.inputs)
        return;
    pitchCache.inputs = inputs;
    pitchCacheReady = true;

    // 3. Every unison unit of every source.
    std::array<double, sourceCount> base{};
    for (int s = 0; s < sourceCount; ++s)
        base[static_cast<size_t> (s)] = basePitch (s);

    // Detune is worked out once per unit index and reused for every source on the shared unison,
    // random part included, so their units of the same index drift together.
    const int n = layout.sharedCount;
    for (int i = 0; i < layout.totalCount; ++i)
    {
        const double position = n == 1 ? 0.0 : 2.0 * i / (n - 1) - 1.0;
        // The curve bends the spacing without moving the outermost units: at curve 0 it is linear,
        // at curve 1 cubic, so position 0.5 becomes 0.125. The power is taken of the magnitude and
        // the sign put back, because a negative base with a fractional exponent would give NaN.
        const double shape =
            position == 0.0 ? 0.0
                            : std::copysign (std::pow (std::abs (position), 2.0 * layout.detuneCurve + 1.0), position);
        const double detuneCents =
            static_cast<double> (unisonRandoms[0][static_cast<size_t> (i)]) * layout.randomDetuneCents +
            layout.detuneCents * shape;

        for (int s = 0; s < sourceCount; ++s)
        {
            double hz = 0.0;
            // Ratio tuning alone is enough to take this path, even for a source on the shared
            // unison; its detune then comes from its own settings and not from the value above.
            if (((layout.ownUnisonMask >> s) & 1) != 0 || synth.sources[static_cast<size_t> (s)].ratioTuning)
            {
                hz = unisonUnitFrequency (s, i);
            }
            else
            {
                const double octave = octaveStacked (synth, static_cast<size_t> (s), n, i) ? octaveSemitones : 0.0;
                hz = pitchToHz (base[static_cast<size_t> (s)] + detuneCents / 100.0 + octave);
            }
            sourceUnits (s)[static_cast<size_t> (i)].setFrequency (hz);
        }
    }

    // 4. The sub oscillator follows the played note, the bend and the master tuning.
    const float vectorOffset = finiteOrZero (synth.pitchReference.vectorPitchOffset);
    // Built from the glide directly rather than from basePitch, so fixed notes, coarse and fine
    // tuning of the sources do not move the sub. A subOctave of -1 puts it 12 semitones below the
    // note.
    subUnit.setFrequency (
        pitchToHz (octaveSemitones * synth.subNoise.subOctave + glidePitch[0] + noteState.pitchBendSemitones +
                   finiteOrZero (control.liveOffsets[masterTuningEntry]) + vectorOffset + voiceTuningSemitones()));
}

//==============================================================================
void Voice::restartOscillators() noexcept
{
    const auto& synth = params.synth;
    const auto& core = synth.sourceCore;
    const auto& streams = synth.randomStreams;
    const auto& layout = unisonLayout;
    const bool wasSounding = noteStartState.startedWhileActive;
    const double r = noteState.randomValues[0];

    // 1. Per-unit values of the previous note leave the frame render's work tables.
    for (auto& table : unitTables)
        table.fill (0.0f);
    renderScratch.fill (0.0f);
    resetSourceRender(); // stored unit outputs, warp-slot phase accumulators, phase offsets

    std::array<double, sourceCount> start{};
    for (size_t s = 0; s < start.size(); ++s)
        start[s] = finiteOrZero (core.phase[s]);

    // Only the first unit of the source is asked, and its answer stands for all of them.
    const auto runsFreely = [this] (int s) { return sourceUnits (s)[0].engineId() == voltageEngine; };

    // 2. Shared unison: spread and random start phases per source.
    if (layout.ownUnisonMask != allSourcesMask || synth.audioGraph.independentUnison)
    {
        const int n = layout.sharedCount;
        const double rp = std::clamp (static_cast<double> (finiteOrZero (core.randomPhase[0])), 0.0, 1.0);
        const double spread = std::clamp (static_cast<double> (finiteOrZero (core.unisonPhaseSpread[0])), 0.0, 1.0);

        for (int i = 0; i < n; ++i)
        {
            // p runs from -0.5 to 0.5 across the units, scaled by the spread; three units at full
            // spread get -0.5, 0 and 0.5. The sources take it and the random part with different
            // signs and weights, so they do not start aligned. With zero start phases, rp 1, r 0.4
            // and p 0.5, the first two get 0.9 and -0.65, so results can lie outside 0 to 1.
            const double p = (n == 1 ? 0.0 : (2.0 * i / (n - 1) - 1.0) * 0.5) * spread;
            const std::array<double, sourceCount> phases{ start[0] + rp * r + p,
                                                          start[1] - rp * r - p * 0.5,
                                                          start[2] + rp * r * 0.35 + p * 0.25,
                                                          start[3] - rp * r * 0.35 + p * 0.75 };

            for (int s = 0; s < sourceCount; ++s)
            {
                auto& unit = sourceUnits (s)[static_cast<size_t> (i)];
                if (!runsFreely (s))
                {
                    unit.resetAtPhase (phases[static_cast<size_t> (s)]);
                }
                else if (!wasSounding)
                {
                    // A free-running unit is nudged from its current phase on a fresh start and
                    // left alone when the voice was already sounding. Each nudge advances
                    // voiceSeed, so the loop order decides which unit gets which random value.
                    voiceSeed = noteseeds::nextLcg (voiceSeed);
                    unit.setPhase (phases[static_cast<size_t> (s)] + unit.phase +
                                   0.5 * noteseeds::lcgBipolar (voiceSeed));
                }
            }
        }
    }

    // 3. Sources with their own unison.
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto si = static_cast<size_t> (s);
        if (((layout.ownUnisonMask >> si) & 1) == 0)
            continue;

        // A stack gets phases for all eight units whatever its current count, matching the upper
        // limit of the count in spreadPosition.
        const bool stack = runsWaveCircuit (synth, si) && synth.sources[si].waveCircuitValues[stackCountControl] > 0.0f;
        const int n = stack ? 8 : (synth.audioGraph.independentUnison ? layout.totalCount : layout.sourceCounts[si]);
        const double amount = std::clamp (static_cast<double> (finiteOrZero (core.randomPhase[si])), 0.0, 1.0);
        // Source 0 has a flag of its own, and the array holds the others from index 0, hence the
        // offset by one.
        const bool phaseStream = s == 0 ? streams.osc1PhaseStream : streams.oscPhaseStream[si - 1];

        for (int j = 0; j < n; ++j)
        {
            double phase = start[si];
            if (phaseStream)
            {
                phase += startPhaseTable[si][static_cast<size_t> (std::min (j, maxUnison - 1))] * amount;
            }
            else if (!synth.audioGraph.independentUnison)
            {
                // Hashes unit, source and the note's random value, so each unit gets its own phase
                // and the same note value reproduces them, without advancing voiceSeed. The bit
                // cast needs randomValues to hold 32-bit values.
                const uint32_t key =
                    (static_cast<uint32_t> (j + 1) * noteseeds::golden - static_cast<uint32_t> (s) * 0x1c886470u) ^
                    std::bit_cast<uint32_t> (noteState.randomValues[0]);
                // The shift keeps 24 bits, which the factor of 2 to the power -24 maps to 0 up to
                // just below 1.
                phase += amount * static_cast<double> (noteseeds::lowbias32 (key) >> 8) * (1.0 / 16777216.0);
            }
            else
            {
                // Draws one value per unit from the voice's running generator; halving and adding
                // 0.5 moves -1 to 0 and leaves 1 at 1, so the phase is only pushed forward.
                voiceSeed = noteseeds::nextLcg (voiceSeed);
                phase += amount * (0.5 * noteseeds::lcgBipolar (voiceSeed) + 0.5);
            }
            sourceUnits (s)[static_cast<size_t> (j)].resetAtPhase (phase);
        }
    }

    // 4. Contiguous phases from the previous voice are not carried by the
    // parameter block yet; the inherited-phase table waits for that switch.

    // 5. Frame records and the sub oscillator.
    frameRecords = {};
    subUnit.resetAtPhase (0.0);
}

} // namespace velmor
