#pragma once

#include <QLoggingCategory>

// Errors that escape an event handler (guard.cpp), for whoever runs the program from a
// terminal; QT_LOGGING_RULES="uch.ui=false" silences them.
Q_DECLARE_LOGGING_CATEGORY(ui_log)
