/*
 * Picks the first active parameter generation, in the order circuit, voltage switch, second
 * generation, legacy, and fills a fresh record from it. The two generation helpers settle the
 * model first, then test the requested response against that record and replace a refused one with
 * a default. That test reduces the record's switches, kernel and model to one bit mask of accepted
 * responses and looks up a single bit.
 */
#include "engine/filters/FilterSetupResolution.h"

#include <algorithm>

namespace velmor
{
namespace
{

constexpr int responseBit (FilterResponse response) noexcept
{
    return 1 << static_cast<int> (response);
}

constexpr int lowPassOnly = responseBit (FilterResponse::lowPass);
constexpr int lowHighBand =
    lowPassOnly | responseBit (FilterResponse::highPass) | responseBit (FilterResponse::bandPass);
// Bits 1, 2, 4 and 16, so 23. Bypass would be bit 8, but it stays out of the masks because
// isResponseValidForModel accepts it before reading one.
constexpr int lowHighBandNotch = lowHighBand | responseBit (FilterResponse::notch);
constexpr int cleanResponses = lowHighBandNotch | responseBit (FilterResponse::peak);
constexpr int combResponses = responseBit (FilterResponse::combPlus) | responseBit (FilterResponse::combMinus);
constexpr int formantResponses = responseBit (FilterResponse::vowelMorph);

/** Responses a kernel accepts; 0 means the kernel does not decide. */
int kernelResponses (int kernel) noexcept
{
    if (kernel == 14)
        return lowPassOnly | responseBit (FilterResponse::highPass);
    if (kernel == 13 || kernel == 1)
        return lowHighBand;
    if (kernel >= 2 && kernel <= 12)
        return lowPassOnly;
    return 0;
}

/** Responses an engine model accepts when no kernel or switch restricts it. */
int modelResponses (int model, bool legacyModel) noexcept
{
    // Legacy models below 7 share one mask, so legacy model 3 takes low, high and band pass
    // instead of the comb responses below.
    if (model < 7 && legacyModel)
        return lowHighBand;

    switch (model)
    {
        case 0:
            return cleanResponses;
        case 1:
            return lowPassOnly;
        case 2:
        case 4:
            return lowHighBandNotch;
        case 3:
            return combResponses;
        case 5:
            return formantResponses;
        case 6:
            return lowPassOnly;
        case 7:
        case 8:
        case 9:
        case 10:
            return lowPassOnly;
        case 11:
            return lowHighBandNotch;
        default:
            return 0;
    }
}

// The first rule that applies decides alone; masks are not combined. With feedbackDrive on, kernel
// 13 is not consulted and only low pass remains, although that kernel would allow three responses.
int allowedResponses (const ui::FilterResponseInputs& inputs) noexcept
{
    if (inputs.feedbackDrive)
        return lowPassOnly;
    if (const int byKernel = kernelResponses (inputs.kernel); byKernel != 0)
        return byKernel;
    if (inputs.phaseBlend)
        return lowPassOnly;
    if (inputs.steepSplit && !inputs.legacyModel)
        return lowHighBandNotch;
    return modelResponses (inputs.model, inputs.legacyModel);
}

// Choices outside the table clamp to its ends: -2 reads as choice 0 (low pass), 12 as choice 9,
// whose code is 3 (bypass).
int responseForChoice (int choice) noexcept
{
    return responseChoiceCodes[static_cast<std::size_t> (std::clamp (choice, 0, 9))];
}

void resolveCircuitGeneration (ui::FilterResponseInputs& result,
                               int modelV4,
                               int responseChoice,
                               bool slopeSwitch,
                               int duoRevision,
                               int dcoHighPass,
                               float circuitP1,
                               float circuitP2) noexcept
{
    // Must be cleared before the response check: a new record starts as legacy, and with the flag
    // set model 2 would refuse notch.
    result.legacyModel = false;
    if (modelV4 == 6)
    {
        // The sixth circuit entry is the plain OTA 12 model under its legacy code.
        result.model = 2;
        result.modelCode = 3;
    }
    else
    {
        // Entries above 6 land on the fifth circuit: 8 gives model 11 and code 111. The caller
        // passes nothing below 1, so the model stays within 7 to 11.
        const int circuit = std::min (modelV4, 5);
        result.model = 6 + circuit;
        result.modelCode = 106 + circuit;
    }

    result.circuitP1 = circuitP1;
    result.circuitP2 = circuitP2;
    result.duoRevision = std::clamp (duoRevision, 0, 2);
    result.dcoHighPass = std::clamp (dcoHighPass, 0, 3);

    switch (result.model)
    {
        case 7:
        case 8:
        case 9:
            result.steepSlope = true;
            break;
        case 10:
            result.steepSlope = result.duoRevision != 0;
            break;
        case 11:
            result.steepSlope = slopeSwitch;
            break;
        default:
            result.steepSlope = false;
            break;
    }

    result.response = responseForChoice (responseChoice);
    // Model 8 asked for choice 2 (high pass) falls back to low pass here, while choice 9 keeps
    // bypass.
    if (!isResponseValidForModel (result, result.response))
        result.response = static_cast<int> (FilterResponse::lowPass);
}

void resolveSecondGeneration (ui::FilterResponseInputs& result,
                              int modelV2,
                              int responseChoice,
                              bool slopeSwitch) noexcept
{
    static constexpr std::array<int, 5> modelsOfChoice{ 0, 1, 4, 5, 3 };
    // Needs modelV2 from 1 to 5, which the caller's clamp ensures. Entry 3 picks model 4 and
    // reports code 103.
    result.model = modelsOfChoice[static_cast<std::size_t> (modelV2 - 1)];
    result.legacyModel = false;
    result.steepSlope = slopeSwitch;
    result.modelCode = 100 + modelV2;

    // Models 5 and 3 refuse low pass, so each needs a default from its own mask; otherwise the
    // fallback below would store another refused code.
    int defaultResponse = static_cast<int> (FilterResponse::lowPass);
    if (result.model == 5)
        defaultResponse = static_cast<int> (FilterResponse::vowelMorph);
    else if (result.model == 3)
        defaultResponse = static_cast<int> (FilterResponse::combPlus);

    result.response = responseChoice == 0 ? defaultResponse : responseForChoice (responseChoice);
    if (!isResponseValidForModel (result, result.response))
        result.response = defaultResponse;
}

} // namespace

bool ui::FilterResponseInputs::isResponseAvailable (int candidate) const noexcept
{
    return isResponseValidForModel (*this, candidate);
}

bool isResponseValidForModel (const ui::FilterResponseInputs& inputs, int response) noexcept
{
    if (response == static_cast<int> (FilterResponse::bypass))
        return true;
    // Keeps the shift below defined, since shifting by a negative count is undefined behaviour.
    if (response < 0 || response >= filterResponseCount)
        return false;
    return (allowedResponses (inputs) & (1 << response)) != 0;
}

ui::FilterResponseInputs resolveFilterSetup (int legacyModel,
                                             int legacyMode,
                                             int modelV2,
                                             int responseChoice,
                                             bool slopeSwitch,
                                             bool voltageSwitch,
                                             int modelV4,
                                             int duoRevision,
                                             int dcoHighPass,
                                             float circuitP1,
                                             float circuitP2) noexcept
{
    ui::FilterResponseInputs result;

    if (modelV4 >= 1)
    {
        resolveCircuitGeneration (
            result, modelV4, responseChoice, slopeSwitch, duoRevision, dcoHighPass, circuitP1, circuitP2);
        return result;
    }

    if (voltageSwitch)
    {
        result.model = 6;
        result.response = responseChoice == 9 ? static_cast<int> (FilterResponse::bypass)
                                              : static_cast<int> (FilterResponse::lowPass);
        result.legacyModel = false;
        result.steepSlope = true;
        result.modelCode = 106;
        return result;
    }

    // Clamping first sends a negative value on to the legacy branch and anything above 5 to the
    // fifth entry.
    if (const int clampedV2 = std::clamp (modelV2, 0, 5); clampedV2 >= 1)
    {
        resolveSecondGeneration (result, clampedV2, responseChoice, slopeSwitch);
        return result;
    }

    result.model = std::clamp (legacyModel, 0, 3);
    // Modes 0 to 3 equal the codes of low, high and band pass and bypass, which legacy models all
    // accept, so no check follows.
    result.response = std::clamp (legacyMode, 0, 3);
    result.legacyModel = true;
    result.steepSlope = result.model == 1;
    // Gives 1 to 4; model 2 yields 3, the code the sixth circuit entry also reports.
    result.modelCode = result.model + 1;
    return result;
}

} // namespace velmor
