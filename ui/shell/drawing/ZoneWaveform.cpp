/*
 * Shows one zone of a sample bank as a filled outline that is computed once and then only scaled
 * and moved. Each paint first drops the cached outline if the bank has changed, then picks a zone,
 * and rebuilds only when that zone differs from the cached one. The cached zone number is
 * therefore both the key of the outline and the fallback choice when no valid zone is requested.
 * The outline is held in unit coordinates, so a new panel size needs no rebuild.
 */
#include "ui/shell/drawing/ZoneWaveform.h"

#include "ui/shell/drawing/PanelDrawing.h"

#include <array>
#include <cmath>
#include <limits>

namespace velmor::ui
{
namespace
{
constexpr int preferredKey = 60, preferredVelocity = 80;
constexpr int scoreRadix = 128; // key distance outranks velocity, velocity outranks root
constexpr int outlineColumns = 160;
constexpr float outlineLogBase = 16.0f; // columns spaced by 16^(c / 160): dense at the zone's start
constexpr int samplesPerColumn = 128;
constexpr float outlineHalfHeight = 0.46f;
constexpr float smallestPeak = 0.000001f;
constexpr float playShiftShare = 0.8f;
constexpr float chosenFillAlpha = 0.4f, overviewFillAlpha = 0.29f, strokeAlpha = 0.86f;
constexpr float shadeAlpha = 0.56f, markerBlend = 0.35f;

// Zero inside the range, both ends included; 60 against 64..72 gives 4, and against 36..48 gives
// 12.
int distanceToRange (int value, int low, int high)
{
    if (value < low)
        return low - value;
    if (value > high)
        return value - high;
    return 0;
}

// Lower is better. A zone starting at key 62 with root 65 and full velocity scores (2 * 128 + 0) *
// 128 + 5 = 32773, and loses to one that covers key 60 but misses the velocity by 10, at about
// 1300. The ranking holds while each distance stays below 128.
juce::int64 zoneScore (const SampleZone& zone)
{
    const auto key = distanceToRange (preferredKey, zone.lowKey, zone.highKey);
    const auto velocity = distanceToRange (preferredVelocity, zone.lowVelocity, zone.highVelocity);
    const auto root = std::abs (zone.root - preferredKey);
    return ((juce::int64) key * scoreRadix + velocity) * scoreRadix + root;
}

float finiteOrSilence (float sample)
{
    return std::isfinite (sample) ? sample : 0.0f;
}
} // namespace

// When a request ends, the zone it left in the cache stays on show, because the cached index is
// tried before the scores.
int chooseWaveformZone (const std::vector<SampleZone>& zones, int requested, int cached)
{
    const auto count = (int) zones.size();
    if (count == 0)
        return -1;
    if (requested >= 0 && requested < count)
        return requested;
    if (cached >= 0 && cached < count)
        return cached;
    int best = 0;
    auto bestScore = std::numeric_limits<juce::int64>::max();
    for (int i = 0; i < count; ++i)
        if (const auto score = zoneScore (zones[(size_t) i]); score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    return best;
}

// The zone is recorded before the early returns, so a zone with an empty range is not rebuilt at
// each paint. The caller sets the bank member.
void ZoneWaveformCache::rebuild (const WavetableBank& source, int newZone)
{
    ++rebuilds;
    outline.clear();
    zone = newZone;
    loopEndFraction = 1.0f;
    const auto* data = source.sampleData.get();
    if (data == nullptr || newZone < 0 || newZone >= (int) data->zones.size())
        return;

    const auto& z = data->zones[(size_t) newZone];
    const auto& left = data->channels[0];
    const auto& right = data->channels[1];
    // Both channels are read with one index, so the shorter one sets the limit. With 1000 samples,
    // a zone of 900..1200 shrinks to 100.
    const auto available = (juce::int64) juce::jmin (left.size(), right.size());
    const auto start = juce::jlimit ((juce::int64) 0, available, (juce::int64) z.first);
    const auto end = juce::jlimit ((juce::int64) 0, available, (juce::int64) z.end);
    const auto n = end - start;
    if (n <= 0)
        return;

    // loopEnd counts from the start of the sample data, as first does. A zone of 1000..5001 with
    // its loop end at 3001 gives 2000 / 4000 = 0.5.
    const auto loopedLength = z.loopStart >= z.loopEnd ? n : (juce::int64) z.loopEnd - start;
    loopEndFraction =
        juce::jlimit (0.0f, 1.0f, (float) (loopedLength - 1) / (float) juce::jmax (n - 1, (juce::int64) 1));

    // Column 80 gives (4 - 1) / 15 = 0.2, so the left half of the picture shows the first fifth of
    // the zone. The clamp to n - 1 keeps the result a readable index.
    const auto offset = [n, start] (int column)
    {
        const auto share =
            (std::pow (outlineLogBase, (float) column / (float) outlineColumns) - 1.0f) / (outlineLogBase - 1.0f);
        return start + juce::jlimit ((juce::int64) 0, n - 1, (juce::int64) (share * (float) n));
    };
    std::array<float, outlineColumns> maxima{}, minima{};
    float peak = 0.0f;
    for (int c = 0; c < outlineColumns; ++c)
    {
        const auto from = offset (c);
        // The last column takes the exclusive end itself, since offset would stop one sample short
        // of it.
        const auto to = c == outlineColumns - 1 ? end : offset (c + 1);
        // Rounds up so that a column reads at most 128 positions: a span of 1000 gives a step of 8
        // and 125 reads. An empty span still gets a step of 1.
        const auto step = juce::jmax ((to - from + samplesPerColumn - 1) / samplesPerColumn, (juce::int64) 1);
        float hi = 0.0f, lo = 0.0f;
        auto i = from;
        // In a zone with few samples neighbouring columns can share an offset; reading before
        // testing gives each of them one sample rather than a gap.
        do
        {
            for (const auto s : { finiteOrSilence (left[(size_t) i]), finiteOrSilence (right[(size_t) i]) })
            {
                hi = juce::jmax (hi, s);
                lo = juce::jmin (lo, s);
            }
            i += step;
        } while (i < to);
        maxima[(size_t) c] = hi;
        minima[(size_t) c] = lo;
        peak = juce::jmax (peak, std::abs (hi), std::abs (lo));
    }

    // A peak of 0.5 gives a scale of 0.92 and puts that sample at y = 0.04. The lower limit on the
    // peak avoids a division by zero, and silence becomes a flat line at 0.5.
    const auto scale = outlineHalfHeight / juce::jmax (peak, smallestPeak);
    const auto column = [] (int c) { return (float) c / (float) (outlineColumns - 1); };
    outline.startNewSubPath (0.0f, 0.5f - scale * maxima[0]);
    for (int c = 1; c < outlineColumns; ++c)
        outline.lineTo (column (c), 0.5f - scale * maxima[(size_t) c]);
    // Returns along the minima from right to left, so that the path closes into one fillable
    // shape.
    for (int c = outlineColumns - 1; c >= 0; --c)
        outline.lineTo (column (c), 0.5f - scale * minima[(size_t) c]);
    outline.closeSubPath();
}

void drawInstrumentZoneWaveform (juce::Graphics& g,
                                 ZoneWaveformCache& cache,
                                 juce::Rectangle<int> area,
                                 const WavetableBankPtr& bank,
                                 int requestedZone,
                                 float playPosition,
                                 float startFraction,
                                 juce::Colour wave,
                                 juce::Colour shade,
                                 juce::Colour marker)
{
    // An expired weak pointer locks to null and so differs from any live bank. Resetting the zone
    // to -1 keeps an index of the old bank from being taken as the choice for the new one.
    if (cache.bank.lock() != bank)
    {
        cache.bank = bank;
        cache.zone = -1;
        cache.outline.clear();
    }
    if (bank == nullptr || bank->sampleData == nullptr)
        return;
    const auto& zones = bank->sampleData->zones;
    const auto chosen = chooseWaveformZone (zones, requestedZone, cache.zone);
    if (chosen < 0)
        return;
    if (chosen != cache.zone)
        cache.rebuild (*bank, chosen);

    const bool requestValid = requestedZone >= 0 && requestedZone < (int) zones.size();
    const auto x = (float) area.getX(), y = (float) area.getY();
    const auto w = (float) area.getWidth(), h = (float) area.getHeight();
    const auto shift = requestValid ? playShiftShare * w * logDisplayPosition (playPosition) : 0.0f;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area);
    // The transform is applied to a copy; on the cached path it would add up from paint to paint.
    auto placed = cache.outline;
    placed.applyTransform (juce::AffineTransform::scale (w, h).translated (x - shift, y));
    g.setColour (wave.withAlpha (requestValid ? chosenFillAlpha : overviewFillAlpha));
    g.fillPath (placed);
    g.setColour (wave.withAlpha (strokeAlpha));
    g.strokePath (placed, juce::PathStrokeType (1.0f));
    if (requestValid)
        return;

    const auto start = std::isfinite (startFraction) ? startFraction : 0.0f;
    // The start fraction covers only the part up to the loop end: with a loop end of 0.5, a start
    // of 0.5 marks a quarter of the zone, before the log mapping.
    const auto m = x + w * logDisplayPosition (start * cache.loopEndFraction);
    g.setColour (shade.withAlpha (shadeAlpha));
    g.fillRect (juce::Rectangle<float> (juce::jmin (m, x), y, juce::jmax (m - x, 0.0f), h));
    g.setColour (wave.interpolatedWith (marker, markerBlend));
    g.drawVerticalLine (juce::roundToInt (m), y, y + h);
}
} // namespace velmor::ui
