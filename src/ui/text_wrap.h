#pragma once

#include <QString>
#include <QStringList>

#include <string>

class QFont;
class QListWidget;
class QRadioButton;

// Long texts shown in labels, option buttons and list rows: a word wider than the
// line is broken wherever it must be, so that every character can be seen.

// `text` broken into lines of at most `width` pixels in `font`: at a space where
// one fits, anywhere in a word wider than the line. The lines are joined by '\n'
// (line breaks of the text itself are kept), so the result is the text with line
// breaks added and nothing taken away.
QString wrap_anywhere(const QString& text, const QFont& font, int width);

// An option's text as `option` shows it: "&" is no shortcut mark, and a long text
// is broken into lines that fit beside the button's circle within `width` pixels.
QString radio_option_text(const QString& text, const QRadioButton* option, int width);

// How a question is laid out for the pupil, on the run page and in the teacher's
// preview alike: the text and the options wrap at QUESTION_TEXT_WIDTH pixels, and
// the picture below them fits a square of QUESTION_PICTURE_BOUND pixels.
inline constexpr int QUESTION_TEXT_WIDTH = 800;
inline constexpr int QUESTION_PICTURE_BOUND = 300;

// An option of a question as its button shows it (radio_option_text at the
// question's width).
QString question_option_text(const std::string& text, const QRadioButton* option);

// The longest part of a text that a list row shows; a longer text is cut there and
// ends in "…". A row is for finding a text, not reading it whole, and a list of
// a few megabyte-long rows would take seconds to draw.
inline constexpr qsizetype ROW_TEXT_LENGTH = 1000;

// Fills `list` with one row per text, each wrapped to the list's width (and cut at
// ROW_TEXT_LENGTH characters), so rows may be several lines high. Each row keeps
// its whole text in Qt::UserRole.
void fill_wrapped_rows(QListWidget* list, const QStringList& texts);
