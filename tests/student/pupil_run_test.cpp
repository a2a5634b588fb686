// A pupil's run through the cores alone, as any front end drives it: the tests
// offered, the pupil's name and class, a run whose time runs out on the test's
// own clock, and the attempt kept once, in the SQLite journal beside the bank or,
// when the journal cannot be written, in the spool. No widget library is linked.
// Within a test body plain `Run` names GoogleTest's own Test::Run, hence `::Run`.

#include "journal/journal_db.h"
#include "journal/recording.h"
#include "journal/silent_relay.h"
#include "journal/spool.h"
#include "student/run_session.h"
#include "support/records.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const RunClock::time_point START(10h);

// Four questions worth a point each, the first option right; `minutes` to answer them.
Lab fractions(std::int64_t minutes)
{
    Lab lab = make_lab("Дроби",
        { make_question("1/2 + 1/2?", { "1", "2" }, 0, 1), make_question("1/3 + 1/3?", { "2/3", "2/6" }, 0, 1),
            make_question("1/4 · 2?", { "1/2", "2/8" }, 0, 1), make_question("1 − 1/5?", { "4/5", "0" }, 0, 1) });
    lab.settings.minutes = minutes;
    return lab;
}

// A run of `lab` with every question answered right.
::Run answered_run(const Lab& lab)
{
    DrawEngine engine(1);
    RunSession session(lab, engine, START);
    while (!session.run().finished())
        session.answer(0, START);
    return session.run();
}

std::vector<Attempt> spooled_attempts()
{
    std::vector<Attempt> attempts;
    const QDir spool(default_spool_folder());
    for (const QString& name : spool.entryList({ u"*.json"_s }, QDir::Files)) {
        QFile file(spool.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        if (std::optional<Attempt> attempt = attempt_from_json(file.readAll()))
            attempts.push_back(*attempt);
    }
    return attempts;
}

} // namespace

TEST(PupilRun, TimeRunsOutAndTheAttemptIsInTheJournal)
{
    Sandbox sandbox;
    const BankFile bank = sandbox.bank();
    bank.save({ make_lab("Пустой"), fractions(2) });

    const std::shared_ptr<const Bank> labs = bank.snapshot();
    const std::vector<std::size_t> offered = offered_tests(*labs);
    ASSERT_EQ(offered, std::vector<std::size_t> { 1 });
    const Lab& lab = (*labs)[offered[0]];

    // The first pupil of the computer is offered no class; the next one is offered hers.
    EXPECT_EQ(last_class(), QString());
    const PupilEntry pupil = trimmed({ u"  Д'Артаньян Шарль "_s, u" 7Б "_s });
    ASSERT_EQ(pupil_entry_problem(pupil), QString());
    remember_class(pupil.class_name);
    EXPECT_EQ(last_class(), u"7Б"_s);

    DrawEngine engine(7);
    RunSession session(lab, engine, START);
    RunRecording recording(pupil, QString::fromStdString(lab.name), bank.path());
    EXPECT_EQ(session.time_left(START), RunClock::duration(2min));
    const std::size_t first = session.run().current().position;
    session.answer(0, START + 50s); // right
    session.answer(0, START + 2min); // right, but the time is up

    const ::Run& run = session.run();
    ASSERT_TRUE(run.timed_out());
    EXPECT_EQ(run.result_text(), "Время вышло.\n25.0%\nОценка: 2");
    bool result_shown = false;
    EXPECT_EQ(recording.record(run, [&] { result_shown = true; }), std::nullopt);
    EXPECT_TRUE(result_shown);
    EXPECT_FALSE(recording.pending());
    // Once: a second call is no second attempt.
    EXPECT_EQ(recording.record(run), std::nullopt);
    ASSERT_TRUE(wait_for_journal_writer(10s));

    JournalDb journal(journal_config_for_bank(bank.path()));
    const std::vector<Attempt> stored = journal.attempts_with_answers({});
    ASSERT_EQ(stored.size(), 1u);
    const Attempt& attempt = stored[0];
    EXPECT_EQ(attempt.pupil, u"Д'Артаньян Шарль"_s);
    EXPECT_EQ(attempt.class_name, u"7Б"_s);
    EXPECT_EQ(attempt.test, u"Дроби"_s);
    EXPECT_TRUE(attempt.completed);
    EXPECT_EQ(points_text(attempt.score), u"1"_s);
    EXPECT_EQ(points_text(attempt.max_score), u"4"_s);
    EXPECT_EQ(attempt.grade, std::optional<int>(2));
    ASSERT_EQ(attempt.answers.size(), 4u);
    EXPECT_EQ(attempt.answers[0].test_position, std::int64_t(first));
    EXPECT_EQ(attempt.answers[0].chosen, 0);
    for (std::size_t j = 1; j < 4; ++j) {
        EXPECT_EQ(attempt.answers[j].chosen, -1) << j;
        EXPECT_EQ(attempt.answers[j].earned, 0) << j;
    }
    EXPECT_EQ(spooled_count(default_spool_folder()), 0);
}

TEST(PupilRun, AnAbandonedRunIsRecordedOnceWithTheAnswersSoFar)
{
    Sandbox sandbox;
    const BankFile bank = sandbox.bank();
    DrawEngine engine(7);
    RunSession session(fractions(0), engine, START);
    RunRecording recording({ u"Иванов Иван"_s, u"8В"_s }, u"Дроби"_s, bank.path());
    session.answer(1, START + 5s);

    EXPECT_EQ(recording.record(session.run()), std::nullopt);
    EXPECT_TRUE(recording.pending()) << "a running run is not recorded";
    EXPECT_FALSE(QFile::exists(sandbox.file(QString::fromLatin1(RESULTS_FILE))));

    session.abandon();
    EXPECT_EQ(recording.record(session.run()), std::nullopt);
    EXPECT_EQ(recording.record(session.run()), std::nullopt);
    ASSERT_TRUE(wait_for_journal_writer(10s));

    const std::vector<Attempt> stored = JournalDb(journal_config_for_bank(bank.path())).attempts_with_answers({});
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].completed);
    ASSERT_EQ(stored[0].answers.size(), 1u);
    EXPECT_EQ(stored[0].answers[0].chosen, 1);
    EXPECT_EQ(points_text(stored[0].max_score), u"4"_s);
}

// With the journal off the front end records nothing, and the result still comes.
TEST(PupilRun, WithoutAPupilNothingIsRecorded)
{
    Sandbox sandbox;
    RunRecording recording;
    bool result_shown = false;
    EXPECT_EQ(recording.record(answered_run(fractions(0)), [&] { result_shown = true; }), std::nullopt);
    EXPECT_TRUE(result_shown);
    EXPECT_FALSE(QFile::exists(sandbox.file(QString::fromLatin1(RESULTS_FILE))));
    EXPECT_EQ(spooled_count(default_spool_folder()), 0);
}

// The result comes whatever the journal does, and the attempt waits in the spool.
TEST(PupilRun, AJournalThatCannotBeWrittenLeavesTheAttemptInTheSpool)
{
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> block;
    };
    const auto results_file = [](const Sandbox& sandbox) { return sandbox.file(QString::fromLatin1(RESULTS_FILE)); };
    const Case cases[] = {
        { "a folder in place of the database",
            [&](const Sandbox& sandbox) { ASSERT_TRUE(QDir().mkdir(results_file(sandbox))); } },
        { "a file that is no database",
            [&](const Sandbox& sandbox) {
                QFile file(results_file(sandbox));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(4096, 'x'));
            } },
        { "a server nobody answers at",
            [](const Sandbox& sandbox) {
                sandbox.write_settings(
                    "[journal]\ndriver=postgresql\nhost=127.0.0.1\nport=1\ndatabase=journal\nuser=pupil\n");
            } },
        { "journal settings that name no database",
            [](const Sandbox& sandbox) { sandbox.write_settings("[journal]\ndriver=oracle\n"); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        c.block(sandbox);
        RunRecording recording({ u"Петрова Анна"_s, u"7Б"_s }, u"Дроби"_s, sandbox.bank().path());

        bool result_shown = false;
        EXPECT_EQ(recording.record(answered_run(fractions(0)), [&] { result_shown = true; }), std::nullopt);

        EXPECT_TRUE(result_shown);
        const std::vector<Attempt> spooled = spooled_attempts();
        ASSERT_EQ(spooled.size(), 1u);
        EXPECT_EQ(spooled[0].pupil, u"Петрова Анна"_s);
        EXPECT_TRUE(spooled[0].completed);
        EXPECT_EQ(spooled[0].answers.size(), 4u);
    }
}

// A journal that makes the pupil wait (another program holds results.sqlite's
// write lock; a server that accepts the connection and never answers) neither
// holds back the result nor loses the attempt: it is in the spool, synced,
// before the result shows, and goes to the journal once the journal takes it.
TEST(PupilRun, ASlowJournalNeverHoldsThePupilBack)
{
    struct Case {
        const char* name;
        bool lock; // else a silent server
    };
    for (const Case& c : { Case { "a write-locked SQLite journal", true }, Case { "a silent server", false } }) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const BankFile bank = sandbox.bank();
        SilentRelay relay(0);
        std::optional<JournalDb> holder;
        std::optional<QSqlQuery> lock;
        if (c.lock) {
            holder.emplace(journal_config_for_bank(bank.path()));
            lock.emplace(QSqlDatabase::database(holder->connection_name()));
            ASSERT_TRUE(lock->exec(u"BEGIN IMMEDIATE"_s));
        } else {
            sandbox.write_settings(QStringLiteral("[journal]\ndriver=postgresql\nhost=127.0.0.1\nport=%1\n"
                                                  "database=journal\nuser=pupil\n")
                                       .arg(relay.port())
                                       .toUtf8());
        }
        RunRecording recording({ u"Петрова Анна"_s, u"7Б"_s }, u"Дроби"_s, bank.path());

        std::size_t spooled_at_result = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(recording.record(answered_run(fractions(0)), [&] { spooled_at_result = spooled_attempts().size(); }),
            std::nullopt);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_EQ(spooled_at_result, 1u) << "killed at the result, the attempt would be lost";
        // The writer gives up within its bounds; the attempt waits for the next try.
        ASSERT_TRUE(wait_for_journal_writer(15s));
        EXPECT_EQ(spooled_attempts().size(), 1u);
        if (!c.lock)
            continue;

        ASSERT_TRUE(lock->exec(u"ROLLBACK"_s));
        RunRecording next({ u"Иванов Иван"_s, u"7Б"_s }, u"Дроби"_s, bank.path());
        EXPECT_EQ(next.record(answered_run(fractions(0))), std::nullopt);
        ASSERT_TRUE(wait_for_journal_writer(15s));
        EXPECT_EQ(spooled_attempts().size(), 0u);
        EXPECT_EQ(holder->count({}), 2);
    }
}

TEST(PupilRun, AnAttemptKeptNowhereIsToldAfterTheResult)
{
    Sandbox sandbox;
    ASSERT_TRUE(QDir().mkdir(sandbox.file(QString::fromLatin1(RESULTS_FILE))));
    // A file where the spool folder would be made.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(default_spool_folder()).path()));
    QFile blocker(default_spool_folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RunRecording recording({ u"Петрова Анна"_s, u"7Б"_s }, u"Дроби"_s, sandbox.bank().path());

    bool result_shown = false;
    EXPECT_EQ(recording.record(answered_run(fractions(0)), [&] { result_shown = true; }),
        u"Результат не удалось сохранить в журнале: сообщите об этом учителю."_s);
    EXPECT_TRUE(result_shown);
    EXPECT_FALSE(recording.pending());
}

// The spool's folder is the application's data folder, which takes its name.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"uchebnaya-sistema-tests"_s);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
