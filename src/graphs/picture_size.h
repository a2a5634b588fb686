#pragma once

#include <QSize>
#include <QSizeF>

// How a chart becomes a picture of a chosen number of pixels for a document, where
// it is placed 16 cm wide (the text width of an A4 page): the chart is laid out as a
// window would show it 16 cm wide on a screen of `screen_dpi` dots per inch
// (605 × 378 pixels for 16 × 10 cm at 96), and that drawing is scaled to the
// picture's pixels, text, lines, points and arrowheads alike. Placed 16 cm wide,
// the picture's text is as large as on the screen, so the window's 9-point tick
// labels and equations read at 9 points in the document, whatever the pixels.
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

// The layout and placement of a picture of `pixels`. Throws AppError when
// `pixels` is empty or `screen_dpi` is not positive.
PictureSize picture_size(QSize pixels, double screen_dpi);
