#include "engine/sources/ZoneInstrumentPlayer.h"

#include "engine/sources/SampleReadLanes.h"
#include "engine/sources/ZoneEnvelope.h"
#include "engine/sources/ZoneSequenceState.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{
/** ln(10^(-72/20)): a zone release falls by 72 dB over its time. */
constexpr double seventyTwoDecibelLog = -8.28930633478;
/** ln(1e-4): a choke falls by 80 dB over its time. */
constexpr double eightyDecibelLog = -9.210340371976184;
/** A choked zone without a release of its own fades over this. */
constexpr double defaultChokeSeconds = 0.5;
/** A zone release of 0 under MIDI-note region selection still fades over this. */
constexpr float shortestNoteRelease = 0.001f;
/** The release sample fades in over 24 ms. */
constexpr double releaseCrossfadeSeconds = 0.024;
/** The end fade lasts one millisecond of output. */
constexpr double endFadeSeconds = 0.001;
/** The play heads' fade length: 1.5 ms of output. */
constexpr double headFadeSeconds = 0.0015;
/** The envelope override plays the source contour at +9 dB (2 sqrt 2) over the zone path. */
constexpr float overrideGain = 2.828427f;
constexpr float minimumLevelDb = -60.0f;
constexpr float maximumLevelDb = 24.0f;
constexpr int chokeGroupCount = 128;
constexpr int contourHold = 1;
constexpr int contourDecay = 2;
constexpr int contourSustain = 4;

int rowLength (const SamplePlaybackData& data) noexcept
{
    return static_cast<int> (std::min (data.channels[0].size(), data.channels[1].size()));
}

float sampleAt (const std::vector<float>& row, long long k, int n) noexcept
{
    return k >= 0 && k < n ? row[static_cast<size_t> (k)] : 0.0f;
}

/** readInterpolated's left channel alone (rows that are the same give the right the same value). */
float readInterpolatedLeft (const SamplePlaybackData& data, const SampleZone& z, double position) noexcept
{
    const int n = rowLength (data);
    if (!(position >= 0.0) || position >= static_cast<double> (n))
        return 0.0f;

    const auto i = static_cast<long long> (position);
    const long long j = std::min (i + 1, static_cast<long long> (z.end) - 1);
    const auto t = static_cast<float> (position - static_cast<double> (i));
    const auto& l = data.channels[0];
    const float l0 = sampleAt (l, i, n);
    return l0 + (sampleAt (l, j, n) - l0) * t;
}

/** Linear interpolation between trunc(position) and its successor, the
    successor held at the zone's last sample. */
void readInterpolated (
    const SamplePlaybackData& data, const SampleZone& z, double position, float& left, float& right) noexcept
{
    const int n = rowLength (data);
    if (!(position >= 0.0) || position >= static_cast<double> (n))
    {
        left = right = 0.0f;
        return;
    }

    const auto i = static_cast<long long> (position);
    const long long j = std::min (i + 1, static_cast<long long> (z.end) - 1);
    const auto t = static_cast<float> (position - static_cast<double> (i));
    const auto& l = data.channels[0];
    const auto& r = data.channels[1];
    const float l0 = sampleAt (l, i, n);
    const float r0 = sampleAt (r, i, n);
    left = l0 + (sampleAt (l, j, n) - l0) * t;
    right = r0 + (sampleAt (r, j, n) - r0) * t;
}

double wrapInto (double x, double start, double length) noexcept
{
    double w = std::fmod (x - start, length);
    if (w < 0.0)
        w += length;
    return start + w;
}

struct ZoneRenderInputs
{
    double frequency;
    double renderRate;
    double phaseOffset;
    double releaseClock;
    bool capture;
};

/** The gain of a zone when it starts: key tracking and level, then velocity. */
float zoneStartGain (const SampleZone& z, int key, int v) noexcept
{
    const float db =
        std::clamp (static_cast<float> (key - z.root) * z.keyTrackDb + z.gainDb, minimumLevelDb, maximumLevelDb);
    const float velocityGain = z.hasVelocityCurve ? z.velocityCurve[static_cast<size_t> (v)]
                                                  : std::pow (static_cast<float> (v) / 127.0f, 2.0f * z.velocityTrack);
    return std::pow (10.0f, db / 20.0f) * velocityGain;
}

ZoneVoice startZoneVoice (const ZoneInstrumentState& state,
                          const SamplePlaybackData& data,
                          int zoneIndex,
                          int key,
                          int v,
                          double renderRate,
                          float startPosition,
                          bool startFromPosition) noexcept
{
    const auto& z = data.zones[static_cast<size_t> (zoneIndex)];
    ZoneVoice voice;
    voice.zone = zoneIndex;
    voice.gain = zoneStartGain (z, key, v);

    if (state.envelopeOverride.active)
    {
        voice.releaseSeconds = -1.0f;
        voice.releaseCoeff = 1.0f;
    }
    else
    {
        float r = z.releaseSeconds;
        if (data.settings.selectRegionByMidiNote && r == 0.0f)
            r = shortestNoteRelease;
        voice.releaseSeconds = r;
        voice.releaseCoeff =
            r > 0.0f ? static_cast<float> (std::exp (seventyTwoDecibelLog / (static_cast<double> (r) * renderRate)))
                     : 1.0f;
    }

    double offset = 0.0;
    if (startFromPosition || data.settings.regionStartFromPosition)
    {
        const int last = zoneLoops (z) ? z.loopEnd : z.end;
        const float p = std::isfinite (startPosition) ? std::clamp (startPosition, 0.0f, 1.0f) : 0.0f;
        offset = std::max (last - z.first - 1, 0) * static_cast<double> (p);
    }

    voice.position = voice.restartPosition = z.first + offset;
    voice.startTime = state.zoneClock;
    voice.chokeToken = state.selection.tokenOf (z.offBy);
    return voice;
}

void selectZones (ZoneInstrumentState& state,
                  const SamplePlaybackData& data,
                  double frequency,
                  double renderRate,
                  float startPosition,
                  float velocity,
                  int note,
                  bool startFromPosition) noexcept
{
    const auto candidates = state.voices;
    const int candidateCount = std::max (state.voiceCount, 0);
    state.zonesChanged = false;
    state.voiceCount = 0;

    const int key = zoneSelectionKey (data, note, frequency);
    const int v = zoneVelocityIndex (velocity);
    const int zoneCount = static_cast<int> (data.zones.size());

    for (int zi = 0; zi < zoneCount && state.voiceCount < ZoneInstrumentState::maximumVoices; ++zi)
    {
        const auto& z = data.zones[static_cast<size_t> (zi)];
        if (!zoneMatches (z, key, v))
            continue;
        if (data.hasSequences && z.sequenceLength > 1 &&
            z.sequencePosition != state.selection.positionOf (z.sequenceGroup))
            continue;

        ZoneVoice voice = startZoneVoice (state, data, zi, key, v, renderRate, startPosition, startFromPosition);

        // A voice of the last selection that still plays this zone, unchoked, continues.
        for (int c = 0; c < candidateCount; ++c)
        {
            const auto& old = candidates[static_cast<size_t> (c)];
            if (old.zone == zi && old.position < z.end && (z.offBy == 0 || old.chokeToken == voice.chokeToken))
            {
                const float gain = voice.gain;
                voice = old;
                voice.gain = gain;
                break;
            }
        }

        state.voices[static_cast<size_t> (state.voiceCount++)] = voice;
    }
}

/** The choke gain of a voice (advancing its choke time), or -1 when it is silent. */
double chokeGain (ZoneVoice& voice, const SampleZone& z, const ZoneSelection& selection, double renderRate) noexcept
{
    if (z.offBy <= 0 || z.offBy > chokeGroupCount || selection.liveTokens == nullptr)
        return 1.0;

    if (voice.chokeTime < 0.0 && selection.liveTokens[z.offBy] != voice.chokeToken)
        voice.chokeTime = 0.0;
    if (voice.chokeTime < 0.0)
        return 1.0;

    const double t = z.releaseSeconds < 0.0f ? defaultChokeSeconds : static_cast<double> (z.releaseSeconds);
    if (voice.chokeTime >= t)
        return -1.0;

    const double g = std::exp (eightyDecibelLog * voice.chokeTime / t);
    voice.chokeTime += 1.0 / renderRate;
    return g;
}

/** The envelope of a voice at this sample (the zone contour, or the override's). */
float voiceEnvelope (const ZoneInstrumentState& state, const ZoneVoice& voice, const SampleZone& z, double rt) noexcept
{
    const double e = state.zoneClock - voice.startTime;
    const auto& o = state.envelopeOverride;
    const bool hold = (z.contourFlags & contourHold) != 0;
    const double holdSeconds = std::max (static_cast<double> (z.holdSeconds), 0.0);

    if (!o.active)
    {
        if (z.contourFlags == 0)
            return z.attackSeconds > 0.0f ? static_cast<float> (std::min (1.0, e / z.attackSeconds)) : 1.0f;

        ZoneEnvelope env;
        env.attack = z.attackSeconds;
        env.decay = (z.contourFlags & contourDecay) != 0 ? z.decaySeconds : 0.0f;
        env.sustain = (z.contourFlags & contourSustain) != 0 ? z.sustainLevel : 1.0f;
        const double h = hold ? std::min (std::max (e - z.attackSeconds, 0.0), holdSeconds) : 0.0;
        return env.gainAt (e - h, -1.0);
    }

    // The override's contour: without contour flags the zone's decay and
    // sustain are the override's, and the hold is absent.
    ZoneEnvelope env;
    env.attack = o.attack;
    env.decay = (z.contourFlags & contourDecay) != 0 ? z.decaySeconds : o.decay;
    env.sustain = (z.contourFlags & contourSustain) != 0 ? z.sustainLevel : o.sustain;
    env.release = o.release;
    const double released = std::max (e - std::max (rt, 0.0), 0.0);
    const double h = hold ? std::min (std::max (released - o.attack, 0.0), holdSeconds) : 0.0;
    return env.gainAt (e - h, rt) * overrideGain;
}

/** The read position with the phase offset: folded into the loop, held inside the zone. */
double offsetReadPosition (const ZoneVoice& voice, const SampleZone& z, bool loops, double phaseOffset) noexcept
{
    if (phaseOffset == 0.0)
        return voice.position;

    double g = voice.position + phaseOffset * z.rate / z.rootFrequency;
    if (loops && (g >= z.loopEnd || (voice.looped && g < z.loopStart)))
        g = wrapInto (g, z.loopStart, static_cast<double> (z.loopEnd - z.loopStart));
    return std::clamp (g, static_cast<double> (z.first), static_cast<double> (z.end) - 1.0);
}

[[gnu::always_inline]] inline void advanceVoice (ZoneVoice& voice, const SampleZone& z, bool loops) noexcept
{
    const double p = voice.position + voice.direction * voice.step;
    if (!loops)
    {
        voice.position = p;
        return;
    }

    const double loopStart = z.loopStart;
    const double loopEnd = z.loopEnd;

    if (z.pingPong)
    {
        if (!(p >= loopEnd - 1.0 || (p < loopStart && voice.direction < 0)))
        {
            voice.position = p;
            return;
        }

        voice.looped = true;
        const double s = loopEnd - loopStart - 1.0;
        double w = std::fmod (voice.direction > 0 ? p - loopStart : 2.0 * s - (p - loopStart), 2.0 * s);
        if (w < 0.0)
            w += 2.0 * s;
        voice.direction = w < s ? 1 : -1;
        voice.position = loopStart + (w < s ? w : 2.0 * s - w);
        return;
    }

    if (p < loopEnd)
    {
        voice.position = p;
        return;
    }

    voice.looped = true;
    const double a = loopStart + z.crossfade;
    const double over = p - loopEnd;
    voice.position = a + (over >= loopEnd - a ? std::fmod (over, loopEnd - a) : over);
}

void captureHead (ZoneInstrumentState& state,
                  const ZoneVoice& voice,
                  const SampleZone& z,
                  bool loops,
                  double readPosition,
                  float u,
                  double g,
                  double x,
                  double renderRate) noexcept
{
    auto& head = state.captureRecords[static_cast<size_t> (state.captureCount++)];
    head = ZonePlayHead{};
    head.fadeLength = std::max (1.0, voice.step * renderRate * headFadeSeconds);
    head.zone = voice.zone;

    if (x >= 0.5)
    {
        head.position = voice.releasePosition;
        head.step = voice.step;
        head.restartPosition = z.releaseStart;
        head.gain = static_cast<float> (u * voice.gain * g);
        head.release = true;
        return;
    }

    const double e = loops ? 1.0 : std::min (1.0, (z.end - voice.position) / head.fadeLength);
    head.position = readPosition;
    head.step = voice.direction * voice.step;
    head.restartPosition = voice.restartPosition;
    head.gain = static_cast<float> (u * voice.gain * g * e);
    head.looped = voice.looped;
}

/** readZoneFrame's left channel alone. */
float readZoneFrameLeft (const SamplePlaybackData& data, const SampleZone& z, double position, bool seam) noexcept;

/** One zone voice's contribution to the mix; false when it is silent. With
    mono (rows that are the same) only the left is read and mixRight is left
    alone: the right would take the same values. */
template <bool mono>
bool renderVoice (ZoneInstrumentState& state,
                  ZoneVoice& voice,
                  const SamplePlaybackData& data,
                  const ZoneRenderInputs& in,
                  bool pitchChanged,
                  double& mixLeft,
                  double& mixRight) noexcept
{
    const auto& z = data.zones[static_cast<size_t> (voice.zone)];
    const double rt = z.ignoreKeyRelease ? -1.0 : in.releaseClock;

    if (!(z.rate > 0.0) || !(z.rootFrequency > 0.0) || !std::isfinite (z.rate) || !std::isfinite (z.rootFrequency))
        return false;
    if (pitchChanged || voice.step == 0.0)
        voice.step = in.frequency * z.rate / (in.renderRate * z.rootFrequency);
    if (!std::isfinite (voice.step))
        return false;

    if (voice.position >= z.end)
        return false;
    if (z.releaseStart > 0 && rt >= 0.0 && voice.releasePosition < 0.0)
        voice.releasePosition = z.releaseStart;
    if (voice.releasePosition >= z.end)
        return false;

    double g = chokeGain (voice, z, state.selection, in.renderRate);
    if (g < 0.0)
        return false;

    if (!state.envelopeOverride.active && rt >= 0.0 && voice.releaseSeconds >= 0.0f)
    {
        if (rt >= voice.releaseSeconds)
            return false;
        if (voice.releaseSeconds == z.releaseSeconds)
        {
            g *= voice.releaseGain;
            voice.releaseGain *= voice.releaseCoeff;
        }
        else
            g *= 1.0 - rt / voice.releaseSeconds;
    }

    const double x = voice.releasePosition >= 0.0 ? std::min (1.0, in.releaseClock / releaseCrossfadeSeconds) : 0.0;
    const bool loops = zoneLoops (z);
    const double readPosition = offsetReadPosition (voice, z, loops, in.phaseOffset);
    const float u = voiceEnvelope (state, voice, z, rt);

    float left = 0.0f;
    float right = 0.0f;
    if constexpr (mono)
        left = readZoneFrameLeft (data, z, readPosition, voice.looped);
    else
        readZoneFrame (data, z, readPosition, voice.looped, left, right);
    const float level = voice.gain * u;
    left *= level;
    right *= level;

    if (voice.releasePosition >= 0.0)
    {
        float releaseLeft = 0.0f;
        float releaseRight = 0.0f;
        if constexpr (mono)
            releaseLeft = readInterpolatedLeft (data, z, voice.releasePosition);
        else
            readInterpolated (data, z, voice.releasePosition, releaseLeft, releaseRight);
        const auto fx = static_cast<float> (x);
        left += (level * releaseLeft - left) * fx;
        right += (level * releaseRight - right) * fx;
        voice.releasePosition += voice.step;
    }

    double f = 1.0;
    if (z.tailAudible)
        f = std::min (1.0, (z.end - voice.position) / std::max (voice.step * in.renderRate * endFadeSeconds, 1.0));

    mixLeft += left * g * f;
    if constexpr (!mono)
        mixRight += right * g * f;

    advanceVoice (voice, z, loops);

    if (in.capture)
        captureHead (state, voice, z, loops, readPosition, u, g, x, in.renderRate);
    return true;
}
} // namespace

bool zoneLoops (const SampleZone& z) noexcept
{
    if (!(z.loopStart < z.loopEnd) || z.loopStart < 0)
        return false;
    if (z.pingPong)
        return z.loopEnd - z.loopStart >= 2;
    return z.crossfade >= 0 && z.crossfade < z.loopEnd - z.loopStart;
}

void readZoneFrame (
    const SamplePlaybackData& data, const SampleZone& z, double position, bool seam, float& left, float& right) noexcept
{
    readInterpolated (data, z, position, left, right);
    if (!zoneLoops (z))
        return;

    const int c = z.crossfade;
    if (c > 0 && !z.pingPong)
    {
        const double fadeStart = static_cast<double> (z.loopEnd - c);
        if (position >= fadeStart)
        {
            const auto t = static_cast<float> (std::clamp ((position - fadeStart) / c, 0.0, 1.0));
            float l = 0.0f;
            float r = 0.0f;
            readInterpolated (data, z, z.loopStart + (position - fadeStart), l, r);
            left += (l - left) * t;
            right += (r - right) * t;
        }
        return;
    }

    if (c == 0 && seam && z.declickSamples > 0.0f)
    {
        const double d = position - z.loopStart;
        if (d >= 0.0 && d < z.declickSamples)
        {
            const auto w = static_cast<float> (1.0 - d / z.declickSamples);
            left += w * z.loopJumpLeft;
            right += w * z.loopJumpRight;
        }
    }
}

namespace
{
float readZoneFrameLeft (const SamplePlaybackData& data, const SampleZone& z, double position, bool seam) noexcept
{
    float left = readInterpolatedLeft (data, z, position);
    if (!zoneLoops (z))
        return left;

    const int c = z.crossfade;
    if (c > 0 && !z.pingPong)
    {
        const double fadeStart = static_cast<double> (z.loopEnd - c);
        if (position >= fadeStart)
        {
            const auto t = static_cast<float> (std::clamp ((position - fadeStart) / c, 0.0, 1.0));
            const float l = readInterpolatedLeft (data, z, z.loopStart + (position - fadeStart));
            left += (l - left) * t;
        }
        return left;
    }

    if (c == 0 && seam && z.declickSamples > 0.0f)
    {
        const double d = position - z.loopStart;
        if (d >= 0.0 && d < z.declickSamples)
        {
            const auto w = static_cast<float> (1.0 - d / z.declickSamples);
            left += w * z.loopJumpLeft;
        }
    }
    return left;
}

/** One sample of the zone instrument into the mix pair; renderZoneInstrument
    and the mono run share it. With mono the right sum stays 0. */
template <bool mono>
[[gnu::always_inline]] inline bool renderZoneFrame (SamplePlayerState& player,
                                                    const SamplePlaybackData& data,
                                                    const SamplePlayerRunInputs& inputs,
                                                    bool capture,
                                                    double& left,
                                                    double& right) noexcept
{
    auto& state = player.zone;
    const double frequency = inputs.frequencyHz;
    const double renderRate = inputs.renderRate;
    if (capture)
        state.captureCount = 0;

    const bool pitchChanged = frequency != state.lastFrequency || renderRate != state.lastRenderRate;
    state.lastFrequency = frequency;
    state.lastRenderRate = renderRate;

    if (!(renderRate > 0.0))
        return false;

    if (state.voiceCount < 0 || state.zonesChanged)
        selectZones (state,
                     data,
                     frequency,
                     renderRate,
                     inputs.startPosition,
                     inputs.velocity,
                     inputs.note,
                     inputs.startFromPosition);

    const double phaseOffset = inputs.phaseOffsetCycles;
    const ZoneRenderInputs in{
        frequency, renderRate, std::isfinite (phaseOffset) ? phaseOffset : 0.0, state.releaseClock, capture
    };
    for (int i = 0; i < state.voiceCount; ++i)
        renderVoice<mono> (state, state.voices[static_cast<size_t> (i)], data, in, pitchChanged, left, right);

    const double tick = 1.0 / renderRate;
    state.zoneClock += tick;
    if (state.releaseClock >= 0.0)
        state.releaseClock += tick;
    return true;
}
} // namespace

namespace
{
/** The frames a mono run takes one voice at a time (its clocks and sums on the stack). */
constexpr int monoChunkFrames = 128;

/** The clocks of a chunk: before each frame, as the frame loop leaves them.
    The start values are always known; the per-frame values are stepped out
    only when a voice reads them (an attack, or a voice played frame by frame). */
struct ChunkClocks
{
    double zoneStart;
    double releaseStart;
    double tick;
    int frames;
    bool filled = false;
    std::array<double, monoChunkFrames> zone;
    std::array<double, monoChunkFrames> release;

    ChunkClocks (double zoneClock, double releaseClock, double step, int count) noexcept
        : zoneStart (zoneClock)
        , releaseStart (releaseClock)
        , tick (step)
        , frames (count)
    {
    }

    void fill() noexcept
    {
        if (filled)
            return;
        filled = true;
        double z = zoneStart;
        double r = releaseStart;
        for (size_t i = 0; i < static_cast<size_t> (frames); ++i)
        {
            zone[i] = z;
            release[i] = r;
            z += tick;
            if (r >= 0.0)
                r += tick;
        }
    }
};

/** A clock after n ticks, added one after another (four to a step of the loop). */
double ticked (double clock, double tick, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        clock = (((clock + tick) + tick) + tick) + tick;
    for (; i < n; ++i)
        clock += tick;
    return clock;
}

/** readZoneFrame (or, with mono, readZoneFrameLeft) with the zone's
    standing values taken once: the rows, their length, the successor's
    limit, the loop's crossfade and seam. */
template <bool mono>
struct ZoneReader
{
    readlanes::SampleRows rows;
    bool loops;
    int crossfade;
    bool pingPong;
    double loopStart;
    double fadeStart;
    double seamSamples;
    float seamOffsetLeft;
    float seamOffsetRight;

    ZoneReader (const SamplePlaybackData& data, const SampleZone& z) noexcept
        : rows{ data.channels[0].data(), data.channels[1].data(), rowLength (data), static_cast<long long> (z.end) - 1 }
        , loops (zoneLoops (z))
        , crossfade (z.crossfade)
        , pingPong (z.pingPong)
        , loopStart (z.loopStart)
        , fadeStart (static_cast<double> (z.loopEnd - z.crossfade))
        , seamSamples (z.declickSamples)
        , seamOffsetLeft (z.loopJumpLeft)
        , seamOffsetRight (z.loopJumpRight)
    {
    }

    /** readInterpolated (its left channel alone with mono). */
    void interpolated (double position, float& left, float& right) const noexcept
    {
        left = rows.read (rows.left, position);
        if constexpr (!mono)
            right = rows.read (rows.right, position);
    }

    /** readZoneFrame (readZoneFrameLeft with mono). */
    void frame (double position, bool seam, float& left, float& right) const noexcept
    {
        interpolated (position, left, right);
        if (!loops)
            return;
        if (crossfade > 0 && !pingPong)
        {
            if (position >= fadeStart)
            {
                const auto t = static_cast<float> (std::clamp ((position - fadeStart) / crossfade, 0.0, 1.0));
                float l = 0.0f;
                float r = 0.0f;
                interpolated (loopStart + (position - fadeStart), l, r);
                left += (l - left) * t;
                if constexpr (!mono)
                    right += (r - right) * t;
            }
            return;
        }
        if (crossfade == 0 && seam && seamSamples > 0.0)
        {
            const double d = position - loopStart;
            if (d >= 0.0 && d < seamSamples)
            {
                const auto w = static_cast<float> (1.0 - d / seamSamples);
                left += w * seamOffsetLeft;
                if constexpr (!mono)
                    right += w * seamOffsetRight;
            }
        }
    }
};

/** renderSteadyVoice's frames for a voice at full contour with no end fade
    and a forward loop without crossfade or seam (or no loop): the read, the
    level and the step alone. With mono the right sums are left alone. */
template <bool mono>
void renderPlainVoice (ZoneVoice& voice,
                       const SampleZone& z,
                       const ZoneReader<mono>& reader,
                       bool loops,
                       double* sumsLeft,
                       double* sumsRight,
                       int frames) noexcept
{
    const double end = z.end;
    const double loopEnd = z.loopEnd;
    const double signedStep = voice.direction * voice.step;
    const float level = voice.gain * 1.0f;
    double position = voice.position;
    bool looped = voice.looped;

    // The heads first, up to the first frame at or past the end: the chain
    // of steps and wraps, one frame after another. A forward step never
    // lowers a head, so four steps whose last stays below the zone's end and
    // the loop's take no wrap and meet no end: those go four at a time.
    const double limit = loops ? std::min (end, loopEnd) : end;
    const bool forward = signedStep > 0.0;
    double heads[monoChunkFrames];
    int count = 0;
    while (count < frames)
    {
        if (position >= end)
            break;
        if (forward)
        {
            count = readlanes::stepHeadsBelow (position, signedStep, limit, heads, count, frames);
            if (count == frames)
                break;
        }
        heads[count++] = position;
        const double p = position + signedStep;
        if (!loops || p < loopEnd)
        {
            position = p;
            continue;
        }
        // advanceVoice's forward wrap.
        looped = true;
        const double a = z.loopStart + z.crossfade;
        const double over = p - z.loopEnd;
        position = a + (over >= z.loopEnd - a ? std::fmod (over, z.loopEnd - a) : over);
    }
    voice.position = position;
    voice.looped = looped;

    // Then the reads and the sums. The contour (1), the choke gain (1) and
    // the end fade (1) leave each value as it is.
    readlanes::addScaledReads<mono> (reader.rows, heads, count, level, sumsLeft, sumsRight);
}

/** A voice that, over a chunk with the key held (or the release ignored),
    no choke group and no phase offset, plays the plain contour: every frame
    is the reading rule, the level, the end fade and the advance. Frames
    before the first silent one add their values to the sums; returns false
    (and adds nothing) where the voice does not qualify. */
template <bool mono>
bool renderSteadyVoice (const ZoneInstrumentState& state,
                        ZoneVoice& voice,
                        const SamplePlaybackData& data,
                        ChunkClocks& clocks,
                        double phaseOffset,
                        double renderRate,
                        double* sumsLeft,
                        double* sumsRight,
                        int frames) noexcept
{
    const auto& z = data.zones[static_cast<size_t> (voice.zone)];
    const bool held = z.ignoreKeyRelease || clocks.releaseStart < 0.0;
    const bool unchoked = z.offBy <= 0 || z.offBy > chokeGroupCount || state.selection.liveTokens == nullptr;
    if (!held || !unchoked || phaseOffset != 0.0 || state.envelopeOverride.active || z.contourFlags != 0 ||
        voice.releasePosition >= 0.0 || !(z.rate > 0.0) || !(z.rootFrequency > 0.0) || !std::isfinite (z.rate) ||
        !std::isfinite (z.rootFrequency) || voice.step == 0.0 || !std::isfinite (voice.step))
        return false;

    const bool loops = zoneLoops (z);
    const ZoneReader<mono> reader (data, z);

    // Past its attack (the clocks only grow) the contour stands at 1.
    const bool attacks =
        z.attackSeconds > 0.0f && !(std::min (1.0, (clocks.zoneStart - voice.startTime) / z.attackSeconds) >= 1.0);
    if (!attacks && !z.tailAudible && !z.pingPong && (!loops || (z.crossfade == 0 && !(z.declickSamples > 0.0f))))
    {
        renderPlainVoice<mono> (voice, z, reader, loops, sumsLeft, sumsRight, frames);
        return true;
    }

    const double end = z.end;
    const bool endFades = z.tailAudible;
    if (attacks)
        clocks.fill();
    // The voice on locals: the stores to the sums cannot move it.
    ZoneVoice v = voice;
    const double fadeSpan = std::max (v.step * renderRate * endFadeSeconds, 1.0);
    for (int k = 0; k < frames; ++k)
    {
        if (v.position >= end)
            break;
        const float u = attacks ? static_cast<float> (std::min (
                                      1.0, (clocks.zone[static_cast<size_t> (k)] - v.startTime) / z.attackSeconds))
                                : 1.0f;
        float left = 0.0f;
        float right = 0.0f;
        reader.frame (v.position, v.looped, left, right);
        const float level = v.gain * u;
        left *= level;
        double f = 1.0;
        if (endFades)
            f = std::min (1.0, (end - v.position) / fadeSpan);
        sumsLeft[k] += left * 1.0 * f; // the choke gain of an unchoked voice is 1
        if constexpr (!mono)
        {
            right *= level;
            sumsRight[k] += right * 1.0 * f;
        }
        advanceVoice (v, z, loops);
    }
    voice = v;
    return true;
}

/** The mid and side of a frame's sums, as renderZoneInstrument makes them
    (with mono the right sum is the left's). */
template <bool mono>
void storeFrame (double left, double right, float* mid, float* side, size_t k) noexcept
{
    if constexpr (mono)
        right = left;
    mid[k] = static_cast<float> ((left + right) * 0.5);
    if constexpr (!mono)
        side[k] = static_cast<float> ((left - right) * 0.5);
}

/** renderZoneRun's two forms: side is not written with mono. */
template <bool mono>
void renderZoneRunOf (SamplePlayerState& player,
                      const SamplePlaybackData& data,
                      const SamplePlayerRunInputs& inputs,
                      float* mid,
                      float* side,
                      int frames) noexcept
{
    auto& state = player.zone;
    const double frequency = inputs.frequencyHz;
    const double renderRate = inputs.renderRate;
    const double phaseOffset = inputs.phaseOffsetCycles;
    const double offset = std::isfinite (phaseOffset) ? phaseOffset : 0.0;
    int k = 0;
    while (k < frames)
    {
        // Frames that select zones or take a new pitch (and any frame at a
        // rate that is not above 0) go one at a time.
        const bool settled = state.voiceCount >= 0 && !state.zonesChanged && frequency == state.lastFrequency &&
                             renderRate == state.lastRenderRate && renderRate > 0.0;
        if (!settled)
        {
            double left = 0.0;
            double right = 0.0;
            if (renderZoneFrame<mono> (player, data, inputs, false, left, right))
            {
                // With mono the right sum would be the left's: (left - right)
                // / 2 is +0 for every finite sum and NaN otherwise, as the
                // stereo form gives.
                if constexpr (mono)
                    right = left;
                player.sideOutput = static_cast<float> ((left - right) * 0.5);
                mid[k] = static_cast<float> ((left + right) * 0.5);
            }
            else
            {
                player.sideOutput = 0.0f;
                mid[k] = 0.0f;
            }
            if constexpr (!mono)
                side[k] = player.sideOutput;
            ++k;
            continue;
        }

        // A chunk of settled frames, one voice at a time: each frame's sum
        // still takes the voices in order, from 0.
        const int n = std::min (frames - k, monoChunkFrames);
        ChunkClocks clocks (state.zoneClock, state.releaseClock, 1.0 / renderRate, n);
        double sumsLeft[monoChunkFrames];
        double sumsRight[monoChunkFrames];
        std::fill_n (sumsLeft, n, 0.0);
        if constexpr (!mono)
            std::fill_n (sumsRight, n, 0.0);
        for (int v = 0; v < state.voiceCount; ++v)
        {
            auto& voice = state.voices[static_cast<size_t> (v)];
            if (renderSteadyVoice<mono> (state, voice, data, clocks, offset, renderRate, sumsLeft, sumsRight, n))
                continue;
            clocks.fill();
            double unused = 0.0;
            for (size_t i = 0; i < static_cast<size_t> (n); ++i)
            {
                state.zoneClock = clocks.zone[i];
                const ZoneRenderInputs in{ frequency, renderRate, offset, clocks.release[i], false };
                renderVoice<mono> (state, voice, data, in, false, sumsLeft[i], mono ? unused : sumsRight[i]);
            }
        }

        // The clocks after the chunk, stepped as the frame loop steps them:
        // the tick is above 0 here, so a release clock at 0 or more stays
        // there and takes every tick, and any other never moves.
        state.zoneClock = ticked (clocks.zoneStart, clocks.tick, n);
        state.releaseClock =
            clocks.releaseStart >= 0.0 ? ticked (clocks.releaseStart, clocks.tick, n) : clocks.releaseStart;

        for (size_t i = 0; i < static_cast<size_t> (n); ++i)
            storeFrame<mono> (sumsLeft[i], mono ? 0.0 : sumsRight[i], mid, side, static_cast<size_t> (k) + i);
        const double lastLeft = sumsLeft[n - 1];
        const double lastRight = mono ? lastLeft : sumsRight[n - 1];
        player.sideOutput = static_cast<float> ((lastLeft - lastRight) * 0.5);
        k += n;
    }
}
} // namespace

void renderZoneRun (SamplePlayerState& player,
                    const SamplePlaybackData& data,
                    const SamplePlayerRunInputs& inputs,
                    float* mid,
                    float* side,
                    int frames) noexcept
{
    (side == nullptr ? renderZoneRunOf<true> : renderZoneRunOf<false>) (player, data, inputs, mid, side, frames);
}

float renderZoneInstrument (SamplePlayerState& player,
                            const SamplePlaybackData& data,
                            double frequency,
                            double renderRate,
                            float startPosition,
                            float velocity,
                            int note,
                            double phaseOffset,
                            bool startFromPosition,
                            bool capture) noexcept
{
    double left = 0.0;
    double right = 0.0;
    SamplePlayerRunInputs inputs;
    inputs.frequencyHz = frequency;
    inputs.renderRate = renderRate;
    inputs.startPosition = startPosition;
    inputs.velocity = velocity;
    inputs.note = note;
    inputs.phaseOffsetCycles = phaseOffset;
    inputs.startFromPosition = startFromPosition;
    if (!renderZoneFrame<false> (player, data, inputs, capture, left, right))
    {
        player.sideOutput = 0.0f;
        return 0.0f;
    }

    player.sideOutput = static_cast<float> ((left - right) * 0.5);
    return static_cast<float> ((left + right) * 0.5);
}

} // namespace velmor
