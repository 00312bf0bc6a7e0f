#pragma once

#include "engine/EngineEvent.h"

/** Engine events as the tests write them: a note event and a value event
    (controllers, pedal, bend, pressure). */
namespace enginetest
{

inline velmor::EngineEvent noteEvent (velmor::EngineEventType type, int note, int channel = 1, float velocity = 0.8f)
{
    velmor::EngineEvent event;
    event.type = static_cast<int> (type);
    event.note = note;
    event.channel = channel;
    event.velocity = velocity;
    return event;
}

inline velmor::EngineEvent valueEvent (velmor::EngineEventType type, int channel, float value, int controller = 0)
{
    velmor::EngineEvent event;
    event.type = static_cast<int> (type);
    event.channel = channel;
    event.value = value;
    event.controller = controller;
    return event;
}

} // namespace enginetest
