/*
 * Last-note priority without a list: a press overwrites the note's single entry with its stamp,
 * and a scan over the entries finds the held one with the largest stamp, so a release needs no
 * reordering.
 */
#include "engine/MonoNoteStack.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void MonoNoteStack::press (int note, float velocity, int channel, bool fixedVelocity, uint64_t pressStamp) noexcept
{
    auto& entry = entries[static_cast<size_t> (std::clamp (note, 0, noteCount - 1))];
    entry.held = true;
    entry.velocity = std::isfinite (velocity) ? std::clamp (velocity, 0.0f, 1.0f) : 0.0f;
    entry.fixedVelocity = fixedVelocity;
    entry.channel = std::clamp (channel, 1, 16);
    entry.pressStamp = pressStamp;
}

int MonoNoteStack::latestHeldNote() const noexcept
{
    int latest = -1;
    uint64_t latestStamp = 0;

    for (int n = 0; n < noteCount; ++n)
    {
        const auto& entry = entries[static_cast<size_t> (n)];
        // The latest < 0 test lets a held note with stamp 0 be chosen; on equal stamps the lower
        // note stays.
        if (entry.held && (latest < 0 || entry.pressStamp > latestStamp))
        {
            latest = n;
            latestStamp = entry.pressStamp;
        }
    }

    return latest;
}

} // namespace velmor
