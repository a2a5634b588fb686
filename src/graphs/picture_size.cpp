#include "graphs/picture_size.h"

#include "storage/error.h"

#include <algorithm>
#include <cmath>
#include <string>

PictureSize picture_size(QSize pixels, double text_pixels)
{
    if (pixels.isEmpty() || !(text_pixels > 0) || !std::isfinite(text_pixels))
        throw AppError("picture_size: " + std::to_string(pixels.width()) + "x" + std::to_string(pixels.height())
            + " pixels with text " + std::to_string(text_pixels) + " pixels high");
    constexpr double points_per_mm = 72 / 25.4;
    PictureSize picture;
    picture.pixels = pixels;
    const double width = text_pixels / picture_text_points * picture_width_mm * points_per_mm;
    const int layout_width = std::max(1, static_cast<int>(std::lround(width)));
    picture.scale = double(pixels.width()) / layout_width;
    // One scale both ways keeps letters and discs round; the layout's height is
    // the nearest whole pixel, so the drawing ends within half a layout pixel of
    // the picture's bottom edge.
    const int layout_height = std::max(1, static_cast<int>(std::lround(pixels.height() / picture.scale)));
    picture.layout = QSize(layout_width, layout_height);
    picture.millimetres = QSizeF(picture_width_mm, picture_width_mm * pixels.height() / pixels.width());
    picture.dots_per_meter = static_cast<int>(std::lround(pixels.width() / (picture_width_mm / 1000)));
    return picture;
}
