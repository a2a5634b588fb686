/*
 * Defines the logging category that code including the header writes to.
 */
#include "student/log.h"

Q_LOGGING_CATEGORY(student_log, "uch.student")
