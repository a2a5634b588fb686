#pragma once

#include "journal/attempt.h"
#include "journal/item_analysis.h"
#include "journal/journal_settings.h"
#include "storage/error.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <vector>

// The journal's database through Qt SQL: SQLite (QSQLITE) on one computer,
// PostgreSQL (QPSQL) for a computer room. Both share one schema and one code
// path with prepared statements; only opening differs.
//
// Schema version 2 (see data/journal-postgresql.sql, which an administrator
// runs on a PostgreSQL server):
//   schema_version(version)
//   attempts(id, pupil, pupil_key, class_name, computer, os_user, test, started_at, finished_at,
//            duration_ms, completed, score, max_score, share_percent, grade, lesson, in_progress)
//   answers(attempt_id, asked_order, test_position, question, options, chosen, correct, points, earned)
// Point sums (score, max_score) can exceed 64 bits and are kept as exact decimal
// text; single points, chosen and correct fit BIGINT. Times are ISO 8601 UTC
// texts, options a JSON array of texts, chosen NULL when no option was chosen,
// completed 0 or 1; pupil_key is the name case-folded for the search. lesson
// names the lesson an attempt was taken in (NULL outside lessons); in_progress
// is 1 while its pupil is still answering, and such attempts are left out of
// every list, count and analysis until they end.
//
// A JournalDb is one connection with a name of its own: open one per thread
// (Qt SQL connections belong to the thread that made them) and per use.

inline constexpr int JOURNAL_SCHEMA_VERSION = 2;

// How long one use of the journal may keep its caller waiting. Connecting to a
// server gives up after five seconds whatever these say. A PostgreSQL
// statement that has no answer within `answer_wait` fails, even when the
// network goes silent without closing the connection (a cable pulled, a relay
// that stops forwarding): the connection is then cut and the JournalDb is of no
// more use.
struct JournalLimits {
    std::chrono::milliseconds lock_wait { 15000 }; // SQLite: for another writer's lock
    std::chrono::milliseconds answer_wait { 20000 }; // PostgreSQL: for one statement's answer
};

// For the writer in the background: what it cannot write soon waits in the
// spool for the next try, and a program being closed waits for it no longer.
inline constexpr JournalLimits BACKGROUND_LIMITS { std::chrono::milliseconds(2000), std::chrono::milliseconds(8000) };

class Watchdog;

// Thrown by JournalDb when the database refuses what was sent, not the way to it:
// a text it cannot hold, a value against its rules, or an account without the
// right to write. Sending the same again fails the same way; `user_text()`
// says why in words a teacher can act on.
class JournalRefusal : public AppError {
public:
    using AppError::AppError;
};

struct AttemptFilter {
    QString test; // empty: every test
    QString class_name; // empty: every class
    QDateTime from; // invalid: no lower bound; else finished at or after
    QDateTime to; // invalid: no upper bound; else finished before
    QString name; // part of the pupil's name, any letter case; empty: everybody

    bool operator==(const AttemptFilter&) const = default;
};

enum class AttemptColumn { Finished, Pupil, Class, Test, Score, Share, Grade, Duration, Completed };

struct AttemptOrder {
    AttemptColumn column = AttemptColumn::Finished;
    bool descending = true;
};

class JournalDb {
public:
    // Opens a connection and brings the schema up to date (creating it in a new
    // SQLite file). Throws AppError with a Russian text when the database cannot
    // be opened, its schema is newer than this program's, or cannot be created.
    explicit JournalDb(const JournalConfig& config, JournalLimits limits = {});
    ~JournalDb();

    JournalDb(const JournalDb&) = delete;
    JournalDb& operator=(const JournalDb&) = delete;

    int schema_version();

    // Stores the attempt and its answers in one transaction. Returns false, and
    // changes nothing, when an attempt with this id is stored already. Throws
    // AppError when it cannot be written (nothing of it is then stored).
    bool write(const Attempt& attempt);

    // Stores many attempts in one transaction (imports, benchmarks); returns
    // how many were new. Throws AppError like write().
    int write_all(std::span<const Attempt> attempts);

    // Stores a lesson's attempts as they stand now, in one transaction: each
    // attempt's head is added or brought up to date, and its answers not stored
    // yet are added (an answer once stored never changes). Throws AppError when
    // they cannot be written (nothing of them is then stored).
    void store_progress(std::span<const Attempt> attempts);

    // Ends the lesson's attempts still marked in progress (the program stopped
    // during the lesson): they count as abandoned with the answers stored.
    // Returns how many there were. Throws AppError when it cannot be written.
    int close_lesson(const QString& lesson);

    // The attempts that pass the filter, without answers, sorted, from `offset`,
    // at most `limit` of them. Throws AppError when they cannot be read.
    std::vector<Attempt> attempts(const AttemptFilter& filter, AttemptOrder order, int limit, int offset = 0);
    qint64 count(const AttemptFilter& filter);

    // The answers of one attempt in the order asked.
    std::vector<AttemptAnswer> answers(const QString& attempt_id);

    // The attempts that pass the filter with their answers, newest first
    // (export and item analysis).
    std::vector<Attempt> attempts_with_answers(const AttemptFilter& filter);

    // The item analysis (journal/item_analysis.h) of the completed attempts that
    // pass the filter, usually one test's. Reads only what the figures need:
    // options come with wrong choices only, so a question nobody chose wrongly
    // lists no wrong options.
    std::vector<ItemStats> item_analysis(const AttemptFilter& filter);

    // Deletes the attempts with these ids and their answers; returns how many went.
    int remove(const QStringList& ids);

    // The distinct test and class names, sorted, for the page's filters.
    QStringList tests();
    QStringList classes();

    const QString& connection_name() const { return name_; }

private:
    // While one is held, a statement on a PostgreSQL connection that outlasts
    // the limit has its connection cut.
    class Watch;
    Watch watch();

    void open_connection(const JournalConfig& config);
    void migrate();
    bool insert(const Attempt& attempt);
    static QVariantList head_values(const Attempt& attempt);
    // Adds the attempt's answers; `conflict` ends the statement.
    void insert_answers(const Attempt& attempt, const QString& conflict);
    // Runs `work` in one write transaction and commits it; when `work` throws,
    // nothing of it stays and the exception goes on. Throws AppError when the
    // transaction cannot begin or commit (nothing is then written).
    void transaction(const std::function<void()>& work);

    QString name_;
    QSqlDatabase db_;
    bool sqlite_ = true;
    JournalLimits limits_;
    std::unique_ptr<Watchdog> watchdog_;
    int watched_ = 0; // nested uses under one watch
};
