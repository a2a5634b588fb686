// The journal's database on SQLite and on PostgreSQL: schema, writing and
// reading attempts exactly once, filters, sorting, deleting, many writers at
// once, and the rights of the pupils' role.
#include "journal_fixture.h"

#include "journal/spool.h"
#include "storage/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <barrier>
#include <functional>
#include <limits>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString HOSTILE = u"Robert'); DROP TABLE attempts;--"_s;

// Attempts of a small class, `minutes` apart, for the filter and sort cases.
std::vector<Attempt> lesson()
{
    const QStringList yes_no { u"да"_s, u"нет"_s };
    return {
        make_attempt(u"Иванов Пётр"_s, u"7Б"_s, u"Дроби"_s, { make_answer(0, u"1/2 > 1/3?"_s, yes_no, 0, 0, 4) }, 0),
        make_attempt(u"Д'Артаньян"_s, u"7Б"_s, u"Дроби"_s, { make_answer(0, u"1/2 > 1/3?"_s, yes_no, 1, 0, 4) }, 10),
        make_attempt(u"ПЕТРОВА Анна"_s, u"8А"_s, u"Дроби"_s, { make_answer(0, u"1/2 > 1/3?"_s, yes_no, 0, 0, 4) }, 20),
        make_attempt(HOSTILE, u"8А"_s, u"Степени"_s, { make_answer(0, u"2^3?"_s, { u"8"_s, u"6"_s }, 0, 0, 3) }, 30),
        make_attempt(
            u"Сидоров"_s, u"7Б"_s, u"Степени"_s, { make_answer(0, u"2^3?"_s, { u"8"_s, u"6"_s }, -1, 0, 3) }, 40),
    };
}

// A filter with some of its fields set.
AttemptFilter filter(const std::function<void(AttemptFilter&)>& set)
{
    AttemptFilter result;
    set(result);
    return result;
}

QStringList pupils(const std::vector<Attempt>& attempts)
{
    QStringList names;
    for (const Attempt& attempt : attempts)
        names << attempt.pupil;
    return names;
}

} // namespace

using JournalDbTest = JournalTest;

TEST_P(JournalDbTest, OpensWithTheCurrentSchema)
{
    JournalDb db(reader());
    EXPECT_EQ(db.schema_version(), JOURNAL_SCHEMA_VERSION);
    EXPECT_EQ(db.count({}), 0);
    // Opening again migrates nothing and loses nothing.
    JournalDb(writer()).write(lesson().front());
    EXPECT_EQ(JournalDb(reader()).count({}), 1);
}

TEST_P(JournalDbTest, StoresAnAttemptAsTypedAndReadsItBack)
{
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    Attempt attempt = make_attempt(HOSTILE, u"7«Б»"_s, u"Тест; \"кавычки\"\nи строки"_s,
        {
            make_answer(4, u"Д'Артаньян — кто?"_s, { u"мушкетёр"_s, u"гвардеец'); --"_s }, 0, 0, big),
            make_answer(0, u"Без ответа"_s, { u"а"_s, u"б"_s }, -1, 1, big),
            make_answer(2, u"Нет вариантов"_s, {}, -1, -1, 7),
        });
    attempt.completed = false;
    attempt.share = 84.95575221238938;
    attempt.grade = 4;
    // The wall clock set back three hours during the run: the length is the measured one.
    attempt.finished = attempt.started.addSecs(-3 * 3600);
    attempt.length_ms = 95'000;
    ASSERT_GT(attempt.max_score, PointSum(big)); // the sums pass 64 bits
    ASSERT_TRUE(JournalDb(writer()).write(attempt));

    JournalDb db(reader());
    const std::vector<Attempt> read = db.attempts({}, {}, 10);
    ASSERT_EQ(read.size(), 1u);
    Attempt back = read.front();
    back.answers = db.answers(attempt.id);
    EXPECT_EQ(back, attempt);
    EXPECT_EQ(back.duration_ms(), 95'000);
    EXPECT_EQ(points_text(back.max_score), u"18446744073709551621"_s);
    EXPECT_EQ(db.tests(), QStringList { attempt.test });
}

TEST_P(JournalDbTest, ASecondWriteOfTheSameAttemptChangesNothing)
{
    const Attempt attempt = lesson().front();
    EXPECT_TRUE(JournalDb(writer()).write(attempt));
    Attempt again = attempt;
    again.pupil = u"Кто-то другой"_s;
    EXPECT_FALSE(JournalDb(writer()).write(again));
    JournalDb db(reader());
    EXPECT_EQ(db.count({}), 1);
    EXPECT_EQ(db.attempts({}, {}, 10).front().pupil, attempt.pupil);
    EXPECT_EQ(db.answers(attempt.id).size(), 1u);
}

TEST_P(JournalDbTest, ABatchWithOneRefusedAttemptStoresNoneAndTheConnectionWritesOn)
{
    std::vector<Attempt> attempts = lesson();
    attempts[3].grade = 9; // no grade of the school scale: the table refuses it
    JournalDb db(writer());
    EXPECT_THROW(db.write_all(attempts), AppError);
    EXPECT_EQ(JournalDb(reader()).count({}), 0);
    // The failed transaction is over: the same connection starts the next one.
    EXPECT_TRUE(db.write(attempts[0]));
    EXPECT_EQ(JournalDb(reader()).count({}), 1);
}

// A lesson served from the teacher's computer stores its pupils' attempts as
// they go, with the teacher's rights: hidden from every list while in
// progress, and closed as abandoned when the program stopped mid-lesson.
TEST_P(JournalDbTest, ALessonsAttemptIsKeptAnswerByAnswerAndClosedAfterAStop)
{
    JournalDb db(reader());
    const QStringList options { u"1"_s, u"2"_s };
    Attempt attempt = make_attempt(u"Иванов"_s, u"8А"_s, u"Физика"_s, { make_answer(0, u"В1"_s, options, 0, 0, 1) });
    attempt.lesson = u"lesson-7"_s;
    attempt.in_progress = true;
    attempt.completed = false;
    db.store_progress(std::span(&attempt, 1));
    attempt.answers.push_back(make_answer(1, u"В2"_s, options, 1, 0, 1));
    attempt.finished = attempt.finished.addSecs(30);
    db.store_progress(std::span(&attempt, 1));
    db.store_progress(std::span(&attempt, 1)); // the same state again changes nothing
    EXPECT_EQ(db.count({}), 0) << "a pupil still answering has no result yet";
    EXPECT_TRUE(db.tests().isEmpty());

    EXPECT_EQ(db.close_lesson(u"lesson-other"_s), 0);
    EXPECT_EQ(db.close_lesson(u"lesson-7"_s), 1);
    const auto closed = db.attempts({}, {}, 10);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_FALSE(closed[0].completed);
    EXPECT_EQ(closed[0].lesson, u"lesson-7"_s);
    EXPECT_EQ(closed[0].finished, attempt.finished);
    EXPECT_EQ(db.answers(attempt.id), attempt.answers);

    // A later state of a finished run brings the stored one up to date.
    attempt.in_progress = false;
    attempt.completed = true;
    attempt.answers.push_back(make_answer(2, u"В3"_s, options, 0, 0, 1));
    db.store_progress(std::span(&attempt, 1));
    const auto finished = db.attempts({}, {}, 10);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].completed);
    EXPECT_EQ(db.answers(attempt.id).size(), 3u);
}

TEST_P(JournalDbTest, FiltersSortsAndPages)
{
    const std::vector<Attempt> attempts = lesson();
    EXPECT_EQ(JournalDb(writer()).write_all(attempts), 5);
    JournalDb db(reader());
    const QDateTime start = attempts.front().finished;
    struct Case {
        const char* name;
        AttemptFilter filter;
        AttemptOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        { "newest first", {}, {}, { u"Сидоров"_s, HOSTILE, u"ПЕТРОВА Анна"_s, u"Д'Артаньян"_s, u"Иванов Пётр"_s } },
        { "one test", filter([](auto& f) { f.test = u"Степени"_s; }), {}, { u"Сидоров"_s, HOSTILE } },
        { "one class, oldest first", filter([](auto& f) { f.class_name = u"7Б"_s; }),
            { AttemptColumn::Finished, false }, { u"Иванов Пётр"_s, u"Д'Артаньян"_s, u"Сидоров"_s } },
        { "from 10 to before 30 minutes", filter([&](auto& f) {
             f.from = start.addSecs(600);
             f.to = start.addSecs(1800);
         }),
            {}, { u"ПЕТРОВА Анна"_s, u"Д'Артаньян"_s } },
        { "name in another letter case", filter([](auto& f) { f.name = u"петров"_s; }), {}, { u"ПЕТРОВА Анна"_s } },
        { "name with a quote", filter([](auto& f) { f.name = u"д'ар"_s; }), {}, { u"Д'Артаньян"_s } },
        { "LIKE signs are plain letters", filter([](auto& f) { f.name = u"%"_s; }), {}, {} },
        { "name and class", filter([](auto& f) {
             f.class_name = u"8А"_s;
             f.name = u"robert"_s;
         }),
            {}, { HOSTILE } },
        { "by pupil", {}, { AttemptColumn::Pupil, false },
            { u"Robert'); DROP TABLE attempts;--"_s, u"Д'Артаньян"_s, u"Иванов Пётр"_s, u"ПЕТРОВА Анна"_s,
                u"Сидоров"_s } },
        { "by share, highest first, ties newest first", {}, { AttemptColumn::Share, true },
            { HOSTILE, u"ПЕТРОВА Анна"_s, u"Иванов Пётр"_s, u"Сидоров"_s, u"Д'Артаньян"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pupils(db.attempts(c.filter, c.order, 100)), c.expected);
        EXPECT_EQ(db.count(c.filter), c.expected.size());
    }
    EXPECT_EQ(pupils(db.attempts({}, {}, 2, 1)), (QStringList { HOSTILE, u"ПЕТРОВА Анна"_s }));
    EXPECT_EQ(db.classes(), (QStringList { u"7Б"_s, u"8А"_s }));
    EXPECT_EQ(db.tests(), (QStringList { u"Дроби"_s, u"Степени"_s }));
}

// Names in the order of the Russian alphabet, «ё» with «е», on both databases;
// an abandoned attempt's share and grade, not shown, sort with the missing ones.
TEST_P(JournalDbTest, SortsNamesAlphabeticallyAndAbandonedMarksLast)
{
    const std::vector<AttemptAnswer> right { make_answer(0, u"Q"_s, { u"да"_s, u"нет"_s }, 0, 0, 1) };
    const std::vector<AttemptAnswer> wrong { make_answer(0, u"Q"_s, { u"да"_s, u"нет"_s }, 1, 0, 1) };
    std::vector<Attempt> attempts {
        make_attempt(u"Яковлев"_s, u"7Б"_s, u"Т"_s, wrong, 0),
        make_attempt(u"Жуков"_s, u"7Б"_s, u"Т"_s, right, 1),
        make_attempt(u"ёлкин"_s, u"7Б"_s, u"Т"_s, wrong, 2),
        make_attempt(u"Ежов"_s, u"7Б"_s, u"Т"_s, wrong, 3),
        make_attempt(u"Ёжиков"_s, u"7Б"_s, u"Т"_s, right, 4),
        make_attempt(u"Абрамов"_s, u"7Б"_s, u"Т"_s, wrong, 5),
    };
    attempts[4].completed = false; // Ёжиков left, 100 % stored
    JournalDb(writer()).write_all(attempts);
    JournalDb db(reader());
    EXPECT_EQ(pupils(db.attempts({}, { AttemptColumn::Pupil, false }, 100)),
        (QStringList { u"Абрамов"_s, u"Ёжиков"_s, u"Ежов"_s, u"ёлкин"_s, u"Жуков"_s, u"Яковлев"_s }));
    EXPECT_EQ(pupils(db.attempts({}, { AttemptColumn::Pupil, true }, 100)),
        (QStringList { u"Яковлев"_s, u"Жуков"_s, u"ёлкин"_s, u"Ежов"_s, u"Ёжиков"_s, u"Абрамов"_s }));
    for (const AttemptColumn column : { AttemptColumn::Grade, AttemptColumn::Share }) {
        EXPECT_EQ(pupils(db.attempts({}, { column, true }, 100)).first(2), (QStringList { u"Жуков"_s, u"Абрамов"_s }));
        EXPECT_EQ(pupils(db.attempts({}, { column, true }, 100)).last(), u"Ёжиков"_s);
        EXPECT_EQ(pupils(db.attempts({}, { column, false }, 100)).last(), u"Ёжиков"_s);
    }
}

TEST_P(JournalDbTest, DeletesAttemptsWithTheirAnswers)
{
    const std::vector<Attempt> attempts = lesson();
    JournalDb(writer()).write_all(attempts);
    JournalDb db(reader());
    EXPECT_EQ(db.remove({ attempts[0].id, attempts[3].id, new_attempt_id() }), 2);
    EXPECT_EQ(db.count({}), 3);
    EXPECT_TRUE(db.answers(attempts[0].id).empty());
    EXPECT_EQ(db.answers(attempts[1].id).size(), 1u);
    EXPECT_EQ(db.attempts_with_answers({}).size(), 3u);
}

TEST_P(JournalDbTest, ThirtyPupilsFinishingAtOnceAreEachStoredOnce)
{
    // Each thread opens its own connection; on SQLite the first ones also race
    // to create the new file's tables.
    constexpr int pupils = 30;
    std::vector<Attempt> attempts;
    for (int i = 0; i < pupils; ++i)
        attempts.push_back(make_attempt(u"Ученик %1"_s.arg(i), u"9В"_s, u"Дроби"_s,
            { make_answer(0, u"1/2 > 1/3?"_s, { u"да"_s, u"нет"_s }, i % 2, 0, 1) }, i));
    std::barrier start(pupils);
    std::atomic<int> stored { 0 };
    std::vector<std::string> errors(pupils);
    std::vector<std::thread> threads;
    const JournalConfig config = writer();
    for (int i = 0; i < pupils; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                stored += JournalDb(config).write(attempts[std::size_t(i)]) ? 1 : 0;
            } catch (const std::exception& error) {
                errors[std::size_t(i)] = error.what();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::string& error : errors)
        EXPECT_EQ(error, "");
    EXPECT_EQ(stored, pupils);
    JournalDb db(reader());
    EXPECT_EQ(db.count({}), pupils);
    EXPECT_EQ(db.attempts_with_answers({}).size(), std::size_t(pupils));
}

TEST_P(JournalDbTest, AnalysesOneTestsCompletedAttempts)
{
    const QStringList options { u"а"_s, u"б"_s, u"в"_s };
    // Q1's "right" option is what the weaker pupils choose: a wrong key in the bank.
    const int chosen[4][2] = { { 1, 0 }, { 1, 0 }, { 0, 1 }, { 0, 2 } };
    std::vector<Attempt> attempts;
    for (int p = 0; p < 4; ++p)
        attempts.push_back(make_attempt(u"P%1"_s.arg(p), u"7Б"_s, u"Тест"_s,
            { make_answer(0, u"Q1"_s, options, chosen[p][0], 0, 1),
                make_answer(1, u"Q2"_s, options, chosen[p][1], 0, 2) },
            p));
    attempts.push_back(
        make_attempt(u"Другой тест"_s, u"7Б"_s, u"Другой"_s, { make_answer(0, u"Q1"_s, options, 2, 0, 1) }, 9));
    JournalDb(writer()).write_all(attempts);
    AttemptFilter filter;
    filter.test = u"Тест"_s;
    const std::vector<ItemStats> items = JournalDb(reader()).item_analysis(filter);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].question, u"Q1"_s);
    EXPECT_EQ(items[0].asked, 4);
    // Q1 is right for P3 and P4 (rest 0) and wrong for P1 and P2 (rest 2): r = -1.
    ASSERT_TRUE(items[0].discrimination);
    EXPECT_NEAR(*items[0].discrimination, -1.0, 1e-12);
    EXPECT_TRUE(items[0].negative_discrimination());
    // «в» of Q1 was never chosen: not listed.
    EXPECT_EQ(items[0].wrong_options, (std::vector<OptionCount> { { u"б"_s, 2 } }));
    EXPECT_EQ(items[1].wrong_options, (std::vector<OptionCount> { { u"б"_s, 1 }, { u"в"_s, 1 } }));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, JournalDbTest, ::testing::Values(Backend::Sqlite, Backend::Postgresql), backend_name);

TEST(JournalSqlite, KeepsItsFileBesideTheBankInWalModeWithForeignKeys)
{
    Sandbox sandbox;
    JournalConfig config;
    config.folder = sandbox.path();
    JournalDb db(config);
    EXPECT_TRUE(QFile::exists(sandbox.file(u"results.sqlite"_s)));
    QSqlQuery query(QSqlDatabase::database(db.connection_name()));
    ASSERT_TRUE(query.exec(u"PRAGMA journal_mode"_s) && query.next());
    EXPECT_EQ(query.value(0).toString(), u"wal"_s);
    ASSERT_TRUE(query.exec(u"PRAGMA foreign_keys"_s) && query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
}

// In a folder others can write to, another user's link at a journal's file
// would send pupils' attempts into a file of theirs or somewhere of their choosing.
TEST(JournalSqlite, RefusesAnotherUsersLinkAtItsFilesAndSpoolsTheAttempt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    for (const QString& suffix : { u""_s, u"-wal"_s, u"-shm"_s }) {
        Sandbox sandbox;
        Sandbox elsewhere;
        JournalConfig config;
        config.folder = sandbox.path();
        const QByteArray link = QFile::encodeName(sandbox.file(u"results.sqlite"_s + suffix));
        const QString target = elsewhere.file(u"planted"_s);
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), link.constData()), 0);
        ASSERT_EQ(::lchown(link.constData(), 65534, 65534), 0);
        try {
            JournalDb db(config);
            ADD_FAILURE() << "another user's link at results.sqlite" << suffix.toStdString() << " was followed";
        } catch (const AppError& error) {
            EXPECT_TRUE(error.user_text().contains(u"символическая ссылка другого пользователя"_s))
                << error.user_text().toStdString();
        }
        const QString spool = sandbox.file(u"spool"_s);
        EXPECT_EQ(record_attempt(make_attempt(u"Иванов"_s, u"7Б"_s, u"Дроби"_s, {}), config, spool), Recorded::Spooled);
        EXPECT_EQ(spooled_count(spool), 1);
        EXPECT_FALSE(QFileInfo::exists(target)) << suffix.toStdString();
    }
}

// Pupils' names, answers and grades are read by nobody who may not read the
// bank: the journal's files are no wider than the bank's, new or old.
TEST(JournalSqlite, IsReadableByNoMoreThanTheBank)
{
    struct Case {
        const char* name;
        mode_t bank;
        mode_t old_journal; // 0: none yet
        mode_t umask;
        mode_t journal;
    };
    const Case cases[] = {
        { "a new journal beside a bank of 0640", 0640, 0, 022, 0640 },
        { "a new journal beside a bank of 0600", 0600, 0, 022, 0600 },
        { "a new journal beside a bank of 0644", 0644, 0, 022, 0644 },
        { "a group's journal beside a group's bank", 0660, 0, 002, 0660 },
        { "the umask still holds", 0644, 0, 077, 0600 },
        { "an old journal of 0644 beside a bank of 0640", 0640, 0644, 022, 0640 },
        { "an old journal narrower than the bank", 0644, 0600, 022, 0600 },
    };
    for (const Case& c : cases) {
        Sandbox sandbox;
        const QString bank = sandbox.file(u"questions.dat"_s);
        ASSERT_TRUE(QFile(bank).open(QIODevice::WriteOnly));
        ASSERT_EQ(::chmod(QFile::encodeName(bank).constData(), c.bank), 0);
        const QString file = sandbox.file(u"results.sqlite"_s);
        JournalConfig config;
        config.folder = sandbox.path();
        config.bank = bank;
        const mode_t before = ::umask(c.umask);
        if (c.old_journal != 0) {
            JournalDb(config).write(make_attempt(u"Иванов"_s, u"7Б"_s, u"Дроби"_s, {}));
            for (const QString& part : { file, file + u"-wal"_s, file + u"-shm"_s })
                ::chmod(QFile::encodeName(part).constData(), c.old_journal);
        }
        {
            JournalDb db(config);
            db.write(make_attempt(u"Петров"_s, u"7Б"_s, u"Дроби"_s, {}));
            for (const QString& part : { file, file + u"-wal"_s, file + u"-shm"_s }) {
                struct stat status { };
                ASSERT_EQ(::stat(QFile::encodeName(part).constData(), &status), 0) << part.toStdString();
                EXPECT_EQ(status.st_mode & 0777, c.journal) << c.name << ": " << part.toStdString();
            }
        }
        ::umask(before);
    }
}

TEST(JournalSqlite, RefusesAJournalOfANewerProgram)
{
    Sandbox sandbox;
    JournalConfig config;
    config.folder = sandbox.path();
    {
        JournalDb db(config);
        QSqlQuery query(QSqlDatabase::database(db.connection_name()));
        ASSERT_TRUE(query.exec(u"UPDATE schema_version SET version = 99"_s));
    }
    try {
        JournalDb db(config);
        FAIL() << "a newer schema was opened";
    } catch (const AppError& error) {
        EXPECT_TRUE(error.user_text().contains(u"более новой версией"_s)) << error.user_text().toStdString();
    }
}

TEST(JournalPostgresql, PupilsMayOnlyAddAttempts)
{
    if (!postgres_available())
        GTEST_SKIP() << "no test PostgreSQL server: run ./test.sh";
    postgres_admin(u"TRUNCATE attempts CASCADE"_s);
    const Attempt attempt = lesson().front();
    {
        // Exactly once without any right to read.
        JournalDb pupil(postgres_config(Role::Pupil));
        EXPECT_TRUE(pupil.write(attempt));
        EXPECT_FALSE(pupil.write(attempt));
        EXPECT_THROW(pupil.attempts({}, {}, 10), AppError);
        EXPECT_THROW(pupil.count({}), AppError);
        EXPECT_THROW(pupil.answers(attempt.id), AppError);
        EXPECT_THROW(pupil.remove({ attempt.id }), AppError);
        QSqlQuery query(QSqlDatabase::database(pupil.connection_name()));
        EXPECT_FALSE(query.exec(u"UPDATE attempts SET grade = 5"_s));
        EXPECT_FALSE(query.exec(u"DELETE FROM answers"_s));
        EXPECT_FALSE(query.exec(u"SELECT question FROM answers"_s));
    }
    JournalDb teacher(postgres_config(Role::Teacher));
    EXPECT_EQ(teacher.count({}), 1);
    EXPECT_EQ(teacher.answers(attempt.id).size(), 1u);
    EXPECT_EQ(teacher.remove({ attempt.id }), 1);
    EXPECT_EQ(teacher.count({}), 0);
}

TEST(JournalPostgresql, TheAdministratorsScriptMakesTheProgramsTables)
{
    if (!postgres_available())
        GTEST_SKIP() << "no test PostgreSQL server: run ./test.sh";
    // The test server was set up with data/journal-postgresql.sql; a fresh
    // database gets the tables from the program's own migrations.
    postgres_admin(u"DROP DATABASE IF EXISTS journal_migrated"_s);
    postgres_admin(u"CREATE DATABASE journal_migrated"_s);
    JournalConfig migrated = postgres_config(Role::Admin);
    migrated.database = u"journal_migrated"_s;
    const auto columns = [](const JournalConfig& config) {
        JournalDb db(config);
        QSqlQuery query(QSqlDatabase::database(db.connection_name()));
        EXPECT_TRUE(query.exec(u"SELECT table_name, column_name, data_type, is_nullable, column_default "
                               "FROM information_schema.columns WHERE table_schema = 'public' "
                               "ORDER BY table_name, ordinal_position"_s));
        QStringList result;
        while (query.next())
            result << u"%1.%2 %3 %4 %5"_s.arg(query.value(0).toString(), query.value(1).toString(),
                query.value(2).toString(), query.value(3).toString(), query.value(4).toString());
        QSqlQuery indexes(QSqlDatabase::database(db.connection_name()));
        EXPECT_TRUE(indexes.exec(u"SELECT indexdef FROM pg_indexes WHERE schemaname = 'public' ORDER BY indexname"_s));
        while (indexes.next())
            result << indexes.value(0).toString().replace(config.database, u"db"_s);
        return result;
    };
    const QStringList from_script = columns(postgres_config(Role::Admin));
    EXPECT_EQ(columns(migrated), from_script);
    EXPECT_EQ(from_script.size(), 17 + 9 + 1 + 6);
}
