/*
 * Checks which texts parse_number turns into a double and which it refuses with an empty optional.
 * One table pairs each text with the exact double expected, the other lists texts that must give
 * nothing. NaN is tested apart from the tables because it compares unequal even to itself, so the
 * equality check used for accepted texts would fail on it.
 */
#include "graphs/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct Accepted {
    QString text;
    double value;
};

class NumberAccepted : public testing::TestWithParam<Accepted> { };

TEST_P(NumberAccepted, GivesTheNearestDouble)
{
    const auto [text, value] = GetParam();
    const std::optional<double> parsed = parse_number(text);
    // Stops this case here, since the lines below dereference the optional.
    ASSERT_TRUE(parsed.has_value()) << text.toStdString();
    EXPECT_EQ(*parsed, value) << text.toStdString();
    // -0.0 equals 0.0, so only the sign bit shows that "-0" kept its minus.
    EXPECT_EQ(std::signbit(*parsed), std::signbit(value)) << text.toStdString();
}

// Out-of-range values are accepted, not refused: 1e400 gives infinity and -0.0001e-320 gives -0.0.
// The exponent with twenty nines is too big for a 64-bit integer.
INSTANTIATE_TEST_SUITE_P(Table, NumberAccepted,
    testing::Values(Accepted { u"1"_s, 1.0 }, Accepted { u"  2.5\t\n"_s, 2.5 }, Accepted { u"-3"_s, -3.0 },
        Accepted { u"+4"_s, 4.0 }, Accepted { u".5"_s, 0.5 }, Accepted { u"5."_s, 5.0 }, Accepted { u"007"_s, 7.0 },
        Accepted { u"0.1"_s, 0.1 }, Accepted { u"-0"_s, -0.0 }, Accepted { u"1e3"_s, 1000.0 },
        Accepted { u"1E-3"_s, 0.001 }, Accepted { u"2.5e+2"_s, 250.0 }, Accepted { u"1_000"_s, 1000.0 },
        Accepted { u"1_000.000_5"_s, 1000.0005 }, Accepted { u"1e1_0"_s, 1e10 }, Accepted { u"\u00a09\u2003"_s, 9.0 },
        // The nearest double, also at the ends of the range.
        Accepted { u"2.2250738585072011e-308"_s, 2.2250738585072011e-308 }, Accepted { u"4.9e-324"_s, 4.9e-324 },
        Accepted { u"1.7976931348623157e308"_s, 1.7976931348623157e308 }, Accepted { u"1e400"_s, inf },
        Accepted { u"-1e400"_s, -inf }, Accepted { u"123.4e99999999999999999999"_s, inf },
        Accepted { u"1e-400"_s, 0.0 }, Accepted { u"-0.0001e-320"_s, -0.0 }, Accepted { u"9999e-327"_s, 9.999e-324 },
        Accepted { u"inf"_s, inf }, Accepted { u"-Infinity"_s, -inf }, Accepted { u"+INF"_s, inf }));

TEST(NumberText, NanInAnyCase)
{
    for (const QString& text : { u"nan"_s, u"NaN"_s, u"-nAn"_s, u" +NAN "_s }) {
        const std::optional<double> parsed = parse_number(text);
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_TRUE(std::isnan(*parsed)) << text.toStdString();
    }
}

class NumberRefused : public testing::TestWithParam<QString> { };

TEST_P(NumberRefused, DoesNotParse) { EXPECT_FALSE(parse_number(GetParam()).has_value()) << GetParam().toStdString(); }

// The whole text must be a number, so a good start as in "1e5.5" or "inf1" is not enough. An
// underscore needs a digit on both sides, and non-ASCII digits are refused although non-ASCII
// spaces around a number are accepted.
INSTANTIATE_TEST_SUITE_P(Table, NumberRefused,
    testing::Values(u""_s, u"   "_s, u"1,5"_s, u"1 5"_s, u"- 1"_s, u"+"_s, u"-"_s, u"."_s, u"+."_s, u"-.e1"_s,
        u"0x10"_s, u"1__0"_s, u"_1"_s, u"1_"_s, u"1_.5"_s, u"1._5"_s, u"1e_5"_s, u"1e"_s, u"1e+"_s, u"e5"_s, u"1e5.5"_s,
        u"++1"_s, u"+-1"_s, u"in"_s, u"infinit"_s, u"infinityy"_s, u"nan(1)"_s, u"inf1"_s, u"abc"_s, u"1.2.3"_s,
        u"\uff11"_s, u"\u0663"_s));

} // namespace
