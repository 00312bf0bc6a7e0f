#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** Response codes shared by the filter channel, the processor's filter update
    and the editor's response graphs. */
enum class FilterResponse : int
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2,
    bypass = 3,
    notch = 4,
    peak = 5,
    vowelMorph = 6,
    combPlus = 7,
    combMinus = 8
};

inline constexpr int filterResponseCount = 9;

/** Response code of each "ResponseV2" choice 0..9 ("Model default", "LP",
    "HP", "BP", "Notch", "Peak", "Vowel Morph", "Comb +", "Comb -", "Bypass");
    choice 0 reads as LP wherever no model default applies. */
inline constexpr std::array<int, 10> responseChoiceCodes{ 0, 0, 1, 2, 4, 5, 6, 7, 8, 3 };

} // namespace velmor

namespace velmor::ui
{

/** The filter parameters of one filter gathered into one record. Resolution
    fills the model, response, slope, model code and circuit values; the
    editor's response graphs fill the rest from their own parameters. Plain
    data, usable on any thread. */
struct FilterResponseInputs
{
    std::int32_t model = 0;
    std::int32_t response = 0;
    bool legacyModel = true;
    bool steepSlope = false;
    std::int32_t kernel = 0;
    float vowelPosition = 0.5f;
    float vowelStructure = 0.5f;
    float kernelBalance = 0.5f;
    std::int32_t modelCode = 0;
    float circuitP1 = 0.0f;
    float circuitP2 = 0.0f;
    std::int32_t duoRevision = 0;
    std::int32_t dcoHighPass = 1;
    std::int32_t kernelVariant = 0;
    std::int32_t allpassStages = 6;
    float phaseFeedback = 0.0f;
    bool phaseNetwork = false;
    bool resonanceCurve = false;
    bool loopCoupled = false;
    float loopDrive = 0.0f;
    bool feedbackDrive = false;
    bool ladderCircuit = false;
    bool cascadeCircuit = false;
    bool steepSplit = false;
    float steepSpread = 0.5f;
    bool phaseBlend = false;
    float lowHighBalance = 0.5f;

    /** Whether the record's setting offers the response (Bypass always). */
    bool isResponseAvailable (int response) const noexcept;
};

} // namespace velmor::ui

namespace velmor
{

/** True when the record's model (with its kernel and switches) accepts the
    response; Bypass is always accepted. The editor uses the same rule to
    enable response menu items. Pure; any thread. */
bool isResponseValidForModel (const ui::FilterResponseInputs& inputs, int response) noexcept;

/** Turns whichever generation of filter parameters a preset uses into one
    engine setup: the engine model 0..11, the response, the steep-slope flag,
    a stable model code and the circuit values. Float parameters are passed
    truncated toward zero; the circuit controls are the selected circuit's two
    controls as fractions (0 for the other generations). Pure and allocation-free: the processor's
    per-block filter update (audio thread) and the response graphs (message
    thread) call it alike, so the drawn curve and the heard filter agree. */
ui::FilterResponseInputs resolveFilterSetup (int legacyModel,
                                             int legacyMode,
                                             int modelV2,
                                             int responseChoice,
                                             bool slopeSwitch,
                                             bool voltageSwitch,
                                             int modelV4,
                                             int duoRevision,
                                             int dcoHighPass,
                                             float circuitP1,
                                             float circuitP2) noexcept;

} // namespace velmor
