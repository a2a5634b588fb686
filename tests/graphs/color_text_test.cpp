/*
 * Checks which colour texts parse_color accepts and the exact alpha and RGB they give, which it
 * refuses, and that cycle_color repeats after ten colours.
 */
#include "graphs/color_text.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Case {
    QString text;
    // Alpha is the top byte here but comes last in the text: #11223344 gives 0x44112233, and
    // #f80c, each digit doubled, gives 0xccff8800.
    QRgb rgba;
};

class ColorAccepted : public testing::TestWithParam<Case> { };

TEST_P(ColorAccepted, GivesTheColour)
{
    const auto [text, rgba] = GetParam();
    const std::optional<QColor> color = parse_color(text);
    // Must stop the test on a refused text, as the next line dereferences the optional.
    ASSERT_TRUE(color.has_value()) << text.toStdString();
    EXPECT_EQ(color->rgba(), rgba) << text.toStdString() << " gave " << color->name(QColor::HexArgb).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, ColorAccepted,
    testing::Values(Case { u"blue"_s, 0xff0000ff }, Case { u"BLUE"_s, 0xff0000ff }, Case { u"Red"_s, 0xffff0000 },
        Case { u"rebeccapurple"_s, 0xff663399 }, Case { u"grey"_s, 0xff808080 }, Case { u"Gray"_s, 0xff808080 },
        Case { u"LightGoldenRodYellow"_s, 0xfffafad2 }, Case { u"#1f77b4"_s, 0xff1f77b4 },
        Case { u"#ABCDEF"_s, 0xffabcdef }, Case { u"#f80"_s, 0xffff8800 }, Case { u"#f80c"_s, 0xccff8800 },
        Case { u"#11223344"_s, 0x44112233 }, Case { u"tab:orange"_s, 0xffff7f0e }, Case { u"TAB:Grey"_s, 0xff7f7f7f },
        Case { u"tab:gray"_s, 0xff7f7f7f }, Case { u"tab:cyan"_s, 0xff17becf }, Case { u"C0"_s, 0xff1f77b4 },
        Case { u"C3"_s, 0xffd62728 }, Case { u"C9"_s, 0xff17becf }));

class ColorRefused : public testing::TestWithParam<QString> { };

TEST_P(ColorRefused, IsNotAColour) { EXPECT_FALSE(parse_color(GetParam()).has_value()) << GetParam().toStdString(); }

// Names ignore case for ASCII letters only: U+212A, the Kelvin sign, lowercases to k in Unicode,
// yet must not complete "black". The C of C0 to C9 must be a capital.
INSTANTIATE_TEST_SUITE_P(Table, ColorRefused,
    testing::Values(u""_s, u"bleu"_s, u" blue"_s, u"blue "_s, u"light blue"_s, u"transparent"_s, u"#"_s, u"#12"_s,
        u"#12345"_s, u"#1234567"_s, u"#ggg"_s, u"#ff00zz"_s, u"1f77b4"_s, u"tab:"_s, u"tab:teal"_s, u"c0"_s,
        u"blac\u212a"_s, u"\u0130ndigo"_s, u"C10"_s, u"C"_s));

TEST(ColorText, SequenceRepeatsAfterTen)
{
    const QRgb expected[]
        = { 0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf };
    // The table has no alpha, so it is OR-ed in: i = 13 expects entry 3, 0xffd62728.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(cycle_color(i).rgb(), 0xff000000 | expected[i % 10]) << i;
}

} // namespace
