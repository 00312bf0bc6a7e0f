#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class VelmoraAudioProcessor;

namespace velmor::ui
{
/** The live values an FX picture animates with. The editor's live update
    advances it from the slot's meters; the panel only resets it. */
struct FxLiveRecord
{
    static constexpr float idleSeconds = 12.0f;

    float timeSeconds = 0.0f;                  ///< grows while the slot plays
    float inputLevel = 0.0f;                   ///< 0..1
    float outputLevel = 0.0f;                  ///< 0..1
    float transientFlash = 0.0f;               ///< 0..1
    float sinceTransientSeconds = idleSeconds; ///< 0..12, 12 when idle
    float mix = 0.0f;                          ///< 0..1
    int visualLevel = 0;                       ///< 0 while visual feedback is off

    /** sqrt (mix) x (output x 0.62 + input x 0.38). */
    float energy() const noexcept;
};

struct SpaceVisualState;

/** The circuit selector's items for an effect type; the mode matters only for type 35. */
juce::StringArray fxCircuitChoices (int type, int mode);
/** The parameter suffix the circuit selector of a type (and mode, for type 35) writes. */
juce::String fxCircuitSuffix (int type, int mode);
} // namespace velmor::ui

/** The FX RACK page's performance view of the selected slot: a 28-pixel strip
    of playing controls (hold with latch and its MIDI controller, circuit,
    quality, harmoniser root and scale, the A / B snapshot pair, the effect
    presets menu and the rack's level match) above a live picture of the
    effect. The parametric EQ's band handles are dragged and wheeled on the
    picture.

    Owned by the editor through the FX page's controls and pointed at the
    selected slot by the page refresh. It reads and writes only the slot's
    "fxSlot" + (slot + 1) + suffix parameters and "fxLevelMatch", each write
    inside its own change gesture, and calls the processor's slot snapshot and
    effect preset operations. Its own 20 ms timer keeps the strip in line with
    the slot. Message thread only. */
class FxPerformancePanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int numSlots = 16;
    static constexpr int stripHeight = 28;
    static constexpr int pictureTop = 35;
    static constexpr int refreshIntervalMs = 20;
    static constexpr float grabRadius = 35.0f;

    explicit FxPerformancePanel (VelmoraAudioProcessor& processor);
    ~FxPerformancePanel() override;

    /** Called after the user picks a circuit; the page installs it. */
    std::function<void()> onLayoutChange;

    /** Points the panel at slot 0..15 and refreshes at once; a new slot first
        releases a momentary hold, ends a band drag and resets the live record. */
    void selectSlot (int slot);
    int getSlot() const noexcept { return slot; }
    int getShownType() const noexcept { return shownType; }
    /** Brings the strip in line with the slot (the timer's work). */
    void refresh();

    /** Sets "fxSlot" + (slot + 1) + suffix from a plain value in one change
        gesture; an empty suffix or an absent parameter does nothing. */
    void setSlotParameter (const juce::String& suffix, float value);
    /** The raw value of the slot's parameter, 0 when absent. */
    float slotParameterValue (const juce::String& suffix) const;
    /** The value the nearest published effective frame holds, else the raw value. */
    float effectiveSlotValue (const juce::String& suffix) const;
    /** What the pictures show for a control: the compressor's controls come
        from the peak-range controls while its peak circuit is on. */
    float displayedValue (const juce::String& suffix) const;

    bool usesTankCircuit() const;
    bool usesBandsCircuit() const;
    bool usesMixerCircuit() const;
    bool usesContourEQ() const;
    /** The parameter HOLD drives for the shown type, empty when it has none. */
    juce::String holdParameterSuffix() const;
    /** The parameter the circuit selector writes for the shown type. */
    juce::String circuitParameterSuffix() const;

    /** Band 0..4, kind 0 frequency, 1 gain, 2 Q. */
    juce::String bandParameterSuffix (int band, int kind) const;
    /** Where band 0..4's handle stands on the picture. */
    juce::Point<float> eqBandPoint (int band) const;
    int getDraggedBand() const noexcept { return draggedBand; }
    /** The level in dB the slot's equaliser gives at a frequency: its four
        peaking bands that are on, or the five-band contour design. */
    float eqResponseDb (float hz, double sampleRate) const;

    /** Opens the effect presets menu anchored to PRESETS. */
    void showPresets();
    /** The presets menu's answer: a starting point (1000 and up), a factory
        rack (20..22), or a save or load (1..4) through a file dialog. */
    void handlePresetChoice (int itemId);
    /** The end of a preset file dialog that returned a file: writes the tree
        taken when the menu was answered, or loads the file into the slot (or
        rack) recorded then. False, with the failure message, when that failed. */
    bool
    completePresetFile (bool save, bool rack, int dialogSlot, const juce::ValueTree& preset, const juce::File& file);
    /** The hold controller menu's answer: 1 "Off", k + 2 controller k. */
    void handleHoldControllerChoice (int itemId);
    /** The circuit selector's answer: item 1.. of the shown type's choices. */
    void chooseCircuit (int itemId);

    const velmor::ui::FxLiveRecord& getLiveRecord() const noexcept { return live; }
    /** What the reverb picture shows for the slot: the legacy reverb, the
        Space Reverb tank circuit or the Space Reverb mode, from its controls. */
    velmor::ui::SpaceVisualState spaceVisualState() const;

    /** The editor's tick: advances the live record from the shown slot's
        meters (input and output dB) while visual feedback is on and the slot
        plays, and repaints at most every 30 ms (48 ms at visual level 1). With
        feedback off or the slot bypassed the record rests. Another slot's
        levels, or a hidden panel, change nothing. */
    void updateLiveRecord (int slot, float inputDb, float outputDb, bool levelsValid, int visualLevel, double nowMs);

    enum class Control
    {
        root,
        scale,
        quality,
        circuit,
        hold,
        latch,
        midiCc,
        storeA,
        recallB,
        presets,
        match
    };
    juce::Component& control (Control which);
    juce::ComboBox& comboBox (Control which);
    juce::TextButton& button (Control which);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    VelmoraAudioProcessor& processor;
    velmor::ui::FxLiveRecord live;
    double lastLiveUpdateMs = 0.0, lastLiveRepaintMs = 0.0;
    int slot = 0;
    int shownType = 0;
    int draggedBand = -1;
    int shownSetMode = -1;
    bool holdPressed = false;

    juce::ComboBox root, scale, quality, circuit;
    juce::TextButton hold{ "HOLD" }, latch{ "LATCH" }, midiCc{ "MIDI CC" }, storeA{ "STORE A" }, recallB{ "A / B" },
        presets{ "PRESETS" }, match{ "MATCH" };
    std::unique_ptr<juce::FileChooser> fileChooser;

    void timerCallback() override;
    juce::RangedAudioParameter* slotParameter (const juce::String& suffix) const;
    float rawGlobal (const juce::String& id) const;
    void writeCircuit (int itemId);
    void holdStateChanged();
    void showHoldControllerMenu();
    void releaseHold();
    void endBandDrag();
    void resetLive();
    void layoutStrip();
    /** The eligible bands: all with the contour circuit, else not the one its mode bypasses. */
    bool bandIsEligible (int band) const;
    int bandCount() const;
    juce::RangedAudioParameter* bandParameter (int band, int kind) const;
    /** What one paint draws with: the colours, worked out from the family
        accent and the palette, and its copy of the live record (a resting
        one while the visual quality is 0). */
    struct PictureColours
    {
        juce::Colour primary, secondary, outline, label;
        velmor::ui::FxLiveRecord record;
    };
    void paintStackUnison (juce::Graphics& g, juce::Rectangle<float> area, const PictureColours& colours);
    void paintEngineSet (juce::Graphics& g, juce::Rectangle<float> area, const PictureColours& colours);
    void paintStereoLevel (juce::Graphics& g, juce::Rectangle<float> area, const PictureColours& colours);
    void paintBands (juce::Graphics& g, juce::Rectangle<float> area, const PictureColours& colours);
    void paintEqualiser (juce::Graphics& g, juce::Rectangle<float> area, const PictureColours& colours);

    JUCE_DECLARE_WEAK_REFERENCEABLE (FxPerformancePanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxPerformancePanel)
};
