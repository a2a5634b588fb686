// The lesson's rules without a network: what the teacher's live table reads.
#include "lesson/lesson.h"
#include "lesson_fixture.h"
#include "support/records.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(LessonSnapshot, FollowsEachPupilAndEachQuestion)
{
    std::vector<Lab> tests = lesson_tests(10);
    tests[0].settings.shuffle = false;
    Lesson lesson(tests, QStringLiteral("l"), 1);
    const auto start = RunClock::now();
    const Client client { QStringLiteral("10.0.0.5"), QStringLiteral("phone") };
    const auto first = std::get<std::string>(
        lesson.join({ lesson.code(), QStringLiteral("Иванов"), QStringLiteral("8А"), 0 }, client, start));
    const auto second = std::get<std::string>(
        lesson.join({ lesson.code(), QStringLiteral("Петров"), QStringLiteral("8Б"), 1 }, client, start));

    // The first pupil answers two questions of «Физика»: which ones were drawn
    // first decides the right option, so look at the question shown.
    for (int i = 0; i < 2; ++i) {
        const auto view = std::get<PupilQuestion>(lesson.view(first, start));
        int right = 0; // a wrong one for «Скорость света»
        for (const char* text : { "ньютон", "квадрат" })
            if (view.options.contains(QString::fromUtf8(text)))
                right = int(view.options.indexOf(QString::fromUtf8(text)));
        ASSERT_EQ(lesson.answer(first, view.number, std::size_t(right), start + 1min), AnswerOutcome::Accepted);
    }

    LessonSnapshot snapshot = lesson.snapshot(start + 2min);
    ASSERT_EQ(snapshot.pupils.size(), 2u);
    EXPECT_EQ(snapshot.answering, 2u);
    const PupilRow& row = snapshot.pupils[0];
    EXPECT_EQ(row.pupil, QStringLiteral("Иванов"));
    EXPECT_EQ(row.number, 3u);
    EXPECT_EQ(row.count, 3u);
    EXPECT_EQ(row.status, PupilStatus::Answering);
    ASSERT_TRUE(row.left.has_value());
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(*row.left), 8min);
    EXPECT_FALSE(snapshot.pupils[1].left.has_value()) << "«Химия» has no time limit";
    ASSERT_EQ(snapshot.tests.size(), 2u);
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
    lesson.answer(token, 1, 0, now);
    EXPECT_FALSE(lesson.all_stored());
}

} // namespace
