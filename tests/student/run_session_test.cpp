// A run as a front end drives it, without a window: the tests a pupil is offered,
// and a run against its time limit on the test's own clock. Within a test body
// plain `Run` names GoogleTest's own Test::Run, hence `::Run`.

#include "student/run_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const RunClock::time_point START(10h);

// A test of n questions "q0", "q1", ... worth a point each, the first of two options right.
Lab test_of(std::size_t n, std::int64_t minutes = 0)
{
    Lab lab { "Тест", {} };
    for (std::size_t j = 0; j < n; ++j)
        lab.questions.push_back(Question { "q" + std::to_string(j), { "x", "y" }, 0, 1, std::nullopt });
    lab.settings.minutes = minutes;
    return lab;
}

TEST(OfferedTests, OnlyTestsWithQuestionsInBankOrder)
{
    struct Case {
        const char* name;
        Bank bank;
        std::vector<std::size_t> offered;
    };
    const Case cases[] = {
        { "no tests", {}, {} },
        { "none with questions", { test_of(0), test_of(0) }, {} },
        { "empty ones skipped", { test_of(0), test_of(2), test_of(0), test_of(1) }, { 1, 3 } },
        { "all of them", { test_of(1), test_of(3) }, { 0, 1 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(offered_tests(c.bank), c.offered) << c.name;
}

TEST(RunSession, WithoutALimitTheTimeNeverRunsOut)
{
    DrawEngine engine(1);
    RunSession session(test_of(2), engine, START);
    EXPECT_EQ(session.time_left(START), std::nullopt);
    EXPECT_FALSE(session.time_out_if_due(START + 1000h));
    session.answer(0, START + 1000h);
    session.answer(0, START + 2000h);
    EXPECT_EQ(session.run().state(), ::Run::State::Completed);
    EXPECT_FALSE(session.run().timed_out());
    EXPECT_EQ(session.run().result_text(), "100.0%\nОценка: 5");
}

TEST(RunSession, TimeLeftCountsDownToZero)
{
    DrawEngine engine(1);
    RunSession session(test_of(2, 2), engine, START);
    EXPECT_EQ(session.time_left(START), RunClock::duration(2min));
    EXPECT_EQ(session.time_left(START + 1s), RunClock::duration(119s));
    EXPECT_EQ(session.time_left(START + 2min), RunClock::duration::zero());
    EXPECT_EQ(session.time_left(START + 1h), RunClock::duration::zero());
    // Asking changes nothing: the run goes on.
    EXPECT_FALSE(session.run().finished());
}

// The time is up at the deadline itself, whether the front end's timer or the
// pupil's answer comes first; every question left counts as answered with nothing.
TEST(RunSession, TimeUpEndsTheRun)
{
    for (const bool by_answer : { false, true }) {
        SCOPED_TRACE(by_answer ? "an answer too late" : "the timer");
        DrawEngine engine(3);
        RunSession session(test_of(4, 2), engine, START);
        session.answer(0, START + 30s); // right: 1 point of 4
        EXPECT_FALSE(session.time_out_if_due(START + 2min - 1ns));

        if (by_answer)
            session.answer(0, START + 2min); // right, but too late: counts for nothing
        else
            EXPECT_TRUE(session.time_out_if_due(START + 2min));

        const ::Run& run = session.run();
        EXPECT_EQ(run.state(), ::Run::State::Completed);
        EXPECT_TRUE(run.timed_out());
        EXPECT_EQ(run.result_text(), "Время вышло.\n25.0%\nОценка: 2");
        for (std::size_t j = 1; j < 4; ++j)
            EXPECT_TRUE(run.asked()[j].answered && !run.asked()[j].chosen) << j;
        // Over once: later ticks and answers change nothing.
        EXPECT_FALSE(session.time_out_if_due(START + 3min));
        EXPECT_THROW(session.answer(0, START + 1min), std::logic_error);
        EXPECT_EQ(run.result_text(), "Время вышло.\n25.0%\nОценка: 2");
    }
}

TEST(RunSession, AnAbandonedRunNeverTimesOut)
{
    DrawEngine engine(1);
    RunSession session(test_of(3, 1), engine, START);
    session.answer(1, START + 10s);
    session.abandon();
    EXPECT_FALSE(session.time_out_if_due(START + 1h));
    EXPECT_EQ(session.run().state(), ::Run::State::Abandoned);
    EXPECT_FALSE(session.run().timed_out());
    EXPECT_EQ(session.run().current_index(), 1u);
}

TEST(RunSession, RefusesWhatARunRefuses)
{
    DrawEngine engine(1);
    EXPECT_THROW(RunSession(test_of(0), engine, START).run(), std::invalid_argument);
    RunSession session(test_of(1), engine, START);
    EXPECT_THROW(session.answer(2, START), std::out_of_range);
    EXPECT_FALSE(session.run().asked()[0].answered);
}

} // namespace
