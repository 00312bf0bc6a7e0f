// The kernel engine sets in slot 1 of the built Velmora.vst3, measured from
// the rendered audio: Vector Ring turns a held A3 into partials at the
// carrier plus and minus its harmonics, Vector Equalizer's low band as a
// bell raises the note's fourth partial by its gain, and every effect type
// a slot can hold, at settings that engage it, renders a note unlike the
// empty slot's.

#include "HostedSlotFixture.h"

#include <cmath>
#include <string>

namespace
{

using namespace hosttest;

constexpr int emptyCode = 0;
constexpr int noteA3 = 57;
constexpr double a3Hz = 220.0;
constexpr int equalizerType = 48, ringType = 49;

/** Slot type codes are the effect type plus one. */
constexpr int codeOf (int type)
{
    return type + 1;
}

double db (double x)
{
    return 20.0 * std::log10 (std::max (x, 1.0e-12));
}

class HostedKernelSets : public HostedSlot
{
};

TEST_F (HostedKernelSets, RingAtOneKilohertzMovesAHeldNoteToTheCarrierSidebands)
{
    loadSlot (codeOf (ringType));
    setRows (ringType, "Vector Ring", 0, { { 0, 1000.0f }, { 1, 0.0f } }); // CARRIER, DRIVE
    prepare();
    const auto held = play (noteA3, 1.0);

    double strongestDb = -300.0;
    for (int k = 1; k <= 4; ++k)
        for (const double hz : { 1000.0 - k * a3Hz, 1000.0 + k * a3Hz })
            strongestDb = std::max (strongestDb, db (levelAt (held, 0.3, 1.0, hz)));
    const double below = db (levelAt (held, 0.3, 1.0, 780.0));
    const double above = db (levelAt (held, 0.3, 1.0, 1220.0));
    ASSERT_GT (strongestDb, -60.0) << "the sidebands sound";
    EXPECT_NEAR (below, above, 1.5) << "the first partial's two sidebands are equally loud";
    EXPECT_LE (db (levelAt (held, 0.3, 1.0, a3Hz)), strongestDb - 30.0) << "the note's own fundamental is gone";
}

TEST_F (HostedKernelSets, EqualizerBellAtTheFourthPartialRaisesItByItsGain)
{
    loadSlot (emptyCode);
    const auto dry = play (noteA3, 1.0);

    loadSlot (codeOf (equalizerType));
    setRows (equalizerType,
             "Vector Equalizer",
             0,
             { { 0, 880.0f }, { 1, 12.0f }, { 6, 1.0f } }); // LOW FREQ, GAIN, TYPE bell
    prepare();
    const auto wet = play (noteA3, 1.0);
    const double fourth = 4.0 * a3Hz;
    ASSERT_GT (db (levelAt (dry, 0.3, 1.0, fourth)), -80.0) << "the fourth partial sounds";
    EXPECT_NEAR (db (levelAt (wet, 0.3, 1.0, fourth)) - db (levelAt (dry, 0.3, 1.0, fourth)), 12.0, 0.5);
}

class HostedEveryType : public HostedSlot, public testing::WithParamInterface<int>
{
public:
    /** The settings that engage a type whose defaults leave a held note as it is. */
    void engage (int type)
    {
        switch (type)
        {
            case 17:
                set ("FX Slot 1 Stereo Tools OUTPUT", 6.0f);
                break;
            case 26:
                set ("FX Slot 1 4-Band Parametric EQ B1 GAIN", 6.0f);
                break;
            case 28:
                set ("FX Slot 1 Compressor Extended THRESHOLD", -50.0f);
                break; // under the note's level
            case 36:
                setRows (36, "Vector Stereo", 0, { { 0, 100.0f }, { 1, 100.0f } });
                break; // SIZE, AMOUNT
            case 48:
                setRows (48, "Vector Equalizer", 0, { { 0, 880.0f }, { 1, 6.0f }, { 6, 1.0f } });
                break;
            case 52:
                setRows (52, "Contour Shelf", 0, { { 3, 80.0f } });
                break; // CUT / BOOST off its midpoint
            default:
                break;
        }
    }

    /** A held A3, both channels, from 0.1 s to 0.8 s. */
    std::vector<float> heldNote()
    {
        const auto r = play (noteA3, 0.8);
        std::vector<float> both;
        for (size_t i = (size_t) samples (0.1); i < r.left.size(); ++i)
        {
            both.push_back (r.left[i]);
            both.push_back (r.right[i]);
        }
        return both;
    }

    static double rmsOf (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (const float v : x)
            sum += (double) v * v;
        return std::sqrt (sum / (double) std::max<size_t> (1, x.size()));
    }

    static double rmsDifference (const std::vector<float>& a, const std::vector<float>& b)
    {
        double sum = 0.0;
        const size_t n = std::min (a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
            sum += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
        return std::sqrt (sum / (double) std::max<size_t> (1, n));
    }

    /** Slot 1 plays the factory concert hall through its Convolution Reverb. */
    void loadConcertHall()
    {
        const auto state = stateEditedBy (*instance,
                                          [] (juce::XmlElement& root)
                                          {
                                              auto* rack = root.getChildByName ("FxRackState");
                                              ASSERT_NE (rack, nullptr);
                                              rack->setAttribute ("impulseId1", "factory:ir:v1:concert-hall");
                                          });
        ASSERT_GT (state.getSize(), 0u);
        instance->setStateInformation (state.getData(), (int) state.getSize());
        prepare();
    }
};

TEST_P (HostedEveryType, RendersANoteUnlikeTheEmptySlot)
{
    const int type = GetParam();
    loadSlot (emptyCode);
    const auto dry = heldNote();
    ASSERT_GT (rmsOf (dry), 1.0e-3);
    loadSlot (emptyCode);
    ASSERT_LT (rmsDifference (heldNote(), dry), 1.0e-6 * rmsOf (dry)) << "the note renders alike every time";

    loadSlot (codeOf (type));
    if (type == 32)
        loadConcertHall();
    engage (type);
    prepare();
    const auto wet = heldNote();
    // The engaged types measured 0.12 (Lo-Fi) to 12 times the note's level
    // apart from it; the note itself renders alike to within a millionth.
    EXPECT_GT (rmsDifference (wet, dry), 0.03 * rmsOf (dry)) << "type " << type;
}

std::vector<int> everySlotType()
{
    std::vector<int> types;
    for (int type = 11; type <= 56; ++type)
        types.push_back (type);
    return types;
}

INSTANTIATE_TEST_SUITE_P (Types,
                          HostedEveryType,
                          testing::ValuesIn (everySlotType()),
                          [] (const auto& info) { return "Type" + std::to_string (info.param); });

} // namespace
