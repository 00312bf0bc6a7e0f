#pragma once

#include "OutputHash.h"

#include <cstdint>
#include <functional>
#include <vector>

/** The passage of the filter regression guards: two notes struck, a third
    joining a third of the way in, a change of the sound in the middle of the
    held chord, then the release; every output sample goes into one hash. */
namespace voicetest
{

struct MidNoteChangeCase
{
    using SnapshotEdit = std::function<void (velmor::EngineParameterSnapshot&)>;

    const char* label;
    SnapshotEdit setUp;
    SnapshotEdit change; ///< applied before changeBlock; may be empty
    uint64_t expectedHash;

    static constexpr int heldBlocks = 48;
    static constexpr int changeBlock = 20;
    static constexpr int releasedBlocks = 16;
};

inline OutputHash renderMidNoteChange (const MidNoteChangeCase& c)
{
    auto snapshot = HashedRender::startingSnapshot();
    c.setUp (*snapshot);

    HashedRender rig (*snapshot);
    using Type = velmor::EngineEventType;
    rig.renderBlock ({ noteEvent (Type::noteOn, 45, 0.8f, 0), noteEvent (Type::noteOn, 57, 0.6f, 31) });
    for (int b = 1; b < MidNoteChangeCase::heldBlocks; ++b)
    {
        if (b == MidNoteChangeCase::changeBlock && c.change)
        {
            c.change (*snapshot);
            rig.engine->applyParameterSnapshot (*snapshot);
        }
        rig.renderBlock (b == MidNoteChangeCase::heldBlocks / 3 ? std::vector{ noteEvent (Type::noteOn, 64, 1.0f, 77) }
                                                                : std::vector<velmor::EngineEvent>{});
    }
    rig.renderBlock ({ noteEvent (Type::noteOff, 45, 0.0f, 0),
                       noteEvent (Type::noteOff, 57, 0.0f, 3),
                       noteEvent (Type::noteOff, 64, 0.0f, 11) });
    for (int b = 0; b < MidNoteChangeCase::releasedBlocks; ++b)
        rig.renderBlock ({});
    return rig.hash;
}

} // namespace voicetest
