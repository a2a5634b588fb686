#pragma once

#include "storage/bank.h"

// Stores the open test: reads the bank afresh, puts `lab` whole at position
// `index` and writes the bank, so every other test is kept as the file holds it.
// Throws AppError (with a text for the user) when the bank cannot be read or
// written, or has no test at `index` any more (changed outside the program).
void store_lab(int index, const Lab& lab);
