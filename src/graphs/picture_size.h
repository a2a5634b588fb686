#pragma once

#include <QSize>
#include <QSizeF>

// How a chart becomes a picture of a chosen number of pixels for a document,
// where it is placed 16 cm wide (the text width of an A4 page). The chart is laid
// out as a window of the picture's proportions would show it, that window just
// wide enough for the chart's text to read at 10 points once the picture is 16 cm
// wide: 665 × 416 pixels for text of 11 points on a screen of 96 dots per inch.
// That drawing is then scaled to the picture's pixels, text, lines, points and
// arrowheads alike, so that more pixels make a sharper picture, not smaller text.
struct PictureSize {
    // The picture, as chosen.
    QSize pixels;
    // The size the chart is laid out at, in the window's pixels; the picture's
    // proportions, to the nearest pixel.
    QSize layout;
    // Picture pixels per layout pixel, the same across and down.
    double scale = 1;
    // The size the picture is placed at: 160 mm wide, in its proportions.
    QSizeF millimetres;
    // The resolution at which the pixels are 160 mm wide (10 000 for 1600 pixels:
    // 254 dots per inch).
    int dots_per_meter = 0;
};

// The width a chart's picture is made for, in millimetres.
inline constexpr double picture_width_mm = 160;
// The size the chart's text reads at in the picture placed that wide, in points.
inline constexpr double picture_text_points = 10;

// The layout and placement of a picture of `pixels`, for a chart whose text is
// `text_pixels` high in the window. Throws AppError when `pixels` is empty or
// `text_pixels` is not positive.
PictureSize picture_size(QSize pixels, double text_pixels);
