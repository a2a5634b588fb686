#pragma once

#include "storage/bank.h"

#include <vector>

// The tests a lesson under test serves: «Физика» (three questions, the second
// with a picture, options shuffled, the review with the correct answers) and
// «Химия» (two questions whose texts hold HTML, the review of mistakes).
// `minutes`: the time limit of «Физика» (0: none).
std::vector<Lab> lesson_tests(std::int64_t minutes = 0);
