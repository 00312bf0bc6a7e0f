/*
 * Saves the playback and layout settings of a library entry as an XML document next to its WAV,
 * and reads them back. Reading finds the file by the WAV's name, checks size, encoding, root tag
 * and version in that order, and touches the entry only once these have passed. The sampleMode
 * value then decides which groups of attributes are taken up, and numbers with a fixed range are
 * clamped on the way in. Writing leaves out many values that equal the reader's fallback, so a
 * fallback changed in a read function must be changed in the matching write condition too, or
 * saved files change their meaning.
 */
#include "library/import/WavetableSettingsFile.h"

#include "presets/factory/OutsideText.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

using Entry = VelmoraWavetableLibrary::Entry;

// Written in this spelling, but matched without regard to case when a file is read.
const juce::String rootTag{ "VelmoraWavetable" };
// Limits reading only: the loop in readSettings stops after this many Zone elements and ignores
// the rest.
constexpr int maximumZones = 1024;
// This and the next constant are sampleMode values as stored in settings files, so renumbering
// them would make saved files load as another mode.
constexpr int zoneInstrumentMode = 4;
constexpr int grainCloudMode = 2;

//==============================================================================
// Reading. Root numbers are read as doubles: a value that is not finite takes
// its default, a finite one is clamped in double precision. Child numbers are
// converted to float first, so values beyond the float range also default.

double readRootDouble (const juce::XmlElement& xml, const char* name, double fallback)
{
    // The fallback covers a missing attribute only. Text that is not a number parses as 0, which
    // is finite and is therefore returned as 0.
    const auto value = xml.getDoubleAttribute (name, fallback);
    return std::isfinite (value) ? value : fallback;
}

float readRootFloat (const juce::XmlElement& xml, const char* name, double fallback, double low, double high)
{
    // Clamping before the cast keeps huge values meaningful: 1e300 for grainLengthMs becomes 4000,
    // where casting first would lose it. The bounds must satisfy low <= high, as std::clamp
    // requires.
    return (float) std::clamp (readRootDouble (xml, name, fallback), low, high);
}

float readChildFloat (const juce::XmlElement& xml, const char* name, float fallback, float low, float high)
{
    // Here the cast comes first, so the two kinds of excess differ: a gainDb of 100 is clamped to
    // 24, while 1e39 does not fit a float and gives the fallback 0.
    const auto value = (float) xml.getDoubleAttribute (name, (double) fallback);
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

// Text that is not a number counts as 0 and is then clamped, so root="abc" gives key 0 and not the
// fallback 60. The fallback applies only when the attribute is missing.
int readInt (const juce::XmlElement& xml, const char* name, int fallback, int low, int high)
{
    return std::clamp (xml.getIntAttribute (name, fallback), low, high);
}

// Called for each sampleMode other than 0. With the defaults, 8 grains a second of 125 ms each add
// up to 1000 ms of grain per second.
void readAllModeGrainSettings (const juce::XmlElement& xml, Entry& entry)
{
    entry.grainLengthMs = readRootFloat (xml, "grainLengthMs", 125.0, 4.0, 4000.0);
    entry.grainsPerSecond = readRootFloat (xml, "grainsPerSecond", 8.0, 0.1, 150.0);
    entry.grainLengthRandom = readRootFloat (xml, "grainLengthRandom", 0.0, 0.0, 0.95);
    entry.grainOffsetDirection = readInt (xml, "grainOffsetDirection", 0, -1, 1);
    entry.grainPanRandom = readRootFloat (xml, "grainPanRandom", 0.0, 0.0, 1.0);
}

void readLumenSettings (const juce::XmlElement& xml, Entry& entry)
{
    entry.lumenGrainRatio = readRootFloat (xml, "lumenGrainRatio", 0.0, 0.0, 16.0);
    entry.lumenClockJitter = readRootFloat (xml, "lumenClockJitter", 0.0, -1.0, 1.0);
    entry.lumenSlotGain = readRootFloat (xml, "lumenSlotGain", 1.0, 0.0, 32.0);
    // The fallback -1 stands for "not set"; writeLumenSettings leaves negative shapes out, so they
    // come back as -1.
    entry.lumenDecayShape = readRootFloat (xml, "lumenDecayShape", -1.0, -1.0, 1.0);
    entry.lumenAuxRatio = readRootFloat (xml, "lumenAuxRatio", 0.0, 0.0, 64.0);
    entry.lumenAuxFrequency = readRootFloat (xml, "lumenAuxFrequency", 0.0, 0.0, 20000.0);
    entry.lumenAuxWave = readInt (xml, "lumenAuxWave", 0, 0, 2);
    entry.lumenWindow = readInt (xml, "lumenWindow", 0, 0, 3);
    entry.lumenTukeyShape = readRootFloat (xml, "lumenTukeyShape", 0.5, 0.0, 1.0);
    entry.lumenJitterSlower = xml.getBoolAttribute ("lumenJitterSlower", false);
    entry.lumenStartWidth = readRootFloat (xml, "lumenStartWidth", 0.0, 0.0, 1.0);
}

// Fills the slots in document order from index 0 and ignores elements past the limit. Array
// entries beyond the final count keep what they held before, so grainSlotCount alone tells which
// slots are valid.
void readGrainSlots (const juce::XmlElement& xml, Entry& entry)
{
    int count = 0;

    for (auto* slot = xml.getChildByName ("GrainSlot"); slot != nullptr && count < SampleSettings::maximumGrainSlots;
         slot = slot->getNextElementWithTagName ("GrainSlot"))
    {
        auto& target = entry.grainSlots[(size_t) count++];
        // Positions are taken as stated, because the length of the audio is not known here; -1
        // results when the attribute is missing.
        target.first = slot->getIntAttribute ("first", -1);
        target.end = slot->getIntAttribute ("end", -1);
        // The range is 1/64 to 64, six octaves down or up.
        target.pitchRatio = readChildFloat (*slot, "pitchRatio", 1.0f, 0.015625f, 64.0f);
        target.gain = readChildFloat (*slot, "gain", 1.0f, 0.0f, 32.0f);
        target.pan = readChildFloat (*slot, "pan", 0.0f, -1.0f, 1.0f);
    }

    entry.grainSlotCount = count;
}

void readGrainCloudSettings (const juce::XmlElement& xml, Entry& entry)
{
    entry.lumenClockMode = readInt (xml, "lumenClockMode", 0, 0, 3);
    // The fallback 10 is also the upper limit, and it is the value that writeSampleSettings leaves
    // out.
    entry.lumenSyncSteps = readInt (xml, "lumenSyncSteps", 10, 1, 10);
    entry.grainScanMode = readInt (xml, "grainScanMode", 0, 0, 3);
    entry.grainScanRate = readRootFloat (xml, "grainScanRate", 0.0, -2.0, 2.0);
    entry.grainScanStart = readRootFloat (xml, "grainScanStart", 0.0, 0.0, 1.0);
    // The start just read is the lower bound, so the end never lies before it: a start of 0.6 with
    // an end of 0.2 gives 0.6 for both. The start must be read first, and its own limit of 1 keeps
    // the bounds in order for std::clamp.
    entry.grainScanEnd = readRootFloat (xml, "grainScanEnd", 1.0, (double) entry.grainScanStart, 1.0);
    entry.grainScanKeyTrack = xml.getBoolAttribute ("grainScanKeyTrack", false);
    entry.grainPhaseLock = xml.getBoolAttribute ("grainPhaseLock", false);
    entry.grainOffsetRandom = readRootFloat (xml, "grainOffsetRandom", 0.0, 0.0, 1.0);
    entry.grainReverseChance = readRootFloat (xml, "grainReverseChance", 0.0, 0.0, 1.0);
    entry.grainPitchRandom = readRootFloat (xml, "grainPitchRandom", 0.0, 0.0, 48.0);
}

// Builds a zone from one Zone element. Sample positions are copied as stated, while keys,
// velocities, levels and times are brought into range.
SampleZone readZone (const juce::XmlElement& xml)
{
    SampleZone zone;
    // The settings file carries no velocity curve, so a zone read from it has none.
    zone.hasVelocityCurve = false;
    zone.first = xml.getIntAttribute ("first", -1);
    zone.end = xml.getIntAttribute ("end", -1);
    zone.loopStart = xml.getIntAttribute ("loopStart", 0);
    zone.loopEnd = xml.getIntAttribute ("loopEnd", 0);
    zone.crossfade = xml.getIntAttribute ("crossfade", 0);
    zone.releaseStart = xml.getIntAttribute ("releaseStart", 0);
    zone.lowKey = readInt (xml, "lowKey", 0, 0, 127);
    zone.highKey = readInt (xml, "highKey", 127, 0, 127);
    zone.root = readInt (xml, "root", 60, 0, 127);
    zone.lowVelocity = readInt (xml, "lowVelocity", 1, 1, 127);
    zone.highVelocity = readInt (xml, "highVelocity", 127, 1, 127);
    // Goes through float although the field is a double. Whole rates in this range survive
    // exactly, since a float holds every integer up to 16777216.
    zone.rate = (double) readChildFloat (xml, "rate", 44100.0f, 8000.0f, 384000.0f);
    zone.gainDb = readChildFloat (xml, "gainDb", 0.0f, -60.0f, 24.0f);
    zone.keyTrackDb = readChildFloat (xml, "keyTrackDb", 0.0f, -4.0f, 4.0f);
    zone.velocityTrack = readChildFloat (xml, "velocityTrack", 0.0f, 0.0f, 1.0f);
    zone.attackSeconds = readChildFloat (xml, "attackSeconds", 0.0f, 0.0f, 4.0f);
    // A missing attribute must stay distinct from a stated 0, hence the test before reading.
    // Missing gives -1, which writeZone leaves out again; a stated -3 is clamped to 0, not taken
    // as missing.
    zone.releaseSeconds =
        xml.hasAttribute ("releaseSeconds") ? readChildFloat (xml, "releaseSeconds", 0.0f, 0.0f, 32.0f) : -1.0f;
    zone.ignoreKeyRelease = xml.getBoolAttribute ("ignoreKeyRelease", false);
    zone.chokeGroup = readInt (xml, "chokeGroup", 0, 0, 128);
    zone.offBy = readInt (xml, "offBy", 0, 0, 128);
    zone.sequenceLength = readInt (xml, "sequenceLength", 1, 1, 128);
    // The position is limited by the length read just before: position 9 in a sequence of 4
    // becomes 4. The length is at least 1, so the bounds stay valid.
    zone.sequencePosition = readInt (xml, "sequencePosition", 1, 1, zone.sequenceLength);
    // A zone outside any sequence gets group 0 even if the file states a group; members of a
    // sequence have groups from 1 up.
    zone.sequenceGroup = zone.sequenceLength > 1 ? readInt (xml, "sequenceGroup", 1, 1, 1024) : 0;
    zone.contourFlags = readInt (xml, "contourFlags", 0, 0, 7);

    // Without flags the three values below stay as SampleZone's construction leaves them, even if
    // the file states them. writeZone uses the same condition.
    if (zone.contourFlags != 0)
    {
        zone.holdSeconds = readChildFloat (xml, "holdSeconds", 0.0f, 0.0f, 32.0f);
        zone.decaySeconds = readChildFloat (xml, "decaySeconds", 0.0f, 0.0f, 32.0f);
        zone.sustainLevel = readChildFloat (xml, "sustainLevel", 1.0f, 0.0f, 1.0f);
    }

    zone.pingPong = xml.getBoolAttribute ("pingPong", false);
    return zone;
}

// Expects a root element already checked by readWavetableSettings. Fields that belong to a mode
// the file does not use keep the values the caller passed in, apart from the slot count and the
// zones, which are reset in each mode.
void readSettings (const juce::XmlElement& xml, Entry& entry)
{
    entry.frameSize = xml.getIntAttribute ("frameSize", 2048);
    entry.sourceFrames = xml.getIntAttribute ("sourceFrames", 1);
    entry.frames = xml.getIntAttribute ("frames", 1);
    entry.sampleRate = readRootDouble (xml, "sampleRate", 0.0);
    entry.confidence = readRootFloat (xml, "confidence", 0.0, 0.0, 1.0);
    entry.sampledAudio = xml.getBoolAttribute ("sampledAudio", false);
    entry.explicitLayout = xml.getBoolAttribute ("explicitLayout", false);
    entry.preserveAmplitude = xml.getBoolAttribute ("preserveAmplitude", false);

    // Reset before the mode is known, so that an entry reused from a grain cloud does not keep its
    // old slots.
    entry.grainSlotCount = 0;
    // An out-of-range mode is moved to the nearest valid one: 9 becomes 4 and is read as a zone
    // instrument, -1 becomes 0 and skips the sample settings.
    entry.sampleMode = readInt (xml, "sampleMode", 0, 0, 4);

    if (entry.sampleMode != 0)
    {
        entry.sampleRoot = readInt (xml, "sampleRoot", 60, 0, 127);
        entry.spectralAnalysis = xml.getBoolAttribute ("spectralAnalysis", false);
        readAllModeGrainSettings (xml, entry);

        if (entry.sampleMode == grainCloudMode)
        {
            readLumenSettings (xml, entry);
            readGrainSlots (xml, entry);
            readGrainCloudSettings (xml, entry);
        }

        // A sample is played as one recording, whatever layout the file states.
        entry.frameSize = 2048;
        entry.sourceFrames = 1;
        entry.frames = 1;
        // Overrides the attribute read above, so sampledAudio="0" has no effect once a sample mode
        // is set.
        entry.sampledAudio = true;
    }

    // Cleared in each mode, because the loop below appends: reading twice into one entry would
    // otherwise double its zones.
    entry.zones.clear();

    if (entry.sampleMode == zoneInstrumentMode)
    {
        entry.regionStartFromPosition = xml.getBoolAttribute ("regionStartFromPosition", false);
        entry.selectRegionByMidiNote = xml.getBoolAttribute ("selectRegionByMidiNote", false);
        entry.pitchedRegionSelection = xml.getBoolAttribute ("pitchedRegionSelection", false);

        for (auto* zone = xml.getChildByName ("Zone"); zone != nullptr && (int) entry.zones.size() < maximumZones;
             zone = zone->getNextElementWithTagName ("Zone"))
            entry.zones.push_back (readZone (*zone));
    }

    // Reached only after the file has passed the checks in readWavetableSettings; a failed read
    // leaves this flag as it was.
    entry.layoutKnown = true;
}

//==============================================================================
// Writing. Booleans as 1 or 0, floats widened to double.

void setNumber (juce::XmlElement& xml, const char* name, double value)
{
    xml.setAttribute (name, value);
}

void setFlag (juce::XmlElement& xml, const char* name, bool value)
{
    xml.setAttribute (name, value ? 1 : 0);
}

void writeGrainSlots (juce::XmlElement& xml, const Entry& entry)
{
    // The count is a plain int in the entry, so it is limited here before it serves as an array
    // bound; a negative count writes no slots.
    const auto count = std::clamp (entry.grainSlotCount, 0, SampleSettings::maximumGrainSlots);

    for (int i = 0; i < count; ++i)
    {
        const auto& slot = entry.grainSlots[(size_t) i];
        auto* child = xml.createNewChildElement ("GrainSlot");
        child->setAttribute ("first", slot.first);
        child->setAttribute ("end", slot.end);
        setNumber (*child, "pitchRatio", slot.pitchRatio);
        setNumber (*child, "gain", slot.gain);
        setNumber (*child, "pan", slot.pan);
    }
}

// Writes only what differs from the fallbacks in readLumenSettings, so a missing attribute and a
// default value mean the same. Each condition here has to agree with the fallback there.
void writeLumenSettings (juce::XmlElement& xml, const Entry& entry)
{
    if (entry.lumenGrainRatio != 0.0f)
        setNumber (xml, "lumenGrainRatio", entry.lumenGrainRatio);
    if (entry.lumenClockJitter != 0.0f)
        setNumber (xml, "lumenClockJitter", entry.lumenClockJitter);
    if (entry.lumenSlotGain != 1.0f)
        setNumber (xml, "lumenSlotGain", entry.lumenSlotGain);
    // Any negative shape is treated as not set: -0.5 is left out and reads back as -1.
    if (entry.lumenDecayShape >= 0.0f)
        setNumber (xml, "lumenDecayShape", entry.lumenDecayShape);
    if (entry.lumenAuxRatio != 0.0f)
        setNumber (xml, "lumenAuxRatio", entry.lumenAuxRatio);
    if (entry.lumenAuxFrequency != 0.0f)
        setNumber (xml, "lumenAuxFrequency", entry.lumenAuxFrequency);
    if (entry.lumenAuxWave != 0)
        xml.setAttribute ("lumenAuxWave", entry.lumenAuxWave);
    if (entry.lumenWindow != 0)
        xml.setAttribute ("lumenWindow", entry.lumenWindow);
    // The shape is kept only for window 2. With another window a shape of 0.8 is not written and
    // reads back as 0.5.
    if (entry.lumenWindow == 2)
        setNumber (xml, "lumenTukeyShape", entry.lumenTukeyShape);
    if (entry.lumenJitterSlower)
        setFlag (xml, "lumenJitterSlower", true);
    if (entry.lumenStartWidth > 0.0f)
        setNumber (xml, "lumenStartWidth", entry.lumenStartWidth);
}

void writeGrainScan (juce::XmlElement& xml, const Entry& entry)
{
    // Only a scan mode or one of the three random amounts counts as use. A changed scan rate,
    // start or end does not by itself cause the group to be written.
    const bool scanInUse = entry.grainScanMode != 0 || entry.grainOffsetRandom > 0.0f ||
                           entry.grainReverseChance > 0.0f || entry.grainPitchRandom > 0.0f;

    if (entry.sampleMode != grainCloudMode || !scanInUse)
        return;

    // Once the group is in use, the mode, rate, bounds and random amounts are written even at
    // their defaults.
    xml.setAttribute ("grainScanMode", entry.grainScanMode);
    setNumber (xml, "grainScanRate", entry.grainScanRate);
    setNumber (xml, "grainScanStart", entry.grainScanStart);
    setNumber (xml, "grainScanEnd", entry.grainScanEnd);
    setFlag (xml, "grainScanKeyTrack", entry.grainScanKeyTrack);
    if (entry.grainPhaseLock)
        setFlag (xml, "grainPhaseLock", true);
    setNumber (xml, "grainOffsetRandom", entry.grainOffsetRandom);
    if (entry.grainOffsetDirection != 0)
        xml.setAttribute ("grainOffsetDirection", entry.grainOffsetDirection);
    setNumber (xml, "grainReverseChance", entry.grainReverseChance);
    setNumber (xml, "grainPitchRandom", entry.grainPitchRandom);
}

// Called only for a sampleMode other than 0. The lumen settings and grain slots are written for
// each such mode, though readSettings takes them up only for grain clouds.
void writeSampleSettings (juce::XmlElement& xml, const Entry& entry)
{
    xml.setAttribute ("sampleMode", entry.sampleMode);
    xml.setAttribute ("sampleRoot", entry.sampleRoot);
    if (entry.spectralAnalysis)
        setFlag (xml, "spectralAnalysis", true);
    setNumber (xml, "grainLengthMs", entry.grainLengthMs);
    setNumber (xml, "grainsPerSecond", entry.grainsPerSecond);
    writeLumenSettings (xml, entry);
    writeGrainSlots (xml, entry);
    if (entry.lumenClockMode != 0)
        xml.setAttribute ("lumenClockMode", entry.lumenClockMode);
    // Compared with 10, not 0, because 10 is the reader's fallback.
    if (entry.lumenSyncSteps != 10)
        xml.setAttribute ("lumenSyncSteps", entry.lumenSyncSteps);
    setNumber (xml, "grainLengthRandom", entry.grainLengthRandom);
    setNumber (xml, "grainPanRandom", entry.grainPanRandom);

    if (entry.sampleMode == zoneInstrumentMode)
    {
        if (entry.regionStartFromPosition)
            setFlag (xml, "regionStartFromPosition", true);
        if (entry.selectRegionByMidiNote)
            setFlag (xml, "selectRegionByMidiNote", true);
        if (entry.pitchedRegionSelection)
            setFlag (xml, "pitchedRegionSelection", true);
    }

    writeGrainScan (xml, entry);
}

// Counterpart of readZone: a value left out here is one that readZone restores from its fallback.
void writeZone (juce::XmlElement& xml, const SampleZone& zone)
{
    xml.setAttribute ("first", zone.first);
    xml.setAttribute ("end", zone.end);
    xml.setAttribute ("loopStart", zone.loopStart);
    xml.setAttribute ("loopEnd", zone.loopEnd);
    xml.setAttribute ("crossfade", zone.crossfade);
    if (zone.releaseStart > 0)
        xml.setAttribute ("releaseStart", zone.releaseStart);
    xml.setAttribute ("lowKey", zone.lowKey);
    xml.setAttribute ("highKey", zone.highKey);
    xml.setAttribute ("root", zone.root);
    xml.setAttribute ("lowVelocity", zone.lowVelocity);
    xml.setAttribute ("highVelocity", zone.highVelocity);
    setNumber (xml, "rate", zone.rate);
    setNumber (xml, "gainDb", zone.gainDb);
    setNumber (xml, "keyTrackDb", zone.keyTrackDb);
    setNumber (xml, "velocityTrack", zone.velocityTrack);
    setNumber (xml, "attackSeconds", zone.attackSeconds);
    // Zero is a real release time and is written; a negative value means none was given, and
    // leaving it out lets readZone restore -1.
    if (zone.releaseSeconds >= 0.0f)
        setNumber (xml, "releaseSeconds", zone.releaseSeconds);
    if (zone.ignoreKeyRelease)
        setFlag (xml, "ignoreKeyRelease", true);
    if (zone.chokeGroup > 0)
        xml.setAttribute ("chokeGroup", zone.chokeGroup);
    if (zone.offBy > 0)
        xml.setAttribute ("offBy", zone.offBy);

    // A length of 1 means no sequence. Leaving out all three attributes reads back as length 1,
    // position 1 and group 0.
    if (zone.sequenceLength > 1)
    {
        xml.setAttribute ("sequenceLength", zone.sequenceLength);
        xml.setAttribute ("sequencePosition", zone.sequencePosition);
        xml.setAttribute ("sequenceGroup", zone.sequenceGroup);
    }

    if (zone.contourFlags != 0)
    {
        xml.setAttribute ("contourFlags", zone.contourFlags);
        setNumber (xml, "holdSeconds", zone.holdSeconds);
        setNumber (xml, "decaySeconds", zone.decaySeconds);
        setNumber (xml, "sustainLevel", zone.sustainLevel);
    }

    setFlag (xml, "pingPong", zone.pingPong);
}

} // namespace

// Replaces the last extension only, so "Pad.1.wav" gives "Pad.1.velmorawt" in the same folder.
// Files that differ only in their extension share one settings file.
juce::File wavetableSettingsFileFor (const juce::File& wav)
{
    return wav.withFileExtension ("velmorawt");
}

// Returns false with one sentence in error and leaves the entry unchanged when a check fails. On
// success error is not touched, so the caller must go by the return value and not by an empty
// text.
bool readWavetableSettings (const juce::File& wav, VelmoraWavetableLibrary::Entry& entry, juce::String& error)
{
    const auto settingsFile = wavetableSettingsFileFor (wav);

    if (!settingsFile.existsAsFile())
    {
        error = "The wavetable has no settings file.";
        return false;
    }

    // Checked before loading, so that an oversized file is never brought into memory just to be
    // refused.
    if (settingsFile.getSize() > maximumWavetableSettingsFileBytes)
    {
        error = "The wavetable settings file is larger than 1 MiB and was not read.";
        return false;
    }

    // Read as bytes: only strict UTF-8 without a document type reaches the XML parser.
    juce::MemoryBlock bytes;
    // The size is tested again on the loaded bytes, because the file can grow between the first
    // check and the read.
    const bool read = settingsFile.loadFileAsData (bytes) && (juce::int64) bytes.getSize() <= maximumWavetableSettingsFileBytes;
    // A failed read and a failed parse both end as a null pointer here and so share the message
    // below.
    const auto xml = read ? parseOutsideXml (bytes) : nullptr;

    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (rootTag))
    {
        error = "The wavetable settings file is not a Velmora wavetable settings document.";
        return false;
    }

    // A file without a version counts as version 0 and is accepted, as are older versions. The
    // test comes before readSettings, so a newer file cannot leave the entry half filled.
    if (xml->getIntAttribute ("version", 0) > wavetableSettingsVersion)
    {
        error = "The wavetable settings file was written by a newer version of Velmora.";
        return false;
    }

    readSettings (*xml, entry);
    return true;
}

// For callers that need only success or failure; the checks and their effect on the entry are the
// same.
bool readWavetableSettings (const juce::File& wav, VelmoraWavetableLibrary::Entry& entry)
{
    juce::String ignored;
    return readWavetableSettings (wav, entry, ignored);
}

// Builds the document in memory without touching the disk. The caller owns the result, which is
// never null.
std::unique_ptr<juce::XmlElement> createWavetableSettingsXml (const VelmoraWavetableLibrary::Entry& entry)
{
    auto xml = std::make_unique<juce::XmlElement> (rootTag);
    xml->setAttribute ("version", wavetableSettingsVersion);
    xml->setAttribute ("frameSize", entry.frameSize);
    xml->setAttribute ("sourceFrames", entry.sourceFrames);
    xml->setAttribute ("frames", entry.frames);
    setNumber (*xml, "sampleRate", entry.sampleRate);
    setNumber (*xml, "confidence", entry.confidence);
    setFlag (*xml, "sampledAudio", entry.sampledAudio);
    setFlag (*xml, "explicitLayout", entry.explicitLayout);
    setFlag (*xml, "preserveAmplitude", entry.preserveAmplitude);

    if (entry.sampleMode != 0)
        writeSampleSettings (*xml, entry);

    // Zones are written whenever the entry has some, in list order, but readSettings takes them up
    // only in mode 4.
    for (const auto& zone : entry.zones)
        writeZone (*xml->createNewChildElement ("Zone"), zone);

    return xml;
}

} // namespace velmor

// Returns false if the entry has no file to derive the settings name from, or if writing fails. An
// existing settings file is replaced as a whole.
bool VelmoraWavetableLibrary::Entry::writeSettingsFile() const
{
    if (file == juce::File())
        return false;

    const auto text = velmor::createWavetableSettingsXml (*this)->toString();
    // The first false selects UTF-8 over UTF-16, which the strict UTF-8 check on reading would
    // refuse; the second leaves out the byte order mark. JUCE writes to a temporary file first, so
    // a failed write does not leave a half-written document in place of the old one.
    return velmor::wavetableSettingsFileFor (file).replaceWithText (text, false, false, "\r\n");
}
