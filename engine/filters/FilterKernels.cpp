#include "engine/filters/FilterKernels.h"

#include "engine/filters/FilterKernelDrive.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmor
{
namespace
{

constexpr double maximumClampedRate = 384000.0; // Contour State and One never run faster

constexpr uint32_t responseBits (std::initializer_list<int> responses) noexcept
{
    uint32_t bits = 0;
    for (const int r : responses)
        bits |= 1u << r;
    return bits;
}

constexpr uint32_t lowPass = responseBits ({ 0 });
constexpr uint32_t lowOrHighPass = responseBits ({ 0, 1 });
constexpr uint32_t lowHighOrBandPass = responseBits ({ 0, 1, 2 });

// ---- the rows' steps --------------------------------------------------------

bool neverRests (const FilterKernelBank&) noexcept
{
    return false;
}

void designNothing (FilterKernelBank&, const FilterKernelDesign&) noexcept {}

float silence (FilterKernelBank&, const FilterKernelSample&) noexcept
{
    return 0.0f;
}

void designVectorSvf (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorSvf.design (d.response, d.secondStage, d.cutoffHz, d.resonance);
}

float processVectorSvf (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::vectorSvf;
    return bank.vectorSvf.process (s.input, s.drive);
}

/** The ladder rows 2..5 tap after kernel - 1 stages. */
void designVectorLadder (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorLadder.design (d.kernel - static_cast<int> (FilterKernel::vectorLadder1) + 1, d.cutoffHz, d.resonance);
}

float processVectorLadder (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::vectorLadder;
    return bank.vectorLadder.process (s.input, s.drive);
}

/** The resonant rows 6..8 are the variants A, E and M. */
void designVectorResonant (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorResonant.design (d.kernel - static_cast<int> (FilterKernel::vectorResonantA), d.cutoffHz, d.resonance);
}

float processVectorResonant (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::vectorResonant;
    return bank.vectorResonant.process (s.input, s.drive);
}

void designVectorRing (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorRing.setFrequency (d.cutoffHz);
}

float processVectorRing (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::vectorRing;
    return bank.vectorRing.process (s.input, s.drive);
}

void designVectorFormants (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorFormants.design (d.vowelPosition, d.vowelStructure, d.resonance, bank.formantDrive.amount);
}

/** The drive amount follows the drive, then the design (skipped while its
    inputs stand, as it would return at once) and the sample. */
float processVectorFormants (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::vectorFormants;
    auto& inputs = bank.formantDrive;
    const float amount = inputs.follow (s.drive);
    const std::array<float, 4> now{ s.vowelPosition, s.vowelStructure, s.resonance, amount };
    if (!(now[0] == inputs.designedInputs[0] && now[1] == inputs.designedInputs[1] &&
          now[2] == inputs.designedInputs[2] && now[3] == inputs.designedInputs[3]))
    {
        inputs.designedInputs = now;
        bank.vectorFormants.design (s.vowelPosition, s.vowelStructure, s.resonance, amount);
    }
    return bank.vectorFormants.process (s.input);
}

void designContour24 (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.contour24.design (d.cutoffHz, d.resonance);
}

float processContour24 (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::contour24;
    return bank.contour24.process (s.input, s.drive, s.balance);
}

void designContourShelf (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.contourShelf.design (d.cutoffHz, d.resonance);
}

float processContourShelf (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::contourShelf;
    return bank.contourShelf.process (s.input, s.drive, s.balance);
}

void designContourState (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.contourState.design (d.response, d.secondStage, d.cutoffHz, d.resonance);
}

float processContourState (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::contourState;
    return bank.contourState.process (s.input, s.drive, s.balance);
}

void designContourOne (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.contourOne.design (d.response, d.cutoffHz);
}

float processContourOne (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    bank.heldRecords |= heldRecordBit::contourOne;
    return bank.contourOne.process (s.input, s.drive);
}

/** The rest check, twin check and take-over of the record `member` of the bank. */
template <auto member>
bool recordRests (const FilterKernelBank& bank) noexcept
{
    return (bank.*member).restsOnSilence();
}

template <auto member>
bool recordTwins (const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
    return (a.*member).sameAs (b.*member);
}

/** The record's own take-over; for every record but the formant kernel's a whole copy. */
template <auto member, uint16_t held>
void followRecord (FilterKernelBank& follower, const FilterKernelBank& leader) noexcept
{
    follower.heldRecords |= held;
    (follower.*member).followTwin (leader.*member);
}

bool formantTwins (const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
    return a.vectorFormants.sameAs (b.vectorFormants) && a.formantDrive.amount == b.formantDrive.amount &&
           std::bit_cast<uint32_t> (a.formantDrive.cachedDrive) == std::bit_cast<uint32_t> (b.formantDrive.cachedDrive);
}

void followFormants (FilterKernelBank& follower, const FilterKernelBank& leader) noexcept
{
    follower.heldRecords |= heldRecordBit::vectorFormants;
    follower.vectorFormants.followTwin (leader.vectorFormants);
    follower.formantDrive = leader.formantDrive;
}

bool noTwins (const FilterKernelBank&, const FilterKernelBank&) noexcept
{
    return false;
}

void followNothing (FilterKernelBank&, const FilterKernelBank&) noexcept {}

void takeOverFormants (FilterKernelBank& follower, const FilterKernelBank& leader) noexcept
{
    follower.heldRecords |= heldRecordBit::vectorFormants;
    follower.vectorFormants = leader.vectorFormants;
    follower.formantDrive = leader.formantDrive;
}

constexpr auto svf = &FilterKernelBank::vectorSvf;
constexpr auto ladder = &FilterKernelBank::vectorLadder;
constexpr auto resonant = &FilterKernelBank::vectorResonant;
constexpr auto ring = &FilterKernelBank::vectorRing;
constexpr auto contour24 = &FilterKernelBank::contour24;
constexpr auto shelf = &FilterKernelBank::contourShelf;
constexpr auto state = &FilterKernelBank::contourState;
constexpr auto one = &FilterKernelBank::contourOne;

/** The row's sample step on each input in turn, inlined into one loop. */
template <FilterKernelRow::SampleStep step>
void runSamples (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    FilterKernelSample sample = settings;
    for (int i = 0; i < frames; ++i)
    {
        sample.input = input[i];
        output[i] = step (bank, sample);
    }
}

// ---- the runs of Contour 24 and Shelf and of the formant kernel ---------------
// Each is its record's process on every input in turn, the same operations in
// the same order, with what a run holds still read once: the drive's
// pre-gain and the balance's gains once the first finite sample has settled
// them (a steady drive or balance leaves them where they are), and the
// section states in locals. The other rows run their sample step in a loop.

/** The run's samples through the row's step up to and including the first
    finite input, after which the record's caches hold for the run; returns
    the frames done. */
template <FilterKernelRow::SampleStep step>
int settleCaches (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    FilterKernelSample sample = settings;
    int i = 0;
    while (i < frames)
    {
        sample.input = input[i];
        output[i] = step (bank, sample);
        ++i;
        if (std::isfinite (sample.input))
            break;
    }
    return i;
}

void runContour24 (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    // Contour24Kernel::process: the drive follows on every sample before anything can fail.
    const int done = settleCaches<processContour24> (bank, settings, input, output, std::min (frames, 1));
    auto& k = bank.contour24;
    const double preGain = k.drive.preGain;
    const bool shaped = preGain > FilterKernelDrive::transparentBelow;
    const float balance = settings.balance;
    const double b = std::isfinite (balance) ? std::clamp (static_cast<double> (balance), 0.0, 1.0) : 0.0;
    const double highShare = std::min (2.0 * b, 1.0);
    const double lowShare = std::min (2.0 - 2.0 * b, 1.0);
    auto sections = k.sections;
    for (int i = done; i < frames; ++i)
    {
        double x = static_cast<double> (input[i]);
        if (shaped)
            x = 3.0 * std::tanh (x * preGain / 3.0);
        bool finite = true;
        for (auto& section : sections)
        {
            const auto out = section.step (x);
            if (!section.settleStates())
            {
                section.clearStates();
                finite = false;
                break;
            }
            x = out.high * highShare + out.low * lowShare;
        }
        output[i] = finite ? static_cast<float> (x) : 0.0f;
    }
    k.sections = sections;
}

void runContourShelf (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    const int done = settleCaches<processContourShelf> (bank, settings, input, output, frames);
    auto& k = bank.contourShelf;
    const double preGain = k.drive.preGain;
    const bool shaped = preGain > FilterKernelDrive::transparentBelow;
    const float balance = settings.balance;
    const bool passes = !std::isfinite (balance);
    const double gain = passes ? 1.0 : ContourShelfKernel::shelfGainFor (balance);
    auto section = k.section;
    for (int i = done; i < frames; ++i)
    {
        const float in = input[i];
        if (!std::isfinite (in))
        {
            section.clearStates();
            output[i] = 0.0f;
            continue;
        }
        double x = static_cast<double> (in);
        if (shaped)
            x = 3.0 * std::tanh (x * preGain / 3.0);
        const auto out = section.step (x);
        if (!section.settleStates())
        {
            section.clearStates();
            output[i] = 0.0f;
            continue;
        }
        output[i] = static_cast<float> (!passes && gain != 1.0 ? x + (gain - 1.0) * out.high : x);
    }
    k.section = section;
}

/** The formant kernel's run: the drive amount and the design settle on the
    first sample (steady inputs leave both where they are), then the record's
    own sample on each input. */
void runVectorFormants (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    const int done = settleCaches<processVectorFormants> (bank, settings, input, output, std::min (frames, 1));
    auto& k = bank.vectorFormants;
    for (int i = done; i < frames; ++i)
        output[i] = k.process (input[i]);
}

/** A row whose kernel is the record `member` of the bank (its bit in
    heldRecords `held`): its own rest check, twin check and take-over. */
template <auto member, uint16_t held>
constexpr FilterKernelRow recordRow (const char* name,
                                     uint32_t responses,
                                     FilterKernelRow::DesignStep design,
                                     FilterKernelRow::SampleStep process,
                                     FilterKernelRow::RunStep run) noexcept
{
    return { name,
             responses,
             design,
             process,
             recordRests<member>,
             recordTwins<member>,
             followRecord<member, held>,
             followRecord<member, held>,
             run };
}

} // namespace

// The formant kernel is never skipped on silence: its history is long to check.
constexpr std::array<FilterKernelRow, filterKernelCount> filterKernelRows{ {
    { "none", 0u, designNothing, silence, neverRests, noTwins, followNothing, followNothing, runSamples<silence> },
    recordRow<svf, heldRecordBit::vectorSvf> (
        "Vector SVF", lowHighOrBandPass, designVectorSvf, processVectorSvf, runSamples<processVectorSvf>),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 6", lowPass, designVectorLadder, processVectorLadder, runSamples<processVectorLadder>),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 12", lowPass, designVectorLadder, processVectorLadder, runSamples<processVectorLadder>),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 18", lowPass, designVectorLadder, processVectorLadder, runSamples<processVectorLadder>),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 24", lowPass, designVectorLadder, processVectorLadder, runSamples<processVectorLadder>),
    recordRow<resonant, heldRecordBit::vectorResonant> (
        "Vector Resonant A", lowPass, designVectorResonant, processVectorResonant, runSamples<processVectorResonant>),
    recordRow<resonant, heldRecordBit::vectorResonant> (
        "Vector Resonant E", lowPass, designVectorResonant, processVectorResonant, runSamples<processVectorResonant>),
    recordRow<resonant, heldRecordBit::vectorResonant> (
        "Vector Resonant M", lowPass, designVectorResonant, processVectorResonant, runSamples<processVectorResonant>),
    recordRow<ring, heldRecordBit::vectorRing> (
        "Vector Ring", anyFilterResponse, designVectorRing, processVectorRing, runSamples<processVectorRing>),
    { "Vector Formants",
      anyFilterResponse,
      designVectorFormants,
      processVectorFormants,
      neverRests,
      formantTwins,
      followFormants,
      takeOverFormants,
      runVectorFormants },
    recordRow<contour24, heldRecordBit::contour24> (
        "Contour 24", anyFilterResponse, designContour24, processContour24, runContour24),
    recordRow<shelf, heldRecordBit::contourShelf> (
        "Contour Shelf", anyFilterResponse, designContourShelf, processContourShelf, runContourShelf),
    recordRow<state, heldRecordBit::contourState> (
        "Contour State", lowHighOrBandPass, designContourState, processContourState, runSamples<processContourState>),
    recordRow<one, heldRecordBit::contourOne> (
        "Contour One", lowOrHighPass, designContourOne, processContourOne, runSamples<processContourOne>),
} };

namespace
{
/** True when every row names all of its steps. */
constexpr bool everyRowComplete (const std::array<FilterKernelRow, filterKernelCount>& rows) noexcept
{
    for (const auto& row : rows)
        if (row.name == nullptr || row.design == nullptr || row.process == nullptr || row.restsOnSilence == nullptr ||
            row.twins == nullptr || row.followTwin == nullptr || row.takeOver == nullptr || row.run == nullptr)
            return false;
    return true;
}
} // namespace

static_assert (everyRowComplete (filterKernelRows), "a kernel row leaves out one of its steps");

float VectorFormantDrive::follow (float drive) noexcept
{
    if (drive != cachedDrive)
    {
        cachedDrive = drive;
        amount = static_cast<float> (FilterKernelDrive::amountFor (drive));
    }
    return amount;
}

void FilterKernelBank::prepare (double sampleRate)
{
    const double rate = filterKernelLimits::rateOf (sampleRate);
    const double clampedRate = std::isnan (sampleRate) ? 48000.0 : std::min (rate, maximumClampedRate);
    vectorSvf.prepare (sampleRate);
    vectorLadder.prepare (rate);
    vectorResonant.prepare (rate);
    contour24.prepare (rate);
    vectorRing.prepare (rate);
    vectorFormants.prepare (rate);
    formantDrive = {};
    contourShelf.prepare (sampleRate);
    contourState.prepare (clampedRate);
    contourOne.prepare (clampedRate);
}

void FilterKernelBank::clearStates() noexcept
{
    // A record whose bit is clear holds the states its last clear left: it
    // is skipped. The formant kernel counts its clears for its twin's
    // follow, so a skipped clear still counts.
    const uint16_t held = heldRecords;
    heldRecords = 0;
    if (held == 0)
    {
        ++vectorFormants.clearGeneration;
        return;
    }
    if ((held & heldRecordBit::vectorSvf) != 0)
        vectorSvf.clearStates();
    if ((held & heldRecordBit::vectorLadder) != 0)
        vectorLadder.clearStates();
    if ((held & heldRecordBit::vectorResonant) != 0)
        vectorResonant.clearStates();
    if ((held & heldRecordBit::vectorRing) != 0)
        vectorRing.clearStates();
    if ((held & heldRecordBit::contour24) != 0)
        contour24.clearStates();
    if ((held & heldRecordBit::contourShelf) != 0)
        contourShelf.clearStates();
    if ((held & heldRecordBit::contourState) != 0)
        contourState.clearStates();
    if ((held & heldRecordBit::contourOne) != 0)
        contourOne.clearStates();
    if ((held & heldRecordBit::vectorFormants) != 0)
        vectorFormants.clearState();
    else
        ++vectorFormants.clearGeneration;
}

} // namespace velmor
