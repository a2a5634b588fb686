#pragma once

#include "lesson/lesson.h"

#include <QString>

#include <memory>

// A lesson kept on disk while it is served, so that a teacher's program that
// stopped in the middle (killed, a power cut) can take it up again: the pupils
// come back to their questions with the same tokens. A folder of its own holds
// the lesson's id and code, a copy of its tests, and the state of every pupil's
// run, rewritten by the server's journal writer before each answer is let
// through. Readable by the teacher's account only. No widgets.

// The folder of lesson `id` in the program's data folder.
QString lesson_state_folder(const QString& id);

// Writes what `lesson` is made of (its id, code, tests and the state of its
// runs) into `folder`, created when missing. Throws AppError when it cannot.
void keep_lesson(const QString& folder, const Lesson& lesson);

// Replaces the kept state of the runs. Throws AppError when it cannot.
void keep_lesson_state(const QString& folder, const QByteArray& state);

// Whether `folder` holds a kept lesson.
bool has_kept_lesson(const QString& folder);

// The lesson kept in `folder`, taken up again now (Lesson::restored). Throws
// AppError when it is not there or cannot be read.
std::shared_ptr<Lesson> resume_lesson(const QString& folder);

// Removes the kept lesson; what cannot be removed is logged, never thrown.
void forget_kept_lesson(const QString& folder);
