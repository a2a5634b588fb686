// Item analysis against figures worked out by hand.
#include "journal_fixture.h"

#include "journal/item_analysis.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Five completed attempts of five questions (points 1, 2, 1, 1, 3); 1 marks a
// right answer:
//
//          Q1 Q2 Q3 Q4 Q5   total
//   P1      1  1  0  0  1     6
//   P2      1  1  0  0  1     6
//   P3      1  0  1  0  0     2
//   P4      1  1  1  0  1     7
//   P5      1  0  1  0  0     2
//
// Q2: rest scores y = 4 4 2 5 2, mean 3.4, population variance 1.44 (sd 1.2),
//     mean of the right ones 13/3, p = 0.6:
//     r = (13/3 - 3.4) / 1.2 * sqrt(0.6 / 0.4) = 0.952579344...
// Q3: y = 6 6 1 6 1, mean 4, variance 6, right ones' mean 8/3:
//     r = (8/3 - 4) / sqrt(6) * sqrt(1.5) = -2/3 (the weaker pupils get it right).
// Q1: everybody right, Q4: nobody right; neither has a discrimination.
std::vector<Attempt> table()
{
    const QStringList options { u"а"_s, u"б"_s, u"в"_s };
    const int rights[5][5]
        = { { 1, 1, 0, 0, 1 }, { 1, 1, 0, 0, 1 }, { 1, 0, 1, 0, 0 }, { 1, 1, 1, 0, 1 }, { 1, 0, 1, 0, 0 } };
    // The wrong choices: Q3 "б" twice; Q4 "а", "б", "а", none, "а"; Q2 "в" and none; Q5 "а" twice.
    const int wrong[5][5]
        = { { 0, 0, 1, 0, 0 }, { 0, 0, 1, 1, 0 }, { 0, 2, 0, 0, 0 }, { 0, 0, 0, -1, 0 }, { 0, -1, 0, 0, 0 } };
    const std::int64_t points[5] = { 1, 2, 1, 1, 3 };
    const std::int64_t correct[5] = { 0, 0, 0, 2, 1 };
    std::vector<Attempt> attempts;
    for (int p = 0; p < 5; ++p) {
        std::vector<AttemptAnswer> answers;
        for (int q = 0; q < 5; ++q) {
            const std::int64_t chosen = rights[p][q] ? correct[q] : q == 4 ? 0 : wrong[p][q];
            answers.push_back(make_answer(q, u"Вопрос %1"_s.arg(q + 1), options, chosen, correct[q], points[q]));
        }
        // Asked in another order in every attempt: order must not matter.
        std::rotate(answers.begin(), answers.begin() + p, answers.end());
        attempts.push_back(make_attempt(u"P%1"_s.arg(p + 1), u"7Б"_s, u"Тест"_s, answers, p));
    }
    // An abandoned attempt answers little and would bend the rest scores.
    Attempt abandoned = make_attempt(u"P6"_s, u"7Б"_s, u"Тест"_s,
        { make_answer(0, u"Вопрос 1"_s, options, 1, 0, 1), make_answer(2, u"Вопрос 3"_s, options, 0, 0, 1) }, 9);
    abandoned.completed = false;
    attempts.push_back(abandoned);
    return attempts;
}

} // namespace

TEST(JournalItemAnalysis, MatchesTheFiguresWorkedOutByHand)
{
    const std::vector<ItemStats> items = analyse_items(table());
    ASSERT_EQ(items.size(), 5u);
    for (int q = 0; q < 5; ++q) {
        EXPECT_EQ(items[std::size_t(q)].question, u"Вопрос %1"_s.arg(q + 1));
        EXPECT_EQ(items[std::size_t(q)].asked, 5);
    }
    const ItemStats& q1 = items[0];
    EXPECT_EQ(q1.right, 5);
    EXPECT_TRUE(q1.everybody_right() && q1.flagged());
    EXPECT_FALSE(q1.discrimination);

    const ItemStats& q2 = items[1];
    EXPECT_DOUBLE_EQ(q2.share_right, 0.6);
    ASSERT_TRUE(q2.discrimination);
    EXPECT_NEAR(*q2.discrimination, 0.9525793444156802, 1e-12);
    EXPECT_FALSE(q2.flagged());
    // «б», never chosen, is not listed.
    EXPECT_EQ(q2.wrong_options, (std::vector<OptionCount> { { u"в"_s, 1 } }));
    EXPECT_EQ(q2.unanswered_wrong, 1);

    const ItemStats& q3 = items[2];
    ASSERT_TRUE(q3.discrimination);
    EXPECT_NEAR(*q3.discrimination, -2.0 / 3.0, 1e-12);
    EXPECT_TRUE(q3.negative_discrimination() && q3.flagged());
    EXPECT_EQ(q3.wrong_options, (std::vector<OptionCount> { { u"б"_s, 2 } }));

    const ItemStats& q4 = items[3];
    EXPECT_EQ(q4.right, 0);
    EXPECT_TRUE(q4.nobody_right() && q4.flagged());
    EXPECT_FALSE(q4.discrimination);
    EXPECT_EQ(q4.wrong_options, (std::vector<OptionCount> { { u"а"_s, 3 }, { u"б"_s, 1 } }));
    EXPECT_EQ(q4.unanswered_wrong, 1);

    EXPECT_NEAR(*items[4].discrimination, 0.8728715609439700, 1e-12);
}

TEST(JournalItemAnalysis, GivesNoDiscriminationWhenTheRestScoresAreEqual)
{
    const QStringList options { u"да"_s, u"нет"_s };
    std::vector<Attempt> attempts;
    for (int p = 0; p < 4; ++p)
        attempts.push_back(make_attempt(u"P"_s, u"7Б"_s, u"Тест"_s,
            { make_answer(0, u"A"_s, options, p % 2, 0, 1), make_answer(1, u"B"_s, options, 0, 0, 1) }));
    const std::vector<ItemStats> items = analyse_items(attempts);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_DOUBLE_EQ(items[0].share_right, 0.5);
    EXPECT_FALSE(items[0].discrimination);
    EXPECT_FALSE(items[0].flagged());
    EXPECT_TRUE(analyse_items({}).empty());
}
