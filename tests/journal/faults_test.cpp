// No attempt is lost when the journal cannot be written: the server stopped in
// the middle, a read-only SQLite file, a full disk.
#include "journal_fixture.h"

#include "journal/spool.h"
#include "storage/error.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

Attempt sample(int minutes)
{
    return make_attempt(u"Ученик %1"_s.arg(minutes), u"7Б"_s, u"Дроби"_s,
        { make_answer(0, u"Длинный вопрос, чтобы запись заняла не одну страницу"_s.repeated(8),
              { u"да"_s.repeated(50), u"нет"_s.repeated(50) }, 0, 0, 2),
            make_answer(1, u"Ещё вопрос"_s.repeated(40), { u"а"_s, u"б"_s }, 1, 0, 3) },
        minutes);
}

// Runs `work` in a child process (prepared by `prepare`, e.g. a file size
// limit or another user); returns the child's exit code, or -1 when it died.
int in_child(const std::function<void()>& prepare, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        prepare();
        int code = 3;
        try {
            code = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "child: %s\n", error.what());
        }
        ::_exit(code);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

JournalConfig sqlite_in(const Sandbox& sandbox)
{
    JournalConfig config;
    config.folder = sandbox.path();
    return config;
}

pid_t postmaster_pid()
{
    QFile file(qEnvironmentVariable("UCH_PG_DATA") + u"/postmaster.pid"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return pid_t(file.readLine().trimmed().toInt());
}

} // namespace

TEST(JournalFaults, TheServerStoppedInTheMiddleLosesNoAttempt)
{
    if (!postgres_available())
        GTEST_SKIP() << "no test PostgreSQL server: run ./test.sh";
    postgres_admin(u"TRUNCATE attempts CASCADE"_s);
    Sandbox sandbox;
    const QString spool = sandbox.file(u"spool"_s);
    const JournalConfig pupil = postgres_config(Role::Pupil);
    {
        JournalDb db(pupil);
        EXPECT_TRUE(db.write(sample(0)));
        const pid_t server = postmaster_pid();
        ASSERT_GT(server, 0);
        // An immediate shutdown: every connection is cut at once.
        ASSERT_EQ(::kill(server, SIGQUIT), 0);
        for (int i = 0; i < 100 && ::kill(server, 0) == 0; ++i)
            QThread::msleep(100);
        EXPECT_THROW(db.write(sample(1)), AppError);
    }
    EXPECT_EQ(record_attempt(sample(1), pupil, spool), Recorded::Spooled);
    EXPECT_EQ(record_attempt(sample(2), pupil, spool), Recorded::Spooled);
    EXPECT_EQ(spooled_count(spool), 2);

    ASSERT_EQ(QProcess::execute(u"sh"_s, { u"-c"_s, qEnvironmentVariable("UCH_PG_START") }), 0);
    EXPECT_EQ(record_attempt(sample(3), pupil, spool), Recorded::Stored);
    EXPECT_EQ(spooled_count(spool), 0);
    EXPECT_EQ(JournalDb(postgres_config(Role::Teacher)).count({}), 4);
}

TEST(JournalFaults, AReadOnlySqliteFileSpoolsTheAttempt)
{
    Sandbox sandbox;
    const QString spool = sandbox.file(u"spool"_s);
    JournalDb(sqlite_in(sandbox)).write(sample(0));
    const QString file = sandbox.file(u"results.sqlite"_s);
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Root writes whatever the mode says: the child gives up root first, and
    // gets a folder to spool into and a way into the sandbox.
    const bool root = ::geteuid() == 0;
    constexpr uid_t nobody = 65534;
    if (root) {
        QDir().mkpath(spool);
        ASSERT_EQ(::chown(QFile::encodeName(spool).constData(), nobody, nobody), 0);
        QFile::setPermissions(sandbox.path(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                | QFileDevice::ExeOther);
    }
    const int code = in_child(
        [&] {
            if (root && (::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(4);
        },
        [&] { return record_attempt(sample(1), sqlite_in(sandbox), spool) == Recorded::Spooled ? 0 : 1; });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(spooled_count(spool), 1);

    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    JournalDb db(sqlite_in(sandbox));
    EXPECT_EQ(db.count({}), 1);
    EXPECT_EQ(deliver_spool(db, spool).delivered, 1);
    EXPECT_EQ(db.count({}), 2);
}

TEST(JournalFaults, AFullDiskSpoolsTheAttempt)
{
    Sandbox sandbox;
    const QString spool = sandbox.file(u"spool"_s);
    JournalDb(sqlite_in(sandbox)).write(sample(0));
    // 8 KiB: room for a spool file, not for the two pages and more that the
    // write-ahead log needs for an attempt.
    const int code = in_child(
        [] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small { 8192, 8192 };
            ::setrlimit(RLIMIT_FSIZE, &small);
        },
        [&] { return record_attempt(sample(1), sqlite_in(sandbox), spool) == Recorded::Spooled ? 0 : 1; });
    ASSERT_EQ(code, 0);
    EXPECT_EQ(spooled_count(spool), 1);

    JournalDb db(sqlite_in(sandbox));
    EXPECT_EQ(db.count({}), 1);
    EXPECT_EQ(deliver_spool(db, spool).delivered, 1);
    EXPECT_EQ(db.count({}), 2);
}
