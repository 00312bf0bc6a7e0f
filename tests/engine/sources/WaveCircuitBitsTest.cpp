// Recorded samples of both Wave Circuit forms (table mode and the Lumen
// wavetable source) on a private unit: a table of control sets, each played
// through a passage of odd blocks and single samples whose pitch, table
// position and phase offset move. The checksums guard the renderers' inner
// loops against a refactor that changes a single bit; the block-against-
// sample tests cannot, since both roads share those loops.

#include "FloatBitsChecksum.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/WaveCircuitDesign.h"
#include "engine/sources/WaveCircuitRuns.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

namespace
{

using velmor::OscillatorUnit;
using velmor::SourceModelSettings;
using namespace velmor::wavecircuit;
namespace option = velmor::wavetableoption;

constexpr double rate = 48000.0;
constexpr int lumenKind = 2;

/** One control at a value. */
struct Setting
{
    Control control;
    float value;
};

constexpr float type (int t)
{
    return static_cast<float> (t);
}

/** A control set: its settings over the defaults, and for the Lumen form its
    four options (smoothed gains, the reset at the modulator's wrap, the
    coupling stage and the asymmetric fold) where asked. */
struct BitsCase
{
    const char* label;
    std::vector<Setting> settings;
    bool lumenOptions = false;
};

const BitsCase bitsCases[]{
    { "defaults", {} },
    { "FM, fold and noise", { { freqMod, 0.5f }, { fold, 2.0f }, { noiseMod, 0.3f }, { noiseLevel, 0.2f } } },
    // Exponential FM with the skew, fold and phase all modulated, the centred
    // width warp, a linked and shifted triangle modulator.
    { "exponential FM, everything moving",
      { { modType, type (exponentialFm) },
        { freqMod, 0.8f },
        { fold, 1.5f },
        { foldMod, 0.4f },
        { foldShape, 2.0f },
        { phaseSkew, 0.3f },
        { skewMod, 0.5f },
        { phaseShape, 5.0f },
        { phaseMod, 0.2f },
        { pulseWidth, 0.3f },
        { widthShape, 1.0f },
        { modWave, 1.0f },
        { modPhase, 90.0f },
        { linkPhase, 1.0f },
        { noiseMod, 0.6f },
        { noiseTone, -0.5f },
        { noiseLevel, 0.3f },
        { modLevel, 0.4f },
        { dcCut, 20.0f },
        { tableMorph, 1.0f } } },
    // Linear FM, wide, on a note-tracked ramp modulator, the knee width warp.
    { "linear FM on the note",
      { { modType, type (linearFm) },
        { freqMod, 0.7f },
        { fmRange, 5.0f },
        { modTuning, type (tuningNote) },
        { modCoarse, 7.0f },
        { modWave, 4.0f },
        { phaseSkew, 0.2f },
        { skewMod, -0.7f },
        { phaseShape, 2.0f },
        { pulseWidth, 0.7f },
        { noiseTone, 0.6f },
        { noiseLevel, 0.1f } } },
    // AM from a fixed-Hz square, the triangle fold and both DC CUT stages.
    { "AM into the triangle fold",
      { { modType, type (amplitudeModulation) },
        { freqMod, 0.6f },
        { modTuning, type (tuningHz) },
        { modHz, 31.0f },
        { modWave, 3.0f },
        { fold, 4.0f },
        { foldShape, 1.0f },
        { dcCut, 5.0f },
        { keyFollow, 40.0f },
        { tuneOffset, 5.0f } } },
    // A ratio-tuned saw modulator under linear FM into the sine fold with its
    // depth swinging past 1, the phase shapes taking turns in the passage.
    { "a ratio into the sine fold",
      { { modType, type (linearFm) },
        { modTuning, type (tuningRatio) },
        { modRatio, 2.5f },
        { modWave, 2.0f },
        { freqMod, 0.9f },
        { fold, 0.6f },
        { foldMod, 0.2f },
        { phaseSkew, 0.55f },
        { phaseShape, 0.0f },
        { modLevel, 0.3f },
        { sourceLevel, 0.8f } } },
    // The live modulation input in place of the modulator, with phase modulation.
    { "the live input",
      { { modInput, 1.0f }, { phaseMod, 0.05f }, { freqMod, 0.4f }, { modLevel, 0.5f }, { fold, 1.2f } } },
    { "every Lumen option",
      { { modType, type (exponentialFm) },
        { freqMod, 0.6f },
        { fold, 3.0f },
        { foldMod, 0.3f },
        { phaseSkew, 0.4f },
        { skewMod, 0.5f },
        { phaseShape, 1.0f },
        { pulseWidth, 0.35f },
        { modTuning, type (tuningRatio) },
        { modRatio, 1.5f },
        { noiseLevel, 0.3f },
        { noiseTone, -0.4f },
        { modLevel, 0.5f },
        { sourceLevel, 0.7f },
        { dcCut, 20.0f },
        { tableMorph, 1.0f } },
      true },
    // The modulator reaching the sound by one way alone.
    { "the modulator in the mixer alone", { { modLevel, 0.5f } } },
    { "the modulator on the phase alone", { { phaseMod, 0.1f } } },
    { "the modulator on the skew alone", { { phaseSkew, 0.3f }, { skewMod, 0.4f } } },
    { "the modulator on the fold alone", { { foldMod, 0.3f } } },
    { "AM alone", { { modType, type (amplitudeModulation) }, { freqMod, 0.3f } } },
    { "exponential FM alone", { { modType, type (exponentialFm) }, { freqMod, 0.2f } } },
    // Every shaping stage on, none of them modulated (AM at depth 0): the
    // modulator is never read.
    { "shaped, unmodulated",
      { { modType, type (amplitudeModulation) },
        { freqMod, 0.0f },
        { fold, 2.5f },
        { foldShape, 2.0f },
        { phaseSkew, 0.4f },
        { phaseShape, 3.0f },
        { pulseWidth, 0.3f },
        { widthShape, 1.0f },
        { linkPhase, 1.0f },
        { modPhase, 45.0f },
        { dcCut, 10.0f },
        { sourceLevel, 0.8f } } },
};

/** The passage: 72 blocks of odd sizes, each followed by 24 samples through
    the one-sample road; the pitch steps from 40 Hz to past 9 kHz at 48 kHz
    (through every band level), the table position and PHASE SHAPE move, the
    phase offset is 0 or 0.3 by turns, the live input swings. FNV-1a over the
    float bits. */
SourceModelSettings settingsOf (const BitsCase& bitsCase, bool lumen)
{
    auto s = SourceModelSettings::defaults();
    if (lumen)
        s.head.sourceKind = lumenKind;
    else
        s.head.tableMode = true;
    for (const auto& setting : bitsCase.settings)
        s.waveCircuitControls[setting.control] = setting.value;
    if (bitsCase.lumenOptions)
    {
        s.head.lumenWavetableOption = true;
        for (const size_t o : { option::resetOnModulator, option::dcRemoval, option::asymmetricFold })
            s.head.wavetableOptions[o] = true;
    }
    return s;
}

std::unique_ptr<OscillatorUnit> playingUnit (const SourceModelSettings& s)
{
    auto unit = std::make_unique<OscillatorUnit>();
    unit->prepare (rate, velmor::getFactoryCoreTables(), 0.0);
    unit->applyModelSettings (s, {});
    unit->setSeed (23);
    unit->setFrequency (40.0);
    unit->setNoteAndVelocity (1.0f, false, 57);
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    return unit;
}

uint64_t passageChecksum (const BitsCase& bitsCase, bool lumen)
{
    const auto s = settingsOf (bitsCase, lumen);
    auto unit = playingUnit (s);

    std::vector<float> block (256);
    velmor::test::FloatBitsChecksum checksum;
    const auto add = [&checksum] (float x) { checksum.add (x); };
    constexpr int sizes[]{ 256, 1, 77, 256, 13, 200 };
    for (int b = 0; b < 72; ++b)
    {
        if (b % 9 == 4)
        {
            auto moved = s;
            moved.waveCircuitControls[phaseShape] = static_cast<float> ((b / 9) % 7);
            unit->applyModelSettings (moved, {});
        }
        unit->setFrequency (40.0 * std::pow (1.08, b));
        unit->waveCircuit.liveModulationInput = 0.8f * std::sin (0.9f * static_cast<float> (b));
        const float position = 0.5f + 0.45f * std::sin (0.37f * static_cast<float> (b));
        const double offset = b % 2 == 0 ? 0.0 : 0.3;
        const int n = sizes[b % 6];
        unit->renderBlock (block.data(), n, position, offset, 0, 0.0f, 0, 0.0f);
        for (int i = 0; i < n; ++i)
            add (block[static_cast<size_t> (i)]);
        for (int i = 0; i < 24; ++i)
            add (unit->renderSample (position, offset, 0, 0.0f, 0.0f, 0, 0.0f, false));
    }
    return checksum.value;
}

TEST (WaveCircuitBits, EveryFormAndControlSetRendersItsRecordedSamples)
{
    // By case (as bitsCases), then form: table mode, the Lumen wavetable.
    static constexpr uint64_t recorded[std::size (bitsCases)][2]{
        { 0x7a592ce5b69823b2ull, 0x7a592ce5b69823b2ull }, // defaults
        { 0x37046fa2324c1a7dull, 0x61b09058bd51e862ull }, // FM, fold and noise
        { 0x4032fecd17c3aae7ull, 0xabf7224e9bc32e52ull }, // exponential FM, everything moving
        { 0xca0ffc36ed9c871full, 0xb5fc653bdadc839dull }, // linear FM on the note
        { 0x0fb2a52884ad180full, 0x582688d8defe263cull }, // AM into the triangle fold
        { 0xb45bc86dd1eaf50cull, 0xf204d8f48320cc5bull }, // a ratio into the sine fold
        { 0xaa5bacf26ef1f165ull, 0x3389304fa7afbf9cull }, // the live input
        { 0x4e50696df3edd17full, 0x171434a64fa9e664ull }, // every Lumen option
        { 0xc187acd7e9c9bc2bull, 0xc187acd7e9c9bc2bull }, // the modulator in the mixer alone
        { 0xbd7b5579a05bc840ull, 0x89e2606322425067ull }, // the modulator on the phase alone
        { 0xfd1a68e6f0b30f4dull, 0x51bc3b32c8ba9e72ull }, // the modulator on the skew alone
        { 0x102d22e109abd0c2ull, 0xe981f4bff388f8efull }, // the modulator on the fold alone
        { 0x5341eee7c155a090ull, 0x9999bdfc92b121cdull }, // AM alone
        { 0x9f7dbd58c9b0bb80ull, 0x491324140dd7ccfcull }, // exponential FM alone
        { 0x0f6f99bf9107f85cull, 0xb6e263e120ca9c6cull }, // shaped, unmodulated
    };
    const bool print = std::getenv ("VELMORA_PRINT_WAVE_CIRCUIT_BITS") != nullptr;
    for (size_t k = 0; k < std::size (bitsCases); ++k)
    {
        for (int form = 0; form < 2; ++form)
        {
            const uint64_t checksum = passageChecksum (bitsCases[k], form == 1);
            if (print)
                std::printf ("0x%016llxull,%s", static_cast<unsigned long long> (checksum), form == 1 ? "\n" : " ");
            EXPECT_EQ (checksum, recorded[k][static_cast<size_t> (form)])
                << bitsCases[k].label << (form == 1 ? ", Lumen wavetable" : ", table mode");
        }
    }
}

/** What a run leaves behind in the unit, bit for bit. */
std::vector<uint64_t> runState (const OscillatorUnit& u)
{
    const auto& w = u.waveCircuit;
    const auto& l = u.lumenWavetableState;
    std::vector<uint64_t> bits{ std::bit_cast<uint64_t> (u.phase),
                                std::bit_cast<uint64_t> (u.tableModeStartPhase),
                                u.randomState,
                                std::bit_cast<uint32_t> (u.lastOutput),
                                std::bit_cast<uint32_t> (u.preMixerOutput),
                                u.cycleWrapped ? 1u : 0u,
                                std::bit_cast<uint64_t> (w.noiseLowpass),
                                std::bit_cast<uint64_t> (w.previousWhite),
                                std::bit_cast<uint64_t> (l.randomStart),
                                l.randomState,
                                std::bit_cast<uint64_t> (l.noiseLowpass),
                                std::bit_cast<uint64_t> (l.previousWhite),
                                std::bit_cast<uint64_t> (l.dcRemovalInput),
                                std::bit_cast<uint64_t> (l.dcRemovalOutput) };
    for (size_t stage = 0; stage < 2; ++stage)
        for (const double x : { w.dcInput[stage], w.dcOutput[stage], l.dcCutInput[stage], l.dcCutOutput[stage] })
            bits.push_back (std::bit_cast<uint64_t> (x));
    for (const double g : l.smoothedGains)
        bits.push_back (std::bit_cast<uint64_t> (g));
    return bits;
}

TEST (WaveCircuitBits, TheBaselineRunsRenderWhatTheDispatchedRunsRender)
{
    // Where the processor has AVX2 the dispatched runs take their AVX2 form;
    // elsewhere both sides run the baseline form and this holds trivially.
    constexpr int sizes[]{ 256, 1, 77, 3, 200 };
    for (const auto& bitsCase : bitsCases)
    {
        for (const bool lumen : { false, true })
        {
            const auto s = settingsOf (bitsCase, lumen);
            auto dispatched = playingUnit (s);
            auto baseline = playingUnit (s);
            const auto run = lumen ? velmor::renderLumenWavetableRun : velmor::renderTableModeRun;
            const auto baselineRun =
                lumen ? velmor::renderLumenWavetableRunBaseline : velmor::renderTableModeRunBaseline;
            std::vector<float> a (256);
            std::vector<float> b (256);
            for (int k = 0; k < 40; ++k)
            {
                const double hz = 40.0 * std::pow (1.15, k);
                const float input = 0.8f * std::sin (0.9f * static_cast<float> (k));
                for (auto* unit : { dispatched.get(), baseline.get() })
                {
                    unit->setFrequency (hz);
                    unit->waveCircuit.liveModulationInput = input;
                }
                const float position = 0.5f + 0.45f * std::sin (0.37f * static_cast<float> (k));
                const double offset = k % 2 == 0 ? 0.0 : 0.3;
                const int n = sizes[k % 5];
                run (*dispatched, a.data(), n, position, offset);
                baselineRun (*baseline, b.data(), n, position, offset);
                for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                    ASSERT_EQ (std::bit_cast<uint32_t> (a[i]), std::bit_cast<uint32_t> (b[i]))
                        << bitsCase.label << (lumen ? ", Lumen" : ", table mode") << ", block " << k << ", sample "
                        << i;
                ASSERT_EQ (runState (*dispatched), runState (*baseline))
                    << bitsCase.label << (lumen ? ", Lumen" : ", table mode") << ", block " << k;
            }
            EXPECT_NE (dispatched->lastOutput, 0.0f) << bitsCase.label << ": the passage is heard";
        }
    }
}

TEST (WaveCircuitBandLevels, TheSearchGivesBandLevelAtsLevelAtEveryFrequency)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const double fs : { 48000.0, 44100.0, 96000.0, 192000.0, 22050.0, 8000.0, 0.0, -48000.0 })
    {
        // Every level's edge and the doubles either side of it, then a sweep
        // back and forth (the search starts from its last level), then the
        // reads without a pitch.
        std::vector<double> reads;
        for (int i = 0; i <= 11; ++i)
        {
            const double edge = std::ldexp (0.48 * fs, -i);
            double below = edge;
            double above = edge;
            for (int n = 0; n < 3; ++n)
            {
                below = std::nextafter (below, 0.0);
                above = std::nextafter (above, infinity);
            }
            for (double w = below; w <= above; w = std::nextafter (w, infinity))
                reads.push_back (w);
        }
        for (int k = 0; k < 400; ++k)
            reads.push_back (5.0 * std::pow (1.03, k % 200 < 100 ? k % 200 : 200 - k % 200));
        for (const double w : { 0.0,
                                -0.0,
                                -220.0,
                                infinity,
                                -infinity,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(),
                                1.0e300,
                                23040.0 })
            reads.push_back (w);

        BandLevelSearch search (fs);
        for (const double w : reads)
            ASSERT_EQ (search.levelOf (w), bandLevelAt (w, fs)) << "at " << fs << " Hz, a read at " << w << " Hz";
    }
}

} // namespace
