// Chorus / Ensemble (type 23): two to six modulated reads of the history
// lines with drift, a second LFO, drive, tone, low cut, cross-fed feedback
// and width; and its "Stack Unison" variant, up to eight detuned voices
// spread over the stereo field between a high and a low pass.

#include "fx/algorithms/FxSlotEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace velmor
{

namespace
{
constexpr int kMultiVoice = 0, kTriChorus = 1, kFirstDimension = 2;

namespace control
{
constexpr int rate = 0, depth = 1, delay = 2, feedback = 3, width = 4, voices = 5, shape = 6;
}
namespace detail
{
constexpr int tone = 0, lowCut = 1, drift = 2, stereoPhase = 3, secondRate = 4, secondDepth = 5, depthLeft = 6,
              crossFeed = 9, centreLevel = 10, drive = 11;
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

/** The coefficients follow the controls on a 32-sample grid. */
constexpr uint64_t kCoefficientInterval = 32;
/** The voices spread over a fixed 0.16 ms per ms of depth (at most 4 ms of it). */
constexpr double kSpreadDepthLimitMs = 4.0, kSpreadPerMs = 0.16;
/** No voice reads closer than this. */
constexpr double kShortestReadMs = 0.5;
/** "DRIFT" moves each voice by 0.002 ms per percent and ms of depth. */
constexpr double kDriftPerPercent = 0.002;
/** Shape 0 blends 12 % of the voice's own slow sine into the main one. */
constexpr double kMainSineWeight = 0.88, kVoiceSineWeight = 0.12, kVoiceSineOffsetScale = 0.27;
/** The voices' own phases run at 0.673 of "RATE", 0.087 faster per voice. */
constexpr double kVoiceRateBase = 0.673, kVoiceRateStep = 0.087;
/** "Tri Chorus": the side voices sit at 15 % of the stereo phase; the
    centre voice weighs 1.6 (times "CENTER LEVEL"), the channel's own side
    voice 1 and the other one 0.15. */
constexpr double kTriSideOffsetScale = 0.15;
constexpr float kTriCentreWeight = 1.6f, kTriOppositeWeight = 0.15f;
/** The other modes pan the voices from left to right over 85 % of the weight. */
constexpr float kPanWeight = 0.85f, kPanFloor = 0.15f;
/** The tone low-passes are bypassed from this corner up. */
constexpr float kToneBypassHz = 19999.0f;

/** "Stack Unison": the voices' golden-ratio phase spacing, the first
    voice's offset and the width's phase offset per unit of width; the
    filters' Butterworth Q and the corners past which they are bypassed. */
constexpr double kGoldenPhaseStep = 0.61803398875, kUnisonPhaseOffset = 0.122425, kUnisonWidthOffset = 0.07266;
constexpr float kUnisonQ = 0.70710677f;
constexpr float kHighPassBypassHz = 10.001f, kLowPassBypassHz = 21999.0f;
/** Reads shorter than this take the input sample itself. */
constexpr double kShortestUnisonDelay = 1.0e-4;
constexpr int kMaxUnisonVoices = 8;

/** The filters' states settle into a slow float decay near 1e-36 after the
    input stops; below this floor they are cleared, so the tail ends in 0. */
constexpr float kUnisonStateFloor = 1.0e-30f;

float filterUnison (StateVariableFilter& filter, float x) noexcept
{
    const float y = filter.processSample (x);
    filter.ic1eq = flushFxState (filter.ic1eq, kUnisonStateFloor);
    filter.ic2eq = flushFxState (filter.ic2eq, kUnisonStateFloor);
    return flushFxState (y, kUnisonStateFloor);
}

using Turn = ChorusEnsembleTables::Turn;

/** The sine and cosine of a phase in cycles. */
Turn turnOf (double cycles) noexcept
{
    const double angle = kTwoPi * cycles;
    return { std::sin (angle), std::cos (angle) };
}

/** sin (a + b) from the sines and cosines of a and b. */
double sineOfSum (const Turn& a, const Turn& b) noexcept
{
    return a.sine * b.cosine + a.cosine * b.sine;
}

/** The voices' own phase rates relative to "RATE". */
double voiceRateOf (int k) noexcept
{
    return kVoiceRateBase + kVoiceRateStep * k;
}

/** Brings the phasors to this sample's phases: from the phases themselves
    on the 32-sample grid (where the steps are made for the present rates)
    and whenever the last step did not follow the steps; else they already
    are (the advance turned them). */
void syncPhasors (ChorusEnsembleState& st, int voices, float rate, float secondRate, double fs, bool grid) noexcept
{
    if (grid)
    {
        st.stepRate = rate;
        st.stepSecondRate = secondRate;
        st.phasorSteps[0] = turnOf (rate / fs);
        st.phasorSteps[1] = turnOf (secondRate / fs);
        for (int k = 0; k < ChorusEnsembleState::maxVoices; ++k)
            st.phasorSteps[static_cast<std::size_t> (2 + k)] = turnOf (voiceRateOf (k) * rate / fs);
    }
    if (grid || !st.phasorsValid)
    {
        st.phasors[0] = turnOf (st.mainPhase);
        st.phasors[1] = turnOf (st.secondPhase);
        for (int k = 0; k < voices; ++k)
            st.phasors[static_cast<std::size_t> (2 + k)] = turnOf (st.voicePhases[static_cast<std::size_t> (k)]);
        // The voices past the count are brought in when they are used.
        st.phasorsValid = true;
    }
}

/** The turns of a voice offset, recomputed only when the offset moved. */
const ChorusEnsembleState::OffsetTurns& offsetTurnsOf (ChorusEnsembleState::OffsetTurns& cache, double offset) noexcept
{
    if (!(offset == cache.offset))
    {
        cache.offset = offset;
        cache.main = turnOf (offset);
        cache.voice = turnOf (kVoiceSineOffsetScale * offset);
    }
    return cache;
}

double triangleOf (double x) noexcept
{
    return modulationLfo::triangleAt (modulationLfo::fraction (x));
}
} // namespace

int FxSlotEngine::chorusVoiceCount (int mode, float voices) noexcept
{
    if (mode == kTriChorus)
        return 3;
    if (mode >= kFirstDimension)
        return 4;
    if (!std::isfinite (voices))
        return 2;
    return std::clamp (static_cast<int> (std::round (voices)), 2, ChorusEnsembleState::maxVoices);
}

void FxSlotEngine::processChorusEnsemble (float& left, float& right) noexcept
{
    if (settingsCopy.stackUnison)
    {
        processStackUnison (left, right);
        return;
    }
    const int mode = settingsCopy.mode;
    const int voices = chorusVoiceCount (mode, mainValues[control::voices]);
    const int shape = static_cast<int> (mainValues[control::shape]);
    const double fs = sampleRate;
    const double depth = mainValues[control::depth];
    const bool dimension = mode >= kFirstDimension;

    if (sampleCounter % kCoefficientInterval == 0)
        chorus.colour = FxColourCoefficients::design (
            detailValues[detail::tone], detailValues[detail::lowCut], detailValues[detail::drive], fs);
    for (std::size_t k = 0; k < chorus.walkers.size(); ++k)
        stepWalker (chorus.walkers[k], chorus.walkerPeriods[k]);

    const double stereoPhase = detailValues[detail::stereoPhase] / 360.0;
    const double centreWeight =
        mode != kTriChorus
            ? 0.0
            : chorus.centreWeight.get (detailValues[detail::centreLevel],
                                       [] (float db) { return kTriCentreWeight * std::pow (10.0f, db / 20.0f); });
    // The moving phases' sines and cosines, turned below by the fixed angles.
    const float rate = mainValues[control::rate];
    const float secondRate = detailValues[detail::secondRate];
    if (voices != chorus.phasorVoices)
        chorus.phasorsValid = false; // voices that join start from their phases
    chorus.phasorVoices = voices;
    syncPhasors (chorus, voices, rate, secondRate, fs, sampleCounter % kCoefficientInterval == 0);
    const bool sineShape = shape == modulationLfo::sine;
    const Turn second = chorus.phasors[1];
    const auto& spreadTurns = chorusTables.spread[static_cast<std::size_t> (voices)];
    const ChorusEnsembleState::OffsetTurns still;

    std::array<float, 2> wet{};
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0, weightSum = 0.0;
        for (int j = 0; j < voices; ++j)
        {
            const double spread = static_cast<double> (j) / (voices - 1);
            double offset = c * stereoPhase;
            double a = depth;
            double w = c == 0 ? kPanWeight * (1.0 - spread) + kPanFloor : kPanWeight * spread + kPanFloor;
            if (mode == kTriChorus)
            {
                a = depth * detailValues[static_cast<std::size_t> (detail::depthLeft + j)] * 0.01;
                offset = j == 1 ? 0.0 : offset * kTriSideOffsetScale;
                const bool ownSide = (c == 0 && j == 0) || (c == 1 && j == 2);
                w = j == 1 ? centreWeight : (ownSide ? 1.0 : kTriOppositeWeight);
            }
            else if (dimension)
                a = depth * 0.25 * (mode - kFirstDimension + 1);

            const auto voice = static_cast<std::size_t> (j);
            double b = 0.0;
            if (sineShape)
            {
                // sin 2 pi (j / V + main + o), blended with sin 2 pi (0.27 o + voice phase j).
                const auto& turns =
                    offset == 0.0
                        ? still
                        : offsetTurnsOf (chorus.offsetTurns[j == 1 ? 0 : (mode == kTriChorus ? 1 : 0)], offset);
                const Turn main = chorus.phasors[0].turnedBy (turns.main);
                b = kMainSineWeight * sineOfSum (main, spreadTurns[voice]) +
                    kVoiceSineWeight * sineOfSum (chorus.phasors[2 + voice], turns.voice);
            }
            else
                b = modulationLfo::shapeAt (
                    shape, modulationLfo::fraction (static_cast<double> (j) / voices + chorus.mainPhase + offset));
            // sin (2.119 j + 2 pi second + 0.31 c).
            const double e = sineOfSum (chorusTables.second[voice][static_cast<std::size_t> (c)], second);
            const double ms =
                std::min (depth, kSpreadDepthLimitMs) * (spread - 0.5) * kSpreadPerMs + mainValues[control::delay] +
                a * b + detailValues[detail::secondDepth] * e +
                detailValues[detail::drift] * a * kDriftPerPercent * chorus.walkers[static_cast<std::size_t> (j)].value;
            const int line = dimension && (j % 2 == 1) ? 1 - c : c;
            sum += w * readHistory (line, std::max (ms, kShortestReadMs) * 0.001 * fs);
            weightSum += w;
        }

        auto& ch = chorus.channels[static_cast<std::size_t> (c)];
        float y = fxModulationDrive (ch.previousDrive, static_cast<float> (sum / weightSum), chorus.colour.driveGain);
        const float toned =
            fxOnePoleStep (fxOnePoleStep (y, chorus.colour.tone, ch.tone[0]), chorus.colour.tone, ch.tone[1]);
        if (detailValues[detail::tone] < kToneBypassHz)
            y = toned;
        y -= fxOnePoleStep (y, chorus.colour.lowCut, ch.lowCut);
        wet[static_cast<std::size_t> (c)] = y;
    }

    const float cross = detailValues[detail::crossFeed] * 0.01f;
    const float fb = mainValues[control::feedback] * 0.01f;
    float& presentLeft = historyLeft[historyWrite];
    float& presentRight = historyRight[historyWrite];
    presentLeft = fxLineValue (presentLeft + ((1.0f - cross) * wet[0] + cross * wet[1]) * fb);
    presentRight = fxLineValue (presentRight + ((1.0f - cross) * wet[1] + cross * wet[0]) * fb);

    const float mid = (wet[0] + wet[1]) * 0.5f;
    const float side = (wet[0] - wet[1]) * 0.5f * mainValues[control::width] * 0.01f;
    left = mid + side;
    right = mid - side;

    chorus.mainPhase = modulationLfo::advance (chorus.mainPhase, rate / fs);
    chorus.secondPhase = modulationLfo::advance (chorus.secondPhase, secondRate / fs);
    for (int k = 0; k < voices; ++k)
    {
        auto& phase = chorus.voicePhases[static_cast<std::size_t> (k)];
        phase = modulationLfo::advance (phase, voiceRateOf (k) * rate / fs);
    }
    // The phasors follow the phases while the rates are those of the steps.
    if (rate == chorus.stepRate && secondRate == chorus.stepSecondRate)
        for (std::size_t k = 0; k < static_cast<std::size_t> (2 + voices); ++k)
            chorus.phasors[k] = chorus.phasors[k].turnedBy (chorus.phasorSteps[k]);
    else
        chorus.phasorsValid = false;
}

void FxSlotEngine::processStackUnison (float& left, float& right) noexcept
{
    const auto& su = settingsCopy.stackUnisonValues;
    const int voices = std::clamp (static_cast<int> (std::round (su[0])), 1, kMaxUnisonVoices);
    const double fs = sampleRate;
    const double rateHz = stackUnisonRamps[0].getNextValue();
    const double scale = stackUnisonRamps[1].getNextValue() * 0.001 * fs;
    const double widthOffset = kUnisonWidthOffset * stackUnisonRamps[2].getNextValue();
    const double gain = 1.0 / std::sqrt (static_cast<double> (voices));

    const std::array<float, 2> input{ left, right };
    std::array<double, 2> sum{};
    for (int i = 0; i < voices; ++i)
    {
        const double e = stackUnison.phase + kUnisonPhaseOffset + kGoldenPhaseStep * i;
        for (int c = 0; c < 2; ++c)
        {
            const double delay = scale * (1.0 + triangleOf (c == 0 ? e + widthOffset : e - widthOffset));
            const float read =
                delay < kShortestUnisonDelay ? input[static_cast<std::size_t> (c)] : readHistory (c, delay);
            sum[static_cast<std::size_t> (c)] += read * gain;
        }
    }

    auto& filters = stackUnison.filters;
    if (sampleCounter % kCoefficientInterval == 0)
        for (std::size_t c = 0; c < 2; ++c)
        {
            filters[c].setParameters (su[4], kUnisonQ);
            filters[c + 2].setParameters (su[5], kUnisonQ);
        }
    float* outputs[2] = { &left, &right };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto y = static_cast<float> (sum[c]);
        if (su[4] > kHighPassBypassHz)
            y = filterUnison (filters[c], y);
        if (su[5] < kLowPassBypassHz)
            y = filterUnison (filters[c + 2], y);
        *outputs[c] = sanitiseFxSample (y);
    }
    stackUnison.phase = modulationLfo::advance (stackUnison.phase, rateHz / fs);
}

} // namespace velmor
