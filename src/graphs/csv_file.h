#pragma once

#include "graphs/paste_text.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A graph block's points in a CSV file, for a spreadsheet and back.

// What a block writes: its points and, when it was fitted, the samples of its curve.
struct CsvTable {
    QString x_name; // the axis names, for the header line; empty gives "X" and "Y"
    QString y_name;
    std::vector<double> xs; // the block's points
    std::vector<double> ys;
    std::vector<double> curve_xx; // the curve's samples, or empty
    std::vector<double> curve_yy;
};

// A number as a Russian spreadsheet reads it: the shortest decimal text that
// reads back as the same double, with a decimal comma («0,1», «-2,5e+20»).
// Infinities and not-a-number are written «inf», «-inf», «nan», which this
// program reads back and a spreadsheet keeps as text.
QString csv_number(double value);

// The file's bytes: UTF-8 with a byte-order mark (so that a spreadsheet in a
// Russian locale takes it for UTF-8), lines ending in CRLF, fields separated by
// ";", numbers by csv_number. The header line holds the axis names, and with a
// curve also «<x> (кривая)» and «<y> (кривая)» for the third and fourth columns;
// below it each line holds one point and one curve sample side by side, a
// field left empty where one list is shorter. A header text with ";", a quote
// or a line break is quoted; one that starts with "=", "+", "-" or "@" gets a
// leading apostrophe, so that a spreadsheet shows it and does not run it as a
// formula.
QByteArray csv_bytes(const CsvTable& table);

// The point rows of a CSV file's bytes. The text is UTF-8 (a byte-order mark is
// skipped; UTF-16 with its mark is read too). The separator is ";" when the text
// holds a ";" outside quotes (numbers may then have a decimal comma), else a tab
// when it holds one, else "," (numbers with a decimal point; a quoted "1,5" is
// still 1.5). Quoted fields follow RFC 4180: a separator or line break inside
// quotes belongs to the field, "" is a quote. Lines end in LF, CRLF or CR. Then
// the rules of rows_from_records: only the first two columns, headers and blank
// lines skipped; a file of csv_bytes reads back as its points.
ReadRows csv_rows(const QByteArray& bytes);

// Reads the point rows of the CSV file at `path` (csv_rows). Throws AppError
// with a Russian text at once, without waiting on it, when the path holds no
// regular file (nothing, a folder, a FIFO, a device such as /dev/zero), and when
// the file cannot be read or is larger than 64 MiB.
ReadRows read_csv_file(const QString& path);

// Writes csv_bytes(table) to `path` whole (write_file_atomically): a file already
// there is replaced only once the new one is complete. Throws AppError with a
// Russian text when it cannot be written; an old file is then left as it was.
void write_csv_file(const QString& path, const CsvTable& table);
