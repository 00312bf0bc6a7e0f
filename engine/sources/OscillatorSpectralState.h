#pragma once

namespace velmor
{

/** The spectral working state of one oscillator unit. The processor builds
    these lazily on the message thread and installs them into the engine's
    spectral slots; the engine owns and destroys them. Its buffers arrive with
    the spectral sources. */
struct OscillatorSpectralState
{
};

} // namespace velmor
