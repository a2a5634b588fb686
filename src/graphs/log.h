#pragma once

#include <QLoggingCategory>

// Notices of the fit and of the chart windows, for whoever runs the program from a
// terminal; QT_LOGGING_RULES="uch.graphs=false" silences them.
Q_DECLARE_LOGGING_CATEGORY(graphs_log)
