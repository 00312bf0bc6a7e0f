#include "engine/filters/FilterKernels.h"

#include "engine/filters/CarrierSine.h"
#include "engine/filters/FilterKernelDrive.h"
#include "engine/filters/FilterKernelLimits.h"
#include "engine/filters/FilterKernelRunSteps.h"
#include "engine/filters/VectorFormantRun.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

} // namespace

void followVectorFormantsDesign (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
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
}

namespace
{

float processVectorFormants (FilterKernelBank& bank, const FilterKernelSample& s) noexcept
{
    followVectorFormantsDesign (bank, s);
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

// ---- the kernels' runs ---------------------------------------------------------
// Each is its record's process on every input in turn, the same operations in
// the same order, with what a run holds still read once: the drive's
// pre-gain once the record has followed the run's drive (it stands over a
// run), the balance's gains once the first finite sample has settled them
// (a steady balance leaves them where they are), and the states in locals.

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

} // namespace

int settleContourShelfCaches (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    return settleCaches<processContourShelf> (bank, settings, input, output, frames);
}

int settleContourStateCaches (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    return settleCaches<processContourState> (bank, settings, input, output, frames);
}

int settleVectorSvfDrive (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    FilterKernelSample sample = settings;
    int i = 0;
    while (i < frames)
    {
        const auto& sections = bank.vectorSvf.sections;
        const bool follows =
            std::isfinite (sections[0].ic1eq + sections[0].ic2eq + sections[1].ic1eq + sections[1].ic2eq);
        sample.input = input[i];
        output[i] = processVectorSvf (bank, sample);
        ++i;
        if (follows)
            break;
    }
    return i;
}

namespace
{

#if defined(__SSE2__)
/** A section of the SVF in the lanes of one register: StateVariableFilter::
    processSample in the low-, high- or band-pass mode (`mode`), the states
    [ic1, ic2] in the low lanes, band and low worked out side by side and the
    next states and the outputs flushed together. Each lane does the scalar
    operations in their order: band = a1 ic1 + a2 diff and
    low = (ic2 + a2 ic1) + a3 diff, the band's lane adding -0, which leaves
    every value as it is. */
template <int mode>
struct SvfSectionLanes
{
    __m128 fromIc1; ///< [a1, a2, 0, 0]
    __m128 fromDiff; ///< [a2, a3, 0, 0]
    float k;
    __m128 states; ///< [ic1, ic2, -, -]

    explicit SvfSectionLanes (const StateVariableFilter& f) noexcept
        : fromIc1 (_mm_setr_ps (f.a1, f.a2, 0.0f, 0.0f)),
          fromDiff (_mm_setr_ps (f.a2, f.a3, 0.0f, 0.0f)),
          k (f.k),
          states (_mm_setr_ps (f.ic1eq, f.ic2eq, 0.0f, 0.0f))
    {
    }

    void store (StateVariableFilter& f) const noexcept
    {
        f.ic1eq = _mm_cvtss_f32 (states);
        f.ic2eq = _mm_cvtss_f32 (_mm_shuffle_ps (states, states, 0x55));
    }

    float stateSum() const noexcept
    {
        return _mm_cvtss_f32 (states) + _mm_cvtss_f32 (_mm_shuffle_ps (states, states, 0x55));
    }

    /** One sample of a flushed input; returns the flushed output. */
    [[gnu::always_inline]] float process (float x) noexcept
    {
        const __m128 ic1 = _mm_shuffle_ps (states, states, 0x00);
        const __m128 ic2 = _mm_shuffle_ps (states, states, 0x55);
        const __m128 diff = _mm_sub_ps (_mm_set1_ps (x), ic2);
        const __m128 base = _mm_move_ss (ic2, _mm_set_ss (-0.0f));
        const __m128 bandLow = _mm_add_ps (_mm_add_ps (base, _mm_mul_ps (fromIc1, ic1)), _mm_mul_ps (fromDiff, diff));
        const __m128 next = _mm_sub_ps (_mm_add_ps (bandLow, bandLow), states);
        const __m128 flushed = flushedLanes (_mm_movelh_ps (next, bandLow)); // [ic1, ic2, band, low]
        states = flushed;
        if constexpr (mode == StateVariableFilter::lowPass)
            return _mm_cvtss_f32 (_mm_shuffle_ps (flushed, flushed, 0xff));
        else if constexpr (mode == StateVariableFilter::bandPass)
            return _mm_cvtss_f32 (_mm_movehl_ps (flushed, flushed));
        else
        {
            const float band = _mm_cvtss_f32 (bandLow);
            const float low = _mm_cvtss_f32 (_mm_shuffle_ps (bandLow, bandLow, 0x55));
            return flushFloat (x - k * band - low);
        }
    }
};

/** The SVF's samples from `from` on with both sections in lanes (see
    SvfSectionLanes), the record's drive settled. */
template <int mode>
void runVectorSvfLanes (VectorSvfKernel& k, const float* input, float* output, int from, int frames) noexcept
{
    const FilterKernelDrive drive = k.drive;
    const bool twoSections = k.twoSections;
    const float outputGain = k.outputGain;
    SvfSectionLanes<mode> first (k.sections[0]);
    SvfSectionLanes<mode> second (k.sections[1]);
    for (int i = from; i < frames; ++i)
    {
        // VectorSvfKernel::process: the states' sum, in its order, before the sample.
        if (!std::isfinite (first.stateSum() + _mm_cvtss_f32 (second.states) +
                            _mm_cvtss_f32 (_mm_shuffle_ps (second.states, second.states, 0x55))))
        {
            first.states = second.states = _mm_setzero_ps();
            output[i] = 0.0f;
            continue;
        }
        float y = first.process (flushFloat (drive.shape (input[i])));
        if (twoSections)
            y = second.process (y); // y is flushed already
        output[i] = y * outputGain;
    }
    first.store (k.sections[0]);
    second.store (k.sections[1]);
}
#endif

void runVectorSvf (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    const int done = settleVectorSvfDrive (bank, settings, input, output, frames);
    auto& k = bank.vectorSvf;
#if defined(__SSE2__)
    // Both sections in one mode of the three the design sets: the lanes.
    if (done < frames && k.sections[0].mode == k.sections[1].mode)
        switch (k.sections[0].mode)
        {
            case StateVariableFilter::lowPass:
                runVectorSvfLanes<StateVariableFilter::lowPass> (k, input, output, done, frames);
                return;
            case StateVariableFilter::highPass:
                runVectorSvfLanes<StateVariableFilter::highPass> (k, input, output, done, frames);
                return;
            case StateVariableFilter::bandPass:
                runVectorSvfLanes<StateVariableFilter::bandPass> (k, input, output, done, frames);
                return;
            default:
                break;
        }
#endif
    const FilterKernelDrive drive = k.drive;
    const bool twoSections = k.twoSections;
    const float outputGain = k.outputGain;
    StateVariableFilter first = k.sections[0];
    StateVariableFilter second = k.sections[1];
    for (int i = done; i < frames; ++i)
    {
        // VectorSvfKernel::process: the states' sum is checked before the sample.
        if (!std::isfinite (first.ic1eq + first.ic2eq + second.ic1eq + second.ic2eq))
        {
            first.ic1eq = first.ic2eq = second.ic1eq = second.ic2eq = 0.0f;
            output[i] = 0.0f;
            continue;
        }
        float y = first.processSample (drive.shape (input[i]));
        if (twoSections)
            y = second.processSample (y);
        output[i] = y * outputGain;
    }
    k.sections[0] = first;
    k.sections[1] = second;
}

/** Four double states stepped by a LinearKernelMap<4> (the ladder's and the
    Resonant chain's sample): LinearKernelMap::advance, the finite check and
    the floor of their sample steps. */
#if defined(__SSE2__)
/** The states in two registers, [s0, s1] and [s2, s3]: each lane does the
    map's sum for its state in its order, the output's sum stays scalar. */
class FourStates
{
public:
    FourStates (const LinearKernelMap<4>& map, const std::array<double, 4>& s) noexcept
        : outputFromInput (map.outputFromInput),
          outputFromStates (map.outputFromStates),
          low (_mm_setr_pd (s[0], s[1])),
          high (_mm_setr_pd (s[2], s[3]))
    {
        for (std::size_t half = 0; half < 2; ++half)
        {
            fromInput[half] = _mm_loadu_pd (map.fromInput.data() + 2 * half);
            for (std::size_t j = 0; j < 4; ++j)
                fromStates[j][half] = _mm_loadu_pd (map.fromStates[j].data() + 2 * half);
        }
    }

    [[gnu::always_inline]] double advance (double x) noexcept
    {
        const __m128d s[4]{ _mm_unpacklo_pd (low, low),
                            _mm_unpackhi_pd (low, low),
                            _mm_unpacklo_pd (high, high),
                            _mm_unpackhi_pd (high, high) };
        const auto& c = outputFromStates;
        const double y = (outputFromInput * x + c[0] * _mm_cvtsd_f64 (s[0])) +
                         (c[1] * _mm_cvtsd_f64 (s[1]) + c[2] * _mm_cvtsd_f64 (s[2])) + c[3] * _mm_cvtsd_f64 (s[3]);
        const __m128d xs = _mm_set1_pd (x);
        const auto next = [&] (std::size_t half) noexcept
        {
            const auto& a = fromStates;
            return _mm_add_pd (
                _mm_add_pd (_mm_add_pd (_mm_mul_pd (fromInput[half], xs), _mm_mul_pd (a[0][half], s[0])),
                            _mm_add_pd (_mm_mul_pd (a[1][half], s[1]), _mm_mul_pd (a[2][half], s[2]))),
                _mm_mul_pd (a[3][half], s[3]));
        };
        low = next (0);
        high = next (1);
        return y;
    }

    /** The states' finite check: any state infinite or NaN makes a product with 0 NaN. */
    [[gnu::always_inline]] bool finite() const noexcept
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128d sum = _mm_add_pd (_mm_mul_pd (low, zero), _mm_mul_pd (high, zero));
        return _mm_cvtsd_f64 (sum) + _mm_cvtsd_f64 (_mm_unpackhi_pd (sum, sum)) == 0.0;
    }

    /** States below the floor in magnitude become +0. */
    [[gnu::always_inline]] void floor (double least) noexcept
    {
        const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffffLL));
        const __m128d floorLanes = _mm_set1_pd (least);
        low = _mm_and_pd (low, _mm_cmpnlt_pd (_mm_and_pd (low, magnitude), floorLanes));
        high = _mm_and_pd (high, _mm_cmpnlt_pd (_mm_and_pd (high, magnitude), floorLanes));
    }

    void clear() noexcept { low = high = _mm_setzero_pd(); }

    std::array<double, 4> values() const noexcept
    {
        std::array<double, 4> s;
        _mm_storeu_pd (s.data(), low);
        _mm_storeu_pd (s.data() + 2, high);
        return s;
    }

private:
    __m128d fromInput[2];
    __m128d fromStates[4][2]; ///< [state j][half]
    double outputFromInput;
    std::array<double, 4> outputFromStates;
    __m128d low;
    __m128d high;
};
#else
class FourStates
{
public:
    FourStates (const LinearKernelMap<4>& m, const std::array<double, 4>& s) noexcept : map (m), states (s) {}

    double advance (double x) noexcept { return map.advance (states, x); }

    bool finite() const noexcept
    {
        return states[0] * 0.0 + states[1] * 0.0 + states[2] * 0.0 + states[3] * 0.0 == 0.0;
    }

    void floor (double least) noexcept
    {
        for (auto& state : states)
            if (std::abs (state) < least)
                state = 0.0;
    }

    void clear() noexcept { states.fill (0.0); }

    std::array<double, 4> values() const noexcept { return states; }

private:
    const LinearKernelMap<4>& map;
    std::array<double, 4> states;
};
#endif

/** VectorLadderKernel::process after its input stage: the loop, the finite check, then the floor. */
[[gnu::always_inline]] inline float ladderSample (FourStates& s, double x) noexcept
{
    const double y = s.advance (x);
    if (!s.finite())
    {
        s.clear();
        return 0.0f;
    }
    s.floor (VectorLadderKernel::stateFloor);
    return static_cast<float> (y);
}

/** VectorResonantKernel::process after its input stage: the chain, the floor, then the finite checks. */
[[gnu::always_inline]] inline float resonantSample (FourStates& s, double x) noexcept
{
    const double y = s.advance (x);
    s.floor (VectorResonantKernel::stateFloor);
    if (!std::isfinite (y) || !s.finite())
    {
        s.clear();
        return 0.0f;
    }
    return static_cast<float> (y);
}

/** The ladder's and the Resonant chain's run (the record `member`, its bit
    `held`): the drive follows on the first sample, then `sample` on each
    shaped input with the states in lanes. */
template <auto member, uint16_t held, float (*sample) (FourStates&, double) noexcept>
void runLinearChain (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    if (frames <= 0)
        return;
    bank.heldRecords |= held;
    auto& k = bank.*member;
    k.drive.follow (settings.drive);
    const FilterKernelDrive drive = k.drive;
    FourStates states (k.map, k.states);
    for (int i = 0; i < frames; ++i)
        output[i] = sample (states, drive.shape (static_cast<double> (input[i])));
    k.states = states.values();
}

constexpr auto runVectorLadder = runLinearChain<ladder, heldRecordBit::vectorLadder, ladderSample>;
constexpr auto runVectorResonant = runLinearChain<resonant, heldRecordBit::vectorResonant, resonantSample>;

void runVectorRing (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    if (frames <= 0)
        return;
    bank.heldRecords |= heldRecordBit::vectorRing;
    auto& k = bank.vectorRing;
    k.drive.follow (settings.drive);
    const FilterKernelDrive drive = k.drive;
    const double increment = k.increment;
    double phase = k.phase;
    // VectorRingKernel::process on each input.
    for (int i = 0; i < frames; ++i)
    {
        const double x = drive.shape (static_cast<double> (input[i]));
        const double y = carrierSineOf (phase) * x * VectorRingKernel::outputGain;
        phase += increment;
        phase -= std::floor (phase);
        if (!std::isfinite (y) || !std::isfinite (phase))
        {
            phase = VectorRingKernel::startPhase;
            output[i] = 0.0f;
            continue;
        }
        output[i] = static_cast<float> (y);
    }
    k.phase = phase;
}

/** Contour One's run: the record's own sample on each input, the record in
    a local copy over the run so that its states stay in registers. */
void runContourOne (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    if (frames <= 0)
        return;
    bank.heldRecords |= heldRecordBit::contourOne;
    ContourOneKernel k = bank.contourOne;
    const float drive = settings.drive;
    for (int i = 0; i < frames; ++i)
        output[i] = k.process (input[i], drive);
    bank.contourOne = k;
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
    const int done = settleContourShelfCaches (bank, settings, input, output, frames);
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

/** Contour State's samples from `from` on, its caches settled: ContourStateKernel::
    process on each input with the sections in locals, for the response and
    section count the design set. */
template <int response, int sectionCount>
void runContourStateSections (ContourStateKernel& k, const float* input, float* output, int from, int frames) noexcept
{
    const FilterKernelDrive drive = k.drive;
    const double outputGain = k.outputGain;
    const double frequency = k.frequency;
    const std::array<double, 2> damping{ k.damping1, k.damping2 };
    auto sections = k.sections;
    for (int i = from; i < frames; ++i)
    {
        const float in = input[i];
        if (!std::isfinite (in))
        {
            sections = {};
            output[i] = 0.0f;
            continue;
        }
        double x = drive.shape (static_cast<double> (in));
        bool finite = true;
        for (std::size_t n = 0; n < sectionCount; ++n)
        {
            auto& s = sections[n];
            const double q = damping[n];
            s.low += frequency * s.band;
            const double h1 = (x + s.previous) * 0.5 - s.low - q * s.band;
            s.band += frequency * h1;
            const double o1 = ContourStateKernel::byResponse (response, s.low, h1, s.band);
            s.low += frequency * s.band;
            const double h2 = x - s.low - q * s.band;
            s.band += frequency * h2;
            const double o2 = ContourStateKernel::byResponse (response, s.low, h2, s.band);
            s.previous = x;
            const double out = (o1 + o2) * 0.5;
            if (!std::isfinite (s.low) || !std::isfinite (s.band) || !std::isfinite (out))
            {
                sections = {};
                finite = false;
                break;
            }
            if (std::abs (s.low) < ContourStateKernel::stateFloor)
                s.low = 0.0;
            if (std::abs (s.band) < ContourStateKernel::stateFloor)
                s.band = 0.0;
            x = out;
        }
        output[i] = finite ? static_cast<float> (x * outputGain) : 0.0f;
    }
    k.sections = sections;
}

template <int response>
void runContourStateOn (ContourStateKernel& k, const float* input, float* output, int from, int frames) noexcept
{
    if (k.twoSections)
        runContourStateSections<response, 2> (k, input, output, from, frames);
    else
        runContourStateSections<response, 1> (k, input, output, from, frames);
}

/** Contour State's run: the balance's gain and the drive settle on the
    first finite input (a steady balance and drive leave both where they
    are), then the sections. */
void runContourState (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    const int done = settleContourStateCaches (bank, settings, input, output, frames);
    if (done == frames)
        return;
    auto& k = bank.contourState;
    // byResponse: 1 high-pass, 2 band-pass, any other low-pass.
    switch (k.response)
    {
        case 1:
            runContourStateOn<1> (k, input, output, done, frames);
            break;
        case 2:
            runContourStateOn<2> (k, input, output, done, frames);
            break;
        default:
            runContourStateOn<0> (k, input, output, done, frames);
            break;
    }
}

/** The formant kernel's run: the drive amount and the design follow the
    run's settings once (the sample's input plays no part in them, and
    steady settings leave both where they are), then the frames in one run
    of the record. */
void runVectorFormants (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept
{
    if (frames <= 0)
        return;
    followVectorFormantsDesign (bank, settings);
    runVectorFormantFrames (bank.vectorFormants, input, output, frames);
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
        "Vector SVF", lowHighOrBandPass, designVectorSvf, processVectorSvf, runVectorSvf),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 6", lowPass, designVectorLadder, processVectorLadder, runVectorLadder),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 12", lowPass, designVectorLadder, processVectorLadder, runVectorLadder),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 18", lowPass, designVectorLadder, processVectorLadder, runVectorLadder),
    recordRow<ladder, heldRecordBit::vectorLadder> (
        "Vector ladder 24", lowPass, designVectorLadder, processVectorLadder, runVectorLadder),
    recordRow<resonant, heldRecordBit::vectorResonant> (
        "Vector Resonant A", lowPass, designVectorResonant, processVectorResonant, runVectorResonant),
    recordRow<resonant, heldRecordBit::vectorResonant> (
        "Vector Resonant E", lowPass, designVectorResonant, processVectorResonant, runVectorResonant),
    recordRow<resonant, heldRecordBit::vectorResonant> (
        "Vector Resonant M", lowPass, designVectorResonant, processVectorResonant, runVectorResonant),
    recordRow<ring, heldRecordBit::vectorRing> (
        "Vector Ring", anyFilterResponse, designVectorRing, processVectorRing, runVectorRing),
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
        "Contour State", lowHighOrBandPass, designContourState, processContourState, runContourState),
    recordRow<one, heldRecordBit::contourOne> (
        "Contour One", lowOrHighPass, designContourOne, processContourOne, runContourOne),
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
