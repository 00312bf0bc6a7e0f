#pragma once

#include "engine/snapshot/ArpSequencerSettings.h"
#include "engine/snapshot/LfoSettings.h"
#include "engine/snapshot/ModulationRouteRecord.h"
#include "engine/snapshot/MsegSettings.h"
#include "engine/snapshot/SynthParameterBlocks.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace velmor
{

/** Block 14: the eight LFOs and their versioned rate, sync and level values. */
struct LfoBlock
{
    std::array<LfoSettings, 8> lfos {};
    std::array<bool, 4> lfo5to8Enabled {};
    std::array<float, 8> ratePosition { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f }; ///< -1 = not set
    std::array<bool, 8> rateLaw {};
    std::array<int32_t, 8> syncGrid {};                                                         ///< 0..3
    std::array<float, 4> envelopeLevels { 2.0f, 2.0f, 2.0f, 2.0f };                             ///< 2 = not set
    std::array<float, 8> lfoLevels { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f };          ///< 2 = not set
};

/** Block 15: ENV 2..8 and the modulation controller number. */
struct EnvelopeBlock
{
    std::array<EnvelopeSettings, 7> envelopes { EnvelopeSettings::defaultsFor (2), EnvelopeSettings::defaultsFor (3),
                                                EnvelopeSettings::defaultsFor (4), EnvelopeSettings::defaultsFor (5),
                                                EnvelopeSettings::defaultsFor (6), EnvelopeSettings::defaultsFor (7),
                                                EnvelopeSettings::defaultsFor (8) };
    int32_t modMidiCcNumber = 2;

    /** ENV n, n = 2..8. */
    EnvelopeSettings& envelope (int number) noexcept { return envelopes[static_cast<size_t> (number - 2)]; }
    const EnvelopeSettings& envelope (int number) const noexcept { return envelopes[static_cast<size_t> (number - 2)]; }
};

/** Every synth parameter that the engine and the voices read, in block order.

    The engine keeps a byte-exact copy of this record to detect changes, so it
    holds only trivially copyable fields and every byte of it, the gaps between
    fields included, is defined: the default constructor copies a canonical image
    that was zero-filled before its fields were set. Copy it with copyBytes()
    and compare it with sameBytes() (or ==). */
struct SynthParameterBlock
{
    static constexpr int routeCount = 72;
    static constexpr int userRouteCount = 64;
    static constexpr int transferCurveCount = 16;

    SynthParameterBlock() noexcept;

    struct MemberDefaultsTag {};
    /** Sets the member defaults only; the gaps keep whatever the storage held. */
    explicit SynthParameterBlock (MemberDefaultsTag) noexcept {}

    std::array<CurveBank, 2> filterCurves {};            // 1
    FilterPairBlock filterPair {};                       // 2
    std::array<SourceBlock, 4> sources {};               // 3
    SourceSwitchBlock sourceSwitches {};                 // 4
    SourceCoreBlock sourceCore {};                       // 5
    AudioGraphBlock audioGraph {};                       // 6
    PitchReferenceBlock pitchReference {};               // 7
    FilterRoutingBlock filterRouting {};                 // 8
    SceneBlock scene {};                                 // 9
    VectorMotionSettings vectorMotion {};                // 10
    SubNoiseBlock subNoise {};                           // 11
    ContourBlock contours {};                            // 12
    NoteHandlingBlock noteHandling {};                   // 13
    LfoBlock lfoBlock {};                                // 14
    EnvelopeBlock envelopeBlock {};                      // 15
    std::array<MsegSettings, 4> msegs {};                // 16
    std::array<ModulationRouteRecord, routeCount> routes {}; // 17
    ArpSequencerSettings arpSequencer {};                // 18
    FinishBlock finish {};                               // 19
    VelocityBlock velocity {};                           // 20
    std::array<ModTransferCurve, transferCurveCount> transferCurves {}; // 21
    RandomStreamBlock randomStreams {};                  // 22
    std::array<CurveBank, 2> filter34Curves {};          // curves of filters 3 and 4
    VoiceExtrasBlock voiceExtras {};

    /** Copies every byte, gaps included. */
    static void copyBytes (SynthParameterBlock& destination, const SynthParameterBlock& source) noexcept;

    /** True when both records hold the same bytes. */
    static bool sameBytes (const SynthParameterBlock& a, const SynthParameterBlock& b) noexcept;

    bool operator== (const SynthParameterBlock& other) const noexcept { return sameBytes (*this, other); }
};

static_assert (std::is_trivially_copyable_v<SynthParameterBlock>, "the synth block is compared and copied byte for byte");
static_assert (std::is_trivially_destructible_v<SynthParameterBlock>);

} // namespace velmor
