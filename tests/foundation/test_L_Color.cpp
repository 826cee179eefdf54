/*
 * Checks the colour helpers. A TColor packs red in the low byte and blue in the third byte. The
 * helpers convert it to and from QColor, lighten it by a signed percentage with ties rounded to
 * even, and resolve system colour codes to RGB values of the current scheme. A small helper splits
 * a TColor into plain ints so results can be compared channel by channel.
 */
#include "foundation/L_Color.h"

#include <gtest/gtest.h>

namespace {

struct RGB { int R, G, B; };

// Returns the channels of SplitColor as ints, so expected values can be written as integer
// triples.
RGB Split(TColor c)
{
    std::uint8_t r, g, b;
    SplitColor(c, r, g, b);
    return {r, g, b};
}

TEST(LColor, ComposeAndSplitUseTheBGRLayout)
{
    // 0x12, 0x34, 0x56 pack to 0x563412: red lands in the lowest byte and blue in the third.
    EXPECT_EQ(ComposeColor(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(ComposeColor(255, 255, 255), clWhite);
    const RGB c = Split(0x00AE6800);
    EXPECT_EQ(c.R, 0x00);
    EXPECT_EQ(c.G, 0x68);
    EXPECT_EQ(c.B, 0xAE);
    EXPECT_EQ(ColorToQColor(0x00AE6800), QColor(0x00, 0x68, 0xAE));
    EXPECT_EQ(QColorToColor(QColor(0x00, 0x68, 0xAE)), 0x00AE6800);
    // A colour specified in HSV (hue 0, full saturation and value) still converts, giving red in
    // the low byte.
    EXPECT_EQ(QColorToColor(QColor::fromHsv(0, 255, 255)), 0x0000FF); // any spec becomes RGB
}

TEST(LColor, LightenMovesEachChannelWithTiesToEven)
{
    struct Case { RGB In; int Percent; RGB Out; };
    // Positive percentages move each channel toward 255 by that share of the gap. Negative ones
    // move it toward 0 by that share of the channel. Halves round to even, and anything beyond
    // ±100% clamps. Example: 100 at 50% adds 155 * 0.5 = 77.5, which rounds to 78, giving 178.
    const Case cases[] = {
        {{100, 101, 0}, 50, {178, 178, 128}},  // 77.5 -> 78, 127.5 -> 128
        {{101, 0, 255}, -50, {51, 0, 127}},    // -50.5 -> -50, -127.5 -> -128
        {{10, 20, 30}, 0, {10, 20, 30}},
        {{10, 20, 30}, 100, {255, 255, 255}},
        {{10, 20, 30}, -100, {0, 0, 0}},
        {{10, 20, 30}, 200, {255, 255, 255}},
        {{10, 20, 30}, -200, {0, 0, 0}},
        {{200, 201, 0}, 1, {201, 202, 3}},     // 0.55 -> 1, 0.54 -> 1, 2.55 -> 3
        {{250, 3, 128}, -2, {245, 3, 125}},    // -5, -0.06 -> 0, -2.56 -> -3
    };
    for (const Case& c : cases) {
        const TColor in = ComposeColor(c.In.R, c.In.G, c.In.B);
        const RGB out = Split(LightenColor(in, static_cast<std::int16_t>(c.Percent)));
        EXPECT_EQ(out.R, c.Out.R) << c.Percent;
        EXPECT_EQ(out.G, c.Out.G) << c.Percent;
        EXPECT_EQ(out.B, c.Out.B) << c.Percent;
    }
}

TEST(LColor, SystemColoursResolveToTheCurrentScheme)
{
    // Never the bytes of the code itself (0x0F, 0, 0xFF for the button face).
    const RGB face = Split(clBtnFace);
    EXPECT_FALSE(face.R == 0x0F && face.G == 0 && face.B == 0xFF);
    // A resolved value is an ordinary non-negative RGB colour, and converting the system code
    // gives the same QColor as converting its resolved value.
    EXPECT_GE(ColorToRGB(clBtnFace), 0);
    EXPECT_EQ(ColorToQColor(clBtnFace), ColorToQColor(ColorToRGB(clBtnFace)));

    // A light scheme: window background light, window text dark.
    const RGB window = Split(clWindow), text = Split(clWindowText);
    // Comparing each channel sum with 3*128 tells light from dark without depending on the exact
    // scheme.
    EXPECT_GT(window.R + window.G + window.B, 3 * 128);
    EXPECT_LT(text.R + text.G + text.B, 3 * 128);

    // A system code with an index the lookup does not know resolves to black, and a plain RGB
    // value passes through unchanged.
    EXPECT_EQ(ColorToRGB(clSystemColor | 200), clBlack); // unknown index
    EXPECT_EQ(ColorToRGB(0x00123456), 0x00123456);

    // Lightening works on the resolved value.
    EXPECT_EQ(LightenColor(clWindowText, 100), clWhite);
    // Lightening by 0 returns the resolved RGB value, not the system code.
    EXPECT_EQ(LightenColor(clBtnFace, 0), ColorToRGB(clBtnFace));
}

} // namespace
