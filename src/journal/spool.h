#pragma once

#include "journal/attempt.h"
#include "journal/journal_settings.h"

#include <QByteArray>
#include <QString>

// Attempts that could not reach the database wait in a spool folder in the
// user's data folder, one file per attempt named by its id (`<id>.json`,
// mode 0600, written atomically). They are delivered on the next start and
// after the next run; the id makes a second delivery of the same attempt a
// no-op, so a file is removed only after its attempt is committed.

class JournalDb;

// The spool folder of this account: QStandardPaths::AppDataLocation + "/journal-spool".
QString default_spool_folder();

// The attempt as the JSON text of its spool file, and back. attempt_from_json
// returns nullopt for a text that is not a whole attempt.
QByteArray attempt_to_json(const Attempt& attempt);
std::optional<Attempt> attempt_from_json(const QByteArray& json);

// Writes the attempt into the spool. Throws AppError (with a Russian text) when
// it cannot be written; an older file of the same attempt stays whole then.
void spool_attempt(const Attempt& attempt, const QString& folder);

// How many attempts wait in the spool.
int spooled_count(const QString& folder);

// What waits in the spool, for the teacher's page: how many attempts, how many
// of them the database refused at their last try (JournalRefusal), and the
// reason it gave for the newest such refusal.
struct SpoolState {
    int waiting = 0;
    int refused = 0;
    QString reason;
};
SpoolState spool_state(const QString& folder);

struct Delivery {
    int delivered = 0; // committed now, or found stored already
    int waiting = 0; // still in the spool
    int unreadable = 0; // files that are no attempt, kept aside as *.unreadable
    int refused = 0; // refused by the database now, of those waiting
};

// Sends every spooled attempt to `db`, removing each file after its commit.
// An attempt the database refuses stays spooled with the reason beside it
// (`<id>.json.refused`, see spool_state) and holds back none of the others;
// any other failure (the connection, a lock) ends the delivery, as the rest
// would fail the same way: they wait for the next one. Never throws.
Delivery deliver_spool(JournalDb& db, const QString& folder);

// Delivers the spool to the journal at `config` over the connection this
// thread keeps open (see record_attempt), waiting for the database no longer
// than BACKGROUND_LIMITS allow: for the writer in the background. Throws
// AppError when the journal cannot be opened; the attempts then stay spooled.
Delivery deliver_spooled(const JournalConfig& config, const QString& folder);

enum class Recorded { Stored, AlreadyStored, Spooled };

// Records a finished or abandoned attempt: into the database when it can be
// written, and then delivers what waits in the spool; else into the spool.
// Throws AppError only when neither works, so the attempt would be lost.
// The connection stays open for the next attempt of the same thread to the same
// journal (closing it would cost several syncs); one that fails is closed, and
// an attempt it failed gets one more try on a new connection. A SQLite file
// replaced or removed meanwhile gets a new connection too.
Recorded record_attempt(const Attempt& attempt, const JournalConfig& config, const QString& spool_folder);

// Closes the connection this thread keeps open for record_attempt and
// deliver_spooled, if any.
void close_thread_journal();
