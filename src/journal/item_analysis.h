#pragma once

#include "journal/attempt.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Item analysis of one test: how each question (told apart by its text) fared
// over the completed attempts. A question everybody or nobody answers right
// tells the teacher nothing about the pupils; a negative discrimination (the
// stronger pupils get it wrong more often) often means a wrong "correct" option.

struct OptionCount {
    QString option;
    int times = 0;

    bool operator==(const OptionCount&) const = default;
};

struct ItemStats {
    QString question;
    int asked = 0;
    int right = 0;
    double share_right = 0; // right / asked, 0..1
    // Point-biserial correlation of right/wrong with the rest of the attempt's
    // score (its points without this question's); none when either does not vary.
    std::optional<double> discrimination;
    std::vector<OptionCount> wrong_options; // wrong options chosen at least once, in option order
    int unanswered_wrong = 0; // wrong by choosing no option

    bool everybody_right() const { return asked > 0 && right == asked; }
    bool nobody_right() const { return asked > 0 && right == 0; }
    bool negative_discrimination() const { return discrimination && *discrimination < 0; }
    bool flagged() const { return everybody_right() || nobody_right() || negative_discrimination(); }
};

// The flags of a question in words, as the results page and the export give them;
// empty when it is fine.
QStringList item_flags(const ItemStats& item);

// The statistics of every question asked in the completed attempts among
// `attempts` (abandoned ones lack answers and would bend the rest scores),
// ordered by the question's position in the test, then its text.
std::vector<ItemStats> analyse_items(const std::vector<Attempt>& attempts);
