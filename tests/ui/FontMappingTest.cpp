#include "ui/shell/text/LocalisedFont.h"

#include <gtest/gtest.h>

namespace
{
class FontMappingTest : public ::testing::TestWithParam<const char*>
{
};

// Every logical face resolves to a family that is installed, so text is drawn with real glyphs.
TEST_P (FontMappingTest, LogicalFaceResolvesToAnInstalledFamily)
{
    const auto resolved = velmor::ui::resolveTypefaceName (GetParam());
    ASSERT_TRUE (resolved.isNotEmpty());
    const auto installed = juce::Font::findAllTypefaceNames();
    EXPECT_TRUE (installed.contains (resolved) || resolved == juce::Font::getDefaultSansSerifFontName())
        << GetParam() << " -> " << resolved;
}

INSTANTIATE_TEST_SUITE_P (Faces,
                          FontMappingTest,
                          ::testing::Values ("Segoe UI",
                                             "Nirmala UI",
                                             "Leelawadee UI",
                                             "Microsoft YaHei",
                                             "Microsoft JhengHei",
                                             "Yu Gothic",
                                             "Malgun Gothic"));

TEST (FontMapping, InterfaceFaceIsNotoWhereSegoeIsMissing)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    if (installed.contains ("Segoe UI") || !installed.contains ("Noto Sans"))
        GTEST_SKIP() << "needs Noto Sans without Segoe UI";
    EXPECT_EQ (velmor::ui::resolveTypefaceName ("Segoe UI"), "Noto Sans");
    EXPECT_EQ (velmor::ui::localisedFont (14.0f).getTypefaceName(), "Noto Sans");
}

TEST (FontMapping, InterfaceFontDrawsVisibleGlyphs)
{
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (velmor::ui::localisedFont (20.0f, true));
        g.drawText ("SYNTH / VOICE", image.getBounds(), juce::Justification::centredLeft);
    }
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT (lit, 150);
}
} // namespace
