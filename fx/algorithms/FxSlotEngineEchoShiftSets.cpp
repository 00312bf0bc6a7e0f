// The echo and shift engine sets of the slot engine: Spectrum Pitch Echo
// (type 44) and Vector Shift (46), which keep their delay memory in the
// slot's history lines and write it themselves, and Vector Echo (45), whose
// two 16-second lines begin in the history lines and go on in the model
// region of the slot's sample block.

#include "fx/algorithms/FxSlotEngine.h"

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>

namespace velmor
{

namespace
{
constexpr int kSpectrumPitchEchoType = 44;
constexpr int kVectorEchoType = 45;
constexpr int kVectorShiftType = 46;
/** Spectrum Pitch Echo reads no further back than this far from the history's end. */
constexpr int32_t kPitchEchoHistoryRoom = 8;
} // namespace

std::size_t FxSlotEngine::echoShiftFloatsFor (double fs, std::size_t historySamples) noexcept
{
    return VectorEchoFx::extensionFloatsFor (fs, static_cast<int32_t> (historySamples));
}

void FxSlotEngine::prepareEchoShiftSets() noexcept
{
    vectorEcho.prepare (sampleRate);
    pitchEcho.prepare (sampleRate);
    vectorShift.prepare (sampleRate);
}

void FxSlotEngine::attachEchoShiftSets (float* models) noexcept
{
    vectorEcho.attach (historyLeft, historyRight, historyLength, models);
}

void FxSlotEngine::resetEchoShiftSets() noexcept
{
    vectorEcho.reset();
    pitchEcho.reset();
    vectorShift.reset();
}

bool FxSlotEngine::configureEchoShiftSet() noexcept
{
    auto& v = engineSetValues;
    const auto& c = settingsCopy;
    switch (type)
    {
        case kSpectrumPitchEchoType:
            if (c.tempoSync)
                v[0] = fxDivisionToNoteLength (c.divisionIndex) * static_cast<float> (60000.0 / c.tempoBpm);
            pitchEcho.configure (v, c.mode, static_cast<double> (historyLength - kPitchEchoHistoryRoom));
            return true;
        case kVectorEchoType:
            vectorEcho.configure (v, c.mode, c.tempoBpm);
            return true;
        case kVectorShiftType:
            vectorShift.applyControls (v, c.mode, c.tempoBpm, historyLength);
            return true;
        default:
            return false;
    }
}

bool FxSlotEngine::processEchoShiftSet (float& left, float& right) noexcept
{
    std::array<float, 2> writes{};
    switch (type)
    {
        case kSpectrumPitchEchoType:
            writes = pitchEcho.processSample (left, right, *this, settingsCopy.quality);
            break;
        case kVectorEchoType:
            vectorEcho.processSample (left, right);
            return true;
        case kVectorShiftType:
            writes = vectorShift.processSample (left, right, *this);
            break;
        default:
            return false;
    }
    // These models write the history themselves; it advances after them.
    historyLeft[historyWrite] = writes[0];
    historyRight[historyWrite] = writes[1];
    if (++historyWrite >= historyLength)
        historyWrite = 0;
    historyFilled = std::min (historyFilled + 1, historyLength - 1);
    return true;
}

} // namespace velmor
