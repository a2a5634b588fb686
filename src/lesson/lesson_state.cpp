/*
 * Stores a running lesson in a folder as three files: a small head with id and code, the tests as
 * a bank file, and the pupils' runs as JSON. The head serves as the mark that the folder holds a
 * lesson: it is written last and removed first, so a half-written or half-removed folder does not
 * count as one. While the lesson runs, only the runs need rewriting. Taking a lesson up again
 * reads the three files back and checks head and tests before the lesson is rebuilt.
 */
#include "lesson/lesson_state.h"

#include "storage/bank.h"
#include "storage/error.h"
#include "storage/file_io.h"
#include "storage/settings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// The lesson's id and code are a few dozen bytes; the runs of a room's pupils
// a few hundred kilobytes at most.
constexpr std::size_t MAX_HEAD = 4096;
constexpr std::size_t MAX_STATE = 64 * 1024 * 1024;

QString head_path(const QString& folder) { return folder + u"/lesson.json"_s; }
QString tests_path(const QString& folder) { return folder + u"/tests.dat"_s; }
QString state_path(const QString& folder) { return folder + u"/pupils.json"_s; }

const QString& failed_to_keep()
{
    static const QString text = u"Не удалось сохранить состояние урока"_s;
    return text;
}

} // namespace

// The id becomes a folder name as it stands, so each id leads to its own folder.
QString lesson_state_folder(const QString& id)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"lessons/"_s + id);
}

void keep_lesson(const QString& folder, const Lesson& lesson)
{
    if (!QDir().mkpath(folder))
        throw AppError(
            "cannot create " + folder.toStdString(), failed_to_keep() + u": нет доступа к папке "_s + folder);
    // Narrowed to the owner before the tests, the runs and the code are written into the folder.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // resume_lesson opens the copy with the same key; the two must change together.
    BankFile(native_path(tests_path(folder)), settings::DEFAULT_DB_KEY).save(lesson.tests());
    keep_lesson_state(folder, lesson.state_json());
    // The head goes last: a folder without it holds no lesson to take up.
    const QByteArray head
        = QJsonDocument(QJsonObject { { u"id"_s, lesson.id() }, { u"code"_s, lesson.code() } }).toJson();
    write_file_atomically(head_path(folder), head.toStdString(), failed_to_keep(), Readers::OwnerOnly);
}

// Leaves head and tests as they are, so it relies on keep_lesson having made the folder. The
// atomic write means a stop midway does not leave half a state behind.
void keep_lesson_state(const QString& folder, const QByteArray& state)
{
    write_file_atomically(state_path(folder), state.toStdString(), failed_to_keep(), Readers::OwnerOnly);
}

// Looks for the head alone and does not open it, so a damaged lesson still counts as kept until
// resume_lesson refuses it.
bool has_kept_lesson(const QString& folder) { return QFile::exists(head_path(folder)); }

std::shared_ptr<Lesson> resume_lesson(const QString& folder)
{
    const QString failed = u"Не удалось продолжить урок"_s;
    // Text that is not JSON gives an empty object rather than an error here; the id then reads as
    // empty and the check below refuses it.
    const QJsonObject head = QJsonDocument::fromJson(read_file(head_path(folder), MAX_HEAD, failed)).object();
    const QString id = head.value(u"id"_s).toString();
    const QString code = head.value(u"code"_s).toString();
    if (id.isEmpty() || code.size() != LESSON_CODE_DIGITS)
        throw AppError("a kept lesson without its id or code in " + folder.toStdString(),
            u"Сохранённое состояние урока повреждено: урок нельзя продолжить."_s);
    std::vector<Lab> tests = BankFile(native_path(tests_path(folder)), settings::DEFAULT_DB_KEY).load();
    if (tests.empty())
        throw AppError("a kept lesson without tests in " + folder.toStdString(),
            u"Сохранённое состояние урока повреждено: урок нельзя продолжить."_s);
    const QByteArray state = read_file(state_path(folder), MAX_STATE, failed);
    return Lesson::restored(std::move(tests), id, code, state, RunClock::now(), QDateTime::currentDateTimeUtc());
}

void forget_kept_lesson(const QString& folder)
{
    // The head first: once it is gone nothing is taken up from here.
    for (const QString& path : { head_path(folder), state_path(folder), tests_path(folder) })
        if (QFile::exists(path) && !QFile::remove(path))
            std::fprintf(stderr, "lesson: cannot remove %s\n", qPrintable(path));
    // rmdir takes away an empty folder only, so the folder stays when a file in it could not be
    // removed.
    QDir().rmdir(folder);
}
