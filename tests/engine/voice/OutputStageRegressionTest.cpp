/*
 * Renders a two-note chord of the default sound through the whole engine and compares the hash of
 * the output with a recorded constant. Each case may adjust the sound before the engine is built
 * and may supply a script that is asked for events before every further held block. The script
 * also receives the rig and the live snapshot, so it can change the output gain or apply new
 * parameters in mid-note. One test checks hash, finiteness and audibility of the passages, and
 * another checks that the recorded constants differ from each other.
 */
#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

/** Bit-exact guard of the voice output stage (level factor, headroom, output
    gain ramp, de-click): passages of the default sound with the changes that
    reach the stage in the middle of a held chord, recorded before the stage
    was restructured. */
namespace
{

using velmor::EngineEvent;
using velmor::EngineEventType;
using velmor::EngineParameterSnapshot;
using voicetest::HashedRender;
using voicetest::noteEvent;

struct OutputStageCase
{
    using SnapshotEdit = std::function<void (EngineParameterSnapshot&)>;
    /** Extra events (and engine calls) before a block of the held chord. */
    using BlockScript = std::function<std::vector<EngineEvent> (int block, HashedRender&, EngineParameterSnapshot&)>;

    const char* label;
    SnapshotEdit setUp; ///< may be empty: the default sound as it stands
    // Called once for each held block from 1 to 39, so a script has to compare the block number
    // itself to act just once.
    BlockScript during; ///< may be empty
    uint64_t expectedHash;

    static constexpr int heldBlocks = 40;
    // The change falls at sample 17 * 256 = 4352, about 91 ms into the chord, with blocks 17 to 39
    // left to show its effect before the release.
    static constexpr int changeBlock = 17;
    // 160 * 256 = 40960 samples, about 0.85 s at 48 kHz.
    static constexpr int releasedBlocks = 160; ///< long enough for the voices to fall idle
};

voicetest::OutputHash renderOutputStagePassage (const OutputStageCase& c)
{
    auto snapshot = std::make_unique<EngineParameterSnapshot> (voicetest::defaultSoundSnapshot());
    // An empty std::function throws when called, so both optional members are tested before use.
    if (c.setUp)
        c.setUp (*snapshot);

    // Built after setUp because the constructor applies the snapshot; a voice limit of 2, for
    // example, is in force before the first note.
    HashedRender rig (*snapshot);
    rig.renderBlock ({ noteEvent (EngineEventType::noteOn, 45, 0.8f, 0), noteEvent (EngineEventType::noteOn, 57, 0.6f, 31) });
    // The script runs while the argument is being evaluated, before renderBlock starts, so a gain
    // or parameter change it makes is already in place for that same block.
    for (int b = 1; b < OutputStageCase::heldBlocks; ++b)
        rig.renderBlock (c.during ? c.during (b, rig, *snapshot) : std::vector<EngineEvent>{});
    // Note 64 is released in every passage, although just the voice-steal case starts it. The
    // event is part of the recorded passages.
    rig.renderBlock ({ noteEvent (EngineEventType::noteOff, 45, 0.0f, 0),
                       noteEvent (EngineEventType::noteOff, 57, 0.0f, 5),
                       noteEvent (EngineEventType::noteOff, 64, 0.0f, 9) });
    for (int b = 0; b < OutputStageCase::releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

/** Applies edit to the snapshot at the change block, nothing before or after. */
OutputStageCase::BlockScript changeAt (OutputStageCase::SnapshotEdit edit)
{
    // Holds edit by value, since the returned script is stored in the static case table and
    // outlives the argument.
    return [edit] (int block, HashedRender& rig, EngineParameterSnapshot& s)
    {
        if (block == OutputStageCase::changeBlock)
        {
            // Works on the passage's own snapshot, which already carries setUp: in the vector
            // amount case source C keeps its gain of 0.5 while the amount goes from 0.4 to 0.9.
            edit (s);
            rig.engine->applyParameterSnapshot (s);
        }
        return std::vector<EngineEvent>{};
    };
}

OutputStageCase::SnapshotEdit quality (int mode)
{
    return [mode] (EngineParameterSnapshot& s) { s.synth.filterRouting.qualityMode = mode; };
}

void soundSourceC (EngineParameterSnapshot& s, float gain)
{
    s.synth.sourceSwitches.sourceEnabled[2] = true;
    s.synth.sourceCore.gain[2] = gain;
}

const std::vector<OutputStageCase>& outputStageCases()
{
    // Empty braces in the second or third place leave that function unset: the default sound as it
    // stands, or a chord held without changes.
    static const std::vector<OutputStageCase> cases{
        { "default sound held (quality 1)", {}, {}, 0xa7d4918b065a8833ull },
        { "quality 0", quality (0), {}, 0xce0fa912997bc3cfull },
        { "quality 2", quality (2), {}, 0xe789e91608d3081full },
        { "restrike of a sounding note (de-click)",
          {},
          [] (int block, HashedRender&, EngineParameterSnapshot&)
          {
              // Note 45 has been held since block 0, so this second note-on, at sample 17 * 256 +
              // 40 = 4392, strikes a note that is still sounding.
              return block == OutputStageCase::changeBlock ? std::vector{ noteEvent (EngineEventType::noteOn, 45, 0.9f, 40) }
                                                           : std::vector<EngineEvent>{};
          },
          0x934538072a13bae3ull },
        { "steal of a sounding voice",
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.voiceLimit = 2; },
          [] (int block, HashedRender&, EngineParameterSnapshot&)
          {
              // Notes 45 and 57 already fill the limit of 2, so note 64 can sound only by taking a
              // voice from one of them.
              return block == OutputStageCase::changeBlock ? std::vector{ noteEvent (EngineEventType::noteOn, 64, 1.0f, 77) }
                                                           : std::vector<EngineEvent>{};
          },
          0x5d3810915e0f5b8bull },
        { "output gain changes in the middle of the note",
          {},
          [] (int block, HashedRender& rig, EngineParameterSnapshot&)
          {
              // Goes straight to the engine and not through the snapshot. The gain is halved at
              // block 17 and restored at block 26, which leaves 9 * 256 = 2304 samples, or 48 ms,
              // at the lower value.
              if (block == OutputStageCase::changeBlock)
                  rig.engine->setOutputGain (0.5f);
              if (block == OutputStageCase::changeBlock + 9)
                  rig.engine->setOutputGain (1.0f);
              return std::vector<EngineEvent>{};
          },
          0x333b58c9ff8b5acbull },
        { "source C joins in the middle of the note (headroom)",
          {},
          changeAt ([] (EngineParameterSnapshot& s) { soundSourceC (s, 0.005f); }),
          0x5ad27fab99342b97ull },
        { "source C full, then its level changes",
          [] (EngineParameterSnapshot& s) { soundSourceC (s, 0.6f); },
          changeAt ([] (EngineParameterSnapshot& s) { s.synth.sourceCore.gain[2] = 0.004f; }),
          0x0b1e443c6bb1cd67ull },
        { "sources C and D sounding",
          [] (EngineParameterSnapshot& s)
          {
              soundSourceC (s, 0.5f);
              s.synth.sourceSwitches.sourceEnabled[3] = true;
              s.synth.sourceCore.gain[3] = 0.3f;
          },
          {},
          0xa5167c1eb46e4de7ull },
        { "vector amount set, then changed",
          [] (EngineParameterSnapshot& s)
          {
              soundSourceC (s, 0.5f);
              s.synth.scene.vectorAmount = 0.4f;
          },
          changeAt ([] (EngineParameterSnapshot& s) { s.synth.scene.vectorAmount = 0.9f; }),
          0x77c8295622a79263ull },
        { "voice amp set, then changed",
          [] (EngineParameterSnapshot& s) { s.synth.filterPair.vectorVoiceAmp = 0.7f; },
          changeAt ([] (EngineParameterSnapshot& s) { s.synth.filterPair.vectorVoiceAmp = 1.3f; }),
          0x477f693b8117b6a3ull },
    };
    return cases;
}

TEST (OutputStageRegressionTest, PassagesMatchTheRecordedOutput)
{
    // The peak of each passage must exceed 1.0e-4, so a silent render is reported as such and not
    // merely as a wrong hash. The checks are non-fatal, so one failing case does not keep the
    // later ones from running.
    for (const auto& c : outputStageCases())
        voicetest::expectRecordedHash (
            "output stage", c.label, renderOutputStagePassage (c), c.expectedHash, 1.0e-4f);
}

TEST (OutputStageRegressionTest, EveryPassageTakesAPathOfItsOwn)
{
    // Compares the constants in the table and renders nothing; a row pasted with another row's
    // hash is caught here.
    voicetest::expectDistinctHashes (outputStageCases());
}

} // namespace
