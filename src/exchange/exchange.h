#pragma once

#include "exchange/format_common.h"
#include "storage/bank.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// Questions in and out of the formats that other testing systems read and write:
// GIFT and Aiken (plain texts) and Moodle XML. Only what the bank can hold comes
// in: multiple-choice questions with exactly one right option. Everything else in
// a file is skipped and told, never half-imported; a file that does not parse is
// refused whole, with the line (and column) where it went wrong.
//
// This is where a file meets its format: the readers and writers of each format
// are in gift.h, aiken.h and moodle_xml.h.

// The format the ending of a file's name stands for, in any case: .gift GIFT,
// .txt Aiken, .xml Moodle XML; nothing for another ending or none.
std::optional<ExchangeFormat> format_of_name(const QString& path);

// The file chooser's filter of the formats, in the order of ExchangeFormat.
inline const QString EXCHANGE_FILE_FILTER = QStringLiteral("GIFT (*.gift);;Aiken (*.txt);;Moodle XML (*.xml)");

// The format an export to `path` is written in, by format_of_name. Throws
// AppError, naming the endings, when the name ends in none of them.
ExchangeFormat export_format(const QString& path);

// The format of a file by its name (.gift, .xml, .txt) and, for .txt and
// unknown names, by its content: Aiken when a line «ANSWER: X» ends a question.
ExchangeFormat guess_format(const QString& path, std::string_view bytes);

// The questions of `bytes` in `format`, telling `progress` how far it has read.
// Throws AppError with a Russian text when the file is too large or malformed,
// and ImportCancelled when `progress` is cancelled; nothing is imported then.
ImportResult import_questions(std::string_view bytes, ExchangeFormat format, ImportProgress* progress = nullptr);

// Imports the file at `path` in `format`, or the guessed format. Throws AppError
// when the file cannot be read or is refused; at once, before reading anything,
// for what is no regular file (a FIFO, a device) and for a file larger than
// MAX_IMPORT_BYTES; ImportCancelled when `progress` is cancelled. Safe to run
// outside the window's thread.
ImportResult import_file(
    const QString& path, std::optional<ExchangeFormat> format = std::nullopt, ImportProgress* progress = nullptr);

// The test written in `format`.
ExportResult export_lab(const Lab& lab, ExchangeFormat format);

// Writes the export of `lab` to `path` atomically. Throws AppError when it
// cannot be written; the old file at `path` is then intact.
ExportResult export_file(const Lab& lab, ExchangeFormat format, const QString& path);

// What the teacher is told after an import, in Russian: `summary` gives the
// counts; `items` has one line for every skipped question and every question
// imported without a picture of its file, all of them, for a scrolling list.
struct ImportReport {
    QString summary;
    QStringList items;
};
ImportReport import_report(const ImportResult& result);

// What the teacher is told after an import or an export, in Russian, as one
// text: the counts, and the first 20 skipped or left-out questions with the
// number of the rest.
QString import_summary(const ImportResult& result);
QString export_summary(const ExportResult& result);
