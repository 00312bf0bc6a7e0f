// The engine sets of the slot engine that run a filter kernel per channel
// and keep no lines: Vector Tap Filter (type 41), Vector Resonant Phase (42),
// Vector Equalizer (48), Vector Ring (49), Vector Formants (50), Contour 24
// (51), Contour Shelf (52), Contour Peak (54) and Contour State (55). Their
// states are plain members; configure maps the value vector onto them every
// 16 samples and process runs both channels on the bounded stereo sample.

#include "fx/algorithms/FxSlotEngine.h"

namespace velmor
{

namespace
{
// These values are matched against the slot's type in both configureKernelSet and
// processKernelSet, so a new kernel needs a case in each switch as well as its prepare and clear
// calls. The numbers are not contiguous: 53, for example, matches no case here and gives false.
constexpr int kTapFilterType = 41, kResonantPhaseType = 42;
constexpr int kEqualizerType = 48, kRingType = 49, kFormantsType = 50;
constexpr int kContour24Type = 51, kContourShelfType = 52;
constexpr int kContourPeakType = 54, kContourStateType = 55;
} // namespace

// Prepares every kernel whatever the current type is, so a later change of type finds its kernel
// already set to the sample rate. A new sample rate has to pass through here again. Unlike the
// other three methods it is not noexcept.
void FxSlotEngine::prepareKernelSets()
{
    auto& k = kernelSets;
    k.tapFilter.prepare (sampleRate);
    for (auto& channel : k.resonantPhase)
        channel.prepare (sampleRate);
    k.equalizer.prepare (sampleRate);
    k.ring.prepare (sampleRate);
    k.formants.prepare (sampleRate);
    k.contour24.prepare (sampleRate);
    k.contourShelf.prepare (sampleRate);
    for (auto& channel : k.contourPeak)
        channel.prepare (sampleRate);
    k.contourState.prepare (sampleRate);
}

// Clears all kernels, not just the one in use, so no set keeps the signal state of an earlier
// type.
void FxSlotEngine::resetKernelSets() noexcept
{
    auto& k = kernelSets;
    k.tapFilter.clear();
    for (auto& channel : k.resonantPhase)
        channel.clear();
    k.equalizer.clear();
    k.ring.clear();
    k.formants.clear();
    k.contour24.clear();
    k.contourShelf.clear();
    for (auto& channel : k.contourPeak)
        channel.clear();
    k.contourState.clear();
}

// The return value tells the caller whether the type belongs to this group. The same slots of the
// value vector mean different things for each type, so the values must already be those of the
// current type.
bool FxSlotEngine::configureKernelSet() noexcept
{
    auto& k = kernelSets;
    const auto& v = engineSetValues;
    switch (type)
    {
        case kTapFilterType:
            k.tapFilter.configure (v, settingsCopy.mode);
            return true;
        case kResonantPhaseType:
            // Both channels get the same parameters and differ only in their state. The second
            // value is a percentage, scaled in double: 50 becomes 0.5.
            for (auto& channel : k.resonantPhase)
                channel.setParameters (v[0], static_cast<double> (v[1]) * 0.01, v[2]);
            return true;
        case kEqualizerType:
            k.equalizer.configure (v);
            return true;
        case kRingType:
            k.ring.configure (v);
            return true;
        case kFormantsType:
            k.formants.configure (v);
            return true;
        case kContour24Type:
            k.contour24.configure (v);
            return true;
        case kContourShelfType:
            k.contourShelf.configure (v);
            return true;
        case kContourPeakType:
            // The last three values are percentages taken as fractions, so 25 becomes 0.25; the
            // first passes unscaled.
            for (auto& channel : k.contourPeak)
                channel.configure (v[0], v[1] * 0.01f, v[2] * 0.01f, v[3] * 0.01f);
            return true;
        case kContourStateType:
            k.contourState.configure (v, settingsCopy.mode);
            return true;
        default:
            return false;
    }
}

// Works in place and must handle the same types as configureKernelSet, or a kernel would be
// configured but never run.
bool FxSlotEngine::processKernelSet (float& left, float& right) noexcept
{
    auto& k = kernelSets;
    switch (type)
    {
        case kTapFilterType:
            k.tapFilter.processSample (left, right);
            return true;
        case kResonantPhaseType:
            // Element 0 belongs to the left channel and element 1 to the right; swapping them
            // between samples would mix the channels' filter memories.
            left = k.resonantPhase[0].processSample (left);
            right = k.resonantPhase[1].processSample (right);
            return true;
        case kEqualizerType:
            k.equalizer.processSample (left, right);
            return true;
        case kRingType:
            k.ring.processSample (left, right);
            return true;
        case kFormantsType:
            k.formants.processSample (left, right);
            return true;
        case kContour24Type:
            k.contour24.processSample (left, right);
            return true;
        case kContourShelfType:
            k.contourShelf.processSample (left, right);
            return true;
        case kContourPeakType:
            left = k.contourPeak[0].processSample (left);
            right = k.contourPeak[1].processSample (right);
            return true;
        case kContourStateType:
            k.contourState.processSample (left, right);
            return true;
        // For a type outside this group both samples stay as they came in.
        default:
            return false;
    }
}

} // namespace velmor
