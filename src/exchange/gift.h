#pragma once

#include "exchange/format_common.h"

// GIFT, the plain-text question format of Moodle. Questions are separated by
// blank lines; a question is an optional title ::title::, an optional text
// format [html]/[plain]/[markdown]/[moodle], its text and one block of answers
// in braces. Lines that start with // are comments and $CATEGORY: lines are
// ignored. The escapes \~ \= \# \{ \} \: \\ and \n stand for the character
// itself (and a line break). The options are in the format of their question
// unless one starts with a marker of its own ({=[plain]<b>}); texts in [html]
// are reduced to plain text, the others are taken as written.
//
// Imported: multiple choice with exactly one right answer {=right ~wrong …}
// (weights %100%, %0% and negative ones, a wrong option's penalty, allowed), and
// true/false {T}/{F} as «Верно»/«Неверно».
// Skipped and told: essays, numeric, short-answer and matching questions,
// several right answers, partial credit, and texts without answers. A text
// after the answers (a missing word) joins the text with «_____» in place of
// the answers. Every imported question is worth 1 point.

// Throws AppError (malformed file) for invalid UTF-8, a title or answer block
// that is not closed, a stray brace, a second answer block in one question or
// text before the first answer; ImportCancelled when `progress` is cancelled.
ImportResult import_gift(std::string_view bytes, ImportProgress* progress = nullptr);

// Every question with a right option among its options, titled «Вопрос N».
// Points and pictures are not carried; a picture is told as a loss. A question
// whose text or options hold <, > or & is marked [plain], since to other
// systems a text without a marker is HTML.
ExportResult export_gift(const Lab& lab);
