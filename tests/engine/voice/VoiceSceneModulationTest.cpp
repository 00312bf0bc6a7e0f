// The scene at a voice's own position: a voice whose routes move Vector X, Y
// or Morph, or that plays while the vector motion moves the scene, evaluates
// the engine's scene input there, at most once per millisecond of frames and
// only on changed inputs, and writes it into its own block.

#include "engine/EngineParameterSnapshot.h"
#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/ParameterModTargets.h"
#include "engine/modulation/SceneEvaluation.h"
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::SceneState;
using velmor::SourceOffsetEntries;
using velmor::Voice;

constexpr double engineRate = 48000.0;
constexpr int velocitySource = 5;
constexpr int vectorYDestination = 28;
constexpr int filter1CutoffDestination = 3;
constexpr int toneBank = 1, customBank = 3;
constexpr int octave = 12;

// Custom scene target codes.
constexpr int ampAttackTarget = 21;
constexpr int nebulaAmountTarget = 23;

using SceneEdit = std::function<void (EngineParameterSnapshot&)>;

/** The tone bank at full depth, the pad at corner A (0, 1); corner C (0, 0)
    plays an octave up through a 2 kHz filter. */
void toneScene (EngineParameterSnapshot& s)
{
    auto& scene = s.synth.scene;
    scene.sceneMode = toneBank;
    scene.sceneDepth = 1.0f;
    scene.vectorAmount = 1.0f;
    scene.vectorX = 0.0f;
    scene.vectorY = 1.0f;
    scene.tonePitch = { 0.0f, 0.0f, static_cast<float> (octave), 0.0f };
    s.synth.filterPair.filter1SceneCutoff = true;
}

/** The custom bank: lane 1 sets the nebula amount, lane 2 the amp attack,
    each low at corner A and high at corner C. */
void customScene (EngineParameterSnapshot& s)
{
    auto& scene = s.synth.scene;
    scene.sceneMode = customBank;
    scene.sceneDepth = 1.0f;
    scene.vectorAmount = 1.0f;
    scene.vectorX = 0.0f;
    scene.vectorY = 1.0f;
    scene.lanes[0].target = nebulaAmountTarget;
    scene.lanes[1].target = ampAttackTarget;
    constexpr std::array<float, 4> lowAtAHighAtC{ 0.0f, 0.0f, 1.0f, 0.0f };
    for (size_t c = 0; c < 4; ++c)
    {
        scene.laneCorners[c] = lowAtAHighAtC[c];
        scene.laneCorners[4 + c] = 0.2f + 0.5f * lowAtAHighAtC[c];
    }
}

void route (EngineParameterSnapshot& s, size_t index, int source, int destination, float amount)
{
    auto& r = s.synth.routes[index];
    r.enabled = true;
    r.source = source;
    r.destination = destination;
    r.amount = amount;
}

/** Velocity (1 for a full-velocity note) moves the voice from corner A to corner C. */
void velocityToCornerC (EngineParameterSnapshot& s)
{
    route (s, 0, velocitySource, vectorYDestination, -1.0f);
}

/** A voice as the engine plays it: bound to the scene input of the snapshot
    and given the snapshot with that scene evaluated at the engine's position. */
struct SceneVoice
{
    std::unique_ptr<EngineParameterSnapshot> raw = std::make_unique<EngineParameterSnapshot>();
    std::unique_ptr<SceneState> scene = std::make_unique<SceneState>();
    std::unique_ptr<Voice> voice = std::make_unique<Voice>();

    explicit SceneVoice (const SceneEdit& edit, int qualityMode = 1, bool bind = true)
    {
        raw->synth.sourceSwitches.sourceEnabled[0] = true;
        raw->synth.filterRouting.qualityMode = qualityMode;
        edit (*raw);
        *scene = SceneState::fromSnapshot (*raw);
        if (bind)
            voice->laneScene = scene.get();
        voice->params.synth.filterRouting.qualityMode = qualityMode;
        voice->prepare (engineRate, {});
        apply();
        voice->startNote (57, 1.0f, 1, 1);
    }

    /** Parameter application with the engine's scene, as a note start does. */
    void apply()
    {
        auto applied = std::make_unique<EngineParameterSnapshot> (*raw);
        applied->setSceneState (*scene);
        applied->setSceneFxValues (*scene);
        velmor::evaluateSceneIntoSnapshot (*applied, *scene, 0.0f, 0.0f);
        voice->applyParameters (*applied);
    }

    void frames (int count)
    {
        for (int k = 0; k < count; ++k)
        {
            float l = 0.0f, r = 0.0f;
            voice->renderFrame (l, r);
        }
    }

    /** One call of the scene step with the given Vector Y offset in this frame's record. */
    void sceneStep (float yOffset)
    {
        voice->frame.offsets[static_cast<size_t> (SourceOffsetEntries::vectorY)] = yOffset;
        voice->applySceneModulation();
    }

    uint32_t evaluations() const { return voice->sceneGraphState.evaluations; }
};

template <typename T>
bool sameBits (const T& a, const T& b)
{
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The scene-moved values of a voice's block and the state derived from them. */
struct SceneFields
{
    std::array<int32_t, 4> coarse{};
    std::array<float, 4> fine{};
    std::array<float, 4> positions{};
    float filter1Cutoff = 0.0f;
    float cutoffTarget = 0.0f;
    float vectorYTarget = 0.0f;
    float nebulaAmount = 0.0f;
    float nebulaTarget = 0.0f;
    float cloudAmount = 0.0f;
    float attackSeconds = 0.0f;

    static SceneFields of (const Voice& v)
    {
        const auto& synth = v.params.synth;
        SceneFields f;
        f.coarse = synth.sourceCore.coarseSemitones;
        f.fine = synth.sourceCore.fineCents;
        f.positions = synth.sourceCore.wavetablePosition;
        f.filter1Cutoff = synth.filterPair.filter1.cutoffHz;
        f.cutoffTarget = v.ramps.cutoffs[0].target;
        f.vectorYTarget = v.ramps.vectorY.target;
        f.nebulaAmount = synth.voiceExtras.nebula.amount;
        f.nebulaTarget = v.nebulaAmountRamp.target;
        f.cloudAmount = v.nebulaStates[0].amount;
        f.attackSeconds = v.envelopes[0].attackSeconds;
        return f;
    }

    std::string firstDifference (const SceneFields& o) const
    {
        if (coarse != o.coarse)
            return "coarse tuning " + std::to_string (coarse[0]) + " against " + std::to_string (o.coarse[0]);
        if (!sameBits (fine, o.fine))
            return "fine tuning";
        if (!sameBits (positions, o.positions))
            return "wavetable positions";
        if (!sameBits (filter1Cutoff, o.filter1Cutoff))
            return "filter 1 cutoff " + std::to_string (filter1Cutoff) + " against " + std::to_string (o.filter1Cutoff);
        if (!sameBits (cutoffTarget, o.cutoffTarget))
            return "filter 1 cutoff ramp";
        if (!sameBits (vectorYTarget, o.vectorYTarget))
            return "vector Y ramp";
        if (!sameBits (nebulaAmount, o.nebulaAmount) || !sameBits (nebulaTarget, o.nebulaTarget) ||
            !sameBits (cloudAmount, o.cloudAmount))
            return "nebula amount " + std::to_string (nebulaTarget) + " against " + std::to_string (o.nebulaTarget);
        if (!sameBits (attackSeconds, o.attackSeconds))
            return "amp attack " + std::to_string (attackSeconds) + " against " + std::to_string (o.attackSeconds);
        return {};
    }
};

//==============================================================================
struct ThrottleCase
{
    int qualityMode;
    int framesPerEvaluation; ///< max(1, trunc(0.001 x render rate))
};

class VoiceSceneThrottle : public testing::TestWithParam<ThrottleCase>
{
};

TEST_P (VoiceSceneThrottle, MovingOffsetsEvaluateOncePerMillisecondOfFrames)
{
    const auto c = GetParam();
    SceneVoice v ([] (EngineParameterSnapshot& s) { toneScene (s), velocityToCornerC (s); }, c.qualityMode);
    ASSERT_TRUE (v.voice->sceneGraphState.live);

    std::vector<int> evaluatedAt;
    for (int k = 0; k < 10 * c.framesPerEvaluation; ++k)
    {
        const auto before = v.evaluations();
        v.sceneStep (-0.001f * static_cast<float> (k + 1));
        if (v.evaluations() != before)
            evaluatedAt.push_back (k);
    }

    ASSERT_EQ (evaluatedAt.size(), 10u);
    for (size_t n = 0; n < evaluatedAt.size(); ++n)
        EXPECT_EQ (evaluatedAt[n], static_cast<int> (n) * c.framesPerEvaluation) << "evaluation " << n;
}

INSTANTIATE_TEST_SUITE_P (Qualities,
                          VoiceSceneThrottle,
                          testing::Values (ThrottleCase{ 0, 48 }, ThrottleCase{ 1, 96 }, ThrottleCase{ 2, 192 }));

TEST (VoiceSceneModulation, UnchangedInputsEvaluateOnce)
{
    SceneVoice v ([] (EngineParameterSnapshot& s) { toneScene (s), velocityToCornerC (s); });
    for (int k = 0; k < 1000; ++k)
        v.sceneStep (-0.5f);
    EXPECT_EQ (v.evaluations(), 1u);

    // Without the vector motion on, the motion's position is no input.
    for (int k = 0; k < 1000; ++k)
    {
        v.voice->modulationContext.vectorX = 0.001f * static_cast<float> (k);
        v.sceneStep (-0.5f);
    }
    EXPECT_EQ (v.evaluations(), 1u);

    // A non-finite offset counts as 0, like none.
    for (int k = 0; k < 1000; ++k)
        v.sceneStep (std::nanf (""));
    EXPECT_EQ (v.evaluations(), 2u);
    EXPECT_EQ (SceneFields::of (*v.voice).coarse[0], 0);
}

//==============================================================================
struct PositionCase
{
    const char* label;
    SceneEdit scene;
};

class VoiceSceneAtVoicePosition : public testing::TestWithParam<PositionCase>
{
};

/** A voice that its routes move to corner C holds what a voice whose pad is
    at corner C holds: the tuning (with its reference transpose), the
    wavetable positions, the cutoff, the nebula and the amp attack, and the
    ramp targets and settings derived from them. When its routes let go, it
    returns to the sound of corner A, however the throttle falls. */
TEST_P (VoiceSceneAtVoicePosition, RoutesMoveTheVoiceToTheSoundOfTheMovedPad)
{
    const auto& c = GetParam();
    const auto withTranspose = [&c] (EngineParameterSnapshot& s)
    {
        c.scene (s);
        s.synth.pitchReference.referenceTranspose[0] = 3;
    };

    SceneVoice moved ([&] (EngineParameterSnapshot& s) { withTranspose (s), velocityToCornerC (s); });
    SceneVoice atC (
        [&] (EngineParameterSnapshot& s)
        {
            withTranspose (s);
            s.synth.scene.vectorY = 0.0f;
        });
    SceneVoice atA (withTranspose);
    ASSERT_TRUE (moved.voice->sceneGraphState.live);
    ASSERT_FALSE (atC.voice->sceneGraphState.live) << "no route moves it";

    const auto cornerA = SceneFields::of (*atA.voice);
    const auto cornerC = SceneFields::of (*atC.voice);
    ASSERT_FALSE (cornerA.firstDifference (cornerC).empty()) << "the corners sound alike";
    EXPECT_TRUE (SceneFields::of (*moved.voice).firstDifference (cornerA).empty()) << "before its first frame";

    moved.frames (1);
    EXPECT_EQ (SceneFields::of (*moved.voice).firstDifference (cornerC), "") << "at its first frame";

    // Control updates come and go: they leave the scene's values in the block.
    moved.frames (2000);
    EXPECT_EQ (SceneFields::of (*moved.voice).firstDifference (cornerC), "") << "after 2000 frames";

    // The route lets go between two evaluations: the voice still returns.
    moved.sceneStep (-1.0f);
    while (moved.voice->sceneGraphState.countdown != 40)
        moved.sceneStep (-1.0f);
    const auto before = moved.evaluations();
    for (int k = 0; k < 500; ++k)
        moved.sceneStep (0.0f);
    EXPECT_EQ (moved.evaluations(), before + 1);
    EXPECT_EQ (SceneFields::of (*moved.voice).firstDifference (cornerA), "") << "back at rest";
}

INSTANTIATE_TEST_SUITE_P (Banks,
                          VoiceSceneAtVoicePosition,
                          testing::Values (PositionCase{ "tone", toneScene },
                                           PositionCase{ "custom", customScene },
                                           PositionCase{ "layered tone",
                                                         [] (EngineParameterSnapshot& s)
                                                         {
                                                             toneScene (s);
                                                             s.synth.scene.layered = true;
                                                         } }),
                          [] (const testing::TestParamInfo<PositionCase>& info)
                          {
                              std::string name;
                              for (const char* p = info.param.label; *p != '\0'; ++p)
                                  if (*p != ' ')
                                      name += *p;
                              return name;
                          });

//==============================================================================
struct IdleCase
{
    const char* label;
    SceneEdit edit;
    bool bind;
};

class VoiceSceneIdle : public testing::TestWithParam<IdleCase>
{
};

/** Nothing that can move the voice's scene: the frame render never evaluates it. */
TEST_P (VoiceSceneIdle, VoicesWithoutSceneRoutesNeverEvaluate)
{
    const auto& c = GetParam();
    SceneVoice v (c.edit, 1, c.bind);
    EXPECT_FALSE (v.voice->sceneGraphState.live);
    const auto before = SceneFields::of (*v.voice);
    v.frames (4000);
    EXPECT_EQ (v.evaluations(), 0u);
    EXPECT_EQ (before.coarse, SceneFields::of (*v.voice).coarse);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          VoiceSceneIdle,
                          testing::Values (IdleCase{ "no scene bound",
                                                     [] (EngineParameterSnapshot& s)
                                                     { toneScene (s), velocityToCornerC (s); },
                                                     false },
                                           IdleCase{ "vector mix bank",
                                                     [] (EngineParameterSnapshot& s)
                                                     {
                                                         toneScene (s), velocityToCornerC (s);
                                                         s.synth.scene.sceneMode = 0;
                                                     },
                                                     true },
                                           IdleCase{ "route elsewhere",
                                                     [] (EngineParameterSnapshot& s)
                                                     {
                                                         toneScene (s);
                                                         route (s, 0, velocitySource, filter1CutoffDestination, -1.0f);
                                                     },
                                                     true },
                                           IdleCase{ "disabled route",
                                                     [] (EngineParameterSnapshot& s)
                                                     {
                                                         toneScene (s), velocityToCornerC (s);
                                                         s.synth.routes[0].enabled = false;
                                                     },
                                                     true },
                                           IdleCase{ "motion on a vector mix",
                                                     [] (EngineParameterSnapshot& s)
                                                     {
                                                         toneScene (s);
                                                         s.synth.scene.sceneMode = 0;
                                                         s.synth.scene.vectorMotionEnabled = true;
                                                     },
                                                     true }));

//==============================================================================
int rowOf (std::string_view id)
{
    const auto& table = velmor::parameterModTargets();
    for (size_t row = 0; row < table.size(); ++row)
        if (table[row].parameterId() == id)
            return static_cast<int> (row);
    return -1;
}

/** The scene write and the control update's routes leave each other alone:
    the routed output gain holds through every scene write, and the block
    keeps the scene's values (not the routes') between updates. The vector
    motion moves the scene here, so the scene is written every millisecond. */
TEST (VoiceSceneModulation, SceneWritesAndRoutedClassesKeepEachOther)
{
    const int gainRow = rowOf ("ampOutputDb");
    ASSERT_GE (gainRow, 0);
    const auto sound = [gainRow] (EngineParameterSnapshot& s, bool scene)
    {
        if (scene)
        {
            toneScene (s);
            s.synth.scene.vectorMotionEnabled = true;
        }
        route (s, 1, velocitySource, velmor::ModulationRouteSet::firstParameterDestination + gainRow, 0.5f);
    };
    SceneVoice moving ([&] (EngineParameterSnapshot& s) { sound (s, true); });
    SceneVoice plain ([&] (EngineParameterSnapshot& s) { sound (s, false); });
    ASSERT_TRUE (moving.voice->sceneGraphState.live);

    plain.frames (1);
    const float routedGain = plain.voice->ramps.outputGain.target;
    ASSERT_GT (routedGain, 1.05f) << "the route raises the output gain";

    int written = 0;
    for (int k = 0; k < 3000; ++k)
    {
        // The motion sweeps down from corner A towards corner C.
        moving.voice->modulationContext.vectorY = -static_cast<float> (k) / 3000.0f;
        const auto before = moving.evaluations();
        moving.frames (1);
        written += moving.evaluations() != before ? 1 : 0;
        ASSERT_EQ (moving.voice->ramps.outputGain.target, routedGain) << "frame " << k;
        ASSERT_EQ (moving.voice->params.synth.filterPair.ampOutputDb, plain.voice->params.synth.filterPair.ampOutputDb)
            << "frame " << k << ": restored";
    }
    EXPECT_GE (written, 25);

    // Near corner C the scene plays most of the octave, in the block.
    const auto& core = moving.voice->params.synth.sourceCore;
    EXPECT_GT (static_cast<float> (core.coarseSemitones[0]) + core.fineCents[0] / 100.0f, 11.0f);
}

//==============================================================================
/** A voice moved by the vector motion renders through the engine's
    whole-block path exactly as sample by sample: no run rendered ahead
    spans a scene write. */
TEST (VoiceSceneModulation, TheWholeBlockPathAgreesWithTheSampleLoop)
{
    const auto motionScene = [] (EngineParameterSnapshot& s)
    {
        toneScene (s);
        s.synth.scene.vectorMotionEnabled = true;
    };
    SceneVoice blocks (motionScene);
    SceneVoice samples (motionScene);
    SceneVoice still (motionScene);

    constexpr int blockSize = 256;
    constexpr int blockCount = 96;
    constexpr int blocksPerMove = 16; ///< long enough for the ramps to arrive and runs to open
    std::vector<float> a (2 * blockSize), b (2 * blockSize), s (2 * blockSize);
    std::vector<std::array<float, Voice::sendCount>> sendsA (blockSize), sendsB (blockSize), sendsS (blockSize);
    double difference = 0.0;
    for (int block = 0; block < blockCount; ++block)
    {
        // The motion moves between blocks, as the engine hands it over.
        const float y = -0.2f * static_cast<float> ((block / blocksPerMove) % 4);
        blocks.voice->modulationContext.vectorY = y;
        samples.voice->modulationContext.vectorY = y;
        std::fill (a.begin(), a.end(), 0.0f);
        std::fill (b.begin(), b.end(), 0.0f);
        std::fill (s.begin(), s.end(), 0.0f);
        for (auto* sends : { &sendsA, &sendsB, &sendsS })
            for (auto& frame : *sends)
                frame.fill (0.0f);

        blocks.voice->renderSampleRun (a.data(), a.data() + blockSize, blockSize, false, sendsA.data());
        still.voice->renderSampleRun (s.data(), s.data() + blockSize, blockSize, false, sendsS.data());
        for (int n = 0; n < blockSize; ++n)
            samples.voice->renderSampleRun (b.data() + n, b.data() + blockSize + n, 1, false, sendsB.data() + n);

        for (size_t n = 0; n < a.size(); ++n)
        {
            ASSERT_TRUE (sameBits (a[n], b[n])) << "block " << block << ", sample " << n;
            difference = std::max (difference, static_cast<double> (std::abs (a[n] - s[n])));
        }
    }
    EXPECT_GT (difference, 1.0e-3) << "the motion moves the sound";
    EXPECT_GE (blocks.evaluations(), 3u);
}

} // namespace
