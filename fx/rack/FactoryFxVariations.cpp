// The constant data behind the FX menus' ready-made settings: the named
// variations of the engine-set effects, the characters of the three branded
// effects and the three factory racks.

#include "fx/rack/FactoryFxVariations.h"

#include <algorithm>

namespace velmor
{

namespace
{

// Three lookups at the end turn a type, variation or rack number into an entry of the constant
// tables below. Out-of-range numbers are folded onto an existing entry before any indexing, so no
// lookup reports failure. The tables are never written after initialisation, which lets the
// lookups run without locks or allocation.
constexpr int vectorEffectsType = 34;
constexpr int spectrumEffectsType = 35;
constexpr int vectorStereoType = 36;
constexpr int vectorToneType = 47;
constexpr int vocoderType = 56;
constexpr int outputStageMode = 1; ///< the Vector Stereo mode with its own variation
constexpr int vocalBandsMode = 13; ///< the Vector Tone mode with its own variation
// Also sizes the single-row table: 19 + 1 = 20 rows, for types 36 + 0 to 36 + 19 = 55.
constexpr int lastSingleRow = 19;  ///< types 36..55 have one row each
constexpr int firstBrandedType = 11;
constexpr int lastBrandedType = 13;

// Position is the mode number, so reordering rows changes which mode a name belongs to. The
// declared size must match the rows written: a larger size compiles and leaves trailing rows with
// an empty name that the clamp can then return.
constexpr std::array<FactoryFxVariation, 7> vectorEffectsRows{ {
    { "Hot Tape", 0, 72.0f, 1, 3.0f },
    { "Long Bounce", 0, 480.0f, 2, 60.0f },
    { "Air Shelf", 3, 6400.0f, 4, 7.0f },
    { "Narrow Sweep", 0, 720.0f, 1, 65.0f },
    { "Hollow Phase", 0, 330.0f, 1, 16.0f },
    { "Wide Stage", 1, 175.0f, 0, -1.0f },
    { "Midrange Lift", 13, 4.0f, 12, 4.0f },
} };

// Both halves of a row may address the same control, as "Soft Contour" does with control 0 and 35
// twice; the order of the two writes then makes no difference.
constexpr std::array<FactoryFxVariation, 9> spectrumEffectsRows{ {
    { "Hard Clip", 0, 6.0f, 1, 30.0f },
    { "Presence Boost", 6, 2800.0f, 7, 6.0f },
    { "Long Diffusion", 0, 5.6f, 1, 85.0f },
    { "Firm Upper Band", 13, 4.0f, 11, -22.0f },
    { "Peak Catch", 0, -25.0f, 1, 8.0f },
    { "Nasal Vowel", 0, 75.0f, 2, 2.5f },
    { "Soft Contour", 0, 35.0f, 0, 35.0f },
    { "Triangle Fold", 0, 22.0f, 1, 1.0f },
    { "Slow Wide Chorus", 0, 0.22f, 1, 3.1f },
} };

constexpr std::array<FactoryFxVariation, 3> vocoderRows{ {
    { "Fine Articulation", 6, 36.0f, 2, 45.0f },
    { "Warm Choir", 0, 140.0f, 2, 175.0f },
    { "Octave Shout", 1, 12.0f, 0, 200.0f },
} };

// Kept outside the tables because each applies to a single mode of a type whose other modes share
// one row.
constexpr FactoryFxVariation wideMaster{ "Wide Master", 1, 160.0f, 2, 1.0f };
constexpr FactoryFxVariation brightVowel{ "Bright Vowel", 0, 75.0f, 1, 65.0f };

/** Types 36..55, one row each. */
constexpr std::array<FactoryFxVariation, lastSingleRow + 1> singleRows{ {
    { "Wide Motion", 0, 78.0f, 2, 0.23f },       { "Slow Deep Chorus", 1, 6.0f, 2, 0.27f },
    { "Hot Drive", 0, 29.0f, 2, -15.0f },        { "Slow Feedback", 0, 430.0f, 2, 65.0f },
    { "Low Band Clamp", 1, -20.0f, 3, 5.0f },    { "Resonant Tap", 0, 620.0f, 1, 67.0f },
    { "Vocal Phase", 0, 1050.0f, 1, 70.0f },     { "Firm Peaks", 0, -27.0f, 1, 9.0f },
    { "Octave Trails", 1, 12.0f, 2, 46.0f },     { "Long Feedback", 2, 58.0f, 3, 3200.0f },
    { "Rising Sidebands", 0, 43.0f, 1, 220.0f }, { "Narrow Resonance", 0, 740.0f, 1, 65.0f },
    { "Bass Shelf", 0, 160.0f, 1, 6.0f },        { "Bronze Bell", 0, 235.0f, 1, 28.0f },
    { "Vowel Focus", 0, 78.0f, 1, 60.0f },       { "Dark Low Pass", 0, 560.0f, 3, 0.0f },
    { "High Shelf Lift", 0, 4100.0f, 3, 75.0f }, { "Eight Voice Swell", 0, 8.0f, 2, 74.0f },
    { "Focused Peak", 0, 1800.0f, 1, 76.0f },    { "Narrow Resonance", 0, 950.0f, 1, 74.0f },
} };

// Clamps while the index is still signed, since a negative number cast to size_t first would
// become huge. With the 7 rows of type 34, -1 reads row 0 and 9 reads row 6. A table needs at
// least one row, or the upper bound would fall below the lower one.
template <size_t N>
FactoryFxVariation clampedRow (const std::array<FactoryFxVariation, N>& rows, int variation) noexcept
{
    return rows[(size_t) std::clamp (variation, 0, (int) N - 1)];
}

// Entry order follows types 11, 12, 13. Each character's four values line up with the suffixes
// above them, so the second character of type 11 pairs "QuorrelBodyHz" with 810; reordering
// suffixes means reordering all three value lists.
const std::array<BrandedFxCharacters, 3> brandedCharacters{ {
    { { "QuorrelTwist", "QuorrelBodyHz", "QuorrelBite", "QuorrelCoupling" },
      { { { "Soft Body", { 23.0f, 360.0f, 12.0f, 9.0f }, 36.0f },
          { "Coupled Resonance", { 48.0f, 810.0f, 36.0f, 54.0f }, 58.0f },
          { "Biting Twist", { 81.0f, 1600.0f, 69.0f, 39.0f }, 76.0f } } } },
    { { "KettrixMetal", "KettrixToneHz", "KettrixAttack", "KettrixRaw" },
      { { { "Soft Alloy", { 26.0f, 740.0f, 23.0f, 18.0f }, 36.0f },
          { "Brushed Metal", { 58.0f, 1500.0f, 48.0f, 43.0f }, 58.0f },
          { "Steel Attack", { 89.0f, 2900.0f, 78.0f, 62.0f }, 76.0f } } } },
    { { "DuskelHeat", "DuskelBody", "DuskelPressure", "DuskelToneHz" },
      { { { "Tape Warmth", { 33.0f, 45.0f, 15.0f, 5800.0f }, 36.0f },
          { "Thick Body", { 65.0f, 79.0f, 43.0f, 3900.0f }, 58.0f },
          { "Pressure Drive", { 84.0f, 58.0f, 75.0f, 8400.0f }, 76.0f } } } },
} };

// Effect types the racks use.
constexpr int spaceReverb = 14;
constexpr int characterDelay = 15;
constexpr int pitchHarmony = 16;
constexpr int stereoTools = 17;
constexpr int fuzzDrive = 19;
constexpr int granularGlitch = 21;
constexpr int parametricEq = 26;
constexpr int compressorExtended = 28;
constexpr int lookaheadLimiter = 29;

// Branches and routing modes as the rack state stores them.
constexpr int branchA = 0;
constexpr int branchB = 1;
constexpr int branchPost = 2;
constexpr int linearRouting = 0;
constexpr int parallelRouting = 1;
constexpr int sendReturnRouting = 2;

// Slot entries past the slot count are zero-filled and look like slot 0 with type 0, so a reader
// has to stop at the count. Branches left out of the 16 are zero too, which equals branch A. In
// each rack the lookahead limiter comes last, on the POST branch.
const std::array<FactoryFxRack, factoryFxRackCount> factoryRacks{ {
    { "Ambient Send",
      { { { 0, stereoTools, 0 }, { 1, spaceReverb, 5 }, { 2, lookaheadLimiter, 1 } } },
      3,
      { branchA, branchB, branchPost },
      sendReturnRouting },
    { "Drive + POST Master",
      { { { 0, fuzzDrive, 0 }, { 1, parametricEq, 0 }, { 2, compressorExtended, 1 }, { 3, lookaheadLimiter, 1 } } },
      4,
      { branchA, branchPost, branchPost, branchPost },
      linearRouting },
    { "Parallel Texture",
      { { { 0, granularGlitch, 0 },
          { 1, pitchHarmony, 6 },
          { 2, characterDelay, 0 },
          { 3, spaceReverb, 6 },
          { 4, lookaheadLimiter, 1 } } },
      5,
      { branchA, branchA, branchB, branchB, branchPost },
      parallelRouting },
} };

} // namespace

FactoryFxVariation getFactoryFxVariation (int fxType, int variation) noexcept
{
    if (fxType == vectorEffectsType)
        return clampedRow (vectorEffectsRows, variation);
    if (fxType == spectrumEffectsType)
        return clampedRow (spectrumEffectsRows, variation);
    // Must come before the single-row fallback, which also covers types 36 and 47. The match is
    // exact: type 47 with 13 gives "Bright Vowel", while 12 falls through to row 47 - 36 = 11,
    // "Narrow Resonance".
    if (fxType == vectorStereoType && variation == outputStageMode)
        return wideMaster;
    if (fxType == vectorToneType && variation == vocalBandsMode)
        return brightVowel;
    // Without this branch type 56 would reach the fallback as 20, clamp to 19 and return the row
    // of type 55.
    if (fxType == vocoderType)
        return clampedRow (vocoderRows, variation);
    return clampedRow (singleRows, fxType - vectorStereoType);
}

const BrandedFxCharacters& getBrandedFxCharacters (int fxType) noexcept
{
    // Clamping the type before subtracting keeps the index in 0..2: type 9 becomes 11 and reads
    // entry 0, type 20 becomes 13 and reads entry 2. The reference points into static data and
    // stays valid for the program's life.
    return brandedCharacters[(size_t) (std::clamp (fxType, firstBrandedType, lastBrandedType) - firstBrandedType)];
}

const FactoryFxRack& getFactoryFxRack (int rack) noexcept
{
    // Unlike a clamp, this sends negative numbers to the last rack as well: -1 gives rack 2, not
    // rack 0.
    return factoryRacks[(size_t) (rack == 0 || rack == 1 ? rack : 2)];
}

} // namespace velmor
