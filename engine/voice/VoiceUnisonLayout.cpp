/*
 * Works out how loud each unison unit of each source plays on the left and on the right, and
 * stores the result in unisonPanGainTables. Voice::updateUnisonLayout first resolves the modulated
 * settings, the own-unison mask and the unit counts, then returns early if the cache key is
 * unchanged. Otherwise it fills the tables from one shared layout, hands the sources in the mask
 * to buildSourceUnisonGains, or does both in that order. The second method reads the mask and
 * counts just stored, so it must run after them. The free functions are pure helpers for stack
 * gains, chord gains and positions.
 */
#include "engine/voice/UnisonStackGains.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int maxUnits = 16;
constexpr int maxStackUnits = 8;
constexpr int chordUnitCount = 7;
constexpr int chordCentreUnit = 3;
constexpr float maxDetuneCents = 50.0f;
constexpr float outerSourceSpread = 0.72f; ///< C and D move by this share of the spread and random pan
constexpr double quarterPi = 0.78539816339744830962;
constexpr float equalPowerHalf = 0.70710677f;
constexpr float stackLevelBoost = 1.7782794f; ///< +5 dB
constexpr float spatialGain = 1.7832838f;
constexpr float spatialCurve = 0.10348052f;
constexpr float spatialBase = 0.39651948f;
constexpr float sharedLayoutScale = 1.4142135f; ///< sqrt (2)
constexpr int sourceKindLumen = 2;

// Indices of the wave-circuit controls P34..P40 in the source block.
constexpr size_t controlStack = 33;      ///< P34: stack size
constexpr size_t controlEqualPower = 34; ///< P35
constexpr size_t controlChord = 35;      ///< P36
constexpr size_t controlBalance = 36;    ///< P37: chord balance
constexpr size_t controlAlternate = 39;  ///< P40

//==============================================================================
// Vector stack rows at blends 0, 0.5, 0.75 and 1.

using StackRow = std::array<float, 4>;
constexpr StackRow centreRow3{ 0.438406f, 0.377593f, 0.301577f, 0.195155f };
constexpr StackRow sideRow3{ 0.019495f, 0.140282f, 0.234299f, 0.259582f };
constexpr float singleUnitGain = 1.0f;
constexpr float twoUnitGain = 0.320119f;
constexpr float stepPerExtraUnitDb = -0.25f;

// Gains at the four blend points for a centre or a side unit. One or two units give a flat row, so
// the blend has no effect on them.
StackRow stackRow (int count, bool centre) noexcept
{
    if (count <= 1)
        return { singleUnitGain, singleUnitGain, singleUnitGain, singleUnitGain };
    if (count == 2)
        return { twoUnitGain, twoUnitGain, twoUnitGain, twoUnitGain };

    // Each unit past three lowers the row by 0.25 dB: seven units give -1 dB, a scale of 10^-0.05
    // = 0.891.
    const float scale = std::pow (10.0f, stepPerExtraUnitDb * static_cast<float> (count - 3) / 20.0f);
    StackRow row = centre ? centreRow3 : sideRow3;
    for (auto& value : row)
        value *= scale;
    return row;
}

// Cubic from y0 at s = 0 to y1 at s = 1. The slopes m0 and m1 are per whole segment, so a caller
// whose slopes are per unit of its own axis multiplies them by the segment width first.
float hermite (float s, float y0, float m0, float y1, float m1) noexcept
{
    const float s2 = s * s, s3 = s2 * s;
    return (2.0f * s3 - 3.0f * s2 + 1.0f) * y0 + (s3 - 2.0f * s2 + s) * m0 + (3.0f * s2 - 2.0f * s3) * y1 +
           (s3 - s2) * m1;
}

//==============================================================================
// Chord layout tables over the balance 0..1 in steps of 1/8.

using ChordRow = std::array<float, 9>;
constexpr ChordRow chordCentreGains{ 0.79057f,  0.62631f,  0.524086f, 0.451347f, 0.395287f,
                                     0.349674f, 0.311047f, 0.277272f, 0.246934f };
constexpr ChordRow chordOtherGains{ 0.079057f, 0.145094f, 0.190915f, 0.224804f, 0.250346f,
                                    0.269407f, 0.283051f, 0.291903f, 0.296318f };
constexpr std::array<float, chordUnitCount> chordPositions{ 1.0f,         -1.0f,       2.0f / 3.0f, 0.0f,
                                                            -2.0f / 3.0f, 1.0f / 3.0f, -1.0f / 3.0f };

// Slope at point k per table step. Inside the table it is the harmonic mean of the two
// neighbouring differences, or 0 where they change sign, which keeps the curve from overshooting
// the table values. In chordCentreGains at k = 1 the differences -0.164 and -0.102 give -0.126.
float monotoneSlope (const ChordRow& y, int k) noexcept
{
    const auto i = static_cast<size_t> (k);
    if (k == 0)
        return y[1] - y[0];
    if (k == static_cast<int> (y.size()) - 1)
        return y[i] - y[i - 1];
    const float left = y[i] - y[i - 1];
    const float right = y[i + 1] - y[i];
    return left * right > 0.0f ? 2.0f * left * right / (left + right) : 0.0f;
}

float monotoneCubic (const ChordRow& y, float balance) noexcept
{
    const float t = 8.0f * std::clamp (std::isfinite (balance) ? balance : 0.0f, 0.0f, 1.0f);
    // The cap at 7 lets balance 1 use the last segment with s = 1, which gives y[8] without
    // reading past the table. Balance 0.5 gives k = 4 and s = 0, thus y[4].
    const int k = std::min (static_cast<int> (t), 7);
    const float s = t - static_cast<float> (k);
    const auto i = static_cast<size_t> (k);
    return hermite (s, y[i], monotoneSlope (y, k), y[i + 1], monotoneSlope (y, k + 1));
}

/** Position of unit i among k units that alternate outwards from the centre. */
float alternatePosition (int k, int i) noexcept
{
    if (k < 2)
        return 0.0f;
    // Four units land on 1/3, -1/3, 1, -1 and five on 0, -0.5, 0.5, -1, 1. The clamp below holds
    // an index of k or more at an edge; such indices occur because the caller walks through all
    // unit slots.
    const int c = k % 2 == 0 ? (i / 2) * 2 + 1 : ((i + 1) / 2) * 2;
    const float sign = i % 2 == 0 ? 1.0f : -1.0f;
    return std::clamp (sign * static_cast<float> (c) / static_cast<float> (k - 1), -1.0f, 1.0f);
}

// The squares of the two gains add up to gain squared: pan 0 gives 0.7071 of it on each side. A
// pan outside -1..1 would make one channel negative, so callers clamp it first.
std::array<float, 2> sineCosinePan (float pan, float gain) noexcept
{
    const double angle = (static_cast<double> (pan) + 1.0) * quarterPi;
    return { static_cast<float> (std::cos (angle)) * gain, static_cast<float> (std::sin (angle)) * gain };
}

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}
} // namespace

//==============================================================================

float unisonVoiceGain (int count, int index, float blend, bool stackLevel) noexcept
{
    const int c = std::clamp (count, 1, maxUnits);
    const float b = std::clamp (std::isfinite (blend) ? blend : 0.0f, 0.0f, 1.0f);
    const int j = std::clamp (index, 0, c - 1);

    const bool odd = c % 2 == 1;
    // An even stack has two middle units: of four units, 1 and 2 both count as centre; of five,
    // only unit 2 does.
    const bool centre = odd ? j == c / 2 : (j == c / 2 || j == c / 2 - 1);
    const StackRow y = stackRow (c, centre);

    const float d0 = 2.0f * (y[1] - y[0]);
    const float d1 = 4.0f * (y[2] - y[1]);
    const float d2 = 4.0f * (y[3] - y[2]);
    const float m0 = d0;
    // Weighted harmonic means of the slopes on both sides; the weights in m1 differ because its
    // segments are 0.5 and 0.25 wide. The tests also keep the flat rows of one or two units from
    // dividing by zero.
    const float m1 = d0 * d1 <= 0.0f ? 0.0f : 2.25f / (1.25f / d1 + 1.0f / d0);
    const float m2 = d1 * d2 <= 0.0f ? 0.0f : 1.5f / (0.75f / d2 + 0.75f / d1);
    const float m3 = d2;

    float gain = 0.0f;
    // m0 to m3 are slopes per unit of blend, so each is multiplied by the width of its segment for
    // hermite.
    if (b < 0.5f)
        gain = hermite (b / 0.5f, y[0], m0 * 0.5f, y[1], m1 * 0.5f);
    else if (b < 0.75f)
        gain = hermite ((b - 0.5f) / 0.25f, y[1], m1 * 0.25f, y[2], m2 * 0.25f);
    else
        gain = hermite ((b - 0.75f) / 0.25f, y[2], m2 * 0.25f, y[3], m3 * 0.25f);
    gain = std::max (gain, 0.0f);

    // With an odd count the centre unit keeps its level, so a single unit is not boosted; with an
    // even count both middle units are.
    if (stackLevel && !(odd && centre))
        gain *= stackLevelBoost;
    return gain;
}

float chordLayoutGain (int index, float balance) noexcept
{
    return monotoneCubic (index == chordCentreUnit ? chordCentreGains : chordOtherGains, balance);
}

float chordLayoutPosition (int index) noexcept
{
    return chordPositions[static_cast<size_t> (std::clamp (index, 0, chordUnitCount - 1))];
}

//==============================================================================

void Voice::updateUnisonLayout() noexcept
{
    sourceValueCache.planStale = true; // the source render takes its unit counts and weights again
    const auto& synth = params.synth;
    const auto& core = synth.sourceCore;
    const auto& extras = synth.voiceExtras;
    auto& layout = unisonLayout;
    // A non-finite offset counts as no modulation. A NaN would otherwise pass through the clamps,
    // and in the cache key it would never compare equal.
    const auto offset = [this] (int entry)
    { return finiteOr (control.liveOffsets[static_cast<size_t> (entry)], 0.0f); };

    // 1. Shared detune and spread values with their modulation.
    layout.detuneCents =
        std::clamp (core.detuneCents[0] + offset (SourceOffsetEntries::unisonDetune), 0.0f, maxDetuneCents);
    layout.detuneCurve = std::clamp (extras.unisonCurve + offset (SourceOffsetEntries::unisonCurve), 0.0f, 1.0f);
    layout.stereoSpread =
        std::clamp (core.stereoSpread[0] + offset (SourceOffsetEntries::unisonStereoSpread), 0.0f, 1.0f);
    layout.randomDetuneCents =
        std::clamp (extras.unisonRandomDetune + offset (SourceOffsetEntries::unisonRandomDetune), 0.0f, maxDetuneCents);
    layout.randomPanAmount =
        std::clamp (extras.unisonRandomPan + offset (SourceOffsetEntries::unisonRandomPan), 0.0f, 1.0f);

    // 2. The mask; a mask parameter that was never set (negative) gives no per-source unison.
    const bool independent = synth.audioGraph.independentUnison;
    const int32_t maskValue = sourceSettings.ownUnisonMask;
    layout.ownUnisonMask = independent ? 15u : (maskValue > 0 ? static_cast<uint32_t> (maskValue) & 15u : 0u);

    // 3. and 4. Counts.
    const int held = control.heldUnisonValid ? control.heldUnisonCount : core.unisonVoices[0];
    const int n = std::clamp (held, 1, maxUnits);
    layout.sharedCount = n;
    // With all four mask bits set no source uses n, so the maximum starts at 1 and comes from the
    // sources' own counts alone.
    layout.totalCount = layout.ownUnisonMask == 15u ? 1 : n;
    for (size_t s = 0; s < sourceCount; ++s)
    {
        int count = n;
        if ((layout.ownUnisonMask >> s & 1u) != 0)
        {
            count = std::clamp (core.unisonVoices[s], 1, maxUnits);
            const auto& block = synth.sources[s];
            if (block.waveCircuit)
            {
                const float stack = block.waveCircuitValues[controlStack];
                // A fractional stack needs a whole unit for its fraction: 3.4 gives 4 units. The
                // chord switch is tested last and so overrides the stack size.
                if (stack > 0.0f)
                    count = static_cast<int> (std::ceil (std::clamp (stack, 1.0f, static_cast<float> (maxStackUnits))));
                if (block.waveCircuitValues[controlChord] >= 0.5f)
                    count = chordUnitCount;
            }
        }
        layout.sourceCounts[s] = count;
        layout.totalCount = std::max (layout.totalCount, count);
    }

    // 5.
    if (independent)
        layout.sharedCount = layout.totalCount;

    // 6. The shared layout is recomputed only when its inputs changed.
    std::array<float, UnisonLayout::cacheSize> key{
        static_cast<float> (layout.sharedCount), layout.detuneCurve, layout.stereoSpread, layout.randomPanAmount
    };
    // Slots 4 to 7 hold the source pans and 8 to 11 their offsets; the shared layout loop reads
    // them back from here.
    for (size_t s = 0; s < sourceCount; ++s)
    {
        key[4 + s] = ramps.sourcePans[s].current;
        key[8 + s] = offset (SourceOffsetEntries::pan[s]);
    }
    // The counts and detune values above are already stored at this point, so they are current
    // even when the tables are kept.
    if (unisonLayoutReady && key == layout.cache)
        return;
    layout.cache = key;
    unisonLayoutReady = true;

    // 7. Independent unison: every source lays out its own units.
    if (independent)
    {
        layout.unisonGain = 1.0f / std::sqrt (static_cast<float> (layout.totalCount));
        // This factor grows as unisonGain shrinks, so their product stays sqrt (2): a total of 8
        // gives 4 and 0.354.
        buildSourceUnisonGains (std::sqrt (2.0f * static_cast<float> (layout.totalCount)));
        return;
    }

    // 8. The shared layout.
    layout.unisonGain = 1.0f / std::sqrt (static_cast<float> (n));
    const float curveExponent = 2.0f * layout.detuneCurve + 1.0f;
    constexpr std::array<float, 4> spreadShares{ 1.0f, 1.0f, outerSourceSpread, outerSourceSpread };
    // One random number per unit serves all sources, but the signs push sources 0 and 1 in
    // opposite directions, and likewise 2 and 3.
    constexpr std::array<float, 4> randomShares{ 1.0f, -1.0f, outerSourceSpread, -outerSourceSpread };

    for (int k = 0; k < n; ++k)
    {
        const float d = n == 1 ? 0.0f : 2.0f * static_cast<float> (k) / static_cast<float> (n - 1) - 1.0f;
        // The curve bends positions towards the centre while the ends stay at -1 and 1: at curve 1
        // the exponent is 3 and 0.5 becomes 0.125. The power is taken of the absolute value
        // because a negative base with a fractional exponent gives NaN.
        const float f = d == 0.0f ? 0.0f : std::copysign (std::pow (std::abs (d), curveExponent), d);
        const float r = unisonRandoms[1][static_cast<size_t> (k)] * layout.randomPanAmount;

        for (size_t s = 0; s < sourceCount; ++s)
        {
            const float pan = std::clamp (
                key[4 + s] + key[8 + s] + spreadShares[s] * f * layout.stereoSpread + randomShares[s] * r, -1.0f, 1.0f);
            const auto gains = sineCosinePan (pan, 1.0f);
            unisonPanGainTables[2 * s][static_cast<size_t> (k)] = gains[0];
            unisonPanGainTables[2 * s + 1][static_cast<size_t> (k)] = gains[1];
        }
    }

    // 9. Sources with their own unison overwrite their tables.
    if (layout.ownUnisonMask == 0)
        return;
    // The loop above wrote n units only. Clearing the rest keeps old gains out of the sources that
    // stay on the shared layout when another source raises totalCount.
    for (auto& table : unisonPanGainTables)
        for (int k = n; k < std::min (layout.totalCount, maxUnits); ++k)
            table[static_cast<size_t> (k)] = 0.0f;
    buildSourceUnisonGains (sharedLayoutScale);
}

// Rewrites all 16 entries of both tables for each source in the mask and leaves the other sources'
// tables alone. x scales every gain written.
void Voice::buildSourceUnisonGains (float x) noexcept
{
    const auto& synth = params.synth;
    const auto& core = synth.sourceCore;
    const auto& references = synth.pitchReference;

    for (int s = 0; s < sourceCount; ++s)
    {
        const auto si = static_cast<size_t> (s);
        if ((unisonLayout.ownUnisonMask >> s & 1u) == 0)
            continue;

        const auto& block = synth.sources[si];
        const auto& controls = block.waveCircuitValues;
        const auto& unit = sourceUnits (s)[0];
        const bool lumen = unit.settings.head.sourceKind == sourceKindLumen;
        const bool waveCircuit = block.waveCircuit || lumen;
        const int h = std::clamp (unisonLayout.sourceCounts[si], 1, maxUnits);

        const bool stack = waveCircuit && controls[controlStack] > 0.0f;
        const bool chord = waveCircuit && controls[controlChord] >= 0.5f;
        const float chordVoicing = block.lumenValues[0];
        const bool alternate = lumen && sourceSettings.spectrumChordStack[si] &&
                               (controls[controlAlternate] >= 0.5f || chordVoicing >= 0.5f) && !chord;
        // Chord and alternate exclude each other, and both force equalPower, so their units take
        // the linear pan law at the end of the loop.
        const bool equalPower = waveCircuit && (controls[controlEqualPower] >= 0.5f || chord || alternate);

        const float u = stack ? controls[controlStack] : static_cast<float> (h);
        const float uc = std::clamp (u, 1.0f, static_cast<float> (maxStackUnits));
        const int m = static_cast<int> (uc);
        // A stack of 3.4 gives m = 3 and a fraction of 0.4; without a stack value the fraction is
        // 0.
        const float stackFraction = uc - static_cast<float> (m);

        const float spread = finiteOr (core.stereoSpread[si], 0.0f);
        // With postUnisonPan the source's pan and its offset stay out of the tables, and only the
        // spread places the units.
        const float base =
            references.postUnisonPan[si]
                ? 0.0f
                : ramps.sourcePans[si].current +
                      finiteOr (control.liveOffsets[static_cast<size_t> (SourceOffsetEntries::pan[si])], 0.0f);
        // These conditions rule out stack, chord, alternate and equalPower, so a spatial unit
        // reaches its branch with g = x times unisonVoiceGain.
        const bool spatial = references.stackSpatial[si] && sourceSettings.vectorStack[si] && !block.waveCircuit &&
                             unit.engineId() == 0 && !lumen;

        auto& left = unisonPanGainTables[2 * si];
        auto& right = unisonPanGainTables[2 * si + 1];

        for (int i = 0; i < maxUnits; ++i)
        {
            const auto ii = static_cast<size_t> (i);
            if (!stack && !chord && i >= h)
            {
                left[ii] = right[ii] = 0.0f;
                continue;
            }

            // Position of the unit in the stack.
            float v = 0.0f;
            if (chord)
                v = chordLayoutPosition (std::min (i, chordUnitCount - 1));
            else if (alternate)
            {
                v = alternatePosition (std::min (m + 1, maxStackUnits), i);
                // Units glide from their place among m units to their place among m + 1 as the
                // fraction grows, so the image does not jump at whole sizes. For 3.4, unit 1 moves
                // from -1 towards -1/3 and stands at -0.733.
                if (i < m)
                    v = alternatePosition (m, i) + (v - alternatePosition (m, i)) * stackFraction;
            }
            else if (stack)
            {
                if (i < m)
                {
                    const float p = m == 1 ? 0.0f : 2.0f * static_cast<float> (i) / static_cast<float> (m - 1) - 1.0f;
                    // The same glide for evenly spaced units: for 3.4, unit 1 moves from 0 towards
                    // -1/3 and stands at -0.133. The added unit sits at the right end from the
                    // start.
                    v = (2.0f * static_cast<float> (i) / static_cast<float> (m) - 1.0f - p) * stackFraction + p;
                }
                else
                    v = 1.0f;
            }
            else
                v = h == 1 ? 0.0f : 2.0f * static_cast<float> (i) / static_cast<float> (h - 1) - 1.0f;

            const float pan = std::clamp (finiteOr (base + spread * v, 0.0f), -1.0f, 1.0f);

            // Level of the unit: the last unit of a fractional stack plays the fraction.
            float level = i < h ? 1.0f : 0.0f;
            if (stack)
                level = i < m ? 1.0f : (i == m ? stackFraction : 0.0f);

            // The equal-power divisor makes the squared gains of a stack add up to x squared: for
            // 3.4 it is sqrt (0.16 + 3). The plain cases divide by the unit count instead, so
            // there the gains themselves add up to at most x.
            float g = 0.0f;
            if (chord)
                g = i < chordUnitCount ? chordLayoutGain (i, controls[controlBalance]) * x : 0.0f;
            else if (alternate)
                g = level * x / std::sqrt (uc);
            else if (equalPower)
                g = level * x / std::sqrt (stackFraction * stackFraction + static_cast<float> (m));
            else if (stack)
                g = level * x / static_cast<float> (h);
            else
                g = i < h ? x / static_cast<float> (h) : 0.0f;

            // In the plain case the factor h cancels the division above, leaving x times the gain
            // from unisonVoiceGain.
            if (sourceSettings.vectorStack[si] && i < h && !stack && !chord && !alternate)
                g *= unisonVoiceGain (h, i, sourceSettings.vectorStackBlend[si], sourceSettings.vectorStackLevel[si]) *
                     static_cast<float> (h);

            if (spatial)
            {
                const int count = std::clamp (h, 1, maxUnits);
                const int j = std::min (i, count - 1);
                // The middle unit of an odd stack stays central whatever the spread.
                if (count % 2 == 1 && j == count / 2)
                {
                    left[ii] = right[ii] = equalPowerHalf * g;
                    continue;
                }
                const float w = std::clamp (finiteOr (spread, 0.0f), 0.0f, 1.0f);
                // At spread 1 q is 0.5 and e is 0.5 either way, so a unit sounds on one side only.
                // At spread 0 both sides get 0.3965 times 1.7833 = 0.7071, the same as the middle
                // unit.
                const float q = spatialCurve * w * w + spatialBase;
                // Neighbours alternate and mirrored units take opposite sides: four units lean
                // right, left, right, left, and five lean right, left, centre, right, left.
                const float alternation = std::min (j, count - j - 1) % 2 == 0 ? 1.0f : -1.0f;
                const float side = j < count / 2 ? 1.0f : -1.0f;
                const float e = alternation * side * w * 0.5f;
                // Takes back the boost that unisonVoiceGain gave these units, so the level switch
                // does not change the spatial result.
                const float k = sourceSettings.vectorStackLevel[si] ? spatialGain / stackLevelBoost : spatialGain;
                left[ii] = std::max (q - e, 0.0f) * k * g;
                right[ii] = std::max (q + e, 0.0f) * k * g;
                continue;
            }

            if (equalPower)
            {
                // Here the two gains have a constant sum: the centre gives 0.7071 on each side as
                // in sineCosinePan, but a hard pan gives 1.414 instead of 1.
                left[ii] = (1.0f - pan) * equalPowerHalf * g;
                right[ii] = (1.0f + pan) * equalPowerHalf * g;
            }
            else
            {
                const auto gains = sineCosinePan (pan, g);
                left[ii] = gains[0];
                right[ii] = gains[1];
            }
        }
    }
}

} // namespace velmor
