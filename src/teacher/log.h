#pragma once

#include <QLoggingCategory>

// Stored pictures the question editor cannot show, for whoever runs the program from a
// terminal; QT_LOGGING_RULES="uch.teacher=false" silences them.
Q_DECLARE_LOGGING_CATEGORY(teacher_log)
