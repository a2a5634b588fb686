// The lesson's rules without a network: what the teacher's live table reads.
#include "lesson/lesson.h"
#include "lesson_fixture.h"
#include "storage/error.h"
#include "support/records.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Exercises a Lesson directly in memory, with no server: pupils join, answer and time out, and the
// tests read back snapshots, journal batches and restored copies. The join call yields a token
// that names the pupil in the later view, answer and wait_stored calls. Time is passed in as an
// argument, so minutes go by without sleeping. Each change leaves an unstored version, which
// take_unstored hands out and stored confirms or gives back. state_json carries a lesson over to
// Lesson::restored, which must continue it exactly or throw.
TEST(LessonSnapshot, FollowsEachPupilAndEachQuestion)
{
    std::vector<Lab> tests = lesson_tests(10);
    tests[0].settings.shuffle = false;
    Lesson lesson(tests, QStringLiteral("l"), 1);
    const auto start = RunClock::now();
    const Client client { QStringLiteral("10.0.0.5"), QStringLiteral("phone") };
    // std::get throws if join returned a refusal instead of a token, so the test stops here rather
    // than going on with a bad one.
    const auto first = std::get<std::string>(
        lesson.join({ lesson.code(), QStringLiteral("Иванов"), QStringLiteral("8А"), 0 }, client, start));
    const auto second = std::get<std::string>(
        lesson.join({ lesson.code(), QStringLiteral("Петров"), QStringLiteral("8Б"), 1 }, client, start));

    // The first pupil answers two questions of «Физика»: which ones were drawn
    // first decides the right option, so look at the question shown.
    for (int i = 0; i < 2; ++i) {
        // The view is fetched anew on each pass, because an accepted answer moves the pupil on to
        // the next question.
        const auto view = std::get<PupilQuestion>(lesson.view(first, start));
        int right = 0; // a wrong one for «Скорость света»
        for (const char* text : { "ньютон", "квадрат" })
            if (view.options.contains(QString::fromUtf8(text)))
                right = int(view.options.indexOf(QString::fromUtf8(text)));
        ASSERT_EQ(lesson.answer(first, view.number, std::size_t(right), start + 1min), AnswerOutcome::Accepted);
    }

    // Two minutes into a ten-minute limit, so 10 - 2 = 8 minutes must be left below.
    LessonSnapshot snapshot = lesson.snapshot(start + 2min);
    ASSERT_EQ(snapshot.pupils.size(), 2u);
    EXPECT_EQ(snapshot.answering, 2u);
    const PupilRow& row = snapshot.pupils[0];
    EXPECT_EQ(row.pupil, QStringLiteral("Иванов"));
    // Two of the three questions are answered, so the row shows the third, the one now on the
    // pupil's screen.
    EXPECT_EQ(row.number, 3u);
    EXPECT_EQ(row.count, 3u);
    EXPECT_EQ(row.status, PupilStatus::Answering);
    ASSERT_TRUE(row.left.has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*row.left), 8min);
    EXPECT_FALSE(snapshot.pupils[1].left.has_value()) << "«Химия» has no time limit";
    ASSERT_EQ(snapshot.tests.size(), 2u);
    // A question has a share only once somebody has answered it. Which two were drawn first
    // varies, so the filled shares are counted rather than looked up by place.
    int answered = 0;
    for (const auto& share : snapshot.tests[0].right)
        answered += share.has_value() ? 1 : 0;
    EXPECT_EQ(answered, 2);
    EXPECT_FALSE(snapshot.tests[1].right[0].has_value());

    // Nothing heard from the second pupil for a while: «нет связи».
    EXPECT_EQ(lesson.snapshot(start + LOST_AFTER).pupils[1].status, PupilStatus::Lost);
    // Time up for the first: finished with a grade.
    lesson.time_out_due(start + 10min);
    snapshot = lesson.snapshot(start + 10min);
    EXPECT_EQ(snapshot.pupils[0].status, PupilStatus::Finished);
    EXPECT_TRUE(snapshot.pupils[0].grade.has_value());
    // The one still counted is the second pupil, whose test has no limit and so is untouched by
    // the time-out.
    EXPECT_EQ(snapshot.answering, 1u);
    lesson.end(start + 11min);
    snapshot = lesson.snapshot(start + 11min);
    EXPECT_EQ(snapshot.pupils[1].status, PupilStatus::Abandoned);
    EXPECT_TRUE(snapshot.ended);
    EXPECT_EQ(snapshot.answering, 0u);
    EXPECT_EQ(status_text(PupilStatus::Lost), QStringLiteral("нет связи"));
}

TEST(LessonSnapshot, EveryChangeIsGivenToTheJournalOnce)
{
    Lesson lesson(lesson_tests(), QStringLiteral("l"), 1);
    const auto now = RunClock::now();
    const auto token = std::get<std::string>(
        lesson.join({ lesson.code(), QStringLiteral("Иванов"), QStringLiteral("8А"), 1 }, { {}, {} }, now));
    // Joining is already a change to store, and nothing has confirmed it yet, so the wait runs
    // out.
    EXPECT_FALSE(lesson.wait_stored(token, 1ms));
    auto batch = lesson.take_unstored(0ms);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_TRUE(batch[0].attempt.in_progress);
    EXPECT_TRUE(lesson.take_unstored(0ms).empty()) << "a version being stored is not given twice";
    lesson.stored(batch, false);
    batch = lesson.take_unstored(0ms);
    ASSERT_EQ(batch.size(), 1u) << "a version that could not be kept is given again";
    lesson.stored(batch, true);
    EXPECT_TRUE(lesson.wait_stored(token, 1ms));
    EXPECT_TRUE(lesson.all_stored());
    // Any new answer makes a fresh version, so a lesson that was fully stored no longer is.
    lesson.answer(token, 1, 0, now);
    EXPECT_FALSE(lesson.all_stored());
}

// A lesson kept as state_json and taken up again: the same pupils at the same
// questions with the same options, the same tokens, the time counted on.
TEST(LessonRestored, GoesOnWhereItStopped)
{
    const std::vector<Lab> tests = lesson_tests(10);
    Lesson lesson(tests, QStringLiteral("l"), 7);
    const auto start = RunClock::now();
    // The steady clock means nothing in another process, so the wall time is noted beside it to
    // measure how long the lesson was away.
    const QDateTime wall = QDateTime::currentDateTimeUtc();
    const Client client { QStringLiteral("10.0.0.5"), QStringLiteral("phone") };
    const auto join = [&](const char* name, int test) {
        return std::get<std::string>(
            lesson.join({ lesson.code(), QString::fromUtf8(name), QStringLiteral("8А"), test }, client, start));
    };
    // The order of joining matters: the batch checked further down lists the attempts in this
    // order.
    const std::string answering = join("Иванов", 0);
    const std::string finished = join("Петров", 1);
    const std::string silent = join("Сидоров", 0);
    ASSERT_EQ(lesson.answer(answering, 1, 2, start + 1min), AnswerOutcome::Accepted);
    // An answer with no option chosen still counts as given and moves the pupil on to question 3.
    ASSERT_EQ(lesson.answer(answering, 2, std::nullopt, start + 1min), AnswerOutcome::Accepted);
    // This test has two questions, so these two answers finish the run and its view becomes a
    // result.
    ASSERT_EQ(lesson.answer(finished, 1, 0, start), AnswerOutcome::Accepted);
    ASSERT_EQ(lesson.answer(finished, 2, 1, start), AnswerOutcome::Accepted);
    const QByteArray state = lesson.state_json();
    EXPECT_EQ(state.indexOf(QByteArray::fromStdString(answering)), -1) << "tokens are kept only as a hash";

    // Taken up two minutes later on another steady clock (a new process).
    const auto later = RunClock::now() + 1h;
    auto again = Lesson::restored(tests, lesson.id(), lesson.code(), state, later, wall.addSecs(120));
    EXPECT_EQ(again->code(), lesson.code());
    // Viewed at two minutes, to match the 120 seconds of wall time that the restored copy is
    // given.
    const auto before = std::get<PupilQuestion>(lesson.view(answering, start + 2min));
    const auto after = std::get<PupilQuestion>(again->view(answering, later));
    EXPECT_EQ(after.number, 3u);
    EXPECT_EQ(after.options, before.options);
    ASSERT_TRUE(after.left.has_value());
    // The cast cuts off fractions, and the two clocks were read a moment apart: 7:59.9 would count
    // as 7 minutes. With 30 seconds added it gives 8.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::minutes>(*after.left + 30s), 8min);
    EXPECT_EQ(again->answer(answering, 2, 0, later), AnswerOutcome::Refused) << "the answers given stay given";
    // Sending the same answer again is recognised as a repeat, while a different one for that
    // question is refused.
    EXPECT_EQ(again->answer(answering, 2, std::nullopt, later), AnswerOutcome::Repeated);
    EXPECT_EQ(std::get<ResultView>(again->view(finished, later)).result,
        std::get<ResultView>(lesson.view(finished, start)).result);
    // Every attempt goes to the journal again, with its answers.
    const auto batch = again->take_unstored(0ms);
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].attempt.answers.size(), 2u);
    EXPECT_TRUE(batch[0].attempt.in_progress);
    EXPECT_FALSE(batch[1].attempt.in_progress);

    // The time runs on while the server is away: eleven minutes later it is up.
    auto late = Lesson::restored(tests, lesson.id(), lesson.code(), state, later, wall.addSecs(11 * 60));
    // The steady time is the same as for the other copy; only the wall time differs. Eleven
    // minutes exceed the limit of ten, so the first view is already the result.
    const auto timed_out = std::get<ResultView>(late->view(silent, later));
    EXPECT_TRUE(timed_out.result.startsWith(QStringLiteral("Время вышло."))) << timed_out.result.toStdString();
}

TEST(LessonRestored, RefusesADamagedState)
{
    const std::vector<Lab> tests = lesson_tests();
    Lesson lesson(tests, QStringLiteral("l"), 7);
    const auto now = RunClock::now();
    // One joined pupil with no answers gives the state the fields that are damaged below,
    // including the empty answers list.
    ASSERT_TRUE(std::holds_alternative<std::string>(
        lesson.join({ lesson.code(), QStringLiteral("Иванов"), QStringLiteral("8А"), 0 }, {}, now)));
    const QString good = QString::fromUtf8(lesson.state_json());
    // Works on a copy, so each case carries exactly one kind of damage.
    const auto replaced = [&](const char* from, const char* to) {
        QString text = good;
        return text.replace(QString::fromUtf8(from), QString::fromUtf8(to)).toUtf8();
    };
    // In turn: no JSON at all, a test number beyond the two tests, an extra position, four answers
    // to a three-question run, an answer of 7, and a lengthened key.
    const QByteArray damaged[] = {
        "not json",
        replaced("\"test\":0", "\"test\":5"),
        replaced("\"positions\":[", "\"positions\":[9,"),
        replaced("\"answers\":[]", "\"answers\":[0,0,0,0]"),
        replaced("\"answers\":[]", "\"answers\":[7]"),
        replaced("\"key\":\"", "\"key\":\"x"),
    };
    for (const QByteArray& state : damaged) {
        // Had a pattern not matched, the state would still be good and the case would test
        // nothing.
        EXPECT_NE(state, good.toUtf8());
        EXPECT_THROW(
            Lesson::restored(tests, lesson.id(), lesson.code(), state, now, QDateTime::currentDateTimeUtc()), AppError)
            << state.toStdString();
    }
}

} // namespace
