// Matching MIDI messages against the hardware XY axes on the audio thread:
// the candidates one message offers (7-bit controller, 14-bit pair, pitch
// bend, channel pressure), the learn that takes the first control to travel
// far enough, calibration ranges and the mapped axis values.

#include "processor/HardwareXyMatch.h"

#include "processor/HardwareXyControllerFilter.h"

#include <algorithm>

namespace velmor::hardwarexy
{
namespace
{

constexpr int kLastController = 127;
constexpr int kFirstLeastSignificant = 32;
constexpr int kFirstUnpairedController = 64;
constexpr int kSevenBitSteps = 127;
constexpr int kFourteenBitSteps = 16383;
constexpr int kPairShift = 128; // most significant x 128 + least significant
constexpr uint64_t kLearnAxisMask = 0x3;
constexpr int kLearnGenerationShift = 2;

/** One reading a message offers: source type (HardwareXyAxis::source...), controller, value 0..1. */
struct Candidate
{
    int type = HardwareXyAxis::sourceNone;
    int controller = 0;
    float value = 0.0f;
};

struct Candidates
{
    std::array<Candidate, 2> items{};
    int count = 0;

    void add (int type, int controller, float value) noexcept { items[(size_t) count++] = { type, controller, value }; }
};

float pairValue (const HardwareXyLearnTables& tables, int channelIndex, int pair) noexcept
{
    const int most = tables.mostSignificant[(size_t) channelIndex][(size_t) pair];
    const int least = tables.leastSignificant[(size_t) channelIndex][(size_t) pair];
    return static_cast<float> (most * kPairShift + least) / static_cast<float> (kFourteenBitSteps);
}

bool pairSeen (const HardwareXyLearnTables& tables, int channelIndex, int pair) noexcept
{
    const uint32_t bit = 1u << pair;
    return (tables.mostSeen[(size_t) channelIndex] & bit) != 0 && (tables.leastSeen[(size_t) channelIndex] & bit) != 0;
}

/** The candidates of a controller; each half of a pair is remembered, and a
    pair whose other half has arrived on the channel is offered first. */
void addControllerCandidates (
    HardwareXyLearnTables& tables, int channelIndex, int controller, int value, Candidates& out) noexcept
{
    const int clamped = std::clamp (value, 0, kSevenBitSteps);

    if (controller < kFirstUnpairedController && rememberPairHalf (tables, channelIndex, controller, clamped))
    {
        const int pair = controller % kFirstLeastSignificant;
        out.add (HardwareXyAxis::sourceControllerPair, pair, pairValue (tables, channelIndex, pair));
    }

    out.add (HardwareXyAxis::sourceController, controller, (float) clamped / (float) kSevenBitSteps);
}

bool isControllerSource (int source) noexcept
{
    return source == HardwareXyAxis::sourceController || source == HardwareXyAxis::sourceControllerPair;
}

/** What an axis word listens to, read without its range: matching a
    message needs only these, and the range is unpacked once one matches. */
struct AxisRouting
{
    int source = HardwareXyAxis::sourceNone;
    int controller = 0;
    int channel = 0;
};

AxisRouting routingOf (uint64_t word) noexcept
{
    return { static_cast<int> ((word >> kSourceShift) & kSourceMask),
             static_cast<int> (word & kControllerMask),
             static_cast<int> ((word >> kChannelShift) & kChannelMask) };
}

/** Whether an axis may listen to a message of this kind, channel and
    controller: false only when no candidate of the message can match it. */
bool mayListen (uint64_t word, int kind, int channel, int controller) noexcept
{
    const auto axis = routingOf (word);
    if (axis.source == HardwareXyAxis::sourceNone || (axis.channel != 0 && axis.channel != channel))
        return false;

    switch (kind)
    {
        case kMessageController:
            if (axis.source == HardwareXyAxis::sourceController)
                return axis.controller == controller;
            return axis.source == HardwareXyAxis::sourceControllerPair && controller < kFirstUnpairedController &&
                   controller % kFirstLeastSignificant == axis.controller;
        case kMessagePitchBend:
            return axis.source == HardwareXyAxis::sourcePitchBend;
        case kMessagePressure:
            return axis.source == HardwareXyAxis::sourceChannelPressure;
        default:
            return false;
    }
}

/** Whether `axis` listens to the candidate's control on `channel`. */
bool axisListensTo (const AxisRouting& axis, int channel, const Candidate& candidate) noexcept
{
    return axis.source == candidate.type && (axis.channel == 0 || axis.channel == channel) &&
           (!isControllerSource (axis.source) || axis.controller == candidate.controller);
}

/** Whether the other axis already uses the candidate's control: the same
    control on a channel it hears, or one half of a pair that it uses whole
    (and the pair of a controller that it uses alone). */
bool otherAxisUses (const AxisRouting& other, int channel, const Candidate& candidate) noexcept
{
    if (other.source == HardwareXyAxis::sourceNone || (other.channel != 0 && other.channel != channel))
        return false;

    if (other.source == candidate.type)
        return !isControllerSource (other.source) || other.controller == candidate.controller;

    const auto halvesOf = [] (int pair, int controller)
    { return controller == pair || controller == pair + kFirstLeastSignificant; };

    if (other.source == HardwareXyAxis::sourceControllerPair && candidate.type == HardwareXyAxis::sourceController)
        return halvesOf (other.controller, candidate.controller);

    if (other.source == HardwareXyAxis::sourceController && candidate.type == HardwareXyAxis::sourceControllerPair)
        return halvesOf (candidate.controller, other.controller);

    return false;
}

int statisticIndex (const Candidate& candidate) noexcept
{
    switch (candidate.type)
    {
        case HardwareXyAxis::sourceControllerPair:
            return HardwareXyLearnTables::pairStatistics + candidate.controller;
        case HardwareXyAxis::sourcePitchBend:
            return HardwareXyLearnTables::pitchBendStatistic;
        case HardwareXyAxis::sourceChannelPressure:
            return HardwareXyLearnTables::pressureStatistic;
        default:
            return candidate.controller;
    }
}

void widenMinimum (std::atomic<float>& minimum, float value) noexcept
{
    float seen = minimum.load();
    while (value < seen && !minimum.compare_exchange_weak (seen, value))
    {
    }
}

void widenMaximum (std::atomic<float>& maximum, float value) noexcept
{
    float seen = maximum.load();
    while (value > seen && !maximum.compare_exchange_weak (seen, value))
    {
    }
}

/** Runs an armed learn over the candidates; true when it assigned an axis. */
bool learn (HardwareXyState& state, HardwareXyLearnTables& tables, int channel, const Candidates& candidates) noexcept
{
    const uint64_t request = state.learnRequest.load();
    const int axisCode = static_cast<int> (request & kLearnAxisMask);
    if (axisCode != 1 && axisCode != 2)
        return false;

    const uint64_t generation = request >> kLearnGenerationShift;
    if (generation != tables.learnGeneration)
    {
        for (auto& channelTravel : tables.travel)
            channelTravel.fill ({});
        tables.learnGeneration = generation;
    }

    const int target = axisCode - 1;
    const auto other = routingOf (state.axisWords[1 - target].load());
    const int channelIndex = channel - 1;

    for (int i = 0; i < candidates.count && state.learnRequest.load() == request; ++i)
    {
        const auto& candidate = candidates.items[(size_t) i];
        const bool sevenBit = candidate.type == HardwareXyAxis::sourceController;

        if (sevenBit && isNeverLearned (candidate.controller))
            continue;
        if (otherAxisUses (other, channel, candidate))
            continue;
        // A controller that arrives as half of a pair is learned as the pair.
        if (sevenBit && candidate.controller < kFirstUnpairedController &&
            pairSeen (tables, channelIndex, candidate.controller % kFirstLeastSignificant))
            continue;

        auto& travel = tables.travel[(size_t) channelIndex][(size_t) statisticIndex (candidate)];
        travel.minimum = std::min (travel.minimum, candidate.value);
        travel.maximum = std::max (travel.maximum, candidate.value);
        if (travel.maximum - travel.minimum < kLearnTravel)
            continue;

        // An editor that cancelled or re-armed the learn meanwhile wins.
        uint64_t expected = request;
        if (!state.learnRequest.compare_exchange_strong (expected, 0))
            return false;

        HardwareXyAxis axis;
        axis.source = candidate.type;
        axis.controller = candidate.controller;
        axis.channel = channel;
        state.axisWords[target].exchange (sanitiseAndPack (axis));
        state.enabled.store (true);
        return true;
    }

    return false;
}

} // namespace

std::array<uint64_t, 2> controllersHeardBy (uint64_t xWord, uint64_t yWord) noexcept
{
    std::array<uint64_t, 2> heard{};
    const auto hear = [&heard] (int controller)
    {
        if (controller >= 0 && controller <= kLastController)
            heard[(size_t) controller >> 6] |= uint64_t{ 1 } << (controller & 63);
    };
    for (const uint64_t word : { xWord, yWord })
    {
        const auto axis = routingOf (word);
        if (axis.source == HardwareXyAxis::sourceController)
            hear (axis.controller);
        else if (axis.source == HardwareXyAxis::sourceControllerPair && axis.controller < kFirstLeastSignificant)
        {
            hear (axis.controller);
            hear (axis.controller + kFirstLeastSignificant);
        }
    }
    return heard;
}

bool isNeverLearned (int controller) noexcept
{
    constexpr int bankSelect = 0, bankSelectFine = 32, sustain = 64, firstParameterNumber = 98,
                  lastParameterNumber = 101, firstModeMessage = 120;
    return controller == bankSelect || controller == bankSelectFine || controller == sustain ||
           (controller >= firstParameterNumber && controller <= lastParameterNumber) || controller >= firstModeMessage;
}

namespace
{

/** The whole match of a message that an axis may hear or a learn waits for;
    kept out of line so that the short way in match stays short. */
[[gnu::noinline]] MatchResult matchInFull (
    HardwareXyState& state, HardwareXyLearnTables& tables, int kind, int channel, int controller, int value) noexcept
{
    MatchResult result;

    Candidates candidates;
    switch (kind)
    {
        case kMessageController:
            if (controller < 0 || controller > kLastController)
                return result;
            addControllerCandidates (tables, channel - 1, controller, value, candidates);
            break;
        case kMessagePitchBend:
            candidates.add (HardwareXyAxis::sourcePitchBend,
                            0,
                            (float) std::clamp (value, 0, kFourteenBitSteps) / (float) kFourteenBitSteps);
            break;
        case kMessagePressure:
            candidates.add (HardwareXyAxis::sourceChannelPressure,
                            0,
                            (float) std::clamp (value, 0, kSevenBitSteps) / (float) kSevenBitSteps);
            break;
        default:
            return result;
    }

    result.learned = learn (state, tables, channel, candidates);

    for (int axisIndex = 0; axisIndex < 2; ++axisIndex)
    {
        const uint64_t word = state.axisWords[axisIndex].load();
        const auto routing = routingOf (word);
        if (routing.source == HardwareXyAxis::sourceNone)
            continue;

        for (int i = 0; i < candidates.count; ++i)
        {
            const auto& candidate = candidates.items[(size_t) i];
            if (!axisListensTo (routing, channel, candidate))
                continue;

            state.lastValue[axisIndex].store (candidate.value);

            if (state.calibrating.load())
            {
                widenMinimum (state.observedMinimum[axisIndex], candidate.value);
                widenMaximum (state.observedMaximum[axisIndex], candidate.value);
            }
            else if (state.enabled.load())
            {
                const auto axis = unpack (word);
                float mapped =
                    std::clamp ((candidate.value - axis.minimum) / (axis.maximum - axis.minimum), 0.0f, 1.0f);
                if (axis.inverted)
                    mapped = 1.0f - mapped;

                result.axisMask |= 1u << axisIndex;
                (axisIndex == 0 ? result.x : result.y) = mapped;
            }
        }
    }

    return result;
}

} // namespace

MatchResult
match (HardwareXyState& state, HardwareXyLearnTables& tables, int kind, int channel, int controller, int value) noexcept
{
    if (channel < 1 || channel > HardwareXyLearnTables::channels)
        return {};

    // Most messages of a dense stream move no axis and find no learn armed:
    // they only leave their half of a pair behind.
    const int armedAxis = static_cast<int> (state.learnRequest.load() & kLearnAxisMask);
    if (armedAxis != 1 && armedAxis != 2 && !mayListen (state.axisWords[0].load(), kind, channel, controller) &&
        !mayListen (state.axisWords[1].load(), kind, channel, controller))
    {
        if (kind == kMessageController && controller >= 0 && controller < kFirstUnpairedController)
            rememberPairHalf (tables, channel - 1, controller, std::clamp (value, 0, kSevenBitSteps));
        return {};
    }

    return matchInFull (state, tables, kind, channel, controller, value);
}

} // namespace velmor::hardwarexy
