/*
 * Pins down the exact strings expected for a polynomial equation, a single number and R². Two
 * parameterized tests take an input and its expected string from each table row; plain tests cover
 * other digit counts and R². The strings use a decimal comma and the minus sign −, not a hyphen,
 * so an ASCII look-alike typed into a table makes its row fail.
 */
#include "graphs/equation_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Coefficients run from the highest power down to the constant: { 0.5, 3, -1 } stands for 0,5x² +
// 3x − 1.
struct Equation {
    std::vector<double> coefficients;
    QString text;
};

class EquationText : public testing::TestWithParam<Equation> { };

TEST_P(EquationText, ReadsAsWritten)
{
    EXPECT_EQ(equation_text(GetParam().coefficients), GetParam().text) << GetParam().text.toStdString();
}

// Zero terms drop out, and a factor of 1 before a power of x leaves only its sign. A · precedes x
// when the coefficient is NaN or carries a power of ten. With no term left, or no coefficients,
// the right side is 0.
INSTANTIATE_TEST_SUITE_P(Table, EquationText,
    testing::Values(Equation { { 2.0126, -0.48713 }, u"y = 2,013x − 0,4871"_s },
        Equation { { 0.5, 3, -1 }, u"y = 0,5x² + 3x − 1"_s }, Equation { { 1, 0, -2, 0, 0, 3 }, u"y = x⁵ − 2x³ + 3"_s },
        Equation { { -1, 0.25, -3, 1, -1, 0 }, u"y = −x⁵ + 0,25x⁴ − 3x³ + x² − x"_s },
        Equation { { -1, 1 }, u"y = −x + 1"_s }, Equation { { 0, 0, -1 }, u"y = −1"_s },
        Equation { { 0.99999, 1.00001 }, u"y = x + 1"_s }, // as rounded to 4 digits
        Equation { { 0, 0, 0 }, u"y = 0"_s }, Equation { { -0.0, 0 }, u"y = 0"_s }, Equation { {}, u"y = 0"_s },
        Equation { { 1.23456e-7, 0 }, u"y = 1,235·10⁻⁷·x"_s },
        Equation { { -2.5e6, 12345.6, 0.001, -0.00012344 }, u"y = −2,5·10⁶·x³ + 1,235·10⁴·x² + 0,001x − 1,234·10⁻⁴"_s },
        Equation { { std::numeric_limits<double>::quiet_NaN(), 1 }, u"y = NaN·x + 1"_s }));

struct Significant {
    double value;
    QString text;
};

class SignificantText : public testing::TestWithParam<Significant> { };

TEST_P(SignificantText, FourDigitsDecimalComma)
{
    EXPECT_EQ(significant_text(GetParam().value), GetParam().text) << GetParam().text.toStdString();
}

// The rounded value decides the form: 9999.6 rounds to 10000 and reads 1·10⁴, while 9999.4 stays
// 9999.
INSTANTIATE_TEST_SUITE_P(Table, SignificantText,
    testing::Values(Significant { 0.0, u"0"_s }, Significant { -0.0, u"0"_s }, Significant { 1500, u"1500"_s },
        Significant { 0.1, u"0,1"_s }, Significant { -3, u"−3"_s }, Significant { 2.0125000001, u"2,013"_s },
        // Rounding that carries into the next order.
        Significant { 999.96, u"1000"_s }, Significant { 9999.6, u"1·10⁴"_s }, Significant { 9.99996, u"10"_s },
        // The edges of the plain form.
        Significant { 0.001, u"0,001"_s }, Significant { 0.00099996, u"0,001"_s },
        Significant { 0.00099994, u"9,999·10⁻⁴"_s }, Significant { 9999.4, u"9999"_s },
        Significant { 1.7976931348623157e308, u"1,798·10³⁰⁸"_s }, Significant { 5e-324, u"4,941·10⁻³²⁴"_s },
        Significant { std::numeric_limits<double>::infinity(), u"∞"_s },
        Significant { -std::numeric_limits<double>::infinity(), u"−∞"_s }));

// The table cases are registered under Table/SignificantText, so this plain test can share the
// suite name.
TEST(SignificantText, OtherDigitCounts)
{
    EXPECT_EQ(significant_text(M_PI, 6), u"3,14159"_s);
    EXPECT_EQ(significant_text(M_PI, 1), u"3"_s);
    EXPECT_EQ(significant_text(0.15, 1), u"0,1"_s); // 0.15 is stored a little below 0.15
}

// 0.99996 would round to 1 at four decimals, so it reads > 0,9999 and "= 1" is left to an exact 1.
// A tiny negative rounds to 0 and loses its sign.
TEST(RSquaredText, FourDecimalsNeverAFalseOne)
{
    EXPECT_EQ(r_squared_text(std::nullopt), u"R² = —"_s);
    EXPECT_EQ(r_squared_text(0.99874), u"R² = 0,9987"_s);
    EXPECT_EQ(r_squared_text(0.5), u"R² = 0,5"_s);
    EXPECT_EQ(r_squared_text(1.0), u"R² = 1"_s);
    EXPECT_EQ(r_squared_text(0.99996), u"R² > 0,9999"_s);
    EXPECT_EQ(r_squared_text(0.99994), u"R² = 0,9999"_s);
    EXPECT_EQ(r_squared_text(-0.25), u"R² = −0,25"_s);
    EXPECT_EQ(r_squared_text(-0.00001), u"R² = 0"_s);
    EXPECT_EQ(r_squared_text(-123456.0), u"R² = −1,235·10⁵"_s);
}

} // namespace
