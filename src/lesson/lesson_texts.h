#pragma once

#include "student/time_limit.h"

#include <QString>

#include <cstddef>
#include <optional>

// How the teacher's lesson page words and colours what a lesson's snapshot
// holds, without widgets.

// The time left as the live table shows it: "4:05", whole seconds rounded up so
// that "0:00" never shows while time is left; hours first when there are any
// ("1:05:00"). A negative time reads "0:00".
QString left_text(RunClock::duration left);

// How a question's share of right answers is coloured: none answered yet, below
// 50 %, below 75 %, or more.
enum class ShareBand { None, Low, Middle, High };
ShareBand share_band(std::optional<double> percent);

// "67 %" rounded to a whole percent, or "—" while nobody has answered.
QString share_text(std::optional<double> percent);

// What the teacher is asked before a running lesson is ended by leaving it:
// how many pupils are still answering, and `then`, what follows the end
// (" и закрыть программу", or empty).
QString end_question(std::size_t answering, const QString& then);
