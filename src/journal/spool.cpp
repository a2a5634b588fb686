#include "journal/spool.h"

#include "journal/journal_db.h"
#include "storage/error.h"
#include "storage/file_io.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QUuid>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString SUFFIX = u".json"_s;
// Beside an attempt the database refused: the reason, in Russian.
const QString REFUSED = u".refused"_s;
// A reason is one line of text.
constexpr std::size_t MAX_REASON = 4096;

// An attempt's file holds its questions' texts and options, never pictures:
// a few kilobytes, so anything near this is no attempt.
constexpr std::size_t MAX_SPOOL_FILE = std::size_t(16) << 20;

QJsonValue optional_value(const auto& value) { return value ? QJsonValue(*value) : QJsonValue(); }

// Whole numbers beyond 2^53 do not survive a JSON number: keep them as text.
QString int_text(std::int64_t value) { return QString::number(value); }

std::optional<std::int64_t> int_from(const QJsonValue& value)
{
    bool ok = false;
    const qlonglong number = value.toString().toLongLong(&ok, 10);
    return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

bool valid_id(const QString& id) { return !QUuid::fromString(id).isNull() && !id.startsWith(u'{'); }

} // namespace

QString default_spool_folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"journal-spool"_s);
}

QByteArray attempt_to_json(const Attempt& attempt)
{
    QJsonArray answers;
    for (const AttemptAnswer& a : attempt.answers)
        answers.append(QJsonObject {
            { u"test_position"_s, int_text(a.test_position) },
            { u"question"_s, a.question },
            { u"options"_s, QJsonArray::fromStringList(a.options) },
            { u"chosen"_s, int_text(a.chosen) },
            { u"correct"_s, int_text(a.correct) },
            { u"points"_s, int_text(a.points) },
            { u"earned"_s, int_text(a.earned) },
        });
    QJsonObject object {
        { u"id"_s, attempt.id },
        { u"pupil"_s, attempt.pupil },
        { u"class"_s, attempt.class_name },
        { u"computer"_s, attempt.computer },
        { u"system_user"_s, attempt.system_user },
        { u"test"_s, attempt.test },
        { u"started"_s, time_text(attempt.started) },
        { u"finished"_s, time_text(attempt.finished) },
        { u"completed"_s, attempt.completed },
        { u"score"_s, points_text(attempt.score) },
        { u"max_score"_s, points_text(attempt.max_score) },
        { u"share"_s, optional_value(attempt.share) },
        { u"grade"_s, optional_value(attempt.grade) },
        { u"answers"_s, answers },
    };
    if (attempt.length_ms)
        object.insert(u"length_ms"_s, int_text(*attempt.length_ms));
    if (!attempt.lesson.isEmpty()) {
        object.insert(u"lesson"_s, attempt.lesson);
        object.insert(u"in_progress"_s, attempt.in_progress);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Attempt> attempt_from_json(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    Attempt attempt;
    attempt.id = o[u"id"_s].toString();
    attempt.pupil = o[u"pupil"_s].toString();
    attempt.class_name = o[u"class"_s].toString();
    attempt.computer = o[u"computer"_s].toString();
    attempt.system_user = o[u"system_user"_s].toString();
    attempt.test = o[u"test"_s].toString();
    attempt.started = time_from_text(o[u"started"_s].toString());
    attempt.finished = time_from_text(o[u"finished"_s].toString());
    attempt.completed = o[u"completed"_s].toBool();
    attempt.lesson = o[u"lesson"_s].toString();
    attempt.in_progress = !attempt.lesson.isEmpty() && o[u"in_progress"_s].toBool();
    const auto score = points_from_text(o[u"score"_s].toString());
    const auto max_score = points_from_text(o[u"max_score"_s].toString());
    if (!valid_id(attempt.id) || !attempt.started.isValid() || !attempt.finished.isValid() || !score || !max_score
        || !o[u"completed"_s].isBool() || !o[u"answers"_s].isArray())
        return std::nullopt;
    attempt.score = *score;
    attempt.max_score = *max_score;
    if (o[u"share"_s].isDouble())
        attempt.share = o[u"share"_s].toDouble();
    if (o[u"grade"_s].isDouble())
        attempt.grade = o[u"grade"_s].toInt();
    if (o.contains(u"length_ms"_s)) {
        attempt.length_ms = int_from(o[u"length_ms"_s]);
        if (!attempt.length_ms)
            return std::nullopt;
    }
    for (const QJsonValue& value : o[u"answers"_s].toArray()) {
        const QJsonObject a = value.toObject();
        AttemptAnswer answer;
        const auto position = int_from(a[u"test_position"_s]);
        const auto chosen = int_from(a[u"chosen"_s]);
        const auto correct = int_from(a[u"correct"_s]);
        const auto points = int_from(a[u"points"_s]);
        const auto earned = int_from(a[u"earned"_s]);
        if (!position || !chosen || !correct || !points || !earned || !a[u"question"_s].isString())
            return std::nullopt;
        answer.test_position = *position;
        answer.question = a[u"question"_s].toString();
        for (const QJsonValue& option : a[u"options"_s].toArray())
            answer.options << option.toString();
        answer.chosen = *chosen;
        answer.correct = *correct;
        answer.points = *points;
        answer.earned = *earned;
        attempt.answers.push_back(std::move(answer));
    }
    return attempt;
}

void spool_attempt(const Attempt& attempt, const QString& folder)
{
    if (!valid_id(attempt.id))
        throw AppError("cannot spool attempt " + attempt.id.toStdString() + ": it has no valid id",
            u"Не удалось сохранить результат: у попытки нет номера"_s);
    if (!QDir().mkpath(folder))
        throw AppError("cannot make the spool folder " + native_path(folder),
            u"Не удалось сохранить результат ни в журнале, ни в папке %1: не удалось создать папку"_s.arg(folder));
    namespace fs = std::filesystem;
    // Pupils' names and answers are nobody else's business on a shared computer:
    // the folder and each file in it are the owner's alone.
    std::error_code ignored;
    fs::permissions(native_path(folder), fs::perms::owner_all, fs::perm_options::replace, ignored);
    const QString path = QDir(folder).filePath(attempt.id + SUFFIX);
    write_file_atomically(path, attempt_to_json(attempt).toStdString(),
        u"Не удалось сохранить результат ни в журнале, ни в файле «%1»: %2."_s, Readers::OwnerOnly);
}

namespace {

QStringList spool_files(const QString& folder)
{
    return QDir(folder).entryList({ u"*"_s + SUFFIX }, QDir::Files, QDir::Name);
}

// Keeps a spool entry that holds no attempt aside as *.unreadable, never
// removed: somebody may still read it by hand.
void set_aside(const QString& path)
{
    std::error_code ignored;
    std::filesystem::rename(native_path(path), native_path(path + u".unreadable"_s), ignored);
}

// The text of the spool entry at `path`, or nullopt when it has none now. A
// link (even to a real attempt: the spool's files are the program's own), a
// FIFO, a device or a file larger than any attempt holds none and is set aside
// unread. Any other failure may pass: the next delivery tries again.
std::optional<QByteArray> read_spool_entry(const QString& path, Delivery& delivery)
{
    try {
        return read_file_unlinked(path, MAX_SPOOL_FILE, u"Не удалось прочитать отложенный результат «%1»: %2."_s);
    } catch (const AppError& error) {
        std::fprintf(stderr, "journal: %s\n", error.what());
        struct stat entry { };
        if (::lstat(QFile::encodeName(path).constData(), &entry) == 0
            && (!S_ISREG(entry.st_mode) || entry.st_size > off_t(MAX_SPOOL_FILE))) {
            set_aside(path);
            ++delivery.unreadable;
        }
    }
    return std::nullopt;
}

} // namespace

int spooled_count(const QString& folder) { return int(spool_files(folder).size()); }

SpoolState spool_state(const QString& folder)
{
    SpoolState state;
    const QDir dir(folder);
    QDateTime newest;
    for (const QString& name : spool_files(folder)) {
        ++state.waiting;
        const QFileInfo reason(dir.filePath(name + REFUSED));
        if (!reason.isFile())
            continue;
        ++state.refused;
        if (newest.isValid() && reason.lastModified() <= newest)
            continue;
        try {
            state.reason = QString::fromUtf8(
                read_file(reason.filePath(), MAX_REASON, u"Не удалось прочитать причину отказа «%1»: %2."_s))
                               .trimmed();
            newest = reason.lastModified();
        } catch (const AppError& error) {
            std::fprintf(stderr, "journal: %s\n", error.what());
        }
    }
    return state;
}

Delivery deliver_spool(JournalDb& db, const QString& folder)
{
    Delivery delivery;
    const QDir dir(folder);
    const QStringList files = spool_files(folder);
    for (const QString& name : files) {
        const QString path = dir.filePath(name);
        const std::optional<QByteArray> json = read_spool_entry(path, delivery);
        if (!json)
            continue;
        const std::optional<Attempt> attempt = attempt_from_json(*json);
        if (!attempt) {
            std::fprintf(stderr, "journal: spool file %s is no attempt; kept as .unreadable\n", qPrintable(path));
            set_aside(path);
            ++delivery.unreadable;
            continue;
        }
        try {
            // A lesson's attempt is spooled as it stood at its newest answer
            // the database did not take, so it brings the stored one up to date.
            if (attempt->lesson.isEmpty())
                db.write(*attempt);
            else
                db.store_progress(std::span(&*attempt, 1));
        } catch (const JournalRefusal& error) {
            // Try the others too: one attempt the database refuses must not
            // hold back the rest. It stays in the spool, and the teacher's page
            // tells why.
            std::fprintf(stderr, "journal: spooled attempt refused: %s\n", error.what());
            ++delivery.refused;
            try {
                write_file_atomically(path + REFUSED, error.user_text().toStdString(),
                    u"Не удалось записать причину отказа «%1»: %2."_s, Readers::OwnerOnly);
            } catch (const AppError& reason_error) {
                std::fprintf(stderr, "journal: %s\n", reason_error.what());
            }
            continue;
        } catch (const AppError& error) {
            std::fprintf(stderr, "journal: spooled attempts not delivered: %s\n", error.what());
            break;
        }
        std::error_code ignored;
        std::filesystem::remove(native_path(path), ignored);
        std::filesystem::remove(native_path(path + REFUSED), ignored);
        ++delivery.delivered;
    }
    delivery.waiting = spooled_count(folder);
    return delivery;
}

namespace {

// Where a SQLite journal's file is on its disk. A file replaced or removed
// since the connection was opened gets a new connection: the old one would
// write into a file nobody reads any more.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const JournalConfig& config)
{
    if (config.driver != JournalConfig::Driver::Sqlite)
        return FileId {};
    const QString path = QDir(config.folder).filePath(QString::fromLatin1(RESULTS_FILE));
    struct stat status { };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileId { status.st_dev, status.st_ino };
}

bool same_place(const JournalConfig& a, const JournalConfig& b)
{
    return a.driver == b.driver && a.folder == b.folder && a.host == b.host && a.port == b.port
        && a.database == b.database && a.user == b.user;
}

bool same_limits(const JournalLimits& a, const JournalLimits& b)
{
    return a.lock_wait == b.lock_wait && a.answer_wait == b.answer_wait;
}

// The connection this thread keeps open between attempts. Opening one and,
// above all, closing the last one (SQLite then checkpoints its log and removes
// it) costs several syncs more than the attempt's own commit.
struct OpenJournal {
    std::unique_ptr<JournalDb> db;
    JournalConfig config;
    JournalLimits limits;
    std::optional<FileId> file;
    pid_t process = 0;

    // Drops the connection; in a forked child the parent's is left alone, as
    // closing it here would act on the parent's files.
    void forget()
    {
        if (process != ::getpid())
            (void)db.release();
        db.reset();
    }

    ~OpenJournal() { forget(); }
};

thread_local OpenJournal open_journal;

// The open connection to `config`, opened now when there is none, it leads
// elsewhere or its file is no longer the one at its place; `reused` tells
// whether it was open before. Throws AppError like JournalDb's constructor.
JournalDb& journal_for(const JournalConfig& config, JournalLimits limits, bool& reused)
{
    OpenJournal& open = open_journal;
    reused = open.db && open.process == ::getpid() && same_place(open.config, config)
        && same_limits(open.limits, limits) && open.file && file_id(config) == open.file;
    if (reused)
        return *open.db;
    open.forget();
    open.db = std::make_unique<JournalDb>(config, limits);
    open.config = config;
    open.limits = limits;
    open.file = file_id(config);
    open.process = ::getpid();
    return *open.db;
}

Recorded store(const Attempt& attempt, const JournalConfig& config, const QString& spool_folder)
{
    for (;;) {
        bool reused = false;
        JournalDb& db = journal_for(config, JournalLimits {}, reused);
        try {
            const bool stored = db.write(attempt);
            deliver_spool(db, spool_folder);
            return stored ? Recorded::Stored : Recorded::AlreadyStored;
        } catch (const AppError& error) {
            open_journal.forget();
            // A connection kept open may have gone stale (a server restarted):
            // a new one tries once more.
            if (!reused)
                throw;
            std::fprintf(stderr, "journal: the open connection failed, opening another: %s\n", error.what());
        }
    }
}

} // namespace

void close_thread_journal() { open_journal.forget(); }

Delivery deliver_spooled(const JournalConfig& config, const QString& folder)
{
    for (;;) {
        bool reused = false;
        JournalDb& db = journal_for(config, BACKGROUND_LIMITS, reused);
        const Delivery delivery = deliver_spool(db, folder);
        // Nothing went through and more than was refused is left: the
        // connection may have failed. A kept one may have gone stale (a server
        // restarted), so a new one tries once more.
        if (delivery.delivered > 0 || delivery.waiting <= delivery.refused)
            return delivery;
        open_journal.forget();
        if (!reused)
            return delivery;
    }
}

Recorded record_attempt(const Attempt& attempt, const JournalConfig& config, const QString& spool_folder)
{
    try {
        return store(attempt, config, spool_folder);
    } catch (const AppError& error) {
        std::fprintf(stderr, "journal: attempt %s goes to the spool: %s\n", qPrintable(attempt.id), error.what());
    }
    spool_attempt(attempt, spool_folder);
    return Recorded::Spooled;
}
