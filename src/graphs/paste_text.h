#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Point rows brought in as text: pasted from the clipboard or read from a CSV
// file (csv_file.h). Both end in the same rules, in rows_from_records.

// The two texts of one point row, as they go into its x and y entries.
struct PointTexts {
    QString x;
    QString y;

    bool operator==(const PointTexts&) const = default;
};

struct ReadRows {
    std::vector<PointTexts> rows;
    // Lines before the first line with a number, skipped as headers.
    int header_lines = 0;
    // Lines with something in a third or later column, of which only the first
    // two columns were taken.
    int wide_lines = 0;
};

// Turns records (the fields of one line each) into point rows:
// - a record with nothing in its first two fields is blank and skipped;
// - records before the first one with a number in its first two fields are
//   headers and skipped (spreadsheets put captions and units above the data);
//   later records that are not numbers stay, as rows to be marked, so that
//   nothing in the middle of the data disappears unseen; when no record has a
//   number there are no rows at all;
// - the first two fields become x and y (a missing y is empty);
// - a field that reads as a number once its decimal comma is taken for a point,
//   its digit-group spaces («1 000,5») are dropped, «−» is taken for "-" and
//   enclosing quotes are removed is stored in the form parse_number reads
//   («1.5»); any other field is kept as it was, only trimmed.
ReadRows rows_from_records(const std::vector<QStringList>& records);

// The rows of a clipboard text, as spreadsheets and text editors copy them.
// Lines end in LF, CRLF or CR. Fields are separated by tabs when the text holds
// a tab (a spreadsheet's copy; an empty cell then stays an empty field), else by
// semicolons when it holds one, else by runs of spaces. Then rows_from_records.
ReadRows parse_pasted_rows(const QString& clipboard);

// What happened, for the message after a paste or an open, in Russian:
// «Добавлено строк: 12. Пропущена строка заголовка. Из строк с тремя и более
// столбцами взяты первые два.» When there are no rows it says that no numbers
// were found.
QString read_rows_summary(const ReadRows& read);

// Whether a clipboard text is rows rather than one value for one entry: it holds
// a line break, a tab or a semicolon between its first and last characters.
bool looks_like_rows(const QString& clipboard);
