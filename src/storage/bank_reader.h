#pragma once

#include "storage/bank.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

// The checking reading of a bank text (bank_reader.cpp), as the fast reading
// straight from a file's bytes (bank_fast_reader.cpp) falls back on it: for a
// whole text it has any doubt about, and for a test's settings, which the
// checking reading alone knows how to check.
namespace bank_reader {

// A byte-order mark makes bytes no JSON text, although the parser would take it.
bool has_bom(std::string_view json);

// A parser keeps buffers the size of the largest text it read; banks up to this
// size are read without fresh parser memory each time, and after a larger one
// the buffers are given back.
inline constexpr std::size_t KEEP_PARSER_CAPACITY = 8 * 1024 * 1024;

// parse_bank on `size` bytes followed by JSON_PADDING readable bytes, taking
// `data` over: it is freed as soon as it is parsed, since the records hold copies
// of its texts. Throws AppError as parse_bank does.
std::optional<Bank> parse_padded(std::shared_ptr<const char[]> data, std::size_t size);

// A test's settings from the text of its settings record, nullopt when the text
// is no record or one the checking reading refuses.
std::optional<TestSettings> settings_from_text(std::string_view json);

} // namespace bank_reader
