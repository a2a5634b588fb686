/*
 * Defines the "uch.ui" logging category that other sources declare through the header.
 */
#include "ui/log.h"

Q_LOGGING_CATEGORY(ui_log, "uch.ui")
