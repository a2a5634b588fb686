#pragma once

#include "storage/bank.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

// The arithmetic of a test run, without widgets: which questions are asked, how
// the points add up, the share, the grade and the text of the result box.

// The generator of a run's draw. The page seeds it from the system once; tests
// seed it themselves.
using DrawEngine = std::mt19937_64;

// A run asks at most this many questions unless its test's settings say otherwise.
inline constexpr std::size_t MAX_ASKED = 10;

// The shares in percent at which the grades 3, 4 and 5 begin (TestSettings::grades).
using GradeBounds = std::array<std::int64_t, 3>;
inline constexpr GradeBounds DEFAULT_GRADE_BOUNDS { 60, 75, 85 };

// A sum of the 64-bit point values of a run's questions: wider than 64 bits, so
// it cannot overflow whatever points the teacher typed.
__extension__ typedef __int128 PointSum;

// How many of a test's n questions a run asks when its settings ask for `count`:
// all of them for TestSettings::ALL_QUESTIONS, and never more than the test has.
// A count below that (which the bank file refuses) also asks all of them, so that
// no setting can make a run of nothing.
std::size_t asked_count(std::size_t n, std::int64_t count);

// k positions out of 0..n-1, without repetition, in the order drawn; every
// ordered selection equally likely (a partial Fisher-Yates shuffle). Requires k <= n.
std::vector<std::size_t> draw_positions(std::size_t n, std::size_t k, DrawEngine& engine);

// Whether the chosen option (its stored position; none when none is chosen) earns
// the points: plain equality with "correct", where no choice counts as -1. So a
// "correct" of -1 rewards choosing nothing, and any other that names no option
// rewards no answer.
bool is_correct(const Question& question, std::optional<std::size_t> chosen);

// The share in percent: score / max_score in double precision, then times 100,
// in that order (the order decides the last bit). Requires max_score != 0.
double share_percent(PointSum score, PointSum max_score);

// The grade 2..5 from the unrounded share, by strict less-than at each bound:
// below bounds[0] a 2, below bounds[1] a 3, below bounds[2] a 4, else a 5.
int grade(double percent, const GradeBounds& bounds = DEFAULT_GRADE_BOUNDS);

// The share with one decimal, rounded from the exact binary value with ties to
// even, a full stop as the mark whatever the locale, and "%": "70.0%", "-66.7%".
std::string format_percent(double percent);

// The text of the result box (UTF-8): "70.0%\nОценка: 3"; when the drawn questions
// carry no points at all (max_score 0) a sentence saying that there is no share and
// no grade. The grade is taken at `bounds`.
std::string result_text(PointSum score, PointSum max_score, const GradeBounds& bounds = DEFAULT_GRADE_BOUNDS);
