/*
 * Defines the logging category that the header declares, named "uch.graphs".
 */
#include "graphs/log.h"

Q_LOGGING_CATEGORY(graphs_log, "uch.graphs")
