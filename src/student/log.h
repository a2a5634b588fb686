#pragma once

#include <QLoggingCategory>

// Pictures the run page cannot show and runs it could not record, for whoever
// runs the program from a terminal; QT_LOGGING_RULES="uch.student=false"
// silences them.
Q_DECLARE_LOGGING_CATEGORY(student_log)
