#pragma once

#include "storage/bank.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Questions in and out of the formats that other testing systems read and write:
// GIFT and Aiken (plain texts) and Moodle XML. Only what the bank can hold comes
// in: multiple-choice questions with exactly one right option. Everything else in
// a file is skipped and told, never half-imported; a file that does not parse is
// refused whole, with the line (and column) where it went wrong.

enum class ExchangeFormat { Gift, Aiken, MoodleXml };

// The largest file an import reads. Moodle XML files carry their pictures, so
// the limit is generous, yet far below what would exhaust memory.
inline constexpr std::int64_t MAX_IMPORT_BYTES = 32 * 1024 * 1024;

// A question of the file that was not imported, and why (in Russian).
struct SkippedQuestion {
    std::int64_t line = 0; // where the question starts in the file, from 1
    QString name; // its title, or the start of its text; may be empty
    QString reason;
};

struct ImportResult {
    std::vector<Question> questions; // in the order of the file
    std::vector<SkippedQuestion> skipped;
};

// A question of the test that an export left out or wrote with a loss.
struct ExportNote {
    int number = 0; // its position in the test, from 1
    QString reason;
};

struct ExportResult {
    std::string text; // the whole file, UTF-8
    int exported = 0;
    std::vector<ExportNote> left_out; // questions not written at all
    std::vector<ExportNote> losses; // written, but without something (a picture)
};

// The format of a file by its name (.gift, .xml, .txt) and, for .txt and
// unknown names, by its content: Aiken when a line «ANSWER: X» ends a question.
ExchangeFormat guess_format(const QString& path, std::string_view bytes);

// The questions of `bytes` in `format`. Throws AppError with a Russian text when
// the file is too large or malformed; nothing is imported then.
ImportResult import_questions(std::string_view bytes, ExchangeFormat format);

// Reads the file at `path` (refusing one larger than MAX_IMPORT_BYTES before
// reading it) and imports it in `format`, or the guessed format. Throws AppError
// when the file cannot be read or is refused.
ImportResult import_file(const QString& path, std::optional<ExchangeFormat> format = std::nullopt);

// The test written in `format`.
ExportResult export_lab(const Lab& lab, ExchangeFormat format);

// Writes the export of `lab` to `path` atomically. Throws AppError when it
// cannot be written; the old file at `path` is then intact.
ExportResult export_file(const Lab& lab, ExchangeFormat format, const QString& path);

// What the teacher is told after an import or an export, in Russian: the counts,
// and the first 20 skipped or left-out questions with the number of the rest.
QString import_summary(const ImportResult& result);
QString export_summary(const ExportResult& result);

// The name of a format as the teacher knows it: «GIFT», «Aiken», «Moodle XML».
QString format_name(ExchangeFormat format);

// ---- shared by the readers and writers ----

// Decodes strict UTF-8 (a leading byte-order mark is dropped). Throws the
// malformed-file error of `format` at the line and column of the first invalid
// sequence.
QString decode_utf8(std::string_view bytes, ExchangeFormat format);

// Throws the AppError for a malformed file: «Файл … не прочитан: строка L,
// столбец C: reason. Ничего не импортировано.» A column of 0 is left out.
[[noreturn]] void refuse_file(ExchangeFormat format, std::int64_t line, std::int64_t column, const QString& reason);

// Throws when `bytes` is larger than MAX_IMPORT_BYTES.
void check_import_size(std::int64_t size, ExchangeFormat format);

// A short name for a question in the reports: its first line, cut at 60 letters.
QString short_name(const QString& text);

// Why `question` cannot be exported in any format (no options, or no right
// option among them), or an empty text when it can.
QString unexportable_reason(const Question& question);

// The picture of an imported question: the bytes re-encoded as one line of
// Base64, checked to decode like a picture chosen by hand. Throws AppError with
// the decoder's Russian reason.
std::string checked_picture(const QByteArray& bytes);
