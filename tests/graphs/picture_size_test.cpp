// The layout and placement of a chart's picture, without a window: what size the
// chart is laid out at, how much it is scaled, and how large the picture is
// placed in a document.

#include "graphs/picture_size.h"

#include "storage/error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
    QSize pixels;
    double dpi;
    QSize layout;
    double height_mm;
    int dots_per_meter;
};

class PictureSizes : public testing::TestWithParam<Case> { };

TEST_P(PictureSizes, LaidOutSixteenCentimetresWideAtTheScreensResolution)
{
    const Case c = GetParam();
    const PictureSize picture = picture_size(c.pixels, c.dpi);
    EXPECT_EQ(picture.pixels, c.pixels);
    EXPECT_EQ(picture.layout, c.layout);
    // The layout fills the picture across exactly, and down to half a layout pixel.
    EXPECT_DOUBLE_EQ(picture.layout.width() * picture.scale, c.pixels.width());
    EXPECT_LE(std::abs(picture.layout.height() * picture.scale - c.pixels.height()), picture.scale / 2 + 1e-9);
    EXPECT_DOUBLE_EQ(picture.millimetres.width(), 160);
    EXPECT_NEAR(picture.millimetres.height(), c.height_mm, 1e-9);
    EXPECT_EQ(picture.dots_per_meter, c.dots_per_meter);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureSizes,
    testing::Values(
        // The same layout whatever the pixels: only the resolution changes.
        Case { { 1600, 1000 }, 96, { 605, 378 }, 100, 10'000 }, // 254 dpi
        Case { { 800, 500 }, 96, { 605, 378 }, 100, 5'000 },
        Case { { 605, 378 }, 96, { 605, 378 }, 160.0 * 378 / 605, 3'781 }, // drawn as on the screen
        Case { { 100, 100 }, 96, { 605, 605 }, 160, 625 }, // scaled down
        // Larger text on the screen, more of its pixels in 16 cm.
        Case { { 1000, 1000 }, 120, { 756, 756 }, 160, 6'250 },
        // Extreme proportions keep at least a pixel.
        Case { { 10'000, 100 }, 96, { 605, 6 }, 1.6, 62'500 }, Case { { 10'000, 10 }, 96, { 605, 1 }, 0.16, 62'500 },
        Case { { 100, 10'000 }, 96, { 605, 60'500 }, 16'000, 625 }));

TEST(PictureSizes, RefusesAnEmptyPictureOrResolution)
{
    EXPECT_THROW(picture_size(QSize(0, 500), 96), AppError);
    EXPECT_THROW(picture_size(QSize(800, -1), 96), AppError);
    EXPECT_THROW(picture_size(QSize(800, 500), 0), AppError);
    EXPECT_THROW(picture_size(QSize(800, 500), std::nan("")), AppError);
}

} // namespace
