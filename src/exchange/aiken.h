#pragma once

#include "exchange/format_common.h"

// Aiken, the simplest plain-text format: a question (one or more lines), its
// options, each on one line starting with a letter and ")" or "." («A) …»,
// «B. …»), and the line «ANSWER: B». Blank lines may separate questions.
// Every imported question is worth 1 point.

// Throws AppError (malformed file) for invalid UTF-8, an option or ANSWER line
// without a question, options out of order, a question without options or
// without its ANSWER line, and an answer letter that names no option; throws
// ImportCancelled when `progress` is cancelled.
ImportResult import_aiken(std::string_view bytes, ImportProgress* progress = nullptr);

// Writes the questions that fit Aiken: two to 26 options and a text that is not
// blank and does not start like an option or an ANSWER line. The text and each
// option go on one line: their lines trimmed, blank ones dropped, the rest
// joined by a space. Questions that do not fit are left out and told; points
// and pictures are not carried.
ExportResult export_aiken(const Lab& lab);
