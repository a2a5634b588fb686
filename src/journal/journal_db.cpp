#include "journal/journal_db.h"

#include "storage/error.h"
#include "storage/file_io.h"

#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each step brings the schema from version i to i + 1. The statements are
// plain SQL that SQLite and PostgreSQL both take; data/journal-postgresql.sql
// holds the same tables for an administrator.
const std::vector<std::vector<QString>> MIGRATIONS = {
    {
        u"CREATE TABLE attempts ("
        " id TEXT PRIMARY KEY,"
        " pupil TEXT NOT NULL,"
        " pupil_key TEXT NOT NULL,"
        " class_name TEXT NOT NULL,"
        " computer TEXT NOT NULL,"
        " os_user TEXT NOT NULL,"
        " test TEXT NOT NULL,"
        " started_at TEXT NOT NULL,"
        " finished_at TEXT NOT NULL,"
        " duration_ms BIGINT NOT NULL,"
        " completed INTEGER NOT NULL CHECK (completed IN (0, 1)),"
        " score TEXT NOT NULL,"
        " max_score TEXT NOT NULL,"
        " share_percent DOUBLE PRECISION,"
        " grade INTEGER CHECK (grade BETWEEN 2 AND 5))"_s,
        u"CREATE INDEX attempts_by_time ON attempts (finished_at)"_s,
        u"CREATE INDEX attempts_by_test ON attempts (test, finished_at)"_s,
        u"CREATE INDEX attempts_by_class ON attempts (class_name, finished_at)"_s,
        u"CREATE TABLE answers ("
        " attempt_id TEXT NOT NULL REFERENCES attempts (id) ON DELETE CASCADE,"
        " asked_order INTEGER NOT NULL,"
        " test_position BIGINT NOT NULL,"
        " question TEXT NOT NULL,"
        " options TEXT NOT NULL,"
        " chosen BIGINT,"
        " correct BIGINT NOT NULL,"
        " points BIGINT NOT NULL,"
        " earned BIGINT NOT NULL,"
        " PRIMARY KEY (attempt_id, asked_order))"_s,
        u"CREATE TABLE schema_version (version INTEGER NOT NULL)"_s,
    },
    {
        // The lesson an attempt was taken in, and whether its pupil is still
        // answering: such an attempt is stored after every answer.
        u"ALTER TABLE attempts ADD COLUMN lesson TEXT"_s,
        u"ALTER TABLE attempts ADD COLUMN in_progress INTEGER NOT NULL DEFAULT 0 CHECK (in_progress IN (0, 1))"_s,
        u"CREATE INDEX attempts_in_lesson ON attempts (lesson, in_progress)"_s,
    },
};

const QString ATTEMPT_COLUMNS
    = u"a.id, a.pupil, a.class_name, a.computer, a.os_user, a.test, a.started_at, "
      "a.finished_at, a.completed, a.score, a.max_score, a.share_percent, a.grade, a.lesson, a.duration_ms"_s;

std::atomic<unsigned> connection_counter { 0 };

// Why the database refused a statement, when sending it again cannot help;
// for PostgreSQL from its SQLSTATE: data it cannot take (class 22), a broken
// rule (23), or a missing right or table (42). Empty for anything else: a lost connection, a
// cancelled statement, a lock, a server shutting down.
QString refusal_reason(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // SQLite gives its result code as a number of up to four digits: a
    // constraint (19) or a datatype mismatch (20), extended codes in the bits
    // above. PostgreSQL's SQLSTATE has five characters.
    bool numeric = false;
    if (const int sqlite_code = code.toInt(&numeric); numeric && code.size() < 5) {
        if ((sqlite_code & 0xff) == 19 || (sqlite_code & 0xff) == 20)
            return u"журнал отказался принять попытку: %1"_s.arg(error.databaseText());
        return {};
    }
    if (code.size() != 5)
        return {};
    if (code == u"42501"_s)
        return u"у учётной записи на этом компьютере нет права записывать результаты "
               "(сервер журнала не обновлён или роль настроена не так)"_s;
    // Qt sends values inside the statement's text, which a NUL character cuts
    // short: the server then sees a quote never closed (42601).
    if (code == u"22021"_s || code == u"22P05"_s || code == u"42601"_s)
        return u"в тексте попытки есть символ, который сервер журнала не принимает"_s;
    if (code.startsWith(u"22"_s) || code.startsWith(u"23"_s) || code.startsWith(u"42"_s))
        return u"сервер журнала отказался принять попытку (код %1)"_s.arg(code);
    return {};
}

[[noreturn]] void fail(const QString& what, const QSqlError& error, const QString& user_text)
{
    const std::string technical = (what + u": "_s + error.text()).toStdString();
    if (const QString reason = refusal_reason(error); !reason.isEmpty())
        throw JournalRefusal(technical, user_text + u": "_s + reason);
    throw AppError(technical, user_text + u": "_s + error.text());
}

const QString READ_FAILED = u"Не удалось прочитать журнал результатов"_s;
const QString WRITE_FAILED = u"Не удалось записать результат в журнал"_s;

// A prepared statement with its values bound in order; throws on failure.
QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& user_text)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(u"cannot prepare «%1»"_s.arg(sql), query.lastError(), user_text);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        fail(u"cannot run «%1»"_s.arg(sql), query.lastError(), user_text);
    return query;
}

// Schema statements carry no values, and PostgreSQL cannot PREPARE them.
void run_schema(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        fail(u"cannot run «%1»"_s.arg(sql), query.lastError(), u"Не удалось создать таблицы журнала результатов"_s);
}

QVariant null_of(QMetaType type) { return QVariant(type); }

// A text of a NOT NULL column: Qt binds a null QString as NULL, and an empty
// text (no browser name, say) is no missing value.
QVariant text_of(const QString& text) { return text.isNull() ? QVariant(QString(u""_s)) : QVariant(text); }

QString options_json(const QStringList& options)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(options)).toJson(QJsonDocument::Compact));
}

// The WHERE clause of a filter over attempts `a`, with its values.
QString where_clause(const AttemptFilter& filter, QVariantList& values)
{
    // A pupil still answering in a lesson has no result yet.
    QStringList parts { u"a.in_progress = 0"_s };
    if (!filter.test.isEmpty()) {
        parts << u"a.test = ?"_s;
        values << filter.test;
    }
    if (!filter.class_name.isEmpty()) {
        parts << u"a.class_name = ?"_s;
        values << filter.class_name;
    }
    if (filter.from.isValid()) {
        parts << u"a.finished_at >= ?"_s;
        values << time_text(filter.from);
    }
    if (filter.to.isValid()) {
        parts << u"a.finished_at < ?"_s;
        values << time_text(filter.to);
    }
    const QString name = filter.name.trimmed().toCaseFolded();
    if (!name.isEmpty()) {
        QString pattern = name;
        pattern.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
        parts << u"a.pupil_key LIKE ? ESCAPE '\\'"_s;
        values << u"%"_s + pattern + u"%"_s;
    }
    return u" WHERE "_s + parts.join(u" AND "_s);
}

// NULLs last in both directions, the same on SQLite and PostgreSQL. Names go in
// the Russian alphabet: the case-folded key with «ё» as «е» (where the dictionary
// puts it), compared by code point, in which а…я already stand in order. SQLite
// compares so by default; PostgreSQL is told to, whatever its locale.
QString order_clause(AttemptOrder order, bool sqlite)
{
    QString key;
    bool nullable = false;
    switch (order.column) {
    case AttemptColumn::Finished:
        key = u"a.finished_at"_s;
        break;
    case AttemptColumn::Pupil:
        key = u"REPLACE(a.pupil_key, 'ё', 'е')"_s + (sqlite ? QString() : u" COLLATE \"C\""_s);
        break;
    case AttemptColumn::Class:
        key = u"a.class_name"_s;
        break;
    case AttemptColumn::Test:
        key = u"a.test"_s;
        break;
    case AttemptColumn::Score:
        key = u"CAST(a.score AS DOUBLE PRECISION)"_s;
        break;
    case AttemptColumn::Share:
        key = u"a.share_percent"_s;
        nullable = true;
        break;
    case AttemptColumn::Grade:
        key = u"a.grade"_s;
        nullable = true;
        break;
    case AttemptColumn::Duration:
        key = u"a.duration_ms"_s;
        break;
    case AttemptColumn::Completed:
        key = u"a.completed"_s;
        break;
    }
    const QString direction = order.descending ? u" DESC"_s : u" ASC"_s;
    QString clause = u" ORDER BY "_s;
    // An abandoned attempt's share and grade are not shown: it goes with those
    // that have none.
    if (nullable)
        clause += u"CASE WHEN "_s + key + u" IS NULL OR a.completed = 0 THEN 1 ELSE 0 END, "_s;
    return clause + key + direction + u", a.finished_at"_s + direction + u", a.id"_s + direction;
}

Attempt attempt_from(const QSqlQuery& query)
{
    Attempt attempt;
    attempt.id = query.value(0).toString();
    attempt.pupil = query.value(1).toString();
    attempt.class_name = query.value(2).toString();
    attempt.computer = query.value(3).toString();
    attempt.system_user = query.value(4).toString();
    attempt.test = query.value(5).toString();
    attempt.started = time_from_text(query.value(6).toString());
    attempt.finished = time_from_text(query.value(7).toString());
    attempt.completed = query.value(8).toInt() != 0;
    attempt.score = points_from_text(query.value(9).toString()).value_or(0);
    attempt.max_score = points_from_text(query.value(10).toString()).value_or(0);
    if (!query.isNull(11))
        attempt.share = query.value(11).toDouble();
    if (!query.isNull(12))
        attempt.grade = query.value(12).toInt();
    attempt.lesson = query.value(13).toString();
    if (const qint64 length = query.value(14).toLongLong(); length != attempt.started.msecsTo(attempt.finished))
        attempt.length_ms = length;
    return attempt;
}

// Options come as JSON texts; a test has few distinct ones, so each is parsed once.
class OptionsCache {
public:
    QStringList get(const QString& json)
    {
        auto found = cache_.constFind(json);
        if (found != cache_.constEnd())
            return *found;
        QStringList options;
        for (const QJsonValue& value : QJsonDocument::fromJson(json.toUtf8()).array())
            options << value.toString();
        cache_.insert(json, options);
        return options;
    }

private:
    QHash<QString, QStringList> cache_;
};

const QString ANSWER_COLUMNS
    = u"an.test_position, an.question, an.options, an.chosen, an.correct, an.points, an.earned"_s;

AttemptAnswer answer_from(const QSqlQuery& query, int first, OptionsCache& options)
{
    AttemptAnswer answer;
    answer.test_position = query.value(first).toLongLong();
    answer.question = query.value(first + 1).toString();
    answer.options = options.get(query.value(first + 2).toString());
    answer.chosen = query.isNull(first + 3) ? -1 : query.value(first + 3).toLongLong();
    answer.correct = query.value(first + 4).toLongLong();
    answer.points = query.value(first + 5).toLongLong();
    answer.earned = query.value(first + 6).toLongLong();
    return answer;
}

// SQLite opens the journal and its logs by name and follows any link there. In
// a folder others can write to, another user's link would lead pupils' attempts
// into a file of theirs: such a link is refused as at the bank. The journal holds
// pupils' names, answers and grades, so nobody who may not read the bank reads
// it; SQLite gives its logs the journal's own mode.
void guard_sqlite_files(const QString& file, const QString& bank)
{
    std::optional<struct stat> like;
    struct stat status { };
    if (!bank.isEmpty() && ::stat(native_path(bank).c_str(), &status) == 0)
        like = status;
    for (const char* suffix : { "", "-wal", "-shm" }) {
        const std::string part = native_path(file) + suffix;
        trusted_link(part, u"Не удалось открыть журнал %1: %2"_s);
        if (like)
            keep_readers_within(part, *like, *suffix == '\0');
    }
}

} // namespace

// The socket of libpq's connection `connection`, or -1. libpq is asked through
// the copy Qt's driver has loaded, not linked into the program: a program that
// never opens a server's journal then never loads it and the score of
// libraries it needs, which would slow every start-up.
namespace {

int postgres_socket(void* connection)
{
    using Socket = int (*)(const void*);
    static const Socket socket_of = []() -> Socket {
        void* library = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Socket>(::dlsym(library, "PQsocket")) : nullptr;
    }();
    return socket_of != nullptr ? socket_of(connection) : -1;
}

} // namespace

// Cuts a connection's socket once a statement on it outlasts its time: libpq
// waits for an answer without end, and neither keep-alives nor a TCP timeout
// notice a peer that acknowledges and never answers. A thread of its own, made
// on the first watch and ended with its JournalDb.
class Watchdog {
public:
    explicit Watchdog(int socket)
        : socket_(socket)
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void arm(std::chrono::milliseconds limit)
    {
        {
            const std::lock_guard lock(mutex_);
            deadline_ = std::chrono::steady_clock::now() + limit;
            armed_ = true;
            if (!thread_.joinable())
                thread_ = std::thread([this] { loop(); });
        }
        wake_.notify_one();
    }

    void disarm()
    {
        const std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    void loop()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!armed_) {
                wake_.wait(lock);
                continue;
            }
            if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_
                && std::chrono::steady_clock::now() >= deadline_) {
                // The statement's own thread now gets an error from libpq.
                ::shutdown(socket_, SHUT_RDWR);
                armed_ = false;
            }
        }
    }

    const int socket_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_;
    bool armed_ = false;
    bool stopping_ = false;
    std::thread thread_; // made on the first arm
};

class JournalDb::Watch {
public:
    explicit Watch(JournalDb* db)
        : db_(db)
    {
        if (db_ != nullptr && db_->watched_++ == 0)
            db_->watchdog_->arm(db_->limits_.answer_wait + WATCH_MARGIN);
    }

    ~Watch()
    {
        if (db_ != nullptr && --db_->watched_ == 0)
            db_->watchdog_->disarm();
    }

    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    // The server's own statement_timeout ends a slow statement with a clearer
    // message: the cut is for a server that no longer hears.
    static constexpr std::chrono::milliseconds WATCH_MARGIN { 1000 };

    JournalDb* db_;
};

JournalDb::Watch JournalDb::watch() { return Watch(watchdog_ ? this : nullptr); }

JournalDb::JournalDb(const JournalConfig& config, JournalLimits limits)
    : limits_(limits)
{
    name_ = u"journal-%1-%2"_s.arg(++connection_counter).arg(quintptr(QThread::currentThreadId()), 0, 16);
    try {
        open_connection(config);
        migrate();
    } catch (...) {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw;
    }
}

JournalDb::~JournalDb()
{
    watchdog_.reset();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void JournalDb::open_connection(const JournalConfig& config)
{
    sqlite_ = config.driver == JournalConfig::Driver::Sqlite;
    db_ = QSqlDatabase::addDatabase(sqlite_ ? u"QSQLITE"_s : u"QPSQL"_s, name_);
    if (!db_.isValid())
        throw AppError("the Qt SQL driver for the journal is missing",
            sqlite_ ? u"Нет драйвера SQLite для Qt (пакет libqt6sql6-sqlite)"_s
                    : u"Нет драйвера PostgreSQL для Qt (пакет libqt6sql6-psql)"_s);
    if (sqlite_) {
        const QString file = QDir(config.folder).filePath(QString::fromLatin1(RESULTS_FILE));
        guard_sqlite_files(file, config.bank);
        db_.setDatabaseName(file);
        // Thirty pupils may finish at the same moment: wait for the lock rather than fail.
        db_.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=%1"_s.arg(limits_.lock_wait.count()));
        if (!db_.open())
            fail(u"cannot open "_s + file, db_.lastError(), u"Не удалось открыть журнал %1"_s.arg(file));
        QSqlQuery pragma(db_);
        // WAL lets the teacher read while pupils write; FULL syncs every commit,
        // so a finished attempt survives a power cut.
        if (!pragma.exec(u"PRAGMA journal_mode = WAL"_s) || !pragma.next()
            || pragma.value(0).toString().toLower() != u"wal"_s)
            fail(u"cannot switch "_s + file + u" to WAL"_s, pragma.lastError(),
                u"Не удалось открыть журнал %1"_s.arg(file));
        // The teacher's page reads a test's whole history for the analysis:
        // pages mapped, and a larger cache, spare a system call per page.
        if (!pragma.exec(u"PRAGMA foreign_keys = ON"_s) || !pragma.exec(u"PRAGMA synchronous = FULL"_s)
            || !pragma.exec(u"PRAGMA cache_size = -32768"_s) || !pragma.exec(u"PRAGMA mmap_size = 1073741824"_s))
            fail(u"cannot set up "_s + file, pragma.lastError(), u"Не удалось открыть журнал %1"_s.arg(file));
    } else {
        if (!config.host.isEmpty())
            db_.setHostName(config.host);
        db_.setPort(config.port);
        if (!config.database.isEmpty())
            db_.setDatabaseName(config.database);
        if (!config.user.isEmpty())
            db_.setUserName(config.user);
        // A computer room's network can be down: give up soon and spool the
        // attempt. Keep-alives and the TCP timeout notice a peer gone away; the
        // statement timeout a server too busy to answer.
        const qint64 wait = limits_.answer_wait.count();
        db_.setConnectOptions(u"connect_timeout=5;keepalives=1;keepalives_idle=5;keepalives_interval=2;"
                              "keepalives_count=3;tcp_user_timeout=%1;options='-c statement_timeout=%1'"_s.arg(wait));
        if (!db_.open())
            fail(u"cannot connect to PostgreSQL at %1:%2"_s.arg(config.host).arg(config.port), db_.lastError(),
                u"Не удалось подключиться к серверу журнала %1:%2"_s.arg(config.host).arg(config.port));
        const QVariant handle = db_.driver()->handle();
        // Qt 6 names the type as the compiler sees it, the struct behind libpq's typedef.
        if (handle.isValid()
            && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0))
            if (void* connection = *static_cast<void* const*>(handle.constData()); connection != nullptr)
                if (const int socket = postgres_socket(connection); socket >= 0)
                    watchdog_ = std::make_unique<Watchdog>(socket);
    }
}

int JournalDb::schema_version()
{
    const Watch watching = watch();
    if (!db_.tables().contains(u"schema_version"_s))
        return 0;
    QSqlQuery query = run(db_, u"SELECT MAX(version) FROM schema_version"_s, {}, READ_FAILED);
    return query.next() ? query.value(0).toInt() : 0;
}

void JournalDb::migrate()
{
    const auto too_new = [](int version) {
        return AppError("journal schema " + std::to_string(version) + " is newer than this program's",
            u"Журнал результатов записан более новой версией программы (схема %1); обновите программу"_s.arg(version));
    };
    int version = schema_version();
    if (version > JOURNAL_SCHEMA_VERSION)
        throw too_new(version);
    if (version == JOURNAL_SCHEMA_VERSION)
        return;
    // Look again inside the transaction: another computer may have just done it.
    transaction([&] {
        version = schema_version();
        if (version > JOURNAL_SCHEMA_VERSION)
            throw too_new(version);
        for (; version < JOURNAL_SCHEMA_VERSION; ++version)
            for (const QString& statement : MIGRATIONS[std::size_t(version)])
                run_schema(db_, statement);
        run(db_, u"DELETE FROM schema_version"_s, {}, WRITE_FAILED);
        run(db_, u"INSERT INTO schema_version (version) VALUES (?)"_s, { JOURNAL_SCHEMA_VERSION }, WRITE_FAILED);
    });
}

void JournalDb::transaction(const std::function<void()>& work)
{
    const Watch watching = watch();
    if (sqlite_) {
        // IMMEDIATE takes the write lock at once (waiting for it), so two
        // writers never both read first and then fail to upgrade.
        QSqlQuery query(db_);
        if (!query.exec(u"BEGIN IMMEDIATE"_s))
            fail(u"cannot begin a transaction"_s, query.lastError(), WRITE_FAILED);
    } else if (!db_.transaction()) {
        fail(u"cannot begin a transaction"_s, db_.lastError(), WRITE_FAILED);
    }
    try {
        work();
        if (!db_.commit())
            fail(u"cannot commit"_s, db_.lastError(), WRITE_FAILED);
    } catch (...) {
        db_.rollback();
        throw;
    }
}

bool JournalDb::insert(const Attempt& attempt)
{
    // ON CONFLICT DO NOTHING without a conflict target: naming the column, as
    // in ON CONFLICT (id), would need SELECT on it in PostgreSQL, which the
    // pupils' role has not. The id is the only unique key of attempts.
    QSqlQuery head = run(db_,
        u"INSERT INTO attempts (id, pupil, pupil_key, class_name, computer, os_user, test, started_at, "
        "finished_at, duration_ms, completed, score, max_score, share_percent, grade, lesson, in_progress) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"_s,
        head_values(attempt), WRITE_FAILED);
    if (head.numRowsAffected() != 1)
        return false;
    insert_answers(attempt, u""_s);
    return true;
}

QVariantList JournalDb::head_values(const Attempt& attempt)
{
    return {
        attempt.id,
        attempt.pupil,
        attempt.pupil.toCaseFolded(),
        attempt.class_name,
        text_of(attempt.computer),
        text_of(attempt.system_user),
        attempt.test,
        time_text(attempt.started),
        time_text(attempt.finished),
        attempt.duration_ms(),
        attempt.completed ? 1 : 0,
        points_text(attempt.score),
        points_text(attempt.max_score),
        attempt.share ? QVariant(*attempt.share) : null_of(QMetaType::fromType<double>()),
        attempt.grade ? QVariant(*attempt.grade) : null_of(QMetaType::fromType<int>()),
        attempt.lesson.isEmpty() ? null_of(QMetaType::fromType<QString>()) : QVariant(attempt.lesson),
        attempt.in_progress ? 1 : 0,
    };
}

void JournalDb::insert_answers(const Attempt& attempt, const QString& conflict)
{
    QSqlQuery answer(db_);
    const QString sql = u"INSERT INTO answers (attempt_id, asked_order, test_position, question, options, chosen, "
                        "correct, points, earned) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s
        + conflict;
    if (!answer.prepare(sql))
        fail(u"cannot prepare «%1»"_s.arg(sql), answer.lastError(), WRITE_FAILED);
    for (std::size_t i = 0; i < attempt.answers.size(); ++i) {
        const AttemptAnswer& a = attempt.answers[i];
        answer.bindValue(0, attempt.id);
        answer.bindValue(1, int(i));
        answer.bindValue(2, qint64(a.test_position));
        answer.bindValue(3, a.question);
        answer.bindValue(4, options_json(a.options));
        answer.bindValue(5, a.chosen < 0 ? null_of(QMetaType::fromType<qint64>()) : QVariant(qint64(a.chosen)));
        answer.bindValue(6, qint64(a.correct));
        answer.bindValue(7, qint64(a.points));
        answer.bindValue(8, qint64(a.earned));
        if (!answer.exec())
            fail(u"cannot store an answer"_s, answer.lastError(), WRITE_FAILED);
    }
}

void JournalDb::store_progress(std::span<const Attempt> attempts)
{
    transaction([&] {
        for (const Attempt& attempt : attempts) {
            run(db_,
                u"INSERT INTO attempts (id, pupil, pupil_key, class_name, computer, os_user, test, started_at, "
                "finished_at, duration_ms, completed, score, max_score, share_percent, grade, lesson, in_progress) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
                "finished_at = excluded.finished_at, duration_ms = excluded.duration_ms, "
                "completed = excluded.completed, score = excluded.score, max_score = excluded.max_score, "
                "share_percent = excluded.share_percent, grade = excluded.grade, in_progress = excluded.in_progress"_s,
                head_values(attempt), WRITE_FAILED);
            // Answers once given never change: those stored before stay as they are.
            insert_answers(attempt, u" ON CONFLICT DO NOTHING"_s);
        }
    });
}

int JournalDb::close_lesson(const QString& lesson)
{
    int closed = 0;
    transaction([&] {
        closed = run(db_, u"UPDATE attempts SET in_progress = 0 WHERE lesson = ? AND in_progress = 1"_s, { lesson },
            WRITE_FAILED)
                     .numRowsAffected();
    });
    return closed;
}

bool JournalDb::write(const Attempt& attempt) { return write_all(std::span(&attempt, 1)) == 1; }

int JournalDb::write_all(std::span<const Attempt> attempts)
{
    int stored = 0;
    transaction([&] {
        for (const Attempt& attempt : attempts)
            stored += insert(attempt) ? 1 : 0;
    });
    return stored;
}

std::vector<Attempt> JournalDb::attempts(const AttemptFilter& filter, AttemptOrder order, int limit, int offset)
{
    const Watch watching = watch();
    QVariantList values;
    QString sql = u"SELECT "_s + ATTEMPT_COLUMNS + u" FROM attempts a"_s + where_clause(filter, values)
        + order_clause(order, sqlite_) + u" LIMIT ? OFFSET ?"_s;
    values << limit << offset;
    QSqlQuery query = run(db_, sql, values, READ_FAILED);
    std::vector<Attempt> result;
    while (query.next())
        result.push_back(attempt_from(query));
    return result;
}

qint64 JournalDb::count(const AttemptFilter& filter)
{
    const Watch watching = watch();
    QVariantList values;
    const QString sql = u"SELECT COUNT(*) FROM attempts a"_s + where_clause(filter, values);
    QSqlQuery query = run(db_, sql, values, READ_FAILED);
    return query.next() ? query.value(0).toLongLong() : 0;
}

std::vector<AttemptAnswer> JournalDb::answers(const QString& attempt_id)
{
    const Watch watching = watch();
    QSqlQuery query = run(db_,
        u"SELECT "_s + ANSWER_COLUMNS + u" FROM answers an WHERE an.attempt_id = ? ORDER BY an.asked_order"_s,
        { attempt_id }, READ_FAILED);
    OptionsCache options;
    std::vector<AttemptAnswer> result;
    while (query.next())
        result.push_back(answer_from(query, 0, options));
    return result;
}

std::vector<Attempt> JournalDb::attempts_with_answers(const AttemptFilter& filter)
{
    const Watch watching = watch();
    QVariantList values;
    const QString where = where_clause(filter, values);
    std::vector<Attempt> result;
    QHash<QString, std::size_t> position;
    {
        QSqlQuery query = run(db_,
            u"SELECT "_s + ATTEMPT_COLUMNS + u" FROM attempts a"_s + where + order_clause(AttemptOrder {}, sqlite_),
            values, READ_FAILED);
        while (query.next()) {
            result.push_back(attempt_from(query));
            position.insert(result.back().id, result.size() - 1);
        }
    }
    // No ORDER BY: the database may then walk the test's attempts and each one's
    // answers by key, instead of all answers; the order asked is restored here.
    QSqlQuery query = run(db_,
        u"SELECT an.attempt_id, an.asked_order, "_s + ANSWER_COLUMNS
            + u" FROM attempts a JOIN answers an ON an.attempt_id = a.id"_s + where,
        values, READ_FAILED);
    OptionsCache options;
    std::vector<std::vector<std::pair<int, AttemptAnswer>>> asked(result.size());
    QString last_id;
    std::vector<std::pair<int, AttemptAnswer>>* last = nullptr;
    while (query.next()) {
        const QString id = query.value(0).toString();
        if (last == nullptr || id != last_id) {
            const auto found = position.constFind(id);
            // An attempt written between the two queries is left for the next read.
            last = found == position.constEnd() ? nullptr : &asked[*found];
            last_id = id;
        }
        if (last != nullptr)
            last->emplace_back(query.value(1).toInt(), answer_from(query, 2, options));
    }
    for (std::size_t i = 0; i < result.size(); ++i) {
        std::sort(asked[i].begin(), asked[i].end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [order, answer] : asked[i])
            result[i].answers.push_back(std::move(answer));
    }
    return result;
}

std::vector<ItemStats> JournalDb::item_analysis(const AttemptFilter& filter)
{
    const Watch watching = watch();
    QVariantList values;
    QString where = where_clause(filter, values);
    where += u" AND a.completed = 1"_s;
    // Options are needed only to name a wrong choice, so right answers and
    // empty ones come without them.
    QSqlQuery query = run(db_,
        u"SELECT an.attempt_id, an.test_position, an.question, "
        "CASE WHEN an.chosen IS NULL OR an.chosen = an.correct THEN NULL ELSE an.options END, "
        "an.chosen, an.correct, an.earned FROM attempts a JOIN answers an ON an.attempt_id = a.id"_s
            + where,
        values, READ_FAILED);
    OptionsCache options;
    std::vector<Attempt> attempts;
    QHash<QString, std::size_t> position;
    QString last_id;
    Attempt* last = nullptr;
    while (query.next()) {
        const QString id = query.value(0).toString();
        if (last == nullptr || id != last_id) {
            auto found = position.constFind(id);
            if (found == position.constEnd()) {
                found = position.insert(id, attempts.size());
                attempts.emplace_back().completed = true;
            }
            last = &attempts[*found];
            last_id = id;
        }
        AttemptAnswer answer;
        answer.test_position = query.value(1).toLongLong();
        answer.question = query.value(2).toString();
        if (!query.isNull(3))
            answer.options = options.get(query.value(3).toString());
        answer.chosen = query.isNull(4) ? -1 : query.value(4).toLongLong();
        answer.correct = query.value(5).toLongLong();
        answer.earned = query.value(6).toLongLong();
        last->answers.push_back(std::move(answer));
    }
    return analyse_items(attempts);
}

int JournalDb::remove(const QStringList& ids)
{
    int removed = 0;
    transaction([&] {
        for (const QString& id : ids) {
            // Answers go with their attempt (ON DELETE CASCADE; SQLite has foreign keys on).
            QSqlQuery query
                = run(db_, u"DELETE FROM attempts WHERE id = ?"_s, { id }, u"Не удалось удалить попытки из журнала"_s);
            removed += query.numRowsAffected();
        }
    });
    return removed;
}

namespace {

QStringList distinct(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query = run(db, sql, {}, READ_FAILED);
    QStringList result;
    while (query.next())
        result << query.value(0).toString();
    // The same order whatever collation the server has.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

QStringList JournalDb::tests()
{
    const Watch watching = watch();
    return distinct(db_, u"SELECT DISTINCT test FROM attempts WHERE in_progress = 0"_s);
}

QStringList JournalDb::classes()
{
    const Watch watching = watch();
    return distinct(db_, u"SELECT DISTINCT class_name FROM attempts WHERE in_progress = 0"_s);
}
