/*
 * Expands a compact table of id patterns into one ParameterModTarget per row and hands out the
 * finished array by reference. The first call of parameterModTargets() runs buildTargets(), which
 * walks the placeholder numbers of each pattern, works out the row and lets formatId() write the
 * id. Limits, range, scale and law are copied from the pattern, while scope and required engine
 * are derived from the row number alone. The row ranges behind those two, and the list behind
 * isIntegerModTarget(), are written by hand, so moving a pattern to other rows means changing them
 * too.
 */
#include "engine/modulation/ParameterModTargets.h"

#include <algorithm>
#include <cstring>

namespace velmor
{

namespace
{
/** A family of target rows: an id with up to two numbered placeholders
    ({N}, {K} or {M}); row = firstRow + outerStride (outer - outerFirst)
    + innerStride (inner - innerFirst). A letter '-' means no placeholder. */
struct ModTargetPattern
{
    // Row for the first placeholder numbers, or the single row of a pattern without placeholders.
    // Rows index the finished array, and scopeOf, requiredEngineOf and integerRows use the same
    // numbering. No two patterns may reach the same row, because the later one in the table would
    // overwrite the earlier one without notice.
    int32_t firstRow;
    // One family of ids may be split over several patterns, when its members differ in limits or
    // lie in separate blocks of rows: env{N}DelayMs starts at row 41 for N 2 to 4 and at row 1179
    // for N 5 to 8. The text here is only the template; formatId cuts a finished id that is longer
    // than maxIdLength.
    const char* idTemplate;
    // Compared with the letter between the braces. formatId gives the inner number to a
    // placeholder with any other letter, so a template with a single placeholder has to name it
    // here: macro{K} has 'K' as outer and '-' as inner.
    char outer;
    // Both ends are included. Without a placeholder first and last are both 0, so the loop still
    // runs once and yields one row. A stride above 1 lets sister patterns interleave:
    // osc{N}FineCents takes rows 2, 4 and 6, osc{N}PhaseDegrees rows 3, 5 and 7, both with stride
    // 2. The stride must therefore equal the number of rows that one outer number occupies in its
    // block.
    int32_t outerFirst, outerLast, outerStride;
    char inner;
    // Follows the same rules as the outer numbers, and the first number need not be 1.
    // mseg{N}Time{K} runs K from 2 to 31, which makes 30 rows: for N = 1, Time2 is row 98 and
    // Time31 is row 98 + 29 = 127, so Curve1 can start at 128.
    int32_t innerFirst, innerLast, innerStride;
    // The range is stated separately because it does not follow from the limits. fineCents has
    // limits -100 to 100 with range 100, osc{N}WaveCircuitP8V19 has -36 to 36 with range 72, and
    // masterGain has -100 to 6 with range 24. Rows with ModLaw::octaves have 4 or 10 here, and the
    // ratio and curve laws have 1, so a change of law usually calls for a new range as well.
    float minimum, maximum, range, scale;
    // Passed on to the target unread. In particular it does not decide the answer of
    // isIntegerModTarget, which goes by its own list of rows.
    ModLaw law;
};

// clang-format off
constexpr ModTargetPattern targetPatterns[] {
    { 0, "fineCents", '-', 0, 0, 0, '-', 0, 0, 0, -100.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 1, "phaseDegrees", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f / 360.0f, ModLaw::linear },
    { 2, "osc{N}FineCents", 'N', 2, 4, 2, '-', 0, 0, 0, -100.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 3, "osc{N}PhaseDegrees", 'N', 2, 4, 2, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f / 360.0f, ModLaw::linear },
    { 8, "randomPhase", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 9, "unisonPhaseSpread", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 10, "soundDnaMass", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 11, "soundDnaGrain", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 12, "soundDnaMotion", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 13, "nebulaAmount", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 14, "nebulaSize", '-', 0, 0, 0, '-', 0, 0, 0, 15.0f, 250.0f, 235.0f, 1.0f, ModLaw::linear },
    { 15, "nebulaSpread", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 16, "nebulaTravel", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 17, "lfo{N}Skew", 'N', 1, 4, 4, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 18, "lfo{N}DelayMs", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 19, "lfo{N}FadeInMs", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 20, "lfo{N}SlewMs", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 0.1f, 0.1f, 0.001f, ModLaw::linear },
    { 33, "ampEnvDelayMs", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 34, "ampEnvHoldMs", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 35, "sustainPercent", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 36, "ampEnvAttackCurve", '-', 0, 0, 0, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 37, "ampEnvDecayCurve", '-', 0, 0, 0, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 38, "ampEnvReleaseCurve", '-', 0, 0, 0, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 39, "velocityAmount", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 40, "ampEnvLoopSpeed", '-', 0, 0, 0, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 41, "env{N}DelayMs", 'N', 2, 4, 8, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 42, "env{N}HoldMs", 'N', 2, 4, 8, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 43, "env{N}Sustain", 'N', 2, 4, 8, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 44, "env{N}AttackCurve", 'N', 2, 4, 8, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 45, "env{N}DecayCurve", 'N', 2, 4, 8, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 46, "env{N}ReleaseCurve", 'N', 2, 4, 8, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 47, "env{N}Velocity", 'N', 2, 4, 8, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 48, "env{N}LoopSpeed", 'N', 2, 4, 8, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 65, "mseg{N}DurationMs2", 'N', 1, 2, 94, '-', 0, 0, 0, 0.01f, 60.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 66, "mseg{N}Point{K}", 'N', 1, 2, 94, 'K', 1, 32, 1, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 98, "mseg{N}Time{K}", 'N', 1, 2, 94, 'K', 2, 31, 1, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 128, "mseg{N}Curve{K}", 'N', 1, 2, 94, 'K', 1, 31, 1, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 253, "vectorMotionRateHz", '-', 0, 0, 0, '-', 0, 0, 0, 0.01f, 20.0f, 4.0f, 1.0f, ModLaw::octaves },
    { 254, "vectorMotionDepthX", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 255, "vectorMotionDepthY", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 256, "vectorMotionPhaseDegrees", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f / 360.0f, ModLaw::linear },
    { 257, "vectorMotionReturn", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 0.5f, 0.5f, 0.01f, ModLaw::linear },
    { 258, "vectorMotionAmount", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 259, "vectorMotionSmooth", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 260, "vectorMotionRotate", '-', 0, 0, 0, '-', 0, 0, 0, -180.0f, 180.0f, 180.0f, 1.0f, ModLaw::linear },
    { 261, "finishBody", '-', 0, 0, 0, '-', 0, 0, 0, -6.0f, 6.0f, 12.0f, 1.0f, ModLaw::linear },
    { 262, "finishAir", '-', 0, 0, 0, '-', 0, 0, 0, -6.0f, 6.0f, 12.0f, 1.0f, ModLaw::linear },
    { 263, "finishDensity", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 264, "finishWidth", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 2.0f, 2.0f, 0.01f, ModLaw::linear },
    { 265, "finishMonoBass", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 300.0f, 300.0f, 1.0f, ModLaw::linear },
    { 266, "finishMix", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 267, "finishTrim", '-', 0, 0, 0, '-', 0, 0, 0, -12.0f, 12.0f, 24.0f, 1.0f, ModLaw::linear },
    { 268, "macro{K}", 'K', 1, 8, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 276, "masterGain", '-', 0, 0, 0, '-', 0, 0, 0, -100.0f, 6.0f, 24.0f, 1.0f, ModLaw::linear },
    { 277, "glideMs", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 2.0f, 2.0f, 0.001f, ModLaw::linear },
    { 278, "arpGate", '-', 0, 0, 0, '-', 0, 0, 0, 0.05f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 279, "arpSwing", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 0.75f, 0.75f, 0.01f, ModLaw::linear },
    { 280, "fm4Index", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 281, "fm4Feedback", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 0.9f, 0.9f, 0.01f, ModLaw::linear },
    { 282, "fm4ModDepth", '-', 0, 0, 0, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 283, "fm4Op{N}Ratio", 'N', 1, 4, 6, '-', 0, 0, 0, 0.125f, 16.0f, 4.0f, 1.0f, ModLaw::octaves },
    { 284, "fm4Op{N}Level", 'N', 1, 4, 6, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 285, "fm4Op{N}Attack", 'N', 1, 4, 6, '-', 0, 0, 0, 0.001f, 10.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 286, "fm4Op{N}Decay", 'N', 1, 4, 6, '-', 0, 0, 0, 0.001f, 10.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 287, "fm4Op{N}Sustain", 'N', 1, 4, 6, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 288, "fm4Op{N}Release", 'N', 1, 4, 6, '-', 0, 0, 0, 0.001f, 10.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 307, "osc{N}Fm4Index", 'N', 1, 4, 27, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 308, "osc{N}Fm4Feedback", 'N', 1, 4, 27, '-', 0, 0, 0, 0.0f, 0.9f, 0.9f, 0.01f, ModLaw::linear },
    { 309, "osc{N}Fm4ModDepth", 'N', 1, 4, 27, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 310, "osc{N}Fm4Op{M}Ratio", 'N', 1, 4, 27, 'M', 1, 4, 6, 0.125f, 16.0f, 4.0f, 1.0f, ModLaw::octaves },
    { 311, "osc{N}Fm4Op{M}Level", 'N', 1, 4, 27, 'M', 1, 4, 6, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 312, "osc{N}Fm4Op{M}Attack", 'N', 1, 4, 27, 'M', 1, 4, 6, 0.001f, 10.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 313, "osc{N}Fm4Op{M}Decay", 'N', 1, 4, 27, 'M', 1, 4, 6, 0.001f, 10.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 314, "osc{N}Fm4Op{M}Sustain", 'N', 1, 4, 27, 'M', 1, 4, 6, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 315, "osc{N}Fm4Op{M}Release", 'N', 1, 4, 27, 'M', 1, 4, 6, 0.001f, 10.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 415, "seq{N}Velocity", 'N', 1, 32, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 416, "seq{N}Gate", 'N', 1, 32, 4, '-', 0, 0, 0, 0.05f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 417, "seq{N}Probability", 'N', 1, 32, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 418, "seq{N}Mod", 'N', 1, 32, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 543, "unisonVoices", '-', 0, 0, 0, '-', 0, 0, 0, 1.0f, 8.0f, 7.0f, 1.0f, ModLaw::rounded },
    { 544, "performanceTempoBpm", '-', 0, 0, 0, '-', 0, 0, 0, 40.0f, 240.0f, 200.0f, 1.0f, ModLaw::linear },
    { 545, "arpOctaves", '-', 0, 0, 0, '-', 0, 0, 0, 1.0f, 4.0f, 3.0f, 1.0f, ModLaw::rounded },
    { 546, "chordTranspose", '-', 0, 0, 0, '-', 0, 0, 0, -24.0f, 24.0f, 48.0f, 1.0f, ModLaw::rounded },
    { 547, "chordInterval{K}", 'K', 1, 4, 1, '-', 0, 0, 0, -24.0f, 24.0f, 48.0f, 1.0f, ModLaw::rounded },
    { 551, "ampOutputDb", '-', 0, 0, 0, '-', 0, 0, 0, -12.0f, 18.0f, 18.0f, 1.0f, ModLaw::linear },
    { 552, "osc{K}Warp2Amount", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 556, "filter{K}LowHighBalanceV2", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 558, "osc{N}Architecture13P1", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 4.0f / 31.0f, ModLaw::linear },
    { 559, "osc{N}Architecture13P2", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f / 255.0f, ModLaw::linear },
    { 560, "osc{N}Architecture13P3", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f / 8000.0f, ModLaw::linear },
    { 570, "osc{N}Partial{K}LevelV18", 'N', 1, 4, 64, 'K', 1, 64, 1, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 826, "osc{N}WaveCircuitP1V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 827, "osc{N}WaveCircuitP2V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 6.0f, 6.0f, 1.0f, ModLaw::linear },
    { 828, "osc{N}WaveCircuitP{K}V19", 'N', 1, 4, 38, 'K', 3, 4, 1, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 830, "osc{N}WaveCircuitP5V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.125f, 64.0f, 63.875f, 1.0f, ModLaw::linear },
    { 831, "osc{N}WaveCircuitP6V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.1f, 20000.0f, 19999.9f, 1.0f, ModLaw::linear },
    { 832, "osc{N}WaveCircuitP7V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 3.0f, 3.0f, 1.0f, ModLaw::linear },
    { 833, "osc{N}WaveCircuitP8V19", 'N', 1, 4, 38, '-', 0, 0, 0, -36.0f, 36.0f, 72.0f, 1.0f, ModLaw::linear },
    { 834, "osc{N}WaveCircuitP9V19", 'N', 1, 4, 38, '-', 0, 0, 0, -100.0f, 100.0f, 200.0f, 1.0f, ModLaw::linear },
    { 835, "osc{N}WaveCircuitP10V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 6.0f, 6.0f, 1.0f, ModLaw::linear },
    { 836, "osc{N}WaveCircuitP11V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 2.0f, 2.0f, 1.0f, ModLaw::linear },
    { 837, "osc{N}WaveCircuitP12V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 4.0f, 4.0f, 1.0f, ModLaw::linear },
    { 838, "osc{N}WaveCircuitP13V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 2.0f, 2.0f, 1.0f, ModLaw::linear },
    { 839, "osc{N}WaveCircuitP14V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 840, "osc{N}PartialStructureP1V19", 'N', 1, 4, 38, '-', 0, 0, 0, 1.0f, 512.0f, 1.0f, 1.0f, ModLaw::curve8 },
    { 841, "osc{N}PartialStructureP2V19", 'N', 1, 4, 38, '-', 0, 0, 0, 1.0f, 512.0f, 511.0f, 1.0f, ModLaw::linear },
    { 842, "osc{N}PartialStructureP3V19", 'N', 1, 4, 38, '-', 0, 0, 0, -1.0f, 5.0f, 6.0f, 1.0f, ModLaw::linear },
    { 843, "osc{N}PartialStructureP4V19", 'N', 1, 4, 38, '-', 0, 0, 0, 1.0f, 512.0f, 1.0f, 1.0f, ModLaw::curve8 },
    { 844, "osc{N}PartialStructureP{K}V19", 'N', 1, 4, 38, 'K', 5, 6, 1, -1.0f, 1.0f, 2.0f, 1.0f, ModLaw::linear },
    { 846, "osc{N}PartialStructureP{K}V19", 'N', 1, 4, 38, 'K', 7, 8, 1, 0.0f, 11.0f, 11.0f, 1.0f, ModLaw::linear },
    { 848, "osc{N}PartialStructureP9V19", 'N', 1, 4, 38, '-', 0, 0, 0, -1.0f, 1.0f, 2.0f, 1.0f, ModLaw::linear },
    { 849, "osc{N}PartialStructureP10V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 2.0f, 2.0f, 1.0f, ModLaw::linear },
    { 850, "osc{N}PartialStructureP11V19", 'N', 1, 4, 38, '-', 0, 0, 0, -1.0f, 1.0f, 2.0f, 1.0f, ModLaw::linear },
    { 851, "osc{N}PartialStructureP12V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 852, "osc{N}PartialStructureP13V19", 'N', 1, 4, 38, '-', 0, 0, 0, 1.0f, 512.0f, 1.0f, 1.0f, ModLaw::curve8 },
    { 853, "osc{N}PartialStructureP14V19", 'N', 1, 4, 38, '-', 0, 0, 0, 1.0f, 1024.0f, 1.0f, 1.0f, ModLaw::curve8 },
    { 854, "osc{N}PartialStructureP15V19", 'N', 1, 4, 38, '-', 0, 0, 0, -60.0f, 60.0f, 120.0f, 1.0f, ModLaw::linear },
    { 855, "osc{N}PartialStructureP16V19", 'N', 1, 4, 38, '-', 0, 0, 0, 1.0f, 20.0f, 19.0f, 1.0f, ModLaw::linear },
    { 856, "osc{N}PartialStructureP17V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 100.0f, 1.0f, 1.0f, ModLaw::curveMinus5 },
    { 857, "osc{N}PartialStructureP18V19", 'N', 1, 4, 38, '-', 0, 0, 0, 1.0f, 512.0f, 1.0f, 1.0f, ModLaw::curve8 },
    { 858, "osc{N}PartialStructureP19V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 859, "osc{N}PartialStructureP20V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 860, "osc{N}PartialStructureP21V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 861, "osc{N}PartialStructureP{K}V19", 'N', 1, 4, 38, 'K', 22, 23, 1, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 863, "osc{N}PartialStructureP24V19", 'N', 1, 4, 38, '-', 0, 0, 0, 0.125f, 64.0f, 63.875f, 1.0f, ModLaw::linear },
    { 978, "osc{K}WaveCircuitP15V19", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 982, "filter{K}ContourV20", 'K', 1, 2, 1, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 984, "env{N}AttackContourV21", 'N', 1, 4, 3, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 985, "env{N}DecayContourV21", 'N', 1, 4, 3, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 986, "env{N}ReleaseContourV21", 'N', 1, 4, 3, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 996, "osc{N}WaveCircuitP16V19", 'N', 1, 4, 10, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 997, "osc{N}PartialStructureP25V19", 'N', 1, 4, 10, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 998, "osc{N}PartialStructureP26V19", 'N', 1, 4, 10, '-', 0, 0, 0, -1.0f, 1.0f, 2.0f, 1.0f, ModLaw::linear },
    { 999, "osc{N}PartialStructureP27V19", 'N', 1, 4, 10, '-', 0, 0, 0, 1.0f, 512.0f, 1.0f, 1.0f, ModLaw::curve8 },
    { 1000, "osc{N}PartialStructureP28V19", 'N', 1, 4, 10, '-', 0, 0, 0, -36.0f, 36.0f, 72.0f, 1.0f, ModLaw::linear },
    { 1001, "osc{N}PartialStructureP29V19", 'N', 1, 4, 10, '-', 0, 0, 0, -100.0f, 100.0f, 200.0f, 1.0f, ModLaw::linear },
    { 1002, "osc{N}PartialStructureP{K}V19", 'N', 1, 4, 10, 'K', 30, 31, 1, -1.0f, 1.0f, 2.0f, 1.0f, ModLaw::linear },
    { 1004, "osc{N}PartialStructureP32V19", 'N', 1, 4, 10, '-', 0, 0, 0, 0.0f, 2.0f, 2.0f, 1.0f, ModLaw::linear },
    { 1005, "osc{N}PartialStructureP33V19", 'N', 1, 4, 10, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 1036, "osc{N}WaveCircuitP17V19", 'N', 1, 4, 2, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1037, "osc{N}PartialStructureP34V19", 'N', 1, 4, 2, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1044, "filter{K}PhaseFeedbackV22", 'K', 1, 2, 1, '-', 0, 0, 0, -0.98f, 0.98f, 0.98f, 0.01f, ModLaw::linear },
    { 1046, "osc{N}PartialStructureP35V19", 'N', 1, 4, 2, '-', 0, 0, 0, 0.0f, 3.0f, 3.0f, 1.0f, ModLaw::linear },
    { 1047, "osc{N}PartialStructureP36V19", 'N', 1, 4, 2, '-', 0, 0, 0, 0.1f, 20000.0f, 19999.9f, 1.0f, ModLaw::linear },
    { 1054, "excitation{N}P1V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.0f, 4.0f, 4.0f, 1.0f, ModLaw::rounded },
    { 1055, "excitation{N}P2V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1056, "excitation{N}P3V23", 'N', 1, 2, 18, '-', 0, 0, 0, -36.0f, 0.0f, 36.0f, 1.0f, ModLaw::linear },
    { 1057, "excitation{N}P4V23", 'N', 1, 2, 18, '-', 0, 0, 0, -72.0f, 72.0f, 144.0f, 1.0f, ModLaw::linear },
    { 1058, "excitation{N}P5V23", 'N', 1, 2, 18, '-', 0, 0, 0, -100.0f, 100.0f, 200.0f, 1.0f, ModLaw::linear },
    { 1059, "excitation{N}P6V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 1060, "excitation{N}P7V23", 'N', 1, 2, 18, '-', 0, 0, 0, 1.0f, 5000.0f, 4999.0f, 1.0f, ModLaw::linear },
    { 1061, "excitation{N}P8V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.0f, 12.0f, 12.0f, 1.0f, ModLaw::linear },
    { 1062, "excitation{N}P9V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.01f, 16.0f, 15.99f, 1.0f, ModLaw::linear },
    { 1063, "excitation{N}P10V23", 'N', 1, 2, 18, '-', 0, 0, 0, 1.0f, 5000.0f, 4999.0f, 1.0f, ModLaw::linear },
    { 1064, "excitation{N}P11V23", 'N', 1, 2, 18, '-', 0, 0, 0, -48.0f, 48.0f, 96.0f, 1.0f, ModLaw::linear },
    { 1065, "excitation{N}P12V23", 'N', 1, 2, 18, '-', 0, 0, 0, 1.0f, 1000.0f, 999.0f, 1.0f, ModLaw::linear },
    { 1066, "excitation{N}P13V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.0f, 16.0f, 16.0f, 1.0f, ModLaw::rounded },
    { 1067, "excitation{N}P14V23", 'N', 1, 2, 18, '-', 0, 0, 0, 20.0f, 20000.0f, 10.0f, 1.0f, ModLaw::octaves },
    { 1068, "excitation{N}P15V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.1f, 10.0f, 9.9f, 1.0f, ModLaw::linear },
    { 1069, "excitation{N}P16V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.0f, 3.0f, 3.0f, 1.0f, ModLaw::rounded },
    { 1070, "excitation{N}P17V23", 'N', 1, 2, 18, '-', 0, 0, 0, -100.0f, 100.0f, 200.0f, 1.0f, ModLaw::linear },
    { 1071, "excitation{N}P18V23", 'N', 1, 2, 18, '-', 0, 0, 0, 0.0f, 3.0f, 3.0f, 1.0f, ModLaw::rounded },
    { 1090, "excitation{K}P19V23", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 24.0f, 24.0f, 1.0f, ModLaw::linear },
    { 1092, "osc{K}WaveCircuitP18V19", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1096, "osc{N}WaveCircuitP19V19", 'N', 1, 4, 3, '-', 0, 0, 0, 0.01f, 0.99f, 0.98f, 1.0f, ModLaw::linear },
    { 1097, "osc{N}WaveCircuitP20V19", 'N', 1, 4, 3, '-', 0, 0, 0, -72.0f, 72.0f, 144.0f, 1.0f, ModLaw::linear },
    { 1098, "osc{N}PartialStructureP37V19", 'N', 1, 4, 3, '-', 0, 0, 0, -72.0f, 72.0f, 144.0f, 1.0f, ModLaw::linear },
    { 1108, "osc{K}PartialStructureP38V19", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 4.0f, 4.0f, 1.0f, ModLaw::rounded },
    { 1112, "osc{K}WaveCircuitP21V19", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::rounded },
    { 1116, "osc{K}WaveCircuitP22V19", 'K', 1, 4, 1, '-', 0, 0, 0, 0.1f, 5.0f, 4.9f, 1.0f, ModLaw::linear },
    { 1120, "osc{N}WaveCircuitP23V19", 'N', 1, 4, 5, '-', 0, 0, 0, 0.0f, 360.0f, 360.0f, 1.0f, ModLaw::linear },
    { 1121, "osc{N}WaveCircuitP24V19", 'N', 1, 4, 5, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 1.0f, ModLaw::linear },
    { 1122, "osc{N}WaveCircuitP25V19", 'N', 1, 4, 5, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1123, "osc{N}WaveCircuitP26V19", 'N', 1, 4, 5, '-', 0, 0, 0, -1.0f, 1.0f, 2.0f, 1.0f, ModLaw::linear },
    { 1124, "osc{N}WaveCircuitP27V19", 'N', 1, 4, 5, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1140, "osc{N}WaveCircuitP{K}V19", 'N', 1, 4, 3, 'K', 30, 31, 1, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1142, "osc{N}WaveCircuitP32V19", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 40.0f, 40.0f, 1.0f, ModLaw::linear },
    { 1152, "filter{K}LevelContourV31", 'K', 1, 2, 1, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1154, "audioGraphSeriesToParallelV24", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1155, "osc{K}WaveCircuitP34V19", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 8.0f, 7.0f, 1.0f, ModLaw::linear },
    { 1159, "filter{K}LoopDriveV36", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1161, "osc{N}WaveCircuitP{K}V19", 'N', 1, 4, 2, 'K', 37, 38, 1, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::linear },
    { 1169, "osc{K}SpreadV2", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1173, "audioGraphVoiceSendV37", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1174, "audioGraphPostSendV37", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1175, "env{N}AttackMs", 'N', 5, 8, 12, '-', 0, 0, 0, 0.0f, 5.0f, 5.0f, 0.001f, ModLaw::linear },
    { 1176, "env{N}DecayMs", 'N', 5, 8, 12, '-', 0, 0, 0, 0.0f, 5.0f, 5.0f, 0.001f, ModLaw::linear },
    { 1177, "env{N}Sustain", 'N', 5, 8, 12, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1178, "env{N}ReleaseMs", 'N', 5, 8, 12, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 1179, "env{N}DelayMs", 'N', 5, 8, 12, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 1180, "env{N}HoldMs", 'N', 5, 8, 12, '-', 0, 0, 0, 0.0f, 10.0f, 10.0f, 0.001f, ModLaw::linear },
    { 1181, "env{N}AttackCurve", 'N', 5, 8, 12, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1182, "env{N}DecayCurve", 'N', 5, 8, 12, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1183, "env{N}ReleaseCurve", 'N', 5, 8, 12, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1184, "env{N}Velocity", 'N', 5, 8, 12, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1185, "env{N}Amount", 'N', 5, 8, 12, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1186, "env{N}LoopSpeed", 'N', 5, 8, 12, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1223, "mseg{N}DurationMs2", 'N', 3, 4, 94, '-', 0, 0, 0, 0.01f, 60.0f, 4.0f, 0.001f, ModLaw::octaves },
    { 1224, "mseg{N}Point{K}", 'N', 3, 4, 94, 'K', 1, 32, 1, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1256, "mseg{N}Time{K}", 'N', 3, 4, 94, 'K', 2, 31, 1, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1286, "mseg{N}Curve{K}", 'N', 3, 4, 94, 'K', 1, 31, 1, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1411, "filter{N}SpectrumP2V54", 'N', 1, 2, 4, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1412, "filter{N}SpectrumP{K}V54", 'N', 1, 2, 4, 'K', 3, 4, 1, 0.1f, 10.0f, 1.0f, 0.01f, ModLaw::ratio },
    { 1414, "filter{N}SpectrumP5V54", 'N', 1, 2, 4, '-', 0, 0, 0, -120.0f, 0.0f, 120.0f, 0.01f, ModLaw::linear },
    { 1419, "filter{N}CombP3V56", 'N', 1, 2, 4, '-', 0, 0, 0, 20.0f, 2000.0f, 1.0f, 0.01f, ModLaw::curve6 },
    { 1420, "filter{N}CombP4V56", 'N', 1, 2, 4, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1421, "filter{N}CombP5V56", 'N', 1, 2, 4, '-', 0, 0, 0, 10.0f, 22000.0f, 1.0f, 0.01f, ModLaw::curve6 },
    { 1422, "filter{N}CombP6V56", 'N', 1, 2, 4, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1427, "audioGraphNode{K}Balance", 'K', 0, 4, 1, '-', 0, 0, 0, -1.0f, 1.0f, 2.0f, 0.01f, ModLaw::linear },
    { 1432, "audioGraphDBalanceV59", '-', 0, 0, 0, '-', 0, 0, 0, -1.0f, 1.0f, 2.0f, 0.01f, ModLaw::linear },
    { 1433, "filter{K}SteepSpreadV64", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1435, "osc{N}EngineDetail0P{K}", 'N', 1, 4, 5, 'K', 1, 2, 1, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1437, "osc{N}Architecture12P{K}", 'N', 1, 4, 5, 'K', 1, 3, 1, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1455, "osc{K}VectorBlendV88", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1459, "osc{K}VectorDetuneV88", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1463, "osc{N}VectorSampleAttackV88", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 32.0f, 32.0f, 0.001f, ModLaw::linear },
    { 1464, "osc{N}VectorSampleDecayV88", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 32.0f, 32.0f, 0.001f, ModLaw::linear },
    { 1465, "osc{N}VectorSampleSustainV88", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1466, "osc{N}VectorSampleReleaseV88", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 32.0f, 32.0f, 0.001f, ModLaw::linear },
    { 1479, "vectorVoiceAmpV88", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 2.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1480, "filter{K}VectorOutputV88", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1482, "filter{K}VectorKeyCenterV88", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 127.0f, 127.0f, 0.01f, ModLaw::linear },
    { 1484, "audioGraphNode{N}Send{K}", 'N', 0, 6, 2, 'K', 1, 2, 1, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1498, "audioGraphDSend{K}V59", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1500, "osc{N}VectorLoopStartV90", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1501, "osc{N}VectorLoopEndV90", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1502, "osc{N}VectorLoopFadeV90", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1503, "osc{N}VectorRandomStartV90", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1516, "osc{N}VectorPitchRatioV91", 'N', 1, 4, 5, '-', 0, 0, 0, -1.0f, 64.0f, 65.0f, 1.0f, ModLaw::linear },
    { 1517, "osc{N}VectorPitchHzV91", 'N', 1, 4, 5, '-', 0, 0, 0, -20000.0f, 20000.0f, 2000.0f, 1.0f, ModLaw::linear },
    { 1518, "osc{N}VectorScanRateV90", 'N', 1, 4, 5, '-', 0, 0, 0, -4.0f, 4.0f, 8.0f, 0.01f, ModLaw::linear },
    { 1519, "osc{N}VectorSpectralLowV90", 'N', 1, 4, 5, '-', 0, 0, 0, 1.0f, 24000.0f, 10.0f, 1.0f, ModLaw::octaves },
    { 1520, "osc{N}VectorSpectralHighV90", 'N', 1, 4, 5, '-', 0, 0, 0, 1.0f, 24000.0f, 10.0f, 1.0f, ModLaw::octaves },
    { 1536, "osc{N}VectorGrainLengthV92", 'N', 1, 4, 3, '-', 0, 0, 0, 0.001f, 32.0f, 32.0f, 0.01f, ModLaw::linear },
    { 1537, "osc{N}VectorGrainDensityV92", 'N', 1, 4, 3, '-', 0, 0, 0, 0.001f, 2000.0f, 64.0f, 0.01f, ModLaw::linear },
    { 1538, "osc{N}VectorGrainPitchRandomV92", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 48.0f, 48.0f, 0.01f, ModLaw::linear },
    { 1548, "osc{N}VectorSpectralMaskShiftV93", 'N', 1, 4, 17, '-', 0, 0, 0, -100.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1549, "osc{N}VectorSpectralMaskLevel{K}V93", 'N', 1, 4, 17, 'K', 1, 16, 1, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1616, "osc{K}VectorSpectralMaskMixV93", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1620, "filter{N}VectorVowelPositionV95", 'N', 1, 2, 2, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1621, "filter{N}VectorVowelStructureV95", 'N', 1, 2, 2, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1624, "env{K}SustainContourV145", 'K', 1, 4, 1, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1628, "osc{K}OctaveContourV146", 'K', 1, 4, 1, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1632, "noiseVectorColourV148", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1633, "envelopeDurationPositionV150", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1634, "filter{K}VectorFrequencyPositionV153", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1636, "noiseSamplePitchPositionV154", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1637, "filter{K}VectorCombPositionV158", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1639, "filter{K}VectorCombDriveV158", 'K', 1, 2, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1641, "masterTuningSemitonesV197", '-', 0, 0, 0, '-', 0, 0, 0, -128.0f, 128.0f, 128.0f, 0.01f, ModLaw::linear },
    { 1642, "sourceFilter{N}Cutoff", 'N', 3, 4, 2, '-', 0, 0, 0, 20.0f, 20000.0f, 10.0f, 1.0f, ModLaw::octaves },
    { 1643, "sourceFilter{N}Resonance", 'N', 3, 4, 2, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1646, "filter{N}LowHighBalanceV2", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1647, "filter{N}ContourV20", 'N', 3, 4, 31, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1648, "filter{N}PhaseFeedbackV22", 'N', 3, 4, 31, '-', 0, 0, 0, -0.98f, 0.98f, 0.98f, 0.01f, ModLaw::linear },
    { 1649, "filter{N}LevelContourV31", 'N', 3, 4, 31, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1650, "filter{N}LoopDriveV36", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1651, "filter{N}SpectrumP2V54", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1652, "filter{N}SpectrumP{K}V54", 'N', 3, 4, 31, 'K', 3, 4, 1, 0.1f, 10.0f, 1.0f, 0.01f, ModLaw::ratio },
    { 1654, "filter{N}SpectrumP5V54", 'N', 3, 4, 31, '-', 0, 0, 0, -120.0f, 0.0f, 120.0f, 0.01f, ModLaw::linear },
    { 1655, "filter{N}CombP3V56", 'N', 3, 4, 31, '-', 0, 0, 0, 20.0f, 2000.0f, 1.0f, 0.01f, ModLaw::curve6 },
    { 1656, "filter{N}CombP4V56", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1657, "filter{N}CombP5V56", 'N', 3, 4, 31, '-', 0, 0, 0, 10.0f, 22000.0f, 1.0f, 0.01f, ModLaw::curve6 },
    { 1658, "filter{N}CombP6V56", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1659, "filter{N}SteepSpreadV64", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1660, "filter{N}VectorOutputV88", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1661, "filter{N}VectorKeyCenterV88", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 127.0f, 127.0f, 0.01f, ModLaw::linear },
    { 1662, "filter{N}VectorVowelPositionV95", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1663, "filter{N}VectorVowelStructureV95", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1664, "filter{N}VectorFrequencyPositionV153", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1665, "filter{N}VectorCombPositionV158", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1666, "filter{N}VectorCombDriveV158", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1667, "filter{N}DriveDb", 'N', 3, 4, 31, '-', 0, 0, 0, 1.0f, 15.848932f, 4.0f, 0.01f, ModLaw::octaves },
    { 1668, "filter{N}Mix", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1669, "filter{N}KeyTracking", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 2.0f, 2.0f, 0.01f, ModLaw::linear },
    { 1670, "filter{N}CutoffSpread", 'N', 3, 4, 31, '-', 0, 0, 0, -24.0f, 24.0f, 24.0f, 0.01f, ModLaw::linear },
    { 1671, "filter{N}VowelMorph", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1672, "filter{N}FormantShift", 'N', 3, 4, 31, '-', 0, 0, 0, -24.0f, 24.0f, 24.0f, 0.01f, ModLaw::linear },
    { 1673, "filter{N}LoopToneHz", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0f, 20000.0f, 20000.0f, 0.01f, ModLaw::linear },
    { 1674, "filter{N}InputGainV3", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0630957f, 15.848932f, 4.0f, 0.01f, ModLaw::octaves },
    { 1675, "filter{N}OutputGainV2", 'N', 3, 4, 31, '-', 0, 0, 0, 0.0630957f, 15.848932f, 4.0f, 0.01f, ModLaw::octaves },
    { 1676, "filter{N}AllpassStagesV6", 'N', 3, 4, 31, '-', 0, 0, 0, 1.0f, 128.0f, 127.0f, 0.01f, ModLaw::rounded },
    { 1708, "filter34StereoSpread", '-', 0, 0, 0, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1709, "filter34Balance", '-', 0, 0, 0, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1710, "lfo{K}RateBaseV6", 'K', 1, 8, 1, '-', 0, 0, 0, -1.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1718, "osc{K}PartialEdgesV201", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 1.0f, ModLaw::rounded },
    { 1722, "osc{K}PartialStereoV203", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::rounded },
    { 1726, "osc{K}LumenChordVoicingV207", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 12.0f, 11.0f, 0.01f, ModLaw::rounded },
    { 1730, "osc{N}LumenGrainDensityV209", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1731, "osc{N}LumenSampleLevelV209", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1732, "osc{N}LumenEngineLevelV209", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1742, "osc{N}LumenGrainRatioV212", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1743, "osc{N}LumenGrainEnvelopeV212", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1744, "osc{N}LumenGrainPitchRandomV212", 'N', 1, 4, 3, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1754, "osc{N}LumenGrainModLevelV213", 'N', 1, 4, 2, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1755, "osc{N}LumenGrainJitterV213", 'N', 1, 4, 2, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1762, "mseg{K}FunctionRateV216", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1766, "osc{N}LumenResonatorMixV217", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1767, "osc{N}LumenResonatorCoarseV217", 'N', 1, 4, 4, '-', 0, 0, 0, -36.0f, 36.0f, 72.0f, 0.01f, ModLaw::linear },
    { 1768, "osc{N}LumenResonatorResonanceV217", 'N', 1, 4, 4, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1769, "osc{N}LumenResonatorInharmonicityV217", 'N', 1, 4, 4, '-', 0, 0, 0, -100.0f, 100.0f, 200.0f, 0.01f, ModLaw::linear },
    { 1782, "fxSlot{N}StackUnisonP1V218", 'N', 1, 16, 7, '-', 0, 0, 0, 1.0f, 8.0f, 7.0f, 0.01f, ModLaw::linear },
    { 1783, "fxSlot{N}StackUnisonP2V218", 'N', 1, 16, 7, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1784, "fxSlot{N}StackUnisonP3V218", 'N', 1, 16, 7, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1785, "fxSlot{N}StackUnisonP4V218", 'N', 1, 16, 7, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1786, "fxSlot{N}StackUnisonP5V218", 'N', 1, 16, 7, '-', 0, 0, 0, 10.0f, 20000.0f, 19990.0f, 0.01f, ModLaw::linear },
    { 1787, "fxSlot{N}StackUnisonP6V218", 'N', 1, 16, 7, '-', 0, 0, 0, 20.0f, 22000.0f, 21980.0f, 0.01f, ModLaw::linear },
    { 1788, "fxSlot{N}StackUnisonP7V218", 'N', 1, 16, 7, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1894, "env{N}AudioFollowGainV219", 'N', 5, 8, 4, '-', 0, 0, 0, 0.0f, 24.0f, 24.0f, 1.0f, ModLaw::linear },
    { 1895, "env{N}AudioFollowAttackV219", 'N', 5, 8, 4, '-', 0, 0, 0, 0.0f, 1000.0f, 1000.0f, 1.0f, ModLaw::linear },
    { 1896, "env{N}AudioFollowReleaseV219", 'N', 5, 8, 4, '-', 0, 0, 0, 5.0f, 10000.0f, 9995.0f, 1.0f, ModLaw::linear },
    { 1897, "env{N}AudioFollowThresholdV219", 'N', 5, 8, 4, '-', 0, 0, 0, -50.0f, 0.0f, 50.0f, 1.0f, ModLaw::linear },
    { 1910, "lfo{N}LumenShapeV221", 'N', 1, 4, 2, '-', 0, 0, 0, -1.0f, 3.0f, 4.0f, 1.0f, ModLaw::linear },
    { 1911, "lfo{N}LumenSmoothV221", 'N', 1, 4, 2, '-', 0, 0, 0, -0.001f, 4.0f, 4.001f, 0.001f, ModLaw::linear },
    { 1918, "osc{K}LumenGrainStartWidthV223", 'K', 1, 4, 1, '-', 0, 0, 0, -1.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1922, "mseg{K}FunctionSyncV225", 'K', 1, 4, 1, '-', 0, 0, 0, 0.0f, 1.0f, 1.0f, 0.01f, ModLaw::linear },
    { 1926, "filter{N}ReverbP2V226", 'N', 1, 4, 2, '-', 0, 0, 0, 0.0f, 100.0f, 100.0f, 0.01f, ModLaw::linear },
    { 1927, "filter{N}ReverbP3V226", 'N', 1, 4, 2, '-', 0, 0, 0, 0.0f, 48.0f, 48.0f, 0.01f, ModLaw::linear },
};
// clang-format on

/** A range of rows that share a scope. */
struct RowSpan
{
    // Both rows belong to the span, so a single row is written with the same number twice, as in {
    // 1174, 1174 }.
    int32_t first, last;
};

// The ends follow from the patterns: 32 seq steps of four rows end at 415 + 4 * 31 + 3 = 542, and
// 16 fxSlot units of seven rows end at 1782 + 7 * 15 + 6 = 1893. Row 543, unisonVoices, sits
// between two spans and is left out, so it gets the voice scope. A pattern added inside a span
// takes on the engine scope without further change.
constexpr RowSpan engineRows[]{ { 253, 279 }, { 415, 542 }, { 544, 550 }, { 1174, 1174 }, { 1782, 1893 } };
// First row of each mseg block, indexed by the mseg number minus one. The blocks come in two
// pairs, 65 and 65 + 94 = 159, then 1223 and 1223 + 94 = 1317, so one formula over the number
// would not fit all four and the starts are listed instead.
constexpr int32_t msegFirstRows[]{ 65, 159, 1223, 1317 };
// One duration, 32 points, 30 times and 31 curves: 1 + 32 + 30 + 31 = 94. It is the same number as
// the outer stride of the mseg patterns, and the two must change together.
constexpr int32_t msegRowsPerUnit = 94;
// Rows for which isIntegerModTarget answers true: unisonVoices, arpOctaves, chordTranspose, the
// four chordInterval rows, and filter{N}AllpassStagesV6 for N 3 and 4 (1676 and 1676 + 31 = 1707).
// The list is independent of ModLaw::rounded: row 1054 has that law and is not listed, so a new
// rounded row does not join by itself.
constexpr int32_t integerRows[]{ 543, 545, 546, 547, 548, 549, 550, 1676, 1707 };

// These three numbers are what ends up in ParameterModTarget::requiredEngine, so they have to
// agree with the engine numbering used by whoever compares against that field.
constexpr int32_t overtoneEngine = 13;
constexpr int32_t lumenEngine = 12;
// Zero is a real engine number here, so it cannot also stand for "no requirement";
// requiredEngineOf uses -1 for that.
constexpr int32_t wavetableEngine = 0;

// Both ends count as inside, so neighbouring ranges must not share a row: 252 closes the second
// mseg block and 253 opens the first engine span.
bool inSpan (int32_t row, int32_t first, int32_t last) noexcept
{
    return row >= first && row <= last;
}

// Finds the scope by comparing the row with fixed ranges, without looking at the id text, and
// returns the enum value as a plain integer. The engine, lfo and mseg ranges do not overlap, so
// the order of the tests does not affect the result. For example, row 162 (mseg2Point3) misses the
// engine spans and lies in 159 to 252, which gives mseg1 + 2 - 1.
int32_t scopeOf (int32_t row) noexcept
{
    // A hit returns at once, before any unit number is considered. The spans are tight: row 1174,
    // audioGraphPostSendV37, matches its own span, while row 1173 just before it matches nothing
    // and ends up as voice.
    for (const auto& span : engineRows)
        if (inSpan (row, span.first, span.last))
            return static_cast<int32_t> (ModTargetScope::engine);

    // n is the unit number as it appears in the ids. Adding n - 1 to lfo1 or mseg1 relies on the
    // four enum values of each kind being consecutive and in order; inserting another value
    // between them would shift the scopes.
    for (int32_t n = 1; n <= 4; ++n)
    {
        // Four rows per lfo in the order Skew, DelayMs, FadeInMs, SlewMs, as set by the patterns
        // at rows 17 to 20 with stride 4. For n = 3 this gives 25, so lfo3 covers rows 25 to 28.
        const int32_t lfoFirst = 17 + 4 * (n - 1);
        // The LumenShape and LumenSmooth rows lie in a later block with two rows per lfo. For n =
        // 3 this gives 1914, so lfo3 also owns rows 1914 and 1915.
        const int32_t lfoExtra = 1910 + 2 * (n - 1);
        if (inSpan (row, lfoFirst, lfoFirst + 3) || inSpan (row, lfoExtra, lfoExtra + 1))
            return static_cast<int32_t> (ModTargetScope::lfo1) + n - 1;

        // The array counts from 0 and n from 1. The upper end of the loop must not exceed the
        // number of entries in msegFirstRows.
        const int32_t msegFirst = msegFirstRows[n - 1];
        // Besides its block of 94 rows each mseg has two single rows elsewhere, FunctionRate at
        // 1762 to 1765 and FunctionSync at 1922 to 1925. The constants are one below the first of
        // these because n starts at 1: mseg2 owns 1761 + 2 = 1763 and 1921 + 2 = 1923. The -1
        // after the block size makes the last row inclusive, so mseg1 ends at 158.
        if (inSpan (row, msegFirst, msegFirst + msegRowsPerUnit - 1) || row == 1761 + n || row == 1921 + n)
            return static_cast<int32_t> (ModTargetScope::mseg1) + n - 1;
    }

    // Whatever no range has claimed belongs to the voice scope, and that includes a row number
    // outside the table. A new family with another scope has to be added to the tests above, since
    // nothing reports a row that lands here by omission.
    return static_cast<int32_t> (ModTargetScope::voice);
}

// Names the engine a row is tied to, or -1 for none. Like scopeOf it works from row numbers only,
// so the ranges must follow the patterns they stand for.
int32_t requiredEngineOf (int32_t row) noexcept
{
    // The first range is osc{N}Architecture13P1 to P3, three rows for each of four oscillators:
    // 558 + 3 * 4 - 1 = 569. The second is osc{K}PartialEdgesV201, one row per oscillator, 1718 to
    // 1721.
    if (inSpan (row, 558, 569) || inSpan (row, 1718, 1721))
        return overtoneEngine;

    for (int32_t n = 1; n <= 4; ++n)
    {
        // Five rows per oscillator, shared by two engines. For n = 2 the block starts at 1440:
        // rows 1440 and 1441 are osc2EngineDetail0P1 and P2, and rows 1442 to 1444 are
        // osc2Architecture12P1 to P3.
        const int32_t first = 1435 + 5 * (n - 1);
        if (inSpan (row, first, first + 1))
            return wavetableEngine;
        // The offsets 2 to 4 come from the pattern that starts at 1437 = 1435 + 2 and has three
        // inner numbers. Adding a row to either family would move this split and the block size of
        // 5 along with it.
        if (inSpan (row, first + 2, first + 4))
            return lumenEngine;
    }

    // A negative value cannot be mistaken for an engine, whereas 0 would read as the wavetable
    // engine.
    return -1;
}

/** Writes the template with each "{X}" replaced by its number. */
void formatId (ParameterModTarget& target, const ModTargetPattern& pattern, int32_t outer, int32_t inner) noexcept
{
    // Bound by reference so that the characters are written into the target itself.
    auto& text = target.parameterIdText;
    // Number of characters written so far and also the index of the next free one. append is the
    // only place that moves it, which keeps the length limit in one spot.
    size_t length = 0;

    // Captures text and length by reference, so literal characters and digits go through the same
    // bounds check and advance the same position.
    const auto append = [&] (char c)
    {
        // Characters past maxIdLength are dropped silently. An id that is too long therefore ends
        // up cut short, with the end lost first, and two long ids that differ only in their last
        // characters could become equal. Check the length of the finished id when adding a
        // template.
        if (length < ParameterModTarget::maxIdLength)
            text[length++] = c;
    };

    // Walks the template once, from left to right. The step is one character for literals and
    // three for a placeholder, where the body adds the other two.
    for (const char* p = pattern.idTemplate; *p != '\0'; ++p)
    {
        // The order of the tests matters: p[2] is read only once p[1] is known not to be the
        // terminator, so a template ending in '{' is not read past its end.
        if (p[0] == '{' && p[1] != '\0' && p[2] == '}')
        {
            // In osc{N}Fm4Op{M}Attack with outer 2 and inner 3, 'N' equals pattern.outer and
            // becomes 2, while 'M' does not and becomes 3, giving osc2Fm4Op3Attack.
            const int32_t value = p[1] == pattern.outer ? outer : inner;
            // An int32_t has at most ten decimal digits, so twelve characters are enough and the
            // limit of 11 in the loop is never what ends it.
            char digits[12];
            int count = 0;
            int32_t v = value;
            // Runs at least once so that zero still gets a digit. audioGraphNode{N}Send{K} starts
            // at N = 0, and with a test at the top its first id would come out as
            // audioGraphNodeSend1 instead of audioGraphNode0Send1.
            do
            {
                // Takes the lowest digit first, so 32 is stored as '2', '3'. The value must not be
                // negative, because the remainder would then be negative too and give characters
                // below '0'; the number ranges in the table start at 0 or higher.
                digits[count++] = static_cast<char> ('0' + v % 10);
                v /= 10;
            } while (v > 0 && count < 11);

            // Reads the digits backwards to restore their order: the stored '2', '3' is appended
            // as "32". count is one past the last digit, hence the decrement before the access.
            while (count > 0)
                append (digits[--count]);
            // Moves from the opening to the closing brace, and the ++p of the loop then steps past
            // it. Adding 3 instead would swallow the next character, such as the 'F' in
            // osc{N}FineCents.
            p += 2;
            continue;
        }
        // Reached for ordinary characters, and also for a '{' that does not open a complete
        // one-letter placeholder, which is copied as it stands.
        append (*p);
    }

    // length can be as large as maxIdLength, so the text needs one element more than that to hold
    // the terminator.
    text[length] = '\0';
}

// Expands the whole table into an array indexed by row. The order of the patterns has no effect on
// the result as long as they reach different rows. Its only caller is the static in
// parameterModTargets, so the work is done once.
std::array<ParameterModTarget, parameterModTargetCount> buildTargets() noexcept
{
    // Value-initialised, so a row that no pattern reaches keeps the defaults of ParameterModTarget
    // rather than indeterminate contents.
    std::array<ParameterModTarget, parameterModTargetCount> targets{};

    for (const auto& pattern : targetPatterns)
    {
        // The numbers run from their real first value, not from 0, because formatId prints them as
        // they are. osc{N}FineCents thus starts with osc2FineCents.
        for (int32_t outer = pattern.outerFirst; outer <= pattern.outerLast; ++outer)
        {
            // For a pattern without a second placeholder this runs once with inner = 0, and the
            // innerStride of 0 adds nothing to the row.
            for (int32_t inner = pattern.innerFirst; inner <= pattern.innerLast; ++inner)
            {
                // Subtracting the first numbers makes them land on firstRow. For mseg2Point3 this
                // is 66 + 94 * (2 - 1) + 1 * (3 - 1) = 162, and for osc2Fm4Op3Attack it is 312 +
                // 27 * (2 - 1) + 6 * (3 - 1) = 351.
                const int32_t row = pattern.firstRow + pattern.outerStride * (outer - pattern.outerFirst) +
                                    pattern.innerStride * (inner - pattern.innerFirst);
                // Keeps the index below inside the array. The highest row in the table is
                // filter4ReverbP3V226 at 1927 + 2 * 3 = 1933, so parameterModTargetCount has to be
                // at least 1934 for every pattern to be stored in full. A row beyond the count is
                // skipped without any message.
                if (row < 0 || row >= parameterModTargetCount)
                    continue;

                // The cast comes after the range check, so a negative row cannot turn into a huge
                // index.
                auto& target = targets[static_cast<size_t> (row)];
                // The id is the one text that differs from row to row within a pattern, which is
                // why both loop numbers are handed over.
                formatId (target, pattern, outer, inner);
                // The limits, range, scale and law are the same for every row of a pattern. A
                // member that needs other values must have a pattern of its own, as
                // osc{N}WaveCircuitP5V19 has beside P{K} for K 3 and 4.
                target.minimum = pattern.minimum;
                target.maximum = pattern.maximum;
                target.range = pattern.range;
                target.scale = pattern.scale;
                target.law = pattern.law;
                // Worked out per row rather than stored in the pattern, because rows of one
                // pattern can differ: lfo{N}Skew gives lfo1 for row 17 and the next lfo for row
                // 21.
                target.scope = scopeOf (row);
                // Depends on the row alone, so it can be set in any order with the other fields;
                // -1 is stored where no engine is required.
                target.requiredEngine = requiredEngineOf (row);
            }
        }
    }

    return targets;
}

// Built before main runs, so that the audio thread only ever reads it.
[[maybe_unused]] const auto& targetsAtStartUp = parameterModTargets();
} // namespace

// Returns the one shared array, whose index is the row, not the destination id. The reference
// stays valid until static objects are destroyed at exit, and being const it lets callers on
// several threads read without a lock.
const std::array<ParameterModTarget, parameterModTargetCount>& parameterModTargets() noexcept
{
    // A function-local static is initialised on the first call, and the language makes other
    // threads wait until that is complete. It also lets static initialisers in other source files
    // call this function, since the pattern and row tables are constexpr and ready by then. Later
    // calls pay only for the check that it is already built.
    static const auto targets = buildTargets();
    return targets;
}

// Expects a row, as in the array index, and not a destination id. Rows outside the table,
// including negative ones, simply give false.
bool isIntegerModTarget (int row) noexcept
{
    // A linear search over nine entries, so the list need not be sorted and new rows can be added
    // at any position.
    return std::find (std::begin (integerRows), std::end (integerRows), row) != std::end (integerRows);
}

} // namespace velmor
