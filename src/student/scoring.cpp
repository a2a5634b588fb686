#include "student/scoring.h"

#include <charconv>
#include <stdexcept>
#include <utility>

std::size_t asked_count(std::size_t n, std::int64_t count)
{
    if (count <= TestSettings::ALL_QUESTIONS || static_cast<std::uint64_t>(count) >= n)
        return n;
    return static_cast<std::size_t>(count);
}

std::vector<std::size_t> draw_positions(std::size_t n, std::size_t k, DrawEngine& engine)
{
    if (k > n)
        throw std::invalid_argument("cannot draw more questions than the test has");
    std::vector<std::size_t> positions(n);
    for (std::size_t j = 0; j < n; ++j)
        positions[j] = j;
    // Step j picks the j-th question asked uniformly among those not yet drawn.
    for (std::size_t j = 0; j < k; ++j) {
        std::uniform_int_distribution<std::size_t> pick(j, n - 1);
        std::swap(positions[j], positions[pick(engine)]);
    }
    positions.resize(k);
    return positions;
}

bool is_correct(const Question& question, std::optional<std::size_t> chosen)
{
    if (!chosen)
        return question.correct == -1;
    return question.correct >= 0 && static_cast<std::uint64_t>(question.correct) == *chosen;
}

double share_percent(PointSum score, PointSum max_score)
{
    if (max_score == 0)
        throw std::invalid_argument("no share without points");
    const double p = static_cast<double>(score) / static_cast<double>(max_score) * 100.0;
    // 0 of a negative maximum is -0.0, which is no negative share.
    return p == 0.0 ? 0.0 : p;
}

int grade(double percent, const GradeBounds& bounds)
{
    // Each bound is a whole number of at most 100 in a valid bank; compared as a
    // double, every whole number up to 2^53 is exact, so the comparison is strict.
    if (percent < static_cast<double>(bounds[0]))
        return 2;
    if (percent < static_cast<double>(bounds[1]))
        return 3;
    if (percent < static_cast<double>(bounds[2]))
        return 4;
    return 5;
}

std::string format_percent(double percent)
{
    // to_chars rounds the exact binary value, ties to even, and ignores the
    // locale (printf would print a comma under a Russian LC_NUMERIC). The share
    // is at most about 1e22 in size, so 40 characters suffice.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, percent, std::chars_format::fixed, 1);
    if (error != std::errc())
        throw std::runtime_error("cannot format the share");
    return std::string(buffer, end) + "%";
}

std::string result_text(PointSum score, PointSum max_score, const GradeBounds& bounds)
{
    if (max_score == 0)
        return "Заданные вопросы не дают баллов, поэтому процент и оценка не выставляются.";
    const double p = share_percent(score, max_score);
    return format_percent(p) + "\nОценка: " + std::to_string(grade(p, bounds));
}
