#pragma once

#include "journal/attempt.h"
#include "journal/item_analysis.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

// Export of the journal for spreadsheets: CSV as a spreadsheet in a Russian
// locale reads it (UTF-8 with a BOM, ";" between fields, a decimal comma,
// CRLF line ends), and XLSX with a sheet of attempts, one of answers and one of
// the item analysis. Times are shown in the computer's local time.

// One CSV field: quoted, with inner quotes doubled, when it holds ";", a quote
// or a line break.
QString csv_field(const QString& text);

// A text cell's content as it is to stay a text in a spreadsheet: one that
// begins with "=", "+", "-", "@", a tab or a carriage return gets a leading
// apostrophe. Numbers are not passed through it, so they stay numbers.
QString csv_text(const QString& text);

// The whole CSV file of `rows`, each a list of fields.
QByteArray csv_document(const QList<QStringList>& rows);

// The attempts as a CSV file: a heading row, then one row per attempt.
QByteArray attempts_csv(const std::vector<Attempt>& attempts);

// Replace the file at `path` whole, or leave the old one as it was: write_csv
// with attempts_csv, write_xlsx with a book whose `attempts` carry their
// answers. Throw AppError with a Russian text when the file cannot be written.
void write_csv(const QString& path, const std::vector<Attempt>& attempts);
void write_xlsx(const QString& path, const std::vector<Attempt>& attempts, const std::vector<ItemStats>& analysis);
