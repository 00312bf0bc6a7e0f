#pragma once

#include <array>

namespace velmor::ui
{

/** The text-size step that enlarges every drawn text without changing the editor
    scale: 0..3 for 100, 110, 120 and 130 per cent, kept in text-size.json in the
    preferences folder, and a change counter that open editors compare. One per
    process, shared by every editor. Message thread only. */
struct TextSizePreference
{
    static constexpr int numSteps = 4;
    static constexpr std::array<int, numSteps> percentages{ 100, 110, 120, 130 };

    int step = 0;
    int changeCounter = 1;
};

/** The process-wide preference, loaded from text-size.json on the first call. */
const TextSizePreference& textSizePreference();

/** Clamps the step to 0..3 and stores it, counting a change when it differs. With
    save set, text-size.json is written (also when the step did not change) and
    the result says whether that worked; the step holds for the session either way. */
bool setTextSizeStep (int step, bool save);

/** The current step, 0..3. */
int textSizeStep();

/** The factor of the current step: 1.0, 1.1, 1.2 or 1.3. */
float textScale();

/** The percentage of the current step. */
int textSizePercentage();

/** Reads text-size.json again (the preferences folder moved) and counts a change. */
void reloadTextSizePreference();

} // namespace velmor::ui
