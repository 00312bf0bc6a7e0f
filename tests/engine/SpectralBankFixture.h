#pragma once

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/WavetableBank.h"

#include <memory>

namespace enginetest
{

/** A sample bank that carries spectral frames (and nothing else). */
inline std::shared_ptr<velmor::WavetableBank> bankWithSpectralFrames()
{
    auto sampleData = std::make_unique<velmor::SampleSourceData>();
    sampleData->spectralData = std::make_shared<velmor::SpectralFrameData>();
    auto bank = std::make_shared<velmor::WavetableBank>();
    bank->sampleData = std::move (sampleData);
    return bank;
}

} // namespace enginetest
