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
    return bank.vectorSvf.process (s.input, s.drive);
}

/** The ladder rows 2..5 tap after kernel - 1 stages. */
void designVectorLadder (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorLadder.design (d.kernel - static_cast<int> (FilterKernel::vectorLadder1) + 1, d.cutoffHz, d.resonance);
}

float processVectorLadder (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    return bank.vectorLadder.process (s.input, s.drive);
}

/** The resonant rows 6..8 are the variants A, E and M. */
void designVectorResonant (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorResonant.design (d.kernel - static_cast<int> (FilterKernel::vectorResonantA), d.cutoffHz, d.resonance);
}

float processVectorResonant (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    return bank.vectorResonant.process (s.input, s.drive);
}

void designVectorRing (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.vectorRing.setFrequency (d.cutoffHz);
}

float processVectorRing (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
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
    return bank.contour24.process (s.input, s.drive, s.balance);
}

void designContourShelf (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.contourShelf.design (d.cutoffHz, d.resonance);
}

float processContourShelf (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    return bank.contourShelf.process (s.input, s.drive, s.balance);
}

void designContourState (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.contourState.design (d.response, d.secondStage, d.cutoffHz, d.resonance);
}

float processContourState (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    return bank.contourState.process (s.input, s.drive, s.balance);
}

void designContourOne (FilterKernelBank& bank, const FilterKernelDesign& d) noexcept
{
    bank.contourOne.design (d.response, d.cutoffHz);
}

float processContourOne (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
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
template <auto member>
void followRecord (FilterKernelBank& follower, const FilterKernelBank& leader) noexcept
{
    (follower.*member).followTwin (leader.*member);
}

bool formantTwins (const FilterKernelBank& a, const FilterKernelBank& b) noexcept
{
    return a.vectorFormants.sameAs (b.vectorFormants) && a.formantDrive.amount == b.formantDrive.amount &&
           std::bit_cast<uint32_t> (a.formantDrive.cachedDrive) == std::bit_cast<uint32_t> (b.formantDrive.cachedDrive);
}

void followFormants (FilterKernelBank& follower, const FilterKernelBank& leader) noexcept
{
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

/** A row whose kernel is the record `member` of the bank: its own rest
    check, twin check and take-over. */
template <auto member>
constexpr FilterKernelRow recordRow (const char* name,
                                     uint32_t responses,
                                     FilterKernelRow::DesignStep design,
                                     FilterKernelRow::SampleStep process) noexcept
{
    return { name,
             responses,
             design,
             process,
             recordRests<member>,
             recordTwins<member>,
             followRecord<member>,
             followRecord<member> };
}

} // namespace

// The formant kernel is never skipped on silence: its history is long to check.
constexpr std::array<FilterKernelRow, filterKernelCount> filterKernelRows{ {
    { "none", 0u, designNothing, silence, neverRests, noTwins, followNothing, followNothing },
    recordRow<svf> ("Vector SVF", lowHighOrBandPass, designVectorSvf, processVectorSvf),
    recordRow<ladder> ("Vector ladder 6", lowPass, designVectorLadder, processVectorLadder),
    recordRow<ladder> ("Vector ladder 12", lowPass, designVectorLadder, processVectorLadder),
    recordRow<ladder> ("Vector ladder 18", lowPass, designVectorLadder, processVectorLadder),
    recordRow<ladder> ("Vector ladder 24", lowPass, designVectorLadder, processVectorLadder),
    recordRow<resonant> ("Vector Resonant A", lowPass, designVectorResonant, processVectorResonant),
    recordRow<resonant> ("Vector Resonant E", lowPass, designVectorResonant, processVectorResonant),
    recordRow<resonant> ("Vector Resonant M", lowPass, designVectorResonant, processVectorResonant),
    recordRow<ring> ("Vector Ring", anyFilterResponse, designVectorRing, processVectorRing),
    { "Vector Formants",
      anyFilterResponse,
      designVectorFormants,
      processVectorFormants,
      neverRests,
      formantTwins,
      followFormants,
      takeOverFormants },
    recordRow<contour24> ("Contour 24", anyFilterResponse, designContour24, processContour24),
    recordRow<shelf> ("Contour Shelf", anyFilterResponse, designContourShelf, processContourShelf),
    recordRow<state> ("Contour State", lowHighOrBandPass, designContourState, processContourState),
    recordRow<one> ("Contour One", lowOrHighPass, designContourOne, processContourOne),
} };

namespace
{
/** True when every row names all of its steps. */
constexpr bool everyRowComplete (const std::array<FilterKernelRow, filterKernelCount>& rows) noexcept
{
    for (const auto& row : rows)
        if (row.name == nullptr || row.design == nullptr || row.process == nullptr || row.restsOnSilence == nullptr ||
            row.twins == nullptr || row.followTwin == nullptr || row.takeOver == nullptr)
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
    vectorSvf.clearStates();
    vectorLadder.clearStates();
    vectorResonant.clearStates();
    vectorRing.clearStates();
    contour24.clearStates();
    contourShelf.clearStates();
    contourState.clearStates();
    contourOne.clearStates();
    vectorFormants.clearState();
}

} // namespace velmor
