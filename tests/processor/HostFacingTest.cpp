/*
 * Pins down what a host can learn from the processor: reported tail and latency, identity, buses,
 * parameter order, prepare and release, and editor lifetime. The first half feeds tables of slot
 * type codes straight into the timing functions, with no processor involved, and each row
 * overrides a few slots of a neutral rack. The rest builds a real processor, or a bare harness
 * around a parameter layout, and reads it back through the host interface. Prepared state and
 * metering are checked on both sides of the call that ends them, so the order of calls in those
 * tests matters.
 */
#include "parameters/ParameterLayout.h"
#include "processor/FxSlotTiming.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

namespace
{

using velmor::fxtiming::Branches;
using velmor::fxtiming::TypeCodes;

// Fills the rack with code 1, which adds no latency and leaves the tail at its 30-second default,
// as the two cases named empty show. A case then only has to name the slots it changes.
TypeCodes emptyRack()
{
    TypeCodes codes;
    codes.fill (1);
    return codes;
}

// One rack per row, with slots counted from 0. The label becomes part of the GoogleTest name, so
// it may hold only letters, digits and underscores.
struct TailCase
{
    const char* label;
    std::vector<std::pair<int, int>> slotCodes; // slot, code
    double expectedSeconds;

    // GoogleTest prints a failing parameter through this operator; without it the struct would
    // appear as raw bytes.
    friend std::ostream& operator<< (std::ostream& out, const TailCase& c) { return out << c.label; }
};

class TailLength : public testing::TestWithParam<TailCase>
{
};

TEST_P (TailLength, DependsOnlyOnSlotTypes)
{
    auto codes = emptyRack();
    for (auto [slot, code] : GetParam().slotCodes)
        codes[(size_t) slot] = code;

    EXPECT_DOUBLE_EQ (velmor::fxtiming::tailSeconds (codes), GetParam().expectedSeconds);
}

// The longest tail wins, there is no sum: code 17 alone gives 120 and code 16 gives 600, yet both
// together expect 600, not 720. Adding code 22 raises the result to 3600 whichever slot comes
// first. Codes 0, 13 and 58 are ignored, so those racks fall back to 30.
INSTANTIATE_TEST_SUITE_P (Cases,
                          TailLength,
                          testing::Values (TailCase{ "empty", {}, 30.0 },
                                           TailCase{ "delayAndPitch", { { 0, 16 }, { 5, 17 } }, 600.0 },
                                           TailCase{ "pitchOnly", { { 3, 17 } }, 120.0 },
                                           TailCase{
                                               "granularAfterDelay", { { 0, 16 }, { 5, 17 }, { 9, 22 } }, 3600.0 },
                                           TailCase{ "granularFirst", { { 0, 22 }, { 1, 16 } }, 3600.0 },
                                           TailCase{ "spaceReverb", { { 15, 15 } }, 3600.0 },
                                           TailCase{ "spectralFormant", { { 7, 23 } }, 3600.0 },
                                           TailCase{ "invalidCode13", { { 0, 13 } }, 30.0 },
                                           TailCase{ "zeroCode", { { 0, 0 } }, 30.0 },
                                           TailCase{ "codeAbove57", { { 0, 58 } }, 30.0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

// Like the tail rows, but latency also depends on branch, routing mode and sample rate.
struct LatencyCase
{
    const char* label;
    std::vector<std::tuple<int, int, int>> slots; // slot, code, branch
    int routingMode;
    double sampleRate;
    int expected;

    friend std::ostream& operator<< (std::ostream& out, const LatencyCase& c) { return out << c.label; }
};

class Latency : public testing::TestWithParam<LatencyCase>
{
};

TEST_P (Latency, SumsSlotsOrBranches)
{
    auto codes = emptyRack();
    // The braces zero the branches, so a slot that a case leaves out sits on branch 0.
    Branches branches{};
    for (auto [slot, code, branch] : GetParam().slots)
    {
        codes[(size_t) slot] = code;
        branches[(size_t) slot] = branch;
    }

    EXPECT_EQ (velmor::fxtiming::latencySamples (codes, branches, GetParam().routingMode, GetParam().sampleRate),
               GetParam().expected);
}

// Code 23 costs 1024 samples and code 33 costs 128. Mode 1 runs branches 0 and 1 side by side and
// counts the longer, 1024, then adds branch 2: 1024 + 128 = 1152. Mode 0 adds up the slots
// whatever their branch, and so does mode 7. In branchClamped, 9 becomes 2 and -3 becomes 0, again
// 128 + 1024. Code 30 needs 5 ms: 240 samples at 48 kHz, and 220.5 rounded up to 221 at 44.1 kHz.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    Latency,
    testing::Values (LatencyCase{ "empty", {}, 0, 48000.0, 0 },
                     LatencyCase{ "parallelSeparateBranches", { { 0, 23, 0 }, { 1, 33, 1 } }, 1, 48000.0, 1024 },
                     LatencyCase{ "parallelSameBranch", { { 0, 23, 0 }, { 1, 33, 0 } }, 1, 48000.0, 1152 },
                     LatencyCase{ "linearSeparateBranches", { { 0, 23, 0 }, { 1, 33, 1 } }, 0, 48000.0, 1152 },
                     LatencyCase{ "linearSameBranch", { { 0, 23, 0 }, { 1, 33, 0 } }, 0, 48000.0, 1152 },
                     LatencyCase{ "limiterAt44k1", { { 4, 30, 0 } }, 0, 44100.0, 221 },
                     LatencyCase{ "limiterAt48k", { { 4, 30, 0 } }, 0, 48000.0, 240 },
                     LatencyCase{ "parallelPlusPost", { { 0, 23, 0 }, { 1, 33, 1 }, { 2, 33, 2 } }, 1, 48000.0, 1152 },
                     LatencyCase{ "routingModeAbove2IsLinear", { { 0, 23, 0 }, { 1, 33, 1 } }, 7, 48000.0, 1152 },
                     LatencyCase{ "branchClamped", { { 0, 23, 9 }, { 1, 33, -3 } }, 1, 48000.0, 1152 },
                     LatencyCase{ "invalidCodeIgnored", { { 0, 13, 0 } }, 0, 48000.0, 0 }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (HostFacing, NameBusesAndPrograms)
{
    VelmoraAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Velmora");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    // A mismatch ends the test here, since getBus returns null for an index out of range and the
    // next lines dereference it.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

// The processor builds its parameters inside one group, makes that group its
// tree and then holds the tree's nodes apart while it lives: a host must still
// see every parameter in the root unit, in the layout's order, each object the
// one the processor and its state use, and finding a parameter's unit must not
// search the whole tree.
TEST (HostFacing, ParametersSitInTheRootUnitInLayoutOrder)
{
    VelmoraAudioProcessor processor;
    LayoutHarness reference (velmor::buildParameterLayout());
    // The processor's own getParameterTree returns its value tree state and hides the base class
    // method, so the cast is needed to reach the group that a host walks.
    const auto& tree = static_cast<juce::AudioProcessor&> (processor).getParameterTree();
    const auto& flat = processor.getParameters();
    const auto& expected = reference.getParameters();

    EXPECT_TRUE (tree.getSubgroups (true).isEmpty());
    EXPECT_EQ (tree.begin(), tree.end()) << "the tree's nodes are held apart";
    // The loop indexes both lists by the same position, so unequal sizes must end the test.
    ASSERT_EQ (flat.size(), expected.size());

    for (int position = 0; position < flat.size(); ++position)
    {
        auto* parameter = flat[position];
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr) << position;
        EXPECT_EQ (ranged->getParameterID(),
                   dynamic_cast<juce::RangedAudioParameter*> (expected[position])->getParameterID());
        EXPECT_EQ (parameter->getParameterIndex(), position) << ranged->getParameterID();
        // Compares pointers: a lookup by ID must yield the very object in the host's list, not a
        // twin with the same ID.
        EXPECT_EQ (processor.getParameterTree().getParameter (ranged->getParameterID()), parameter)
            << ranged->getParameterID();
    }

    // A host looks each parameter's group up: none (the root unit), for the
    // first, the last and one in between.
    for (const int i : { 0, flat.size() / 2, flat.size() - 1 })
        EXPECT_TRUE (tree.getGroupsForParameter (flat[i]).isEmpty()) << i;
}

// The nodes held apart are the tree adoptGroupAsParameterTree made: every
// parameter once, in order; given back they form the same flat tree, and a
// tree with a subgroup is left where it is.
TEST (HostFacing, HeldParameterNodesGoBackAsTheyCame)
{
    // Takes the layout by reference because a ParameterLayout can be moved but not copied.
    const auto threeFloats = [] (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
    {
        for (int i = 0; i < 3; ++i)
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 },
                                                                     "P", 0.0f, 1.0f, 0.5f));
    };

    juce::AudioProcessorValueTreeState::ParameterLayout flatLayout;
    threeFloats (flatLayout);
    LayoutHarness processor (std::move (flatLayout));
    // A copy of the pointer list, not a reference, so later changes inside the processor cannot
    // alter the yardstick.
    const auto before = processor.getParameters();
    juce::AudioProcessorParameterGroup held;

    velmor::holdParameterNodesApart (processor, held);
    EXPECT_EQ (processor.getParameterTree().begin(), processor.getParameterTree().end());
    EXPECT_EQ (held.getParameters (false), before);
    // The flat list is separate from the group tree, so taking the nodes out leaves the host's
    // parameter indices alone.
    EXPECT_EQ (processor.getParameters(), before);

    velmor::returnParameterNodes (processor, held);
    EXPECT_EQ (held.begin(), held.end());
    EXPECT_EQ (processor.getParameterTree().getParameters (false), before);
    for (auto* parameter : before)
        EXPECT_TRUE (processor.getParameterTree().getGroupsForParameter (parameter).isEmpty());

    juce::AudioProcessorValueTreeState::ParameterLayout groupedLayout;
    threeFloats (groupedLayout);
    // The group has no parameters, so its mere presence has to stop the move.
    groupedLayout.add (std::make_unique<juce::AudioProcessorParameterGroup> ("g", "G", "|"));
    LayoutHarness grouped (std::move (groupedLayout));
    // The return above emptied held, so finding it still empty afterwards proves that no node was
    // moved.
    velmor::holdParameterNodesApart (grouped, held);
    EXPECT_EQ (held.begin(), held.end()) << "a tree with a subgroup stays";
    EXPECT_EQ (grouped.getParameterTree().getParameters (true).size(), 3);
}

TEST (HostFacing, AcceptsMonoOrStereoMainOutputOnly)
{
    VelmoraAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;

    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout)) << "no output bus";

    layout.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));

    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout));

    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout));

    layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();
    layout.inputBuses.add (juce::AudioChannelSet::create7point1());
    // Asks isBusesLayoutSupported directly, because checkBusesLayoutSupported compares bus counts
    // first and would refuse the added input bus on that alone.
    EXPECT_TRUE (processor.isBusesLayoutSupported (layout)) << "input buses are not examined";
}

TEST (HostFacing, EmptyRackHasDefaultTailAndNoLatency)
{
    VelmoraAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 30.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.isPrepared());
    processor.releaseResources();
    EXPECT_FALSE (processor.isPrepared());
}

// Prepares four times with no release in between; a rate of 0 has to be survived and followed by a
// normal one.
TEST (HostFacing, PrepareTwiceAndOddRatesRenderSilence)
{
    VelmoraAudioProcessor processor;

    for (double rate : { 44100.0, 48000.0, 0.0, 96000.0 })
    {
        processor.prepareToPlay (rate, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        // A new AudioBuffer holds undefined samples, so they are zeroed first.
        buffer.applyGain (0.0f);
        // One stray sample stands for leftovers in the host's buffer: the output is exactly 0 only
        // if the processor overwrites or clears it.
        buffer.setSample (0, 0, 1.0f);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << rate;
    }

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);
    processor.releaseResources();
}

TEST (HostFacing, CreatesAndDestroysItsEditor)
{
    VelmoraAudioProcessor processor;
    // Repeated to show that metering comes back on after an earlier editor switched it off.
    for (int round = 0; round < 3; ++round)
    {
        // createEditor hands over ownership, so the unique_ptr is what destroys the editor.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        ASSERT_NE (editor, nullptr);
        EXPECT_TRUE (processor.isMeteringEnabled());
        editor.reset();
        EXPECT_FALSE (processor.isMeteringEnabled());
    }
}

} // namespace
