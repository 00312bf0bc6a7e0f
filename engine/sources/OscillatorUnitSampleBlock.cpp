#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/GrainCloud.h"
#include "engine/sources/ModelEngineOvertone.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/PartialEngineRuns.h"
#include "engine/sources/SamplePlayer.h"
#include "engine/sources/SampleTransport.h"
#include "engine/sources/SpectralBlockRow.h"
#include "engine/sources/SpectralPlayback.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
/** The offset handed to the sample player stays within half a cycle (as renderInstrumentSource keeps it). */
constexpr double largestOffsetCycles = 0.5;

/** The unit's sample player over a run, or silence (with the slot's want
    raised) while the unit waits for its state. Returns the side output the
    run leaves: the state's, or 0. */
float renderPlayerRun (OscillatorUnit& unit,
                       const SamplePlaybackData& data,
                       const SamplePlayerRunInputs& inputs,
                       float* out,
                       float* side,
                       int frames) noexcept
{
    auto* player = unit.samplePlayerForRender();
    if (player == nullptr)
    {
        std::fill (out, out + frames, 0.0f);
        if (side != nullptr)
            std::fill (side, side + frames, 0.0f);
        return 0.0f;
    }
    renderSamplePlayerRun (*player, data, inputs, out, side, frames);
    return player->sideOutput;
}

/** The unit's source kind plays its sample through its own players: the
    oscillator kind, or the vector kind in sample mode with time playback or
    independent grains on (renderAnyRoad's vector sample). */
bool playsOwnSamplePlayers (const OscillatorUnit& unit) noexcept
{
    const auto& head = unit.settings.head;
    const auto& tail = unit.settings.tail;
    constexpr int vectorKind = 1;
    if (head.engineId != 0 || unit.sampleData() == nullptr)
        return false;
    return head.sourceKind == 0 || (head.sourceKind == vectorKind && tail.vectorSampleMode &&
                                    (tail.sampleSourceSettings.transportOn || tail.grainSettings.independentGrains));
}

/** n calls of a unit's advancePhase at its increment, step (one call) for
    those that may wrap. A step of 0 or more never lowers the phase, so four
    steps whose last stays below 1 wrap nowhere: those go four at a time,
    the same additions in the same order, and leave the wrap flag down as
    each of their calls would. */
template <typename Step>
[[gnu::always_inline]] inline void
advancePhaseFrames (double& phase, bool& cycleWrapped, double increment, int n, const Step& step) noexcept
{
    int i = 0;
    while (i < n)
    {
        if (increment >= 0.0)
        {
            const int before = i;
            double p = phase;
            for (; i + 4 <= n; i += 4)
            {
                const double after = (((p + increment) + increment) + increment) + increment;
                if (!(after < 1.0))
                    break;
                p = after;
            }
            if (i > before)
            {
                phase = p;
                cycleWrapped = false;
            }
            if (i == n)
                return;
        }
        step();
        ++i;
    }
}
} // namespace

bool rendersSpectralBlocksWithSide (const OscillatorUnit& unit) noexcept
{
    // A Wave Circuit unit reading another source's output takes a new input every sample.
    constexpr size_t modInputControl = 38;
    const auto& head = unit.settings.head;
    if (!playsOwnSamplePlayers (unit) || (head.tableMode && unit.settings.waveCircuitControls[modInputControl] >= 0.5f))
        return false;
    const auto* data = unit.sampleData();
    return data != nullptr && unit.spectralPlaybackOn() && carriesSpectralFrames (*data);
}

bool OscillatorUnit::renderMonoSampleBlock (float* out,
                                            int frames,
                                            float tablePosition,
                                            double phaseOffset,
                                            int warpMode,
                                            float warpAmount,
                                            int secondWarpMode,
                                            float secondWarpAmount) noexcept
{
    // Of renderAnyRoad's rows for sample data, only the oscillator source
    // kind of engine 0 playing the sample player itself comes here: the
    // spectral, grain cloud and transport players and the vector and Lumen
    // kinds keep their calls.
    const auto& head = settings.head;
    const auto& tail = settings.tail;
    const auto* data = sampleData();
    if (data == nullptr || !data->identicalChannels || frames <= 0 || head.engineId != 0 || head.sourceKind != 0)
        return false;
    if (data->settings.sampleMode == grainClockSampleMode || (spectralPlaybackOn() && carriesSpectralFrames (*data)) ||
        (tail.sampleSourceSettings.transportOn && !data->isZoneInstrument()))
        return false;

    const SamplePhaseLock lock{ tail.phaseLock, tail.overrideActive };
    if (!data->isZoneInstrument())
    {
        // The plain modes leave the unit's phase and outputs alone.
        cycleWrapped = false;
        (void) renderPlayerRun (*this,
                                *data,
                                { frequency, sampleRate, tablePosition, velocity, note, lock, 0.0, false },
                                out,
                                nullptr,
                                frames);
        return true;
    }

    // The instrument source. Once its controls are settled with no drift,
    // warp, bend, feedback, colour or declick at work, every sample hands
    // the player the same frequency and offset, the finishing stage passes
    // it and the declick only keeps it: the player renders the rest of the
    // block in one run.
    int k = 0;
    for (; k < frames; ++k)
    {
        const bool quiet = controlsSettled && !(drift > 0.0f) && (warpMode | secondWarpMode) == 0 &&
                           !head.selfFeedback && character == neutralCharacter && smoothedControlA == 0.0f &&
                           smoothedControlB == 0.0f && !declickPending && declickOffset == 0.0f;
        if (quiet)
            break;
        out[k] = renderInstrumentSource (
            *data, tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount, false);
    }
    const int n = frames - k;
    if (n == 0)
        return true;

    double offset = phaseOffset + zonePhaseOffset;
    if (std::abs (offset) > largestOffsetCycles)
        offset = std::remainder (offset, 1.0);
    zoneSideOutput = renderPlayerRun (*this,
                                      *data,
                                      { frequency, sampleRate, tablePosition, velocity, note, lock, offset, true },
                                      out + k,
                                      nullptr,
                                      n);

    stepDriftPhasesBy (driftPhases, driftIncrements, n);
    advancePhaseFrames (phase, cycleWrapped, phaseIncrement, n, [this] { advancePhase (phaseIncrement); });
    lastOutput = out[frames - 1];
    return true;
}

void OscillatorUnit::renderPartialEngineBlock (float* out,
                                               float* side,
                                               int frames,
                                               float tablePosition,
                                               double phaseOffset,
                                               int warpMode,
                                               float warpAmount) noexcept
{
    if (frames <= 0)
        return;
    if (!takePartialArrays())
    {
        std::fill (out, out + frames, silencePartialEngine());
        if (side != nullptr)
            std::fill (side, side + frames, 0.0f);
        return;
    }
    // renderAnyRoad's rows for engine 13 (the table position is not snapped there).
    const auto& head = settings.head;
    constexpr int lumenKind = 2;
    if (head.sourceKind != lumenKind)
        renderOvertoneBlock (*this, out, side, frames, tablePosition, phaseOffset, warpMode, warpAmount);
    else if (head.lumenModal)
        PartialEngineRuns::lumenModalBlock (*this, out, side, frames, tablePosition, phaseOffset);
    else
        PartialEngineRuns::lumenHarmonicBlock (*this, out, side, frames, tablePosition, phaseOffset);
}

void OscillatorUnit::renderBlockWithSide (float* out,
                                          float* side,
                                          int frames,
                                          float tablePosition,
                                          double phaseOffset,
                                          int warpMode,
                                          float warpAmount,
                                          int secondWarpMode,
                                          float secondWarpAmount) noexcept
{
    if (frames <= 0)
        return;

    constexpr int partialEngine = 13;
    if (settings.head.engineId == partialEngine)
    {
        renderPartialEngineBlock (out, side, frames, tablePosition, phaseOffset, warpMode, warpAmount);
        return;
    }

    // The same rows of renderAnyRoad as renderMonoSampleBlock takes, and
    // the sample player's grain clock, which that row plays with time
    // playback on or off, the independent grain cloud's row and spectral
    // playback's.
    // Any other unit renders sample by sample.
    const auto& head = settings.head;
    const auto& tail = settings.tail;
    const auto* data = sampleData();
    const bool grainClock = data != nullptr && data->settings.sampleMode == grainClockSampleMode;
    const bool spectral = data != nullptr && spectralPlaybackOn() && carriesSpectralFrames (*data);
    if (spectral && playsOwnSamplePlayers (*this))
    {
        // Spectral playback: every sample of the block hands it the same
        // controls and pitch, so it renders the block in one run. A slot
        // filled while the block plays is taken up at the next block.
        cycleWrapped = false;
        if (auto* state = spectralState())
            SpectralPlayback::renderRun (
                *state, *data, tail.sampleSourceSettings, frequency, sampleRate, tablePosition, out, side, frames);
        else
        {
            spectralRequest.raise();
            std::fill (out, out + frames, 0.0f);
            std::fill (side, side + frames, 0.0f);
        }
        // The vector kind keeps its last sample, as each of its samples does.
        if (head.sourceKind != 0)
            lastOutput = lastOutputCopy = out[frames - 1];
        return;
    }
    if (grainClock && head.engineId == 0 && head.sourceKind == 0 && tail.grainSettings.independentGrains)
    {
        // The independent grain cloud: every sample of the block hands it
        // the same controls, so it renders the block in one run.
        cycleWrapped = false;
        if (auto* grains = seededGrainState())
            GrainCloud::renderRun (*grains,
                                   *data,
                                   tail.grainSettings,
                                   tail.sampleSourceSettings,
                                   frequency,
                                   sampleRate,
                                   tablePosition,
                                   phaseOffset,
                                   out,
                                   side,
                                   frames);
        else
        {
            std::fill (out, out + frames, 0.0f);
            std::fill (side, side + frames, 0.0f);
        }
        return;
    }
    if (data != nullptr && head.engineId == 0 && head.sourceKind == 0 && tail.sampleSourceSettings.transportOn &&
        !data->isZoneInstrument() && !grainClock)
    {
        // Time playback: every sample of the block hands the transport the
        // same controls and pitch, so it renders the block in one run.
        cycleWrapped = false;
        SampleTransport::renderRun (scanState,
                                    *data,
                                    tail.sampleSourceSettings,
                                    frequency,
                                    sampleRate,
                                    tablePosition,
                                    phaseOffset,
                                    out,
                                    side,
                                    frames);
        return;
    }
    const bool runs = data != nullptr && head.engineId == 0 && head.sourceKind == 0 &&
                      !(grainClock && tail.grainSettings.independentGrains) && !spectral &&
                      !(tail.sampleSourceSettings.transportOn && !data->isZoneInstrument() && !grainClock);
    if (!runs)
    {
        constexpr float noFmIndexOffset = 0.0f;
        for (int k = 0; k < frames; ++k)
        {
            out[k] = renderSample (tablePosition,
                                   phaseOffset,
                                   warpMode,
                                   warpAmount,
                                   noFmIndexOffset,
                                   secondWarpMode,
                                   secondWarpAmount,
                                   false);
            side[k] = sideSample();
        }
        return;
    }

    const SamplePhaseLock lock{ tail.phaseLock, tail.overrideActive };
    if (!data->isZoneInstrument())
    {
        // The plain modes leave the unit's phase and outputs alone.
        cycleWrapped = false;
        (void) renderPlayerRun (*this,
                                *data,
                                { frequency, sampleRate, tablePosition, velocity, note, lock, 0.0, false },
                                out,
                                side,
                                frames);
        return;
    }

    // The instrument source, as renderMonoSampleBlock takes it: sample by
    // sample until its controls are settled and nothing moves the playback
    // or colours it (the finishing stage then passes the side signal too),
    // then the rest of the block in one run.
    int k = 0;
    for (; k < frames; ++k)
    {
        const bool quiet = controlsSettled && !(drift > 0.0f) && (warpMode | secondWarpMode) == 0 &&
                           !head.selfFeedback && character == neutralCharacter && smoothedControlA == 0.0f &&
                           smoothedControlB == 0.0f && !declickPending && declickOffset == 0.0f;
        if (quiet)
            break;
        out[k] = renderInstrumentSource (
            *data, tablePosition, phaseOffset, warpMode, warpAmount, secondWarpMode, secondWarpAmount, false);
        side[k] = zoneSideOutput;
    }
    const int n = frames - k;
    if (n == 0)
        return;

    double offset = phaseOffset + zonePhaseOffset;
    if (std::abs (offset) > largestOffsetCycles)
        offset = std::remainder (offset, 1.0);
    zoneSideOutput = renderPlayerRun (*this,
                                      *data,
                                      { frequency, sampleRate, tablePosition, velocity, note, lock, offset, true },
                                      out + k,
                                      side + k,
                                      n);

    stepDriftPhasesBy (driftPhases, driftIncrements, n);
    advancePhaseFrames (phase, cycleWrapped, phaseIncrement, n, [this] { advancePhase (phaseIncrement); });
    lastOutput = out[frames - 1];
}

} // namespace velmor
