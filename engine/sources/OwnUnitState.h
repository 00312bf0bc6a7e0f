#pragma once

#include <memory>
#include <new>

namespace velmor
{

/** A private unit's own copy of a state that voice units hold on demand
    (UnitStateSlots): none until first asked for, then made once (a failed
    allocation gives none). A copy of the unit copies the state, so that it
    renders what the unit would. Not for the audio thread. */
template <typename State>
class OwnUnitState
{
public:
    OwnUnitState() = default;
    OwnUnitState (const OwnUnitState& other)
        : state (copyOf (other))
    {
    }
    OwnUnitState& operator= (const OwnUnitState& other)
    {
        if (this != &other)
            state.reset (copyOf (other));
        return *this;
    }
    OwnUnitState (OwnUnitState&&) noexcept = default;
    OwnUnitState& operator= (OwnUnitState&&) noexcept = default;
    ~OwnUnitState() = default;

    /** The state, made on the first call; null when memory ran out. */
    State* take() noexcept
    {
        if (state == nullptr)
            state.reset (new (std::nothrow) State());
        return state.get();
    }

    /** The state if it was made, else null; never allocates. */
    State* get() const noexcept { return state.get(); }

private:
    static State* copyOf (const OwnUnitState& other)
    {
        return other.state != nullptr ? new State (*other.state) : nullptr;
    }

    std::unique_ptr<State> state;
};

} // namespace velmor
