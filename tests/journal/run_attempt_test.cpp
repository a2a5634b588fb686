// A pupil's run as the journal records it: a completed and an abandoned run give
// the attempt the teacher will read, with a copy of each answered question.

#include "journal/journal_db.h"
#include "journal/run_attempt.h"
#include "journal/spool.h"
#include "support/records.h"
#include "support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

#include <limits>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::int64_t MAX64 = std::numeric_limits<std::int64_t>::max();

struct RunCase {
    const char* name;
    std::vector<Question> test;
    std::vector<std::size_t> asked; // positions in the test, in the order asked
    std::vector<std::optional<std::size_t>> choices; // fewer than asked: abandoned
    bool completed;
    PointSum score;
    PointSum max_score;
    std::optional<int> grade;
    std::vector<AttemptAnswer> answers;
};

AttemptAnswer answer(std::int64_t position, const QString& question, const QStringList& options, std::int64_t chosen,
    std::int64_t correct, std::int64_t points, std::int64_t earned)
{
    return AttemptAnswer { position, question, options, chosen, correct, points, earned };
}

std::vector<RunCase> cases()
{
    const std::vector<Question> three { make_question("Сколько будет 2+2?", { "3", "4" }, 1, 2),
        make_question("Столица?", { "Москва", "Тверь", "Тула" }, 0, 3), make_question("Пропустить?", { "да" }, -1, 5) };
    return {
        { "completed, asked out of test order, one without a choice", three, { 2, 0, 1 }, { std::nullopt, 1, 2 }, true,
            7, 10, 3,
            { answer(2, u"Пропустить?"_s, { u"да"_s }, -1, -1, 5, 5),
                answer(0, u"Сколько будет 2+2?"_s, { u"3"_s, u"4"_s }, 1, 1, 2, 2),
                answer(1, u"Столица?"_s, { u"Москва"_s, u"Тверь"_s, u"Тула"_s }, 2, 0, 3, 0) } },
        // The share counts the questions never reached: abandoning early earns no grade of 5.
        { "abandoned after the first answer", three, { 1, 0, 2 }, { 0 }, false, 3, 10, 2,
            { answer(1, u"Столица?"_s, { u"Москва"_s, u"Тверь"_s, u"Тула"_s }, 0, 0, 3, 3) } },
        { "abandoned before any answer", three, { 0 }, {}, false, 0, 2, 2, {} },
        { "points past 64 bits", { make_question("a", { "x" }, 0, MAX64), make_question("b", { "x" }, 0, MAX64) },
            { 0, 1 }, { 0, 0 }, true, PointSum(MAX64) * 2, PointSum(MAX64) * 2, 5,
            { answer(0, u"a"_s, { u"x"_s }, 0, 0, MAX64, MAX64), answer(1, u"b"_s, { u"x"_s }, 0, 0, MAX64, MAX64) } },
    };
}

} // namespace

TEST(JournalRunAttempt, RecordsTheRunAsTheTeacherWillReadIt)
{
    const QDateTime started(QDate(2026, 12, 1), QTime(8, 0, 0, 250), Qt::UTC);
    const QDateTime finished = started.addSecs(95);
    for (const RunCase& c : cases()) {
        SCOPED_TRACE(c.name);
        ::Run run(c.test, c.asked);
        for (const auto& choice : c.choices)
            run.answer(choice);
        if (!c.completed)
            run.abandon();

        // Times given in another zone are kept in UTC.
        const Attempt attempt = attempt_of_run(run, u"Д'Артаньян Шарль"_s, u"7Б"_s, u"Контрольная"_s,
            started.toOffsetFromUtc(3 * 3600), finished.toOffsetFromUtc(3 * 3600));

        EXPECT_FALSE(QUuid::fromString(attempt.id).isNull());
        EXPECT_EQ(attempt.pupil, u"Д'Артаньян Шарль"_s);
        EXPECT_EQ(attempt.class_name, u"7Б"_s);
        EXPECT_EQ(attempt.computer, computer_name());
        EXPECT_EQ(attempt.system_user, system_user_name());
        EXPECT_EQ(attempt.test, u"Контрольная"_s);
        EXPECT_EQ(attempt.started, started);
        EXPECT_EQ(attempt.started.timeSpec(), Qt::UTC);
        EXPECT_EQ(attempt.duration_ms(), 95'000);
        EXPECT_EQ(attempt.completed, c.completed);
        EXPECT_TRUE(attempt.score == c.score) << points_text(attempt.score).toStdString();
        EXPECT_TRUE(attempt.max_score == c.max_score) << points_text(attempt.max_score).toStdString();
        EXPECT_EQ(attempt.share, run.share());
        EXPECT_EQ(attempt.grade, c.grade);
        EXPECT_EQ(attempt.answers, c.answers);
    }
}

// The run's length is the one measured, whatever the wall clock did meanwhile;
// without one, or when both agree, it is the difference of the two times.
TEST(JournalRunAttempt, TheLengthIsTheMeasuredOne)
{
    ::Run run({ make_question("a", { "x" }, 0, 1) }, { 0 });
    run.answer(0);
    const QDateTime started = QDateTime::fromString(u"2026-12-01T08:00:00.000Z"_s, Qt::ISODateWithMs);
    struct Case {
        const char* name;
        QDateTime finished;
        std::optional<qint64> measured;
        qint64 duration;
        std::optional<qint64> kept;
    };
    const Case cases[] = {
        { "the clock set back three hours", started.addSecs(95 - 3 * 3600), 95'000, 95'000, 95'000 },
        { "the clock set forward an hour", started.addSecs(95 + 3600), 95'000, 95'000, 95'000 },
        { "both agree", started.addSecs(95), 95'000, 95'000, std::nullopt },
        { "nothing measured", started.addSecs(95), std::nullopt, 95'000, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Attempt attempt = attempt_of_run(run, u"И"_s, u"7Б"_s, u"T"_s, started, c.finished, c.measured);
        EXPECT_EQ(attempt.duration_ms(), c.duration);
        EXPECT_EQ(attempt.length_ms, c.kept);
    }
}

// At start-up: nothing is opened while the spool is empty, and what waits is
// delivered once, unless the journal is switched off.
TEST(JournalRunAttempt, StartUpDeliversWhatWaitsInTheSpool)
{
    Sandbox sandbox;
    const QString spool = sandbox.file(u"spool"_s);
    const QString bank = sandbox.file(u"questions.dat"_s);
    const std::string bank_path = QFile::encodeName(bank).toStdString();
    EXPECT_EQ(deliver_waiting(bank_path, spool), 0);
    EXPECT_FALSE(QFile::exists(sandbox.file(QString::fromLatin1(RESULTS_FILE))));

    ::Run run({ make_question("a", { "x" }, 0, 1) }, { 0 });
    run.answer(0);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    spool_attempt(attempt_of_run(run, u"Иванов Иван"_s, u"7Б"_s, u"T"_s, now, now), spool);
    sandbox.write_settings("[journal]\nenabled=false\n");
    EXPECT_EQ(deliver_waiting(bank_path, spool), 0);
    EXPECT_EQ(spooled_count(spool), 1);

    // The journal made here is no wider than the bank.
    sandbox.write_settings("");
    ASSERT_TRUE(QFile(bank).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::setPermissions(bank, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(deliver_waiting(bank_path, spool), 1);
    EXPECT_EQ(spooled_count(spool), 0);
    EXPECT_EQ(JournalDb(journal_config(sandbox.path())).count({}), 1);
    EXPECT_FALSE(QFile::permissions(sandbox.file(QString::fromLatin1(RESULTS_FILE))) & QFile::ReadOther);
}
