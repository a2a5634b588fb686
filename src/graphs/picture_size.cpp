#include "graphs/picture_size.h"

#include "storage/error.h"

#include <algorithm>
#include <cmath>
#include <string>

PictureSize picture_size(QSize pixels, double screen_dpi)
{
    if (pixels.isEmpty() || !(screen_dpi > 0))
        throw AppError("picture_size: " + std::to_string(pixels.width()) + "x" + std::to_string(pixels.height())
            + " pixels at " + std::to_string(screen_dpi) + " dpi");
    constexpr double mm_per_inch = 25.4;
    PictureSize picture;
    picture.pixels = pixels;
    const int width = std::max(1, static_cast<int>(std::lround(picture_width_mm / mm_per_inch * screen_dpi)));
    picture.scale = double(pixels.width()) / width;
    // One scale both ways keeps letters and discs round; the layout's height is
    // the nearest whole pixel, so the drawing ends within half a layout pixel of
    // the picture's bottom edge.
    const int height = std::max(1, static_cast<int>(std::lround(pixels.height() / picture.scale)));
    picture.layout = QSize(width, height);
    picture.millimetres = QSizeF(picture_width_mm, picture_width_mm * pixels.height() / pixels.width());
    picture.dots_per_meter = static_cast<int>(std::lround(pixels.width() / (picture_width_mm / 1000)));
    return picture;
}
