#include "Bench.h"

#include "tests/support/LayoutHarness.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace
{
// An open editor binds a few hundred controls; 600 is a full editor with its panels.
constexpr int boundControls = 600;
constexpr int repeats = 200;
constexpr double budgetMicros = 50.0;

/** One bound control leaving the registry while 599 others stay: the owner is
    found by a scan, its control's nine binding keys are cleared, and the record
    goes. The owner is registered again (untimed) between the runs. */
void benchUnregister()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (
        std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "value", 1 }, "Value", 0.0f, 1.0f, 0.5f));
    LayoutHarness harness (std::move (layout));

    std::vector<std::unique_ptr<juce::Slider>> controls;
    std::array<int, boundControls> owners{};
    for (int i = 0; i < boundControls; ++i)
    {
        controls.push_back (std::make_unique<juce::Slider>());
        controls.back()->getProperties().set (velmor::ui::property::parameterId, "value");
        velmor::ui::registerBinding (&owners[(size_t) i], harness.parameters, *controls.back());
    }

    std::vector<double> millis;
    for (int run = 0; run < repeats; ++run)
    {
        // Owners all over the list, the last one included (the longest scan before it).
        const auto index = (size_t) ((run * 97) % boundControls);
        const auto start = std::chrono::steady_clock::now();
        velmor::ui::unregisterBinding (&owners[index]);
        const auto end = std::chrono::steady_clock::now();
        millis.push_back (std::chrono::duration<double, std::milli> (end - start).count());
        controls[index]->getProperties().set (velmor::ui::property::parameterId, "value");
        velmor::ui::registerBinding (&owners[index], harness.parameters, *controls[index]);
    }
    bench::report ("controls: unregister among 600 records", millis);
    auto sorted = millis;
    std::sort (sorted.begin(), sorted.end());
    const auto medianMicros = 1000.0 * sorted[sorted.size() / 2];
    std::printf ("controls: unregister median %.2f us against a budget of %.0f us: %s\n",
                 medianMicros,
                 budgetMicros,
                 medianMicros < budgetMicros ? "within budget" : "OVER BUDGET");

    for (auto& owner : owners)
        velmor::ui::unregisterBinding (&owner);
}

const bench::Registration unregisterBench ("controls: unregister among 600 records", benchUnregister);
} // namespace
