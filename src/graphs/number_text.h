#pragma once

#include <QString>

#include <optional>

// The numbers typed into the point rows of the graph page. After white space at
// both ends is removed, a text is a number when it is, in full and with an
// optional sign "+" or "-" in front, either a decimal numeral (digits with an
// optional decimal point, not both sides of the point empty, an optional exponent
// "e"/"E" with optional sign and at least one digit; a single underscore may stand
// between two digits) or one of the words "inf", "infinity", "nan" in any letter
// case. Its value is the double nearest to it (so 1e400 is infinity and 1e-400 is
// zero). A comma, an inner space, a lone sign or point, hexadecimal notation and
// the empty text are not numbers: the result is then empty.
std::optional<double> parse_number(const QString& text);
