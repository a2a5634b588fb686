#pragma once

#include "storage/bank.h"

// The large bank of the benchmarks: 200 tests of 50 questions, Cyrillic texts
// with quotes, backslashes and tabs, one question in 25 with a 200 KB picture
// (about 116 MB as a file).
Bank make_large_bank();
