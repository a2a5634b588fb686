#pragma once

#include "storage/bank.h"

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

// A run asks at most this many questions.
inline constexpr std::size_t MAX_ASKED = 10;

// A sum of the 64-bit point values of a run's questions: wider than 64 bits, so
// it cannot overflow whatever points the teacher typed.
__extension__ typedef __int128 PointSum;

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

// The grade 2..5 from the unrounded share, by strict less-than at 60, 75 and 85.
int grade(double percent);

// The share with one decimal, rounded from the exact binary value with ties to
// even, a full stop as the mark whatever the locale, and "%": "70.0%", "-66.7%".
std::string format_percent(double percent);

// The text of the result box (UTF-8): "70.0%\nОценка: 3"; when the drawn questions
// carry no points at all (max_score 0) a sentence saying that there is no share and
// no grade.
std::string result_text(PointSum score, PointSum max_score);
