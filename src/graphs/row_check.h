#pragma once

#include <QString>

// Why a typed point row will be left out of the chart, for the tooltip of its
// red frame, in Russian; empty when the row will be drawn. A row is drawn when
// both texts are numbers (parse_number) and finite. The reasons, x first, joined
// by «; »: «x — пусто», «x — не число», «x — бесконечность» (for the word inf),
// «x — слишком большое число» (a numeral beyond the doubles, such as 1e400),
// «x — NaN»; a text that would be a number with a point in place of its comma
// says so: «x — не число: дробную часть отделяйте точкой (1.5)». A row with both
// texts empty gives «строка пуста» (the page may leave a fresh row unmarked).
QString row_problem(const QString& x_text, const QString& y_text);
