#pragma once

#include "journal/attempt.h"
#include "journal/item_analysis.h"

#include <QString>

#include <cstdint>

// The texts of the journal's cells, each worded once: for the results page (its
// list, one attempt, the item analysis) and for the export. Numbers take a
// decimal comma as a Russian reader writes them; times are the computer's local
// time.

// A number with `decimals` digits after a decimal comma, rounded to the
// nearest from its exact value with ties to even, as the result box rounds.
QString decimal_comma(double value, int decimals);

// A percentage with one decimal: "70,0 %".
QString percent_text(double percent);

// The list of attempts and an attempt's heading.
QString finished_text(const Attempt& attempt); // "17.12.2026 09:15"
QString points_cell(const Attempt& attempt); // "7 / 10"
QString share_cell(const Attempt& attempt); // "70,0 %", or "—" without points or when abandoned
QString grade_cell(const Attempt& attempt); // "4", or "—" without points or when abandoned
QString duration_text(qint64 msecs); // "2 мин 05 с"
QString result_cell(const Attempt& attempt); // "завершена" or "прервана"

// An option of a question as the pupil saw it on the attempt's page, or why
// there is none: "не выбран" for -1, "(нет варианта № 7)" past the options.
QString option_text(const AttemptAnswer& answer, std::int64_t index);

// The item analysis on the page.
QString right_share_cell(const ItemStats& item); // "75,0 %"
QString discrimination_cell(const ItemStats& item); // "-0,35", or "—" when it is unknown
// The wrong options chosen, one a line, «нет» — 3, then how many gave no answer.
QString wrong_options_text(const ItemStats& item);

// The export, where a spreadsheet sorts and counts the cells.
QString finished_time_text(const Attempt& attempt); // "17.12.2026 09:15:03"
QString completed_text(const Attempt& attempt); // "завершён" or "прерван"
// An option numbered from 1 as in the test, "2. нет"; "нет ответа" for -1 and
// the bare number of an option that is not there.
QString numbered_option_text(const AttemptAnswer& answer, std::int64_t index);
// The wrong options chosen on one line, "нет — 3; другой — 1" (the sheet counts
// the missing answers in a column of their own).
QString wrong_options_line(const ItemStats& item);

// The user's part of a failure's text for the results page's one line: what
// comes before the database's own words, which follow the last Russian ones
// after ": " and may run over many lines; the first line when all of it is
// Russian; nothing when none of it is.
QString problem_reason(const QString& text);
