// Render, quality and editor state keys: root properties of the state tree that
// are not parameters, and the audio-thread copies of the render overrides.

#include "processor/EngineSnapshotFill.h"
#include "processor/VelmoraAudioProcessor.h"

#include <array>
#include <cmath>
#include <limits>

namespace
{

constexpr int kMaxUiSkin = 14;
constexpr int kVectorAtmosphereMask = 7;
constexpr int kDefaultVectorAtmosphere = 7;
constexpr int kMaxVectorSurfaceStyle = 1;
constexpr int kMaxVisualQuality = 4;
constexpr int kDefaultVisualQuality = 2;
// Sits directly below the lowest quality, so sanitiseQuality() can accept it with one range check
// from -1 to 2.
constexpr int kNoOverride = -1;
constexpr int kMaxQuality = 2;
constexpr std::array<int, 5> kVoiceLimits{ 4, 8, 16, 32, 64 };

const juce::Identifier kUiSkin{ "uiSkin" };
const juce::Identifier kUiVectorAtmosphere{ "uiVectorAtmosphere" };
const juce::Identifier kUiVectorSurfaceStyle{ "uiVectorSurfaceStyle" };
const juce::Identifier kUiVisualQuality{ "uiVisualQuality" };
const juce::Identifier kUiInstrumentAutoPlay{ "uiInstrumentAutoPlay" };
const juce::Identifier kUiWavetableAudition{ "uiWavetableAudition" };
const juce::Identifier kEngineQualityOverride{ "engineQualityOverride" };
const juce::Identifier kRenderQualityOverride{ "renderQualityOverride" };
const juce::Identifier kPolyphonyOverride{ "polyphonyOverride" };
const juce::Identifier kPreserveFxTails{ "preserveFxTails" };

constexpr const char* kRenderLockKeys[]{ "lockMaster", "lockQuality", "lockPolyphony",
                                         "lockMidi",   "lockFx",      "preserveFxTails" };

// An out-of-range quality drops the override and is not clamped: 3 becomes -1, not 2.
int sanitiseQuality (int quality) noexcept
{
    return quality >= kNoOverride && quality <= kMaxQuality ? quality : kNoOverride;
}

// Gives the position in the list, which is also what the voiceLimit parameter stores: 16 voices is
// index 2, while 20 voices is not listed and gives -1.
int voiceLimitIndex (int voices) noexcept
{
    for (size_t i = 0; i < kVoiceLimits.size(); ++i)
        if (kVoiceLimits[i] == voices)
            return static_cast<int> (i);

    return -1;
}

// A sanitised override is therefore either a listed, positive count or -1, and setVoiceLimit()
// relies on this when it tests for a value above 0.
int sanitisePolyphony (int voices) noexcept
{
    return voiceLimitIndex (voices) >= 0 ? voices : kNoOverride;
}

/** An integer root property; text that is not an integer (a hand-edited or
    damaged block) reads as the default rather than as 0. */
int readIntKey (const juce::ValueTree& state, const juce::Identifier& key, int fallback)
{
    const auto& value = state.getProperty (key);

    // A void value means that the property is absent.
    if (value.isVoid())
        return fallback;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        const auto digits = text.trimCharactersAtStart ("+-");

        // Accepts digits with at most one leading sign: "12" and " -3 " pass and are converted at
        // the end, while "+-3", "2.5" and blank text give the default.
        if (digits.isEmpty() || !digits.containsOnly ("0123456789") || text.length() - digits.length() > 1)
            return fallback;
    }

    if (value.isDouble())
    {
        // A number written by another program may lie outside int (or be no number at all).
        const auto number = static_cast<double> (value);
        // NaN has to be caught before the clamp, since it has no order and converting it to int is
        // undefined.
        if (std::isnan (number))
            return fallback;
        // Clamping first keeps the conversion defined: 1e12 becomes the largest int, and 2.9 is
        // cut to 2.
        return static_cast<int> (
            juce::jlimit<double> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), number));
    }

    return static_cast<int> (value);
}

} // namespace

//==============================================================================
void VelmoraAudioProcessor::setStateKey (const juce::Identifier& key, const juce::var& value)
{
    // The null undo manager keeps these changes out of the undo history.
    parameters.state.setProperty (key, value, nullptr);
}

void VelmoraAudioProcessor::notifyHostOfStateKeyChange()
{
    // State keys are not parameters, so the host gets no parameter notification for them and has
    // to be told separately that its saved state is out of date.
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

bool VelmoraAudioProcessor::getStateBool (const juce::String& id) const
{
    return static_cast<bool> (parameters.state.getProperty (juce::Identifier (id), false));
}

int VelmoraAudioProcessor::getUiSkin() const
{
    // The stored value is clamped on reading too, because it may come from a saved block that
    // never passed the setter: 99 reads as 14 and -5 as 0.
    return juce::jlimit (0, kMaxUiSkin, readIntKey (parameters.state, kUiSkin, 0));
}

void VelmoraAudioProcessor::setUiSkin (int skin)
{
    setStateKey (kUiSkin, juce::jlimit (0, kMaxUiSkin, skin));
}

int VelmoraAudioProcessor::getUiVectorAtmosphere() const
{
    // Keeps the low three bits instead of clamping, so 9 reads as 1. The setter applies the same
    // mask, and a value therefore reads back as it was stored.
    return readIntKey (parameters.state, kUiVectorAtmosphere, kDefaultVectorAtmosphere) & kVectorAtmosphereMask;
}

void VelmoraAudioProcessor::setUiVectorAtmosphere (int atmosphere)
{
    setStateKey (kUiVectorAtmosphere, atmosphere & kVectorAtmosphereMask);
}

int VelmoraAudioProcessor::getUiVectorSurfaceStyle() const
{
    return juce::jlimit (0, kMaxVectorSurfaceStyle, readIntKey (parameters.state, kUiVectorSurfaceStyle, 0));
}

void VelmoraAudioProcessor::setUiVectorSurfaceStyle (int style)
{
    setStateKey (kUiVectorSurfaceStyle, juce::jlimit (0, kMaxVectorSurfaceStyle, style));
}

int VelmoraAudioProcessor::getUiVisualQuality() const
{
    return juce::jlimit (0, kMaxVisualQuality, readIntKey (parameters.state, kUiVisualQuality, kDefaultVisualQuality));
}

void VelmoraAudioProcessor::setUiVisualQuality (int quality)
{
    setStateKey (kUiVisualQuality, juce::jlimit (0, kMaxVisualQuality, quality));
}

bool VelmoraAudioProcessor::getUiInstrumentAutoPlay() const
{
    return static_cast<bool> (parameters.state.getProperty (kUiInstrumentAutoPlay, false));
}

void VelmoraAudioProcessor::setUiInstrumentAutoPlay (bool shouldAutoPlay)
{
    setStateKey (kUiInstrumentAutoPlay, shouldAutoPlay);

    // Stopping comes after the key is stored and happens on every call with false, even if the
    // option was already off.
    if (!shouldAutoPlay)
        stopAudition();

    notifyHostOfStateKeyChange();
}

bool VelmoraAudioProcessor::getUiWavetableAudition() const
{
    // A missing key reads as on, unlike the instrument auto-play option, which defaults to off.
    return static_cast<bool> (parameters.state.getProperty (kUiWavetableAudition, true));
}

void VelmoraAudioProcessor::setUiWavetableAudition (bool shouldAudition)
{
    // A repeated value returns here, so it neither stops a running audition nor notifies the host.
    if (shouldAudition == getUiWavetableAudition())
        return;

    setStateKey (kUiWavetableAudition, shouldAudition);

    if (!shouldAudition)
        stopAudition();

    notifyHostOfStateKeyChange();
}

//==============================================================================
void VelmoraAudioProcessor::setEngineQualityOverride (int quality)
{
    quality = sanitiseQuality (quality);

    // Compared after sanitising, so an invalid quality counts as -1 and does nothing when no
    // override is set.
    if (quality == engineQualityOverride.load())
        return;

    setStateKey (kEngineQualityOverride, quality);
    engineQualityOverride.store (quality);
    notifyHostOfStateKeyChange();
}

void VelmoraAudioProcessor::setRenderQualityOverride (int quality)
{
    quality = sanitiseQuality (quality);
    setStateKey (kRenderQualityOverride, quality);
    // The tree holds the value that is saved with the state, and the atomic is the copy other
    // threads can read without touching the tree. Both have to change together.
    renderQualityOverride.exchange (quality);
    notifyHostOfStateKeyChange();
}

void VelmoraAudioProcessor::setPolyphonyOverride (int voices)
{
    // A count outside the list clears the override: 24 is stored as -1.
    voices = sanitisePolyphony (voices);
    setStateKey (kPolyphonyOverride, voices);
    polyphonyOverride.exchange (voices);
    notifyHostOfStateKeyChange();
}

void VelmoraAudioProcessor::setRenderLock (const juce::String& id, bool on)
{
    // Only listed keys may be written, so an arbitrary id cannot create a root property in the
    // state.
    if (std::find (std::begin (kRenderLockKeys), std::end (kRenderLockKeys), id) == std::end (kRenderLockKeys))
        return;

    setStateKey (juce::Identifier (id), on);

    // Of the lock keys, this is the only one mirrored in an atomic here; the others are written to
    // the tree alone.
    if (id == kPreserveFxTails.toString())
        preserveFxTails.exchange (on);

    notifyHostOfStateKeyChange();
}

void VelmoraAudioProcessor::setQualityMode (int quality)
{
    // Clamping to 0..2 means that this method can change an active override but never clear it, as
    // -1 becomes 0.
    quality = juce::jlimit (0, kMaxQuality, quality);

    // The write goes to whichever setting is in force. Writing the parameter under an active
    // override would leave the override unchanged.
    if (engineQualityOverride.load() == kNoOverride)
        setParameterIfChanged ("qualityMode", static_cast<float> (quality));
    else
        setEngineQualityOverride (quality);
}

int VelmoraAudioProcessor::getEffectiveVoiceLimit() const
{
    // The parameter carries a list index and the override a voice count, so both go to the shared
    // function that settles the effective limit.
    return velmor::effectiveVoiceLimit (readParameterPlain ("voiceLimit", 0.0f), polyphonyOverride.load());
}

void VelmoraAudioProcessor::setVoiceLimit (int voices)
{
    if (polyphonyOverride.load() > 0)
    {
        setPolyphonyOverride (voices);
        return;
    }

    // The parameter takes the index, so 32 voices writes 3. An unlisted count leaves it unchanged.
    if (const int index = voiceLimitIndex (voices); index >= 0)
        setParameterIfChanged ("voiceLimit", static_cast<float> (index));
}

//==============================================================================
void VelmoraAudioProcessor::readRenderOverrides()
{
    const auto& state = parameters.state;
    // Stores straight into the atomics instead of calling the setters, which would write the tree
    // again and notify the host. Missing or invalid entries become -1, meaning no override.
    renderQualityOverride.exchange (sanitiseQuality (readIntKey (state, kRenderQualityOverride, kNoOverride)));
    polyphonyOverride.exchange (sanitisePolyphony (readIntKey (state, kPolyphonyOverride, kNoOverride)));
    preserveFxTails.exchange (static_cast<bool> (state.getProperty (kPreserveFxTails, false)));
}

// Kept apart from readRenderOverrides(), so the render overrides can be read again without
// touching the engine quality.
void VelmoraAudioProcessor::readEngineQualityOverride()
{
    // The host is not told: the value came from the host's own block.
    engineQualityOverride.store (sanitiseQuality (readIntKey (parameters.state, kEngineQualityOverride, kNoOverride)));
}
