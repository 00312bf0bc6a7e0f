/*
 * Turns the opcode map of one parsed SFZ region into a SampleZone and finds the sample file that
 * the region names. The zone parser first refuses unknown opcodes, then lets one reader per topic
 * fill the same zone; the order matters where a later step uses a value that an earlier one
 * stored. Frame positions are shifted by the sample's start, so they count from the beginning of
 * the shared buffer. The path resolver works from the same map and needs no decoded audio. A
 * refused value leaves by exception, and the half-filled zone is dropped with it.
 */
#include "library/import/SfzRegionZone.h"

#include "library/VelmoraWavetableLibrary.h"

#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmor
{

namespace
{

[[noreturn]] void fail (const juce::String& sentence)
{
    throw std::runtime_error (sentence.toStdString());
}

/** The opcodes an instrument may use; amp_velcurve_N points come on top. */
constexpr std::array<const char*, 29> supportedOpcodes{
    "sample",
    "default_path",
    "trigger",
    "loop_mode",
    "group",
    "off_by",
    "seq_length",
    "seq_position",
    "velmor_sequence_group",
    "key",
    "lokey",
    "hikey",
    "pitch_keycenter",
    "lovel",
    "hivel",
    "offset",
    "end",
    "tune",
    "transpose",
    "volume",
    "amp_veltrack",
    "ampeg_attack",
    "ampeg_release",
    "ampeg_hold",
    "ampeg_decay",
    "ampeg_sustain",
    "loop_start",
    "loop_end",
    "velmor_key_selection",
};

constexpr const char* velocityCurvePrefix = "amp_velcurve_";

// Lets a name with the velocity curve prefix pass whatever follows it; readVelocityCurve later
// checks that the rest is a number from 0 to 127.
void checkOpcodesSupported (const SfzRegion& region)
{
    for (const auto& [name, value] : region)
    {
        if (name.startsWith (velocityCurvePrefix))
            continue;

        bool known = false;
        for (const auto* supported : supportedOpcodes)
            known = known || name == supported;

        if (!known)
            fail ("Unsupported SFZ opcode: " + name);
    }
}

constexpr int highestGroup = 128;
constexpr int highestSequenceLength = 128;
constexpr int highestSequenceGroup = 1024;
constexpr int highestKey = 127;
constexpr int defaultRootKey = 60;
constexpr int highestVelocity = 127;
constexpr float centsPerOctave = 1200.0f;
constexpr float centsPerSemitone = 100.0f;
constexpr int widestTranspose = 24;
constexpr float quietestVolumeDb = -60.0f;
constexpr float loudestVolumeDb = 24.0f;
constexpr float percent = 100.0f;
constexpr float longestAttackSeconds = 4.0f;
constexpr float longestStageSeconds = 32.0f;
// Lies outside the accepted 0 to 32 seconds, so a negative release in a zone can only mean that
// the opcode was absent. The fallback is returned without a range check.
constexpr float unsetReleaseSeconds = -1.0f;

/** Bits of SampleZone::contourFlags: which of hold, decay and sustain the region set. */
constexpr int holdSetBit = 1 << 0;
constexpr int decaySetBit = 1 << 1;
constexpr int sustainSetBit = 1 << 2;

// Hands the loop choice back through `loops`, because the loop points need the sample's start and
// length, which this reader does not have.
void readPlayMode (const SfzRegion& region, SampleZone& zone, bool& loops)
{
    const auto trigger = sfzStringOpcode (region, "trigger", "attack");
    const auto loopMode = sfzStringOpcode (region, "loop_mode", "no_loop");

    if (trigger != "attack" || (loopMode != "no_loop" && loopMode != "one_shot" && loopMode != "loop_continuous"))
        fail ("Only SFZ attack regions with no loop, one-shot or continuous loop are supported.");

    zone.ignoreKeyRelease = loopMode == "one_shot";
    loops = loopMode == "loop_continuous";
}

void readSequence (const SfzRegion& region, SampleZone& zone)
{
    zone.chokeGroup = sfzIntOpcode (region, "group", 0, 0, highestGroup);
    zone.offBy = sfzIntOpcode (region, "off_by", 0, 0, highestGroup);
    zone.sequenceLength = sfzIntOpcode (region, "seq_length", 1, 1, highestSequenceLength);
    // The upper bound is the length read just above, so the length must come first: seq_length=4
    // admits positions 1 to 4, and without a length only 1 is accepted.
    zone.sequencePosition = sfzIntOpcode (region, "seq_position", 1, 1, zone.sequenceLength);
    // A zone that takes no part in a rotation gets group 0, which the opcode itself cannot spell
    // because its range starts at 1.
    zone.sequenceGroup =
        zone.sequenceLength >= 2 ? sfzIntOpcode (region, "velmor_sequence_group", 1, 1, highestSequenceGroup) : 0;
}

void readKeys (const SfzRegion& region, SampleZone& zone)
{
    // -1 marks an absent key, since a valid note is 0 or more. With key=60 alone the zone spans 60
    // to 60 with root 60; an explicit lokey, hikey or pitch_keycenter replaces just its own part.
    const auto key = sfzNoteOpcode (region, "key", -1);
    const bool hasKey = key >= 0;
    zone.lowKey = sfzNoteOpcode (region, "lokey", hasKey ? key : 0);
    zone.highKey = sfzNoteOpcode (region, "hikey", hasKey ? key : highestKey);
    zone.root = sfzNoteOpcode (region, "pitch_keycenter", hasKey ? key : defaultRootKey);
    zone.lowVelocity = sfzIntOpcode (region, "lovel", 1, 1, highestVelocity);
    zone.highVelocity = sfzIntOpcode (region, "hivel", highestVelocity, 1, highestVelocity);
}

void readAmplitude (const SfzRegion& region, SampleZone& zone)
{
    zone.gainDb = sfzFloatOpcode (region, "volume", 0.0f, quietestVolumeDb, loudestVolumeDb);
    zone.velocityTrack = sfzFloatOpcode (region, "amp_veltrack", percent, 0.0f, percent) / percent;
    zone.attackSeconds = sfzFloatOpcode (region, "ampeg_attack", 0.0f, 0.0f, longestAttackSeconds);
    zone.releaseSeconds = sfzFloatOpcode (region, "ampeg_release", unsetReleaseSeconds, 0.0f, longestStageSeconds);

    // Presence counts, not the value: ampeg_hold=0 still sets its bit. If none of the three is
    // present, the zone keeps its default contour fields.
    const bool hasHold = region.count ("ampeg_hold") != 0;
    const bool hasDecay = region.count ("ampeg_decay") != 0;
    const bool hasSustain = region.count ("ampeg_sustain") != 0;

    if (!hasHold && !hasDecay && !hasSustain)
        return;

    // Once one of the three is set, the absent ones get neutral values: no hold, no decay and full
    // sustain. The flags still tell which were written in the file.
    zone.holdSeconds = sfzFloatOpcode (region, "ampeg_hold", 0.0f, 0.0f, longestStageSeconds);
    zone.decaySeconds = sfzFloatOpcode (region, "ampeg_decay", 0.0f, 0.0f, longestStageSeconds);
    zone.sustainLevel = sfzFloatOpcode (region, "ampeg_sustain", percent, 0.0f, percent) / percent;
    zone.contourFlags = (hasHold ? holdSetBit : 0) | (hasDecay ? decaySetBit : 0) | (hasSustain ? sustainSetBit : 0);
}

/** The gain per velocity from the amp_velcurve_N points between (0, 0) and
    (127, 1), straight lines between neighbours. Off without a point or
    without velocity tracking. */
void readVelocityCurve (const SfzRegion& region, SampleZone& zone)
{
    std::array<float, highestVelocity + 1> points{};
    std::array<bool, highestVelocity + 1> isPoint{};
    // The two end points are ordinary entries, so amp_velcurve_127=0.5 replaces the 1 set here.
    points[0] = 0.0f;
    points[highestVelocity] = 1.0f;
    isPoint[0] = isPoint[highestVelocity] = true;
    bool anyPoint = false;

    for (const auto& [name, value] : region)
    {
        if (!name.startsWith (velocityCurvePrefix))
            continue;

        const auto velocity =
            parseSfzInteger ("point", name.substring ((int) std::strlen (velocityCurvePrefix)), 0, highestVelocity);
        points[(size_t) velocity] = sfzFloatOpcode (region, name, 1.0f, 0.0f, 1.0f);
        isPoint[(size_t) velocity] = true;
        anyPoint = true;
    }

    // Tested after the loop so that a malformed point is refused even when tracking is 0.
    if (!anyPoint || zone.velocityTrack <= 0.0f)
        return;

    // Each segment runs from the previous point to the next. As `next` is greater than `previous`,
    // the division is never by zero, and as 127 is a point, the last segment reaches the end of
    // the table. With the single point amp_velcurve_64=0.5, velocity 32 has t = 0.5 and a gain of
    // 0.25.
    int previous = 0;
    for (int next = 1; next <= highestVelocity; ++next)
    {
        if (!isPoint[(size_t) next])
            continue;

        const float from = points[(size_t) previous];
        const float to = points[(size_t) next];
        for (int v = previous; v <= next; ++v)
        {
            const float t = (float) (v - previous) / (float) (next - previous);
            zone.velocityCurve[(size_t) v] = from + (to - from) * t;
        }
        previous = next;
    }
    zone.hasVelocityCurve = true;
}

/** "\" is read as "/" so that instruments written on Windows resolve here. */
juce::String portablePath (const juce::String& path)
{
    return path.replaceCharacter ('\\', '/');
}

// The colon test refuses drive letters on platforms where such a path would not count as absolute.
// A piece with ".." passes here and is judged by the folder test in resolveSfzSamplePath.
bool isRelativePiece (const juce::String& path)
{
    return !path.containsChar (':') && !path.startsWithChar ('/') && !juce::File::isAbsolutePath (path);
}

} // namespace

SampleZone parseSfzRegionZone (const SfzRegion& region, int sampleStart, int sampleLength, double sampleRate)
{
    checkOpcodesSupported (region);

    SampleZone zone;
    bool loops = false;
    readPlayMode (region, zone, loops);
    readSequence (region, zone);
    readKeys (region, zone);

    const int lastFrame = sampleLength - 1;
    zone.first = sampleStart + sfzIntOpcode (region, "offset", 0, 0, lastFrame);
    // The opcode names the last frame played, while zone.end is one past it, hence the + 1. A
    // 500-frame sample at 1000 without opcodes gives first 1000 and end 1500.
    zone.end = sampleStart + sfzIntOpcode (region, "end", lastFrame, 0, lastFrame) + 1;

    const auto tuneCents = sfzFloatOpcode (region, "tune", 0.0f, -centsPerOctave, centsPerOctave);
    const auto transpose = sfzIntOpcode (region, "transpose", 0, -widestTranspose, widestTranspose);
    // Transpose and tune are summed in cents: transpose=12 with tune=0 is 1200 cents, so a 44100
    // Hz sample gets the rate 88200.
    zone.rate = sampleRate * std::pow (2.0, ((double) transpose * centsPerSemitone + tuneCents) / centsPerOctave);

    readAmplitude (region, zone);

    // The loop points are read, and so checked, for continuous loops only. loop_end is inclusive
    // like end.
    if (loops)
    {
        zone.loopStart = sampleStart + sfzIntOpcode (region, "loop_start", 0, 0, lastFrame);
        zone.loopEnd = sampleStart + sfzIntOpcode (region, "loop_end", lastFrame, 0, lastFrame) + 1;
    }

    // Must follow readAmplitude, which stores the velocityTrack that decides whether the curve is
    // used.
    readVelocityCurve (region, zone);
    return zone;
}

juce::File resolveSfzSamplePath (const juce::File& sfzFolder, const SfzRegion& region)
{
    const auto sample = portablePath (sfzStringOpcode (region, "sample", {}));
    const auto prefix = portablePath (sfzStringOpcode (region, "default_path", {}));

    if (sample.isEmpty() || !isRelativePiece (sample) || (prefix.isNotEmpty() && !isRelativePiece (prefix)))
        fail ("SFZ sample paths must be relative to the instrument folder.");

    const auto relative = prefix.isNotEmpty() ? prefix + "/" + sample : sample;
    // Both the folder and the file go through canonicalPathOf before they are compared, so that
    // the prefix test sees the two paths in the same form.
    const auto folder = canonicalPathOf (sfzFolder);
    const juce::File file (canonicalPathOf (juce::File (folder).getChildFile (relative)));

    // The slash closes the folder name: without it, "/kits/piano2/a.wav" would count as being
    // inside "/kits/piano".
    const bool inside = file.getFullPathName().startsWith (folder.endsWithChar ('/') ? folder : folder + "/");
    if (!inside || !file.existsAsFile() || !file.hasFileExtension ("wav;flac;aif;aiff"))
        fail ("SFZ requires WAV, FLAC or AIFF samples inside its folder.");

    return file;
}

} // namespace velmor
