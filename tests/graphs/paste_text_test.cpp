#include "graphs/paste_text.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::Literals::StringLiterals;

void PrintTo(const PointTexts& row, std::ostream* out)
{
    *out << '(' << row.x.toStdString() << " | " << row.y.toStdString() << ')';
}

namespace {

struct Clipboard {
    QString text;
    std::vector<PointTexts> rows;
    int header_lines = 0;
    int wide_lines = 0;
};

class PastedRows : public testing::TestWithParam<Clipboard> { };

TEST_P(PastedRows, BecomeTheseRows)
{
    const Clipboard& c = GetParam();
    const ReadRows read = parse_pasted_rows(c.text);
    EXPECT_EQ(read.rows, c.rows) << c.text.toStdString();
    EXPECT_EQ(read.header_lines, c.header_lines) << c.text.toStdString();
    EXPECT_EQ(read.wide_lines, c.wide_lines) << c.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Separators, PastedRows,
    testing::Values(Clipboard { u"1\t2\n3\t4"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"4"_s } } },
        // A spreadsheet in a Russian locale: decimal commas, CRLF, a last line end.
        Clipboard { u"1,5\t2,5\r\n-3,25\t4\r\n"_s, { { u"1.5"_s, u"2.5"_s }, { u"-3.25"_s, u"4"_s } } },
        Clipboard { u"1,5;2,5\n3;4"_s, { { u"1.5"_s, u"2.5"_s }, { u"3"_s, u"4"_s } } },
        Clipboard { u"1 2\n  3   4  \n"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"4"_s } } },
        Clipboard { u"1,5 2,5"_s, { { u"1.5"_s, u"2.5"_s } } },
        Clipboard { u"1;2\r3;4\r"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"4"_s } } },
        Clipboard { u"1e3;-2,5E-1"_s, { { u"1e3"_s, u"-2.5E-1"_s } } },
        Clipboard { u"\"1,5\";\"2,5\""_s, { { u"1.5"_s, u"2.5"_s } } },
        Clipboard { u"−1,5\t−2"_s, { { u"-1.5"_s, u"-2"_s } } }));

INSTANTIATE_TEST_SUITE_P(HeadersAndBlanks, PastedRows,
    testing::Values(Clipboard { u"Время, с\tПуть, м\n0\t0\n1\t4,9"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"4.9"_s } }, 1 },
        Clipboard { u"t\tS\nс\tм\n\n1\t2"_s, { { u"1"_s, u"2"_s } }, 2 },
        Clipboard { u"\n\n1\t2\n\n\r\n3\t4\n\n"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"4"_s } } },
        // A line with nothing in its first two cells is blank.
        Clipboard { u"1\t2\n\t\t7\n3\t4"_s, { { u"1"_s, u"2"_s }, { u"3"_s, u"4"_s } } },
        // After the first number a line that is not numbers stays, to be marked.
        Clipboard { u"1\t2\nсреднее\t3\n4\t5"_s, { { u"1"_s, u"2"_s }, { u"среднее"_s, u"3"_s }, { u"4"_s, u"5"_s } } },
        // A first line with one number is data, not a header.
        Clipboard { u"1\tabc\n2\t3"_s, { { u"1"_s, u"abc"_s }, { u"2"_s, u"3"_s } } },
        Clipboard { u"x\ty\nabc"_s, {}, 2 }, Clipboard { u""_s, {} }, Clipboard { u"\r\n \r\n"_s, {} }));

INSTANTIATE_TEST_SUITE_P(Columns, PastedRows,
    testing::Values(Clipboard { u"1\t2\t3\n4\t5\t6"_s, { { u"1"_s, u"2"_s }, { u"4"_s, u"5"_s } }, 0, 2 },
        Clipboard { u"1 2 3\n4 5"_s, { { u"1"_s, u"2"_s }, { u"4"_s, u"5"_s } }, 0, 1 },
        // Empty cells after the second are not a third column.
        Clipboard { u"1\t2\t\t\n"_s, { { u"1"_s, u"2"_s } } },
        // An empty cell keeps its place; one column gives an empty y.
        Clipboard { u"1\t\n\t3"_s, { { u"1"_s, u""_s }, { u""_s, u"3"_s } } },
        Clipboard { u"1,2\n5"_s, { { u"1.2"_s, u""_s }, { u"5"_s, u""_s } } }));

INSTANTIATE_TEST_SUITE_P(Numbers, PastedRows,
    testing::Values(
        // Digit-group spaces, ordinary inside a cell and non-breaking anywhere.
        Clipboard { u"1 000,5\t2 500 000"_s, { { u"1000.5"_s, u"2500000"_s } } },
        Clipboard { u"1\u00a0000,5 2"_s, { { u"1000.5"_s, u"2"_s } } },
        // Not digit groups: kept as typed, to be marked.
        Clipboard { u"1 2\t3\n1 0000\t3"_s, { { u"1 2"_s, u"3"_s }, { u"1 0000"_s, u"3"_s } } },
        // Thousands commas with a decimal point are not guessed at.
        Clipboard { u"1,234.5\t2\n1.234,5\t2"_s, { { u"1,234.5"_s, u"2"_s }, { u"1.234,5"_s, u"2"_s } } },
        Clipboard { u"inf\tNaN"_s, { { u"inf"_s, u"NaN"_s } } }));

TEST(PastedRows, Summary)
{
    EXPECT_EQ(read_rows_summary(parse_pasted_rows(u"x\ty\n1\t2\t3\n4\t5"_s)),
        u"Добавлено строк: 2. Пропущена строка заголовка. Из строк с тремя и более столбцами взяты первые два."_s);
    EXPECT_EQ(
        read_rows_summary(parse_pasted_rows(u"a\nb\n1 2"_s)), u"Добавлено строк: 1. Пропущено строк заголовка: 2."_s);
    EXPECT_TRUE(read_rows_summary(parse_pasted_rows(u"abc"_s)).startsWith(u"Числа не найдены"_s));
}

} // namespace

TEST(LooksLikeRows, OnlyTextsWithMoreThanOneValue)
{
    for (const auto& [text, rows] : std::initializer_list<std::pair<QString, bool>> { { u"1,5"_s, false },
             { u" 2.5 \n"_s, false }, { u"1 2"_s, false }, { u"1\t2"_s, true }, { u"1;2"_s, true },
             { u"1\r\n2"_s, true }, { u"x\ny"_s, true }, { u""_s, false } })
        EXPECT_EQ(looks_like_rows(text), rows) << text.toStdString();
}
