#pragma once

#include <QLoggingCategory>

// What the teacher's pages pass over without telling the teacher (a stored picture
// the question editor cannot show, a bank that cannot be shown again after a
// failed change), for whoever runs the program from a terminal;
// QT_LOGGING_RULES="uch.teacher=false" silences it.
Q_DECLARE_LOGGING_CATEGORY(teacher_log)
