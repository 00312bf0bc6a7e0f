#pragma once

#include "engine/sources/UnitStateSlots.h"

#include <memory>

namespace velmor
{

struct OscillatorSpectralState;
struct SpectralSynthesisBuffer;

/** The spectral states of an engine's voice units (about 45 KB each, held
    on demand as UnitStateSlots describes), and the one synthesis buffer all
    of them share: every voice renders on one thread. The processor fills a
    source's units in use when it installs a bank with spectral frames. */
class SpectralStateSlots : public UnitStateSlots<OscillatorSpectralState>
{
public:
    SpectralStateSlots();
    ~SpectralStateSlots();

private:
    static void prepare (OscillatorSpectralState& state, void* owner) noexcept;

    std::unique_ptr<SpectralSynthesisBuffer> synthesis;
};

} // namespace velmor
