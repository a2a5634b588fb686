#pragma once

#include "lesson/lesson_server.h"

#include <QString>

#include <string>
#include <vector>

// Where a lesson is served and kept, from the settings, and the lessons a
// stopped program left open. No widgets.

// The address the lesson is served at: the setting lesson/address when given,
// else this computer's first private IPv4 address on a running network
// interface (the room's network), else any of its IPv4 addresses but loopback,
// else 127.0.0.1. Throws AppError when lesson/address is no IP address.
QString lesson_address();

// The first port to try, the setting lesson/port (8080 when not set; 0, any
// free port, is for tests on one computer). Throws AppError when it is not a
// number from 0 to 65535.
quint16 lesson_port();

// The server's options from the settings (lesson_address, lesson_port).
ServerOptions lesson_server_options();

// The journal of a lesson given from the bank at `bank_path`: the journal the
// settings name for that bank, or none when the journal is off. Throws as
// journal_config_for_bank.
LessonJournal lesson_journal_for_bank(const std::string& bank_path);

// A lesson being served is noted in the settings (lesson/open) until it ends,
// so that the next start can close its attempts if the program stopped during
// it. Both are conveniences: a failure is logged, never thrown.
void note_open_lesson(const QString& id, const std::string& bank_path);
void forget_open_lesson(const QString& id);

// A lesson a stopped program left open.
struct OpenLesson {
    QString id;
    std::string bank_path;
};

// The lessons left open that are kept on disk (lesson_state.h), so that the
// teacher can take them up again; the others are closed at start-up.
std::vector<OpenLesson> interrupted_lessons();

// Ends the attempts of a lesson left open: the spool is delivered first (it
// may hold their newest answers), then its attempts in progress are closed as
// abandoned, and the lesson is forgotten, kept state and all. Returns how many
// were closed. Throws AppError when the journal cannot be reached; the lesson
// stays noted then.
int close_open_lesson(const OpenLesson& lesson);

// close_open_lesson for every lesson left open but those the teacher may take
// up again (interrupted_lessons). Returns how many attempts were closed; never
// throws (what goes wrong is logged, and the lesson stays noted for the next start).
int close_open_lessons();
