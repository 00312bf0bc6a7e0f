#pragma once

#include <functional>

class VelmoraAudioProcessor;

namespace bench
{

/** Held notes (as renderHeldNotes) on source A playing a one-second 250 Hz
    sine written as a sample with its settings file into a temporary library:
    the processor loads it on source A, then `controls` shapes the sound.
    stereo writes two channels that differ (the right a quieter sine a
    quarter cycle later), so the source carries a side signal. */
void renderHeldSampleNotes (const char* label,
                            const char* fileName,
                            const char* settingsXml,
                            const std::function<void (VelmoraAudioProcessor&)>& controls,
                            int notes,
                            int repeats,
                            bool stereo = false);

} // namespace bench
