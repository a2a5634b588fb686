// The spool of attempts that could not reach the database, and their delivery
// exactly once.
#include "journal_fixture.h"

#include "journal/spool.h"
#include "storage/error.h"
#include "support/child_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

Attempt sample()
{
    Attempt attempt = make_attempt(u"Д'Артаньян"_s, u"7Б"_s, u"Дроби"_s,
        { make_answer(3, u"1/2 > 1/3?"_s, { u"да"_s, u"нет"_s }, -1, 0, std::numeric_limits<std::int64_t>::min()),
            make_answer(0, u"?"_s, {}, -1, -1, std::numeric_limits<std::int64_t>::max()) });
    attempt.completed = false;
    attempt.length_ms = 95'000; // the wall clock was set during the run
    return attempt;
}

// A journal nobody can reach: nothing listens on port 1 of the loopback.
JournalConfig unreachable()
{
    JournalConfig config;
    config.driver = JournalConfig::Driver::Postgresql;
    config.host = u"127.0.0.1"_s;
    config.port = 1;
    config.database = u"journal"_s;
    return config;
}

} // namespace

TEST(JournalSpool, AnAttemptSurvivesItsSpoolFileWhole)
{
    const Attempt attempt = sample();
    EXPECT_EQ(attempt_from_json(attempt_to_json(attempt)), attempt);
    for (const QByteArray& bad : { QByteArray(), QByteArray("{"), QByteArray("[]"),
             QByteArray(R"({"id":"x","started":"2026-12-01T08:00:00.000Z"})") })
        EXPECT_FALSE(attempt_from_json(bad)) << bad.constData();
}

using JournalSpoolDelivery = JournalTest;

TEST_P(JournalSpoolDelivery, DeliversEachSpooledAttemptExactlyOnce)
{
    const Attempt attempt = sample();
    spool_attempt(attempt, spool());
    const QString file = QDir(spool()).filePath(attempt.id + u".json"_s);
    ASSERT_TRUE(QFile::exists(file));
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(spooled_count(spool()), 1);

    {
        JournalDb db(writer());
        const Delivery delivery = deliver_spool(db, spool());
        EXPECT_EQ(delivery.delivered, 1);
        EXPECT_EQ(delivery.waiting, 0);
    }
    EXPECT_FALSE(QFile::exists(file));
    // The same attempt spooled again (a crash after the commit, before the
    // file went): delivered again, stored once.
    spool_attempt(attempt, spool());
    {
        JournalDb db(writer());
        EXPECT_EQ(deliver_spool(db, spool()).delivered, 1);
    }
    EXPECT_EQ(spooled_count(spool()), 0);
    JournalDb db(reader());
    EXPECT_EQ(db.count({}), 1);
    Attempt back = db.attempts({}, {}, 1).front();
    back.answers = db.answers(attempt.id);
    EXPECT_EQ(back, attempt);
}

TEST_P(JournalSpoolDelivery, RecordsIntoTheDatabaseOrElseIntoTheSpool)
{
    const Attempt first = sample();
    const Attempt second = make_attempt(u"Сидоров"_s, u"7Б"_s, u"Дроби"_s, {});
    EXPECT_EQ(record_attempt(first, unreachable(), spool()), Recorded::Spooled);
    EXPECT_EQ(spooled_count(spool()), 1);
    // The next run that reaches the database takes the waiting one along.
    EXPECT_EQ(record_attempt(second, writer(), spool()), Recorded::Stored);
    EXPECT_EQ(spooled_count(spool()), 0);
    EXPECT_EQ(record_attempt(second, writer(), spool()), Recorded::AlreadyStored);
    EXPECT_EQ(JournalDb(reader()).count({}), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Backends, JournalSpoolDelivery, ::testing::Values(Backend::Sqlite, Backend::Postgresql), backend_name);

TEST(JournalSpool, KeepsAFileThatIsNoAttemptAside)
{
    Sandbox sandbox;
    const QString folder = sandbox.file(u"spool"_s);
    spool_attempt(sample(), folder);
    QFile damaged(QDir(folder).filePath(new_attempt_id() + u".json"_s));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"id\": ");
    damaged.close();
    JournalConfig config;
    config.folder = sandbox.path();
    JournalDb db(config);
    const Delivery delivery = deliver_spool(db, folder);
    EXPECT_EQ(delivery.delivered, 1);
    EXPECT_EQ(delivery.unreadable, 1);
    EXPECT_EQ(delivery.waiting, 0);
    EXPECT_TRUE(QFile::exists(damaged.fileName() + u".unreadable"_s));
}

TEST(JournalSpool, SaysSoWhenTheSpoolCannotBeWrittenEither)
{
    Sandbox sandbox;
    QFile blocker(sandbox.file(u"spool"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    try {
        record_attempt(sample(), unreachable(), blocker.fileName());
        FAIL() << "the attempt was lost without a word";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().startsWith(u"Не удалось сохранить результат"_s))
            << error.user_text().toStdString();
    }
}

TEST(JournalSpool, AnAttemptTheDatabaseRefusesHoldsBackNoOther)
{
    Sandbox sandbox;
    const QString folder = sandbox.file(u"spool"_s);
    Attempt refused = sample();
    refused.grade = 9; // no grade of the school scale: the table refuses it
    refused.id = u"00000000-0000-4000-8000-000000000001"_s; // delivered first
    std::vector<Attempt> good;
    for (int i = 0; i < 3; ++i) {
        good.push_back(make_attempt(u"Ученик %1"_s.arg(i), u"7Б"_s, u"Дроби"_s, {}, i));
        spool_attempt(good.back(), folder);
    }
    spool_attempt(refused, folder);
    JournalConfig config;
    config.folder = sandbox.path();
    JournalDb db(config);
    const Delivery delivery = deliver_spool(db, folder);
    EXPECT_EQ(delivery.delivered, 3);
    EXPECT_EQ(delivery.waiting, 1);
    EXPECT_EQ(delivery.refused, 1);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(refused.id + u".json"_s)));
    EXPECT_EQ(db.count({}), 3);
    // The teacher's page names the reason.
    const SpoolState state = spool_state(folder);
    EXPECT_EQ(state.waiting, 1);
    EXPECT_EQ(state.refused, 1);
    EXPECT_TRUE(state.reason.contains(u"отказался"_s)) << state.reason.toStdString();

    // Taken at last (the rule relaxed, say), it leaves no reason behind.
    refused.grade = 5;
    spool_attempt(refused, folder);
    EXPECT_EQ(deliver_spool(db, folder).delivered, 1);
    EXPECT_EQ(spool_state(folder).refused, 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList());
}

// A journal locked by another program fails every attempt alike: the delivery
// stops at the first instead of waiting out the lock once for each.
TEST(JournalSpool, ALockedJournalEndsTheDeliveryAtTheFirstAttempt)
{
    Sandbox sandbox;
    const QString folder = sandbox.file(u"spool"_s);
    for (int i = 0; i < 4; ++i)
        spool_attempt(make_attempt(u"Ученик %1"_s.arg(i), u"7Б"_s, u"Дроби"_s, {}, i), folder);
    JournalConfig config;
    config.folder = sandbox.path();
    JournalDb holder(config);
    QSqlQuery lock(QSqlDatabase::database(holder.connection_name()));
    ASSERT_TRUE(lock.exec(u"BEGIN IMMEDIATE"_s));

    JournalDb db(config, { std::chrono::milliseconds(300), std::chrono::milliseconds(300) });
    const auto start = std::chrono::steady_clock::now();
    const Delivery delivery = deliver_spool(db, folder);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    EXPECT_EQ(delivery.delivered, 0);
    EXPECT_EQ(delivery.refused, 0);
    EXPECT_EQ(delivery.waiting, 4);
    EXPECT_EQ(spool_state(folder).refused, 0);
    ASSERT_TRUE(lock.exec(u"ROLLBACK"_s));
    EXPECT_EQ(deliver_spool(db, folder).delivered, 4);
}

TEST(JournalSpool, AnEntryThatIsNoFileHoldsNothingUp)
{
    Sandbox sandbox;
    const QString folder = sandbox.file(u"spool"_s);
    spool_attempt(sample(), folder);
    // Read as files, a FIFO would wait for a writer forever and /dev/zero would never end.
    const QString fifo = QDir(folder).filePath(new_attempt_id() + u".json"_s);
    const QString zeros = QDir(folder).filePath(new_attempt_id() + u".json"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zeros).constData()), 0);
    JournalConfig config;
    config.folder = sandbox.path();
    const int code = in_child(20, [&] {
        JournalDb db(config);
        const Delivery delivery = deliver_spool(db, folder);
        return delivery.delivered == 1 && delivery.unreadable == 1 && delivery.waiting == 0 ? 0 : 1;
    });
    ASSERT_EQ(code, 0) << "1: wrong counts, 100 + 14: it hung";
    EXPECT_EQ(JournalDb(config).count({}), 1);
    EXPECT_EQ(spooled_count(folder), 0);
    // The link, listed as a file, holds no attempt: it is kept aside. The FIFO
    // is no file to list.
    EXPECT_TRUE(QFileInfo(zeros + u".unreadable"_s).isSymLink());
    EXPECT_TRUE(QFileInfo(fifo).exists());
}

// A link in the spool, even the user's own, is no attempt of the spool's: what
// it points at (another folder's file, /etc/shadow) is neither read nor delivered.
TEST(JournalSpool, ALinkInTheSpoolIsKeptAsideUnread)
{
    Sandbox sandbox;
    const QString folder = sandbox.file(u"spool"_s);
    const QString outside = sandbox.file(u"outside"_s);
    const Attempt planted = make_attempt(u"Подложный"_s, u"7Б"_s, u"Дроби"_s, {});
    spool_attempt(planted, outside);
    const QString target = QDir(outside).filePath(planted.id + u".json"_s);
    spool_attempt(sample(), folder);
    const QString link = QDir(folder).filePath(planted.id + u".json"_s);
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);

    JournalConfig config;
    config.folder = sandbox.path();
    JournalDb db(config);
    const Delivery delivery = deliver_spool(db, folder);
    EXPECT_EQ(delivery.delivered, 1);
    EXPECT_EQ(delivery.unreadable, 1);
    EXPECT_EQ(delivery.waiting, 0);
    EXPECT_EQ(db.count({}), 1);
    EXPECT_TRUE(QFileInfo(link + u".unreadable"_s).isSymLink());
    EXPECT_TRUE(QFileInfo(target).isFile());
}

// record_attempt keeps its connection open between attempts: the next attempt
// must still go into the file that is at the journal's place then.
TEST(JournalSpool, RecordsIntoTheFileAtTheJournalsPlaceWhenItWasRemovedOrReplaced)
{
    Sandbox sandbox;
    JournalConfig config;
    config.folder = sandbox.path();
    const QString spool = sandbox.file(u"spool"_s);
    const QString file = sandbox.file(u"results.sqlite"_s);
    const auto remove_journal = [](const QString& path) {
        for (const QString& part : { path, path + u"-wal"_s, path + u"-shm"_s })
            QFile::remove(part);
    };
    ASSERT_EQ(record_attempt(make_attempt(u"Первый"_s, u"7Б"_s, u"Дроби"_s, {}), config, spool), Recorded::Stored);

    remove_journal(file);
    ASSERT_EQ(record_attempt(make_attempt(u"Второй"_s, u"7Б"_s, u"Дроби"_s, {}), config, spool), Recorded::Stored);
    EXPECT_EQ(JournalDb(config).count({}), 1);

    Sandbox other;
    JournalConfig other_config;
    other_config.folder = other.path();
    JournalDb(other_config).write(make_attempt(u"Третий"_s, u"7Б"_s, u"Дроби"_s, {}));
    remove_journal(file);
    ASSERT_TRUE(QFile::rename(other.file(u"results.sqlite"_s), file));
    ASSERT_EQ(record_attempt(make_attempt(u"Четвёртый"_s, u"7Б"_s, u"Дроби"_s, {}), config, spool), Recorded::Stored);
    JournalDb db(config);
    EXPECT_EQ(db.count({}), 2);
    AttemptFilter second;
    second.name = u"Второй"_s;
    EXPECT_EQ(db.count(second), 0);
    EXPECT_EQ(spooled_count(spool), 0);
}
