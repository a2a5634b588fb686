#include "storage/error.h"
#include "storage/picture.h"
#include "support/pictures.h"
#include "support/sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

TEST(DisplaySize, FitsTheSquareWithoutEverEnlarging)
{
    const struct {
        QSize picture;
        int bound;
        QSize shown;
    } cases[] = {
        { { 220, 220 }, 220, { 220, 220 } },
        { { 440, 220 }, 220, { 220, 110 } },
        { { 1000, 1 }, 220, { 220, 1 } },
        { { 10, 1000 }, 300, { 3, 300 } },
        { { 600, 400 }, 300, { 300, 200 } },
        { { 200, 100 }, 300, { 200, 100 } },
        { { 1, 1 }, 220, { 1, 1 } },
        { { 500, 500 }, 300, { 300, 300 } },
        { { 221, 220 }, 220, { 220, 219 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_size(c.picture, c.bound), c.shown)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.bound;
}

TEST(Base64, DecodesWhatQtEncodes)
{
    for (const QByteArray& bytes :
        { QByteArray(), QByteArray("f"), QByteArray("fo"), QByteArray("foo"), QByteArray("\x00\xff\x10 binary", 10) })
        EXPECT_EQ(base64_decode(base64(bytes)), bytes);
}

TEST(Base64, SkipsCharactersOutsideTheAlphabet)
{
    EXPECT_EQ(base64_decode("Zm9v\nYmFy\r\n"), QByteArray("foobar"));
    EXPECT_EQ(base64_decode(" Zm9v YmE=\n"), QByteArray("fooba"));
    EXPECT_EQ(base64_decode("Zm9vYg==trailing is ignored"), QByteArray("foob"));
}

TEST(Base64, RefusesWrongPaddingAndNonAscii)
{
    for (const char* bad : { "Zm9vYg", "Zm9vYmE", "Z", "Zm9vY", "Zm9v\xD0\xAF" })
        EXPECT_THROW(base64_decode(bad), AppError) << bad;
}

TEST(Pictures, DecodesCommonFormatsFromTheirContent)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char* format : { "PNG", "JPEG", "BMP" }) {
        const QImage decoded = base64_to_image(base64(encoded(image, format)));
        EXPECT_EQ(decoded.size(), QSize(40, 20)) << format;
    }
    // Qt writes no GIF; this is a one-pixel GIF89a.
    EXPECT_EQ(base64_to_image("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7").size(), QSize(1, 1));
}

TEST(Pictures, JpegCutShortIsRefusedButTrailingDataIsNot)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    const QByteArray jpeg = encoded(image, "JPEG");
    ASSERT_EQ(base64_to_image(base64(jpeg)).size(), QSize(64, 64));
    EXPECT_EQ(base64_to_image(base64(jpeg + "camera trailer")).size(), QSize(64, 64));
    for (const double kept : { 0.75, 0.9, 0.99 })
        EXPECT_THROW(base64_to_image(base64(jpeg.left(static_cast<qsizetype>(jpeg.size() * kept)))), AppError) << kept;
}

TEST(Pictures, PictureTextSplitByLineBreaksDecodes)
{
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    std::string text = base64(encoded(image, "PNG"));
    for (std::size_t i = 76; i < text.size(); i += 77)
        text.insert(i, "\n");
    EXPECT_EQ(base64_to_image(text).size(), QSize(30, 30));
}

TEST(Pictures, TextThatIsNoImageIsAnError)
{
    try {
        base64_to_image(base64("just some text"));
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.user_text(), u"Файл не является картинкой"_s);
    }
    EXPECT_THROW(base64_to_image(""), AppError);
    EXPECT_THROW(base64_to_image("!!"), AppError);
}

TEST(Pictures, FileBecomesTheBase64OfAllItsBytes)
{
    Sandbox sandbox;
    const QByteArray bytes("\x89PNG not really\x00\x01", 18);
    QFile file(sandbox.file(u"p.bin"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(image_to_base64(file.fileName()), bytes.toBase64().toStdString());
    EXPECT_THROW(image_to_base64(sandbox.file(u"missing.png"_s)), AppError);
}

TEST(Pictures, ScalingKeepsAspectAndSmallPicturesAlone)
{
    QImage big(600, 400, QImage::Format_RGB32);
    big.fill(Qt::green);
    EXPECT_EQ(scale_for_display(big, 300).size(), QSize(300, 200));
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::green);
    EXPECT_EQ(scale_for_display(small, 300).size(), QSize(200, 100));
}

} // namespace
