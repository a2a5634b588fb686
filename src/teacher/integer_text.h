#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The whole numbers typed into the question editor.

// Reads `text` as a whole decimal integer: optional white space, an optional
// "+" or "-", one or more digits 0-9, optional white space. Anything else (the
// empty text, "3.0", words, a blank between sign and digits) and a number that
// does not fit 64 bits give nullopt.
std::optional<std::int64_t> read_whole_integer(QStringView text);

// The correct option is stored counted from 0 and typed counted from 1.

// The text shown for a stored index: the index plus 1 (exact even for the
// largest stored value).
QString index_to_text(std::int64_t index);

// The stored index for a typed number: the number minus 1; nullopt when the
// text does not read or the result would not fit 64 bits.
std::optional<std::int64_t> text_to_index(QStringView text);
