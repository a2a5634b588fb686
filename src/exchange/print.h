#pragma once

#include "storage/bank.h"

#include <QString>

#include <memory>

class QPagedPaintDevice;
class QTextDocument;

// A test on paper: the sheet the pupils fill in (the test's name, lines for the
// pupil's name and class, the questions numbered with their points, the options
// lettered а), б), в) …, pictures at the size the run page shows them) and, as a
// separate document, the teacher's answer key (question number → letter of the
// right option, points, and the total). Both go to any paged device: a PDF file
// or, from a page, the printer the teacher chose.

enum class PrintPart { Sheet, AnswerKey };

// The letter of option `index` (from 0) on paper: а, б, в, … and, past the
// alphabet, the option's number.
QString option_letter(std::size_t index);

// The document of one part, its pictures held as its resources. A picture that
// does not decode is replaced by a note; nothing here fails on the test's data.
std::unique_ptr<QTextDocument> print_document(const Lab& lab, PrintPart part);

// Lays out `part` on the device's pages (A4 with 2 cm margins on a PDF).
void print_lab(const Lab& lab, PrintPart part, QPagedPaintDevice& device);

// Writes `part` as an A4 PDF file at `path`, atomically. Throws AppError when
// the file cannot be written; the old file is then intact.
void write_pdf(const Lab& lab, PrintPart part, const QString& path);
