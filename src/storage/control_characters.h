#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// No text of the bank (a test's name, a question, an option) holds a control
// character other than a tab and line breaks: NUL, escape and the like show as
// nothing on any page, and a database server refuses a text with a NUL in it,
// and with it every attempt at that question.

// Whether `c` is such a character: U+0000..U+001F but tab, line feed and
// carriage return; U+007F..U+009F.
bool is_control_character(char32_t c);

// Where the first such character is in `text` (in UTF-16 units), or -1.
qsizetype first_control_character(QStringView text);

// The UTF-8 `text` without such characters.
std::string without_control_characters(std::string_view text);

// How the teacher is told which character it is: «U+0000».
QString control_character_name(char32_t c);
