#include "graphs/placement.h"

#include <algorithm>

int column_x(int canvas_width, int column_width)
{
    const int difference = canvas_width - column_width;
    // Integer division truncates toward zero; step down for odd negative values.
    const int half = difference / 2 - (difference < 0 && difference % 2 != 0 ? 1 : 0);
    return std::max(half + 92, 0);
}
