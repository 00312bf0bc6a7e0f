#pragma once

#include <functional>

class VelmoraAudioProcessor;

namespace bench
{

/** Renders held notes (a chromatic cluster from C1, velocity 100) on a
    processor at 48 kHz stereo, block 256, after setup has shaped its sound:
    the first block carries the notes, five measured runs of 2 s carry no
    MIDI. Reports the runs and the best run's share of one core against the
    budget of a sound with 64 voices (15 %). `everyBlock`, when given, runs
    before each measured block with the block's running number, as a host
    moving a control would. */
/** What runs before each measured block, with the block's running number. */
using EveryBlock = std::function<void (VelmoraAudioProcessor&, int block)>;

void renderHeldNotes (const char* label,
                      const std::function<void (VelmoraAudioProcessor&)>& setup,
                      int notes,
                      int repeats,
                      const EveryBlock& everyBlock = {});

/** Sets a parameter to a plain value; a missing id changes nothing. */
void setPlain (VelmoraAudioProcessor& processor, const char* id, float plain);

} // namespace bench
