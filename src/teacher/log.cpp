/*
 * Defines the logging category teacher_log under the name uch.teacher.
 */
#include "teacher/log.h"

Q_LOGGING_CATEGORY(teacher_log, "uch.teacher")
