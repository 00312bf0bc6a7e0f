/*
 * Gives the editor tests an isolated environment and the tools to drive and measure the plug-in.
 * In the editor fixture, preferences, diagnostics and preset data are redirected to a temporary
 * root before the processor exists, and the editor is then made by that processor; teardown runs
 * the other way round. Helpers find components, deliver mouse input through the native window and
 * keep X errors from ending the process. The signal helpers render audio into a mono vector, which
 * the level and frequency measurements take as plain data.
 */
#include "EditorTestSupport.h"

#include "presets/VelmoraPresetManager.h"
#include "services/diagnostics/DiagnosticService.h"
#include "ui/shell/text/PreferenceStore.h"

#include <array>
#include <cmath>
#include <dlfcn.h>

namespace velmor::test
{
ScopedPreferenceRoot::ScopedPreferenceRoot()
    : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("velmora-gui-test-" + juce::Uuid().toString()))
{
    root.createDirectory();
    ui::preferences::setRootOverride (root);
    services::diagnostics::DiagnosticService::setSharedFolderForTesting (root.getChildFile ("Diagnostics"));
    VelmoraPresetManager::setDataRootForTesting (root.getChildFile ("Kelvo").getChildFile ("Velmora"));
}

ScopedPreferenceRoot::~ScopedPreferenceRoot()
{
    // The overrides outlive this object unless they are reset, and a lookup made after the
    // deletion would still lead to the removed folder. Hence the folder goes last.
    ui::preferences::setRootOverride ({});
    services::diagnostics::DiagnosticService::setSharedFolderForTesting ({});
    VelmoraPresetManager::setDataRootForTesting ({});
    root.deleteRecursively();
}

juce::File PreferenceFileTest::file() const
{
    return ui::preferences::preferencesFolder().getChildFile (name);
}

void PreferenceFileTest::writeFile (const std::string& bytes)
{
    // A fatal assertion returns from this helper alone: the calling test records the failure and
    // carries on with its next statement.
    ASSERT_TRUE (ui::preferences::preferencesFolder().createDirectory().wasOk());
    ASSERT_TRUE (file().replaceWithData (bytes.data(), bytes.size()));
}

void EditorFixture::SetUp()
{
    // The root comes first, so that whatever the processor reads while it is constructed is looked
    // up in the temporary folders.
    preferences = std::make_unique<ScopedPreferenceRoot>();
    processor = std::make_unique<VelmoraAudioProcessor>();
}

void EditorFixture::TearDown()
{
    closeEditor();
    processor.reset();
    preferences.reset();
}

void EditorFixture::renderBlock()
{
    if (!processor->isPrepared())
        processor->prepareToPlay (48000.0, renderBuffer.getNumSamples());
    juce::MidiBuffer midi;
    processor->processBlock (renderBuffer, midi);
}

VelmoraAudioProcessorEditor& EditorFixture::openEditor()
{
    editor.reset (processor->createEditor());
    auto* typed = dynamic_cast<VelmoraAudioProcessorEditor*> (editor.get());
    // The ASSERT macros need a void function, and this one returns a reference, so it throws;
    // GoogleTest reports the exception as a failure.
    if (typed == nullptr)
        throw std::runtime_error ("createEditor did not make the Velmora editor");
    return *typed;
}

VelmoraAudioProcessorEditor& EditorFixture::openEditorOnDesktop()
{
    auto& e = openEditor();
    tolerateXErrorsOnce();
    e.addToDesktop (0);
    e.setVisible (true);
    e.setEditorScale (1.0f);
    return e;
}

void EditorFixture::closeEditor()
{
    // The processor keeps a pointer to its active editor and must drop it before the editor is
    // destroyed. With no editor open, the call does nothing.
    if (editor != nullptr)
        processor->editorBeingDeleted (editor.get());
    editor.reset();
}

juce::Component* EditorFixture::findById (const juce::String& id) const
{
    return editor != nullptr ? findComponentById (*editor, id) : nullptr;
}

juce::Component* findComponentById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findComponentById (*child, id))
            return found;
    return nullptr;
}

bool isVisibleBelow (const juce::Component& component, const juce::Component& ancestor)
{
    // If the ancestor is not above the component, the walk ends at the top of the tree and the
    // answer covers the whole parent chain. A component compared with itself is visible without
    // any check.
    for (auto* c = &component; c != &ancestor && c != nullptr; c = c->getParentComponent())
        if (!c->isVisible())
            return false;
    return true;
}

void tolerateXErrorsOnce()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    // The initialiser of a local static runs once, so later calls reuse its result, a failure
    // included.
    static const bool installed = []
    {
        // RTLD_NOLOAD finds a copy already in the process without loading one. The handle stays
        // open, which keeps the library and its handler in place.
        void* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            library = dlopen ("libX11.so.6", RTLD_LAZY);
        if (library == nullptr)
            return false;
        auto setHandler = reinterpret_cast<SetErrorHandler> (dlsym (library, "XSetErrorHandler"));
        if (setHandler == nullptr)
            return false;
        setHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    ASSERT_TRUE (installed) << "no Xlib to show a window with";
}

void sendMouseThroughPeer (juce::Component& window, juce::Point<float> where, juce::ModifierKeys buttons)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr) << "the window is on the desktop";
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            where,
                            buttons,
                            juce::MouseInputSource::defaultPressure,
                            juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

std::vector<float> renderMono (juce::AudioProcessor& processor, juce::MidiBuffer& midi, int numSamples, int blockSize)
{
    std::vector<float> out;
    // The last block is rendered whole, so the result can be longer than asked: 1000 samples in
    // blocks of 256 give 1024.
    out.reserve ((size_t) numSamples + (size_t) blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int done = 0; done < numSamples; done += blockSize)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        // Without this, the same events would be played again in each following block.
        midi.clear();
        for (int i = 0; i < blockSize; ++i)
            out.push_back (0.5f * (buffer.getSample (0, i) + buffer.getSample (1, i)));
    }
    return out;
}

double rms (const std::vector<float>& signal)
{
    double sum = 0.0;
    for (const auto sample : signal)
        sum += (double) sample * sample;
    return signal.empty() ? 0.0 : std::sqrt (sum / (double) signal.size());
}

double energyAbove3k (const std::vector<float>& signal, double sampleRate)
{
    // Four second-order filters in series fall by 48 dB per octave; at 3 kHz itself each takes off
    // about 3 dB, together about 12.
    std::array<juce::IIRFilter, 4> highPass;
    for (auto& f : highPass)
        f.setCoefficients (juce::IIRCoefficients::makeHighPass (sampleRate, 3000.0));
    auto copy = signal;
    for (auto& f : highPass)
        f.processSamples (copy.data(), (int) copy.size());
    const auto start = copy.size() / 4;
    return rms (std::vector<float> (copy.begin() + (long) start, copy.end()));
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}
double strongestHz (const std::vector<float>& x, double sampleRate, double lowHz, double highHz, double stepHz)
{
    // Starting below zero lets the first frequency win even for silence, which therefore returns
    // lowHz. Equal magnitudes keep the lower frequency.
    double bestHz = lowHz, best = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += stepHz)
    {
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) i
                                                        / (double) (x.size() - 1));
            const double phase = 2.0 * juce::MathConstants<double>::pi * hz * (double) i / sampleRate;
            re += window * x[i] * std::cos (phase);
            im -= window * x[i] * std::sin (phase);
        }
        if (const double magnitude = re * re + im * im; magnitude > best)
            best = magnitude, bestHz = hz;
    }
    return bestHz;
}
} // namespace velmor::test
