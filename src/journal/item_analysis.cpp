/*
 * Gathers figures per question, told apart by its exact text. analyse_items walks the completed
 * attempts once and fills one Accumulator per question, found through a hash of indices; share and
 * discrimination need the complete counts, so they are worked out in a second loop, after the
 * accumulators are sorted. The two helpers keep the list of wrong options and its index in step.
 * item_flags only puts into words what ItemStats decides itself.
 */
#include "journal/item_analysis.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

struct Accumulator {
    ItemStats stats;
    std::int64_t first_position = std::numeric_limits<std::int64_t>::max();
    // Option text to its place in stats.wrong_options; an entry must be added to both together.
    // Stale once the unchosen options are erased at the end.
    QHash<QString, std::size_t> option_index;
    // For each time asked: the rest score y and whether it was answered right.
    std::vector<std::pair<double, bool>> samples;
    bool options_known = false;
};

// The wrong options of the first copy of the question that has its options,
// in the order it offers them; copies with another order add theirs later.
void list_wrong_options(Accumulator& item, const AttemptAnswer& answer)
{
    item.options_known = true;
    const QString right = answer.correct >= 0 && answer.correct < answer.options.size()
        ? answer.options[qsizetype(answer.correct)]
        : QString();
    for (const QString& option : answer.options)
        if (option != right && !item.option_index.contains(option)) {
            // The size before push_back is the new entry's index: of A, B, C with B right, A gets
            // 0 and C gets 1.
            item.option_index.insert(option, item.stats.wrong_options.size());
            item.stats.wrong_options.push_back({ option, 0 });
        }
}

void count_wrong_option(Accumulator& item, const QString& option)
{
    const auto found = item.option_index.constFind(option);
    if (found != item.option_index.constEnd()) {
        ++item.stats.wrong_options[*found].times;
        return;
    }
    item.option_index.insert(option, item.stats.wrong_options.size());
    item.stats.wrong_options.push_back({ option, 1 });
}

} // namespace

std::vector<ItemStats> analyse_items(const std::vector<Attempt>& attempts)
{
    std::vector<Accumulator> items;
    QHash<QString, std::size_t> by_text;
    for (const Attempt& attempt : attempts) {
        if (!attempt.completed)
            continue;
        PointSum total = 0;
        for (const AttemptAnswer& answer : attempt.answers)
            total += answer.earned;
        for (const AttemptAnswer& answer : attempt.answers) {
            auto found = by_text.constFind(answer.question);
            if (found == by_text.constEnd()) {
                found = by_text.insert(answer.question, items.size());
                items.emplace_back();
                items.back().stats.question = answer.question;
            }
            Accumulator& item = items[*found];
            // JournalDb::item_analysis sends options only with wrong choices, so the list waits
            // for the first copy that has them.
            if (!item.options_known && !answer.options.isEmpty())
                list_wrong_options(item, answer);
            item.first_position = std::min(item.first_position, answer.test_position);
            // The question's own points are taken out, or it would correlate with itself: earned
            // 2, 0 and 3 give a total of 5 and a rest of 3 for the first.
            item.samples.emplace_back(points_to_double(total - answer.earned), answer.right());
            ++item.stats.asked;
            if (answer.right()) {
                ++item.stats.right;
            } else if (answer.chosen < 0) {
                ++item.stats.unanswered_wrong;
            } else if (answer.chosen < answer.options.size()) {
                count_wrong_option(item, answer.options[qsizetype(answer.chosen)]);
            }
        }
    }
    std::vector<ItemStats> result;
    std::sort(items.begin(), items.end(), [](const Accumulator& a, const Accumulator& b) {
        return a.first_position != b.first_position ? a.first_position < b.first_position
                                                    : a.stats.question < b.stats.question;
    });
    for (Accumulator& item : items) {
        ItemStats& s = item.stats;
        // At least 1, as an item is created together with its first answer; being a double, it
        // keeps the next division from dropping the fraction.
        const double n = s.asked;
        const double p = s.right / n;
        s.share_right = p;
        if (s.right > 0 && s.right < s.asked) {
            // r = (M1 - M) / sd * sqrt(p / (1 - p)): the Pearson correlation of a
            // 0/1 variable with y, with population moments. Two passes, so that
            // large point values do not cancel out in the variance.
            double mean = 0;
            double mean_right = 0;
            for (const auto& [y, right] : item.samples) {
                mean += y / n;
                if (right)
                    mean_right += y / s.right;
            }
            double variance = 0;
            for (const auto& [y, right] : item.samples)
                variance += (y - mean) * (y - mean) / n;
            // Rest scores that are all equal leave nothing to divide by, as in a test of one
            // question. With y = 4 right and y = 2 wrong, mean is 3, mean_right 4, variance 1 and
            // p 0.5, so the result is 1; swapped, it is -1.
            if (variance > 0)
                s.discrimination = (mean_right - mean) / std::sqrt(variance) * std::sqrt(p / (1 - p));
        }
        // Listed to keep the test's order; an option nobody chose tells nothing.
        std::erase_if(s.wrong_options, [](const OptionCount& option) { return option.times == 0; });
        result.push_back(std::move(s));
    }
    return result;
}

// Statistics from analyse_items get at most one flag, since a discrimination is set only when some
// answers were right and some wrong.
QStringList item_flags(const ItemStats& item)
{
    QStringList flags;
    if (item.everybody_right())
        flags << QStringLiteral("все ответили верно");
    if (item.nobody_right())
        flags << QStringLiteral("никто не ответил верно");
    if (item.negative_discrimination())
        flags << QStringLiteral("отрицательная различающая способность — проверьте правильный вариант");
    return flags;
}
