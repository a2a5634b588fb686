// The layout and placement of a chart's picture, without a window: what size the
// chart is laid out at, how much it is scaled, and how large the picture is
// placed in a document.

#include "graphs/picture_size.h"

#include "storage/error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The program's 11-point type on a screen of 96 dots per inch.
constexpr double eleven_points = 11.0 * 96 / 72;

struct Case {
    QSize pixels;
    double text_pixels;
    QSize layout;
    double height_mm;
    int dots_per_meter;
};

class PictureSizes : public testing::TestWithParam<Case> { };

TEST_P(PictureSizes, LaidOutForTenPointTextSixteenCentimetresWide)
{
    const Case c = GetParam();
    const PictureSize picture = picture_size(c.pixels, c.text_pixels);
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
        Case { { 1600, 1000 }, eleven_points, { 665, 416 }, 100, 10'000 }, // 254 dpi
        Case { { 800, 500 }, eleven_points, { 665, 416 }, 100, 5'000 },
        Case { { 665, 400 }, eleven_points, { 665, 400 }, 160.0 * 400 / 665, 4'156 }, // drawn as on the screen
        Case { { 100, 100 }, eleven_points, { 665, 665 }, 160, 625 }, // scaled down
        // Smaller text on the screen, fewer of its pixels in 16 cm.
        Case { { 1000, 1000 }, 12, { 544, 544 }, 160, 6'250 },
        // Extreme proportions and sizes keep at least a pixel.
        Case { { 10'000, 100 }, eleven_points, { 665, 7 }, 1.6, 62'500 },
        Case { { 10'000, 10 }, eleven_points, { 665, 1 }, 0.16, 62'500 },
        Case { { 100, 10'000 }, eleven_points, { 665, 66'500 }, 16'000, 625 },
        Case { { 100, 50 }, 0.001, { 1, 1 }, 80, 625 }));

// Placed 16 cm wide, the text is 10 points high whatever the pixels.
TEST(PictureSizes, TextReadsAtTenPoints)
{
    for (const QSize pixels : { QSize(800, 500), QSize(1600, 1000), QSize(3000, 1000) }) {
        const PictureSize picture = picture_size(pixels, eleven_points);
        const double text_mm = eleven_points * picture.scale / pixels.width() * picture.millimetres.width();
        EXPECT_NEAR(text_mm / 25.4 * 72, 10, 0.01) << pixels.width();
    }
}

TEST(PictureSizes, RefusesAnEmptyPictureOrText)
{
    EXPECT_THROW(picture_size(QSize(0, 500), eleven_points), AppError);
    EXPECT_THROW(picture_size(QSize(800, -1), eleven_points), AppError);
    EXPECT_THROW(picture_size(QSize(800, 500), 0), AppError);
    EXPECT_THROW(picture_size(QSize(800, 500), std::nan("")), AppError);
    EXPECT_THROW(picture_size(QSize(800, 500), INFINITY), AppError);
}

} // namespace
