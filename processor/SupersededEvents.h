#pragma once

#include "engine/EngineEvent.h"

namespace velmor
{

/** Thins a block's event list to the newest value of each controller.

    An expression or controller event (mod wheel, channel, poly and member
    pressure, bends, timbre, plain controllers and macro values) only sets a
    value that the engine keeps until the next event of its kind: an event
    that a later one of the same kind, channel and number follows before any
    note, pedal or all-notes event changes nothing that lasts, so it is
    dropped. A note start between the two keeps both, so the note starts from
    the value that stood at its sample. Everything kept stays in list order.

    The engine then handles one event per moved controller per stretch of
    notes instead of one per message, which lets the voices render long runs
    through a dense controller stream and keeps that stream from filling the
    list and crowding out the notes after it.

    Audio thread: allocates nothing (a table of keys, 560 bytes or for lists
    of 128 to 1,024 events 4,462, and for lists of up to 1,024 events a
    128-byte one of marks on the stack); each event's
    key is worked out at most twice, and a kept event moves at most once.
    Returns the new count. */
int dropSupersededEvents (EngineEvent* events, int count) noexcept;

} // namespace velmor
