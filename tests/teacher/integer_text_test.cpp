/*
 * Pins how typed text becomes a 64-bit integer, and how a stored index is shown and read back as a
 * number counted from 1. A table of texts drives one parameterised test; the two index conversions
 * are checked directly, with most weight on the ends of the range.
 */
#include "teacher/integer_text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

struct Reading {
    QString text;
    std::optional<std::int64_t> value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Reading; failures then show the text.
void PrintTo(const Reading& reading, std::ostream* out) { *out << '"' << reading.text.toStdString() << '"'; }

class WholeInteger : public testing::TestWithParam<Reading> { };

TEST_P(WholeInteger, ReadsOrRefuses)
{
    EXPECT_EQ(read_whole_integer(GetParam().text), GetParam().value) << GetParam().text.toStdString();
}

// White space around the number is dropped, the no-break and em spaces included. An empty optional
// means refused: both limits read, and one past either is refused, not wrapped.
INSTANTIATE_TEST_SUITE_P(Texts, WholeInteger,
    testing::Values(Reading { u"3"_s, 3 }, Reading { u" 3 "_s, 3 }, Reading { u"\t+3\n"_s, 3 }, Reading { u"-3"_s, -3 },
        Reading { u"007"_s, 7 }, Reading { u"-0"_s, 0 }, Reading { u"\u00a012\u2003"_s, 12 },
        Reading { u"9223372036854775807"_s, MAX }, Reading { u"-9223372036854775808"_s, MIN },
        // refused
        Reading { u""_s, {} }, Reading { u"   "_s, {} }, Reading { u"3.0"_s, {} }, Reading { u"три"_s, {} },
        Reading { u"3a"_s, {} }, Reading { u"3 3"_s, {} }, Reading { u"+"_s, {} }, Reading { u"-"_s, {} },
        Reading { u"+-3"_s, {} }, Reading { u"- 3"_s, {} }, Reading { u"1e3"_s, {} }, Reading { u"0x10"_s, {} },
        Reading { u"1_000"_s, {} }, Reading { u"\u0663"_s, {} } /* Arabic-Indic three */,
        Reading { u"\uff13"_s, {} } /* full-width three */, Reading { u"9223372036854775808"_s, {} },
        Reading { u"-9223372036854775809"_s, {} }, Reading { u"99999999999999999999"_s, {} }));

// The correct option: typed counted from 1, stored counted from 0.
TEST(OptionNumber, ShownPlusOneAndStoredMinusOne)
{
    EXPECT_EQ(index_to_text(2), u"3"_s);
    EXPECT_EQ(index_to_text(-1), u"0"_s);
    EXPECT_EQ(index_to_text(-5), u"-4"_s);
    // MAX + 1 has no 64-bit signed value, so the text must not come from a plain signed sum.
    EXPECT_EQ(index_to_text(MAX), u"9223372036854775808"_s);
    EXPECT_EQ(index_to_text(MIN), u"-9223372036854775807"_s);

    EXPECT_EQ(text_to_index(u" 3 "_s), 2);
    EXPECT_EQ(text_to_index(u"0"_s), -1);
    EXPECT_EQ(text_to_index(u"-4"_s), -5);
    EXPECT_EQ(text_to_index(u"9223372036854775807"_s), MAX - 1);
    // One less than this is exactly MIN, the last index that fits.
    EXPECT_EQ(text_to_index(u"-9223372036854775807"_s), MIN);
    // One less than the smallest number does not fit.
    EXPECT_EQ(text_to_index(u"-9223372036854775808"_s), std::nullopt);
    EXPECT_EQ(text_to_index(u"3.0"_s), std::nullopt);
}

} // namespace
