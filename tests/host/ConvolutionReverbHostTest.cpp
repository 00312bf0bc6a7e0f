// The Convolution Reverb in slot 1 of the built Velmora.vst3, its impulse
// chosen through the state block: the factory concert hall gives a short note
// a tail that falls 60 dB in about its 3.2 s, and a response imported into a
// temporary library (spikes at 0 and 20,000 samples) plays the note twice,
// 20,000 samples apart.

#include "HostedSlotFixture.h"
#include "library/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{

using namespace hosttest;

constexpr int convolutionCode = 33; // slot type codes are the effect type plus one
constexpr int note = 60;

class HostedConvolution : public HostedSlot
{
protected:
    /** Slot 1 holds a wet Convolution Reverb playing `impulseId`, chosen through the state block. */
    void loadImpulse (const juce::String& impulseId)
    {
        loadSlot (convolutionCode);
        const auto state = stateEditedBy (*instance,
                                          [&] (juce::XmlElement& root)
                                          {
                                              auto* rack = root.getChildByName ("FxRackState");
                                              ASSERT_NE (rack, nullptr);
                                              rack->setAttribute ("impulseId1", impulseId);
                                          });
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        prepare();

        const auto restored = pluginStateOf (*instance);
        ASSERT_NE (restored, nullptr);
        ASSERT_NE (restored->getChildByName ("FxRackState"), nullptr);
        EXPECT_EQ (restored->getChildByName ("FxRackState")->getStringAttribute ("impulseId1"), impulseId);
    }

    /** A note held `heldSeconds`, then `tailSeconds` after its release, both channels mixed. */
    std::vector<float> playShortNote (double heldSeconds, double tailSeconds)
    {
        const auto held = play (note, heldSeconds);
        const auto tail = release (note, tailSeconds);
        std::vector<float> mono;
        for (const auto* part : { &held, &tail })
            for (size_t i = 0; i < part->left.size(); ++i)
                mono.push_back (0.5f * (part->left[i] + part->right[i]));
        return mono;
    }
};

/** Levels in dB of 20 ms windows. */
std::vector<double> envelopeDb (const std::vector<float>& x, int window)
{
    std::vector<double> levels;
    for (size_t start = 0; start + (size_t) window <= x.size(); start += (size_t) window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + (size_t) window; ++i)
            sum += (double) x[i] * x[i];
        levels.push_back (10.0 * std::log10 (sum / window + 1.0e-30));
    }
    return levels;
}

TEST_F (HostedConvolution, TheFactoryConcertHallGivesAShortNoteATailOfAboutThreeSeconds)
{
    loadImpulse ("factory:ir:v1:concert-hall");
    const auto out = playShortNote (0.05, 5.0);

    // The reverberation time from the fall between -5 and -35 dB below the
    // loudest window (a least-squares line through the window levels).
    const int window = samples (0.02);
    const auto levels = envelopeDb (out, window);
    const auto loudest = (size_t) std::distance (levels.begin(), std::max_element (levels.begin(), levels.end()));
    const double peakDb = levels[loudest];
    ASSERT_GT (peakDb, -60.0) << "the tail sounds";

    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int count = 0;
    for (size_t i = loudest; i < levels.size(); ++i)
    {
        const double below = peakDb - levels[i];
        if (below < 5.0)
            continue;
        if (below > 35.0)
            break;
        const double t = (double) i * window / sampleRate;
        sx += t;
        sy += levels[i];
        sxx += t * t;
        sxy += t * levels[i];
        ++count;
    }
    ASSERT_GT (count, 20);
    const double slopeDbPerSecond = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    const double reverberationSeconds = -60.0 / slopeDbPerSecond;
    EXPECT_NEAR (reverberationSeconds, 3.2, 0.4);

    // One second after the note the hall still sounds; at its end it has died away.
    EXPECT_GT (levels[(size_t) (1.05 * sampleRate / window)], peakDb - 30.0);
    EXPECT_LT (levels.back(), peakDb - 60.0);
}

TEST_F (HostedConvolution, AnImportedResponseWithTwoSpikesPlaysTheNoteTwice)
{
    velmor::test::ScopedLibraryRoot root;
    velmor::test::TemporaryFolder incoming;
    constexpr int spacing = 20000;
    std::vector<float> spikes (spacing + 1, 0.0f);
    spikes.front() = spikes.back() = 1.0f;
    const auto wav = incoming.child ("Two Spikes.wav");
    ASSERT_TRUE (velmor::test::writeMonoWav (wav, spikes, sampleRate));

    juce::String impulseId;
    {
        // The import of the library's own processor, into the temporary library.
        VelmoraAudioProcessor library;
        auto* typeCode = library.getParameterTree().getParameter ("fxSlot1TypeCode");
        typeCode->setValueNotifyingHost (typeCode->convertTo0to1 ((float) convolutionCode));
        juce::String error;
        ASSERT_TRUE (library.importImpulseResponse (0, wav, error)) << error;
        impulseId = library.getFxSlotImpulseId (0);
    }

    loadImpulse (impulseId);
    const auto out = playShortNote (0.1, 1.0);
    ASSERT_GT (*std::max_element (out.begin(), out.end()), 1.0e-3f);

    // The first copy alone fills the first 20,000 samples; the recording
    // matches itself best 20,000 samples later.
    const int span = spacing;
    const auto correlation = [&] (int lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int n = 0; n < span; ++n)
        {
            xy += (double) out[(size_t) n] * out[(size_t) (n + lag)];
            xx += (double) out[(size_t) n] * out[(size_t) n];
            yy += (double) out[(size_t) (n + lag)] * out[(size_t) (n + lag)];
        }
        return xy / std::sqrt (xx * yy + 1.0e-30);
    };

    int bestLag = 0;
    double best = -1.0;
    for (int lag = spacing - 4000; lag <= spacing + 4000; ++lag)
        if (const double c = correlation (lag); c > best)
        {
            best = c;
            bestLag = lag;
        }

    EXPECT_EQ (bestLag, spacing);
    EXPECT_GT (best, 0.9);
}

} // namespace
