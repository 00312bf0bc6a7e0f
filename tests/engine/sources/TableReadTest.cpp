/*
 * Compares different ways of reading the same wavetable data and demands identical bits, because
 * the quicker readers must not change a single sample. Banks of seeded noise give neighbouring
 * entries unrelated values, so a wrong row or index shows up in the result. The later tests play a
 * whole oscillator unit and check that what it keeps between samples does not outlive a new sample
 * rate or a replaced bank.
 */
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SourceReaders.h"
#include "engine/sources/TableRead.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>

namespace
{

// The same frames and seed give the same bank. Two seeds give unrelated noise, which lets a test
// tell one bank from another by a single read.
velmor::WavetableBankPtr seededBank (int frames, unsigned seed)
{
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->frames.resize (static_cast<size_t> (frames));
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    for (auto& frame : bank->frames)
        for (auto& row : frame.levels)
        {
            for (int i = 0; i < velmor::WavetableFrame::length; ++i)
                row[static_cast<size_t> (i)] = value (random);
            // A row holds length + 1 entries. Repeating the first value at the end lets
            // interpolation from the last sample run into the start of the cycle without a wrap
            // test.
            row[velmor::WavetableFrame::length] = row[0];
        }
    return bank;
}

/** Phases at and around every edge of the wrap, plus ordinary ones. */
constexpr double edgePhases[]{ 0.0,     -0.0,    1.0,           0.99999999999999989, -1.0e-20, 1.0e-20,
                               0.5,     0.25,    0.123456789,   2.5,                 -3.25,    -0.75,
                               1.0e17,  -1.0e17, 7.0 / 2048.0,  2047.5 / 2048.0 };

TEST (TableRead, KeptRowsReadExactlyAsTheBankReader)
{
    struct Case
    {
        const char* label;
        int frames;
        float position;
        int level;
    };
    // The last two cases ask for a level and a position out of range, so the choice of rows has to
    // cope with them before either reader runs.
    const Case cases[]{ { "four frames, between", 4, 0.4f, 5 },
                        { "four frames, last", 4, 1.0f, 10 },
                        { "five frames, first", 5, 0.0f, 0 },
                        { "one frame", 1, 0.7f, 3 },
                        { "level above the top", 4, 0.5f, 14 },
                        { "position outside", 5, -2.0f, 7 } };

    for (const auto& c : cases)
    {
        const auto bank = seededBank (c.frames, 77u);
        const auto selection = velmor::locateBankFrames (*bank, c.level, c.position);
        for (const double phase : edgePhases)
        {
            const float expected = velmor::readBankFrame (*bank, selection, phase);
            const float kept = velmor::readSelectedFrames (selection, phase);
            // Bits are compared because == would take 0.0 and -0.0 as equal.
            EXPECT_EQ (std::bit_cast<uint32_t> (kept), std::bit_cast<uint32_t> (expected))
                << c.label << " at phase " << phase;
        }
    }
}

TEST (TableRead, AnEmptySelectionReadsSilence)
{
    const velmor::WavetableBank empty;
    // With no frames there is no row to point at. The null lowerRow marks that, and the reader has
    // to answer 0 instead of following it.
    const auto selection = velmor::locateBankFrames (empty, 4, 0.5f);
    EXPECT_EQ (selection.lowerRow, nullptr);
    EXPECT_EQ (velmor::readSelectedFrames (selection, 0.3), 0.0f);
}

TEST (TableRead, ANaNPhaseStaysInsideTheRow)
{
    const auto* bank = velmor::getFactoryCoreTables();
    const auto selection = velmor::locateBankFrames (*bank, 6, 0.5f);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A read outside the row would return whatever lies there; inside it the
    // NaN weight carries through.
    EXPECT_TRUE (std::isnan (velmor::readTableRow (velmor::sineTable(), nan)));
    EXPECT_TRUE (std::isnan (velmor::readSelectedFrames (selection, nan)));
    EXPECT_TRUE (std::isnan (velmor::readBankFrame (*bank, selection, nan)));
}

TEST (TableRead, QuickWrapAgreesWithTheFullWrap)
{
    for (const double phase : edgePhases)
    {
        // The phase -1.0e-20 is a hard one: taking away its floor, -1, rounds to exactly 1.0,
        // which is no longer below 1. At 1.0e17 doubles are whole numbers, so no fraction is left.
        const double quick = velmor::wrapPhaseUnitQuick (phase);
        const double full = velmor::wrapPhaseUnit (phase);
        EXPECT_EQ (std::bit_cast<uint64_t> (quick), std::bit_cast<uint64_t> (full)) << phase;
    }
}

/** Renders n samples at a held table position. */
std::vector<float> renderHeld (velmor::OscillatorUnit& unit, int n)
{
    // The unit goes on from its present state, so a second call continues the note.
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back (unit.renderSample (2.0f / 3.0f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false));
    return out;
}

std::unique_ptr<velmor::OscillatorUnit> bentUnit (double rate, const velmor::WavetableBank* bank)
{
    auto unit = std::make_unique<velmor::OscillatorUnit>();
    unit->prepare (rate, bank, 0.0);
    unit->setFrequency (1900.0);
    auto settings = velmor::SourceModelSettings::defaults();
    settings.head.modelControlA = 0.8f;
    unit->applyModelSettings (settings, {});
    unit->resetAtPhase (0.0);
    unit->startNote (true);
    return unit;
}

TEST (TableRead, ANewRateRedesignsTheBendAndTheBandLevel)
{
    // A unit moved to a new rate with its bend on renders as one built there.
    const auto* bank = velmor::getFactoryCoreTables();
    auto moved = bentUnit (192000.0, bank);
    renderHeld (*moved, 64);
    // Neither the frequency nor the settings are given again, so prepare has to carry both over
    // and derive anything that depends on the rate anew.
    moved->prepare (44100.0, bank, 0.0);
    moved->resetAtPhase (0.0);
    moved->startNote (true);

    auto fresh = bentUnit (44100.0, bank);
    // The vectors compare sample by sample with no tolerance.
    EXPECT_EQ (renderHeld (*moved, 512), renderHeld (*fresh, 512));
}

TEST (TableRead, ABankSwappedInPlaceIsReadAtOnce)
{
    // The kept frame pair belongs to the bank it came from.
    const auto first = seededBank (4, 1u);
    const auto second = seededBank (4, 2u);
    auto unit = std::make_unique<velmor::OscillatorUnit>();
    unit->prepare (48000.0, first.get(), 0.0);
    unit->setFrequency (300.0);
    unit->startNote (true);
    renderHeld (*unit, 16);

    // The unit holds a plain pointer, so both banks must outlive it. Writing the field bypasses
    // prepare, and the next sample has to notice the change by itself.
    unit->bank = second.get();
    // Taken before the render, which moves the phase on.
    const double phase = unit->phase;
    const float y = unit->renderSample (0.5f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    EXPECT_EQ (y, velmor::readBankFrameInterpolated (*second, unit->bandLevel, phase, 0.5f));
}

} // namespace
