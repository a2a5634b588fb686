// The test carries its own image plugin, linked in statically.
#define QT_STATICPLUGIN

#include "storage/error.h"
#include "storage/picture.h"
#include "support/child_process.h"
#include "support/pictures.h"
#include "support/sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOPlugin>
#include <QImageWriter>
#include <QtPlugin>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// An image plugin, like the SVG one that many programs pull in, that takes any
// text starting with "<svg" for a picture, and counts how often it is asked.
class ClaimingSvgHandler : public QImageIOHandler {
public:
    // Shared by the plugin and its handlers and raised in capabilities, canRead and read, so a
    // test can tell whether Qt's image code consulted this plugin at all. It keeps growing across
    // the whole program run, so a test that relies on it must set it to 0 first.
    static inline int asked = 0;

    bool canRead() const override
    {
        ++asked;
        // Peeking leaves the four bytes in the device, so a reader that asks next still sees the
        // content from its start.
        return device() && device()->peek(4) == "<svg";
    }
    bool read(QImage* image) override
    {
        ++asked;
        *image = QImage(8, 8, QImage::Format_RGB32);
        image->fill(Qt::red);
        return true;
    }
};

// Declared outside the unnamed namespace because the import macro below refers to the plugin by
// name at global scope. Q_OBJECT in a .cpp file also needs the .moc include further down.
class ClaimingSvgPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "claiming_svg.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override
    {
        // Counted before any decision, so a query for an unrelated format or with no device shows
        // up too.
        ++ClaimingSvgHandler::asked;
        // A format given by name is answered without touching the device. With no such name the
        // answer depends on the content, and a null device yields no capability.
        if (format == "svg")
            return CanRead;
        return device && device->peek(4) == "<svg" ? CanRead : Capabilities {};
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override
    {
        // The caller takes ownership of the handler, as Qt's plugin interface lays down, so
        // nothing here deletes it.
        auto* handler = new ClaimingSvgHandler;
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

// Registers the plugin at startup. It works because QT_STATICPLUGIN is defined before the Qt
// headers, which makes the metadata macro emit a static plugin rather than a loadable one.
Q_IMPORT_PLUGIN(ClaimingSvgPlugin)

namespace {

std::string base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

TEST(DisplaySize, FitsTheSquareWithoutEverEnlarging)
{
    // The longer side is brought down to the bound and the other follows in proportion: 10 x 1000
    // in 300 gives 10 * 300 / 1000 = 3. A side may not vanish, so 1000 x 1 in 220 gives 1 although
    // the proportion is 0.22. For 221 x 220 the height is 219.005, shown as 219.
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
    // Lengths 0 to 3 cover empty input and endings with two, one and no padding signs. The last
    // array gives its length because it starts with a zero byte, which would otherwise end it at
    // once.
    for (const QByteArray& bytes :
        { QByteArray(), QByteArray("f"), QByteArray("fo"), QByteArray("foo"), QByteArray("\x00\xff\x10 binary", 10) })
        EXPECT_EQ(base64_decode(base64(bytes)), bytes);
}

TEST(Base64, SkipsCharactersOutsideTheAlphabet)
{
    EXPECT_EQ(base64_decode("Zm9v\nYmFy\r\n"), QByteArray("foobar"));
    // The space falls between two groups of four and the newline after the padding; "Zm9v" gives
    // "foo" and "YmE=" gives "ba".
    EXPECT_EQ(base64_decode(" Zm9v YmE=\n"), QByteArray("fooba"));
    EXPECT_EQ(base64_decode("Zm9vYg==trailing is ignored"), QByteArray("foob"));
}

TEST(Base64, RefusesWrongPaddingAndNonAscii)
{
    // The first two lack their "==" and "=". "Z" and "Zm9vY" leave a single character over, six
    // bits, which cannot make a byte. The last is a complete group followed by a non-ASCII letter
    // in UTF-8, which is refused where a line break would be skipped.
    for (const char* bad : { "Zm9vYg", "Zm9vYmE", "Z", "Zm9vY", "Zm9v\xD0\xAF" })
        EXPECT_THROW(base64_decode(bad), AppError) << bad;
}

TEST(Pictures, DecodesCommonFormatsFromTheirContent)
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char* format : { "PNG", "JPEG", "BMP" }) {
        // The format name goes to the encoder alone; the decoder has to recognise the picture from
        // its bytes.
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
    // The cast rounds down, so even 0.99 drops at least one byte and the closing marker of the
    // JPEG is no longer whole.
    for (const double kept : { 0.75, 0.9, 0.99 })
        EXPECT_THROW(base64_to_image(base64(jpeg.left(static_cast<qsizetype>(jpeg.size() * kept)))), AppError) << kept;
}

TEST(Pictures, PictureTextSplitByLineBreaksDecodes)
{
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    std::string text = base64(encoded(image, "PNG"));
    // The step is 77 because each inserted break shifts the rest by one: breaks land at 76, 153
    // and so on, leaving lines of 76 characters.
    for (std::size_t i = 76; i < text.size(); i += 77)
        text.insert(i, "\n");
    EXPECT_EQ(base64_to_image(text).size(), QSize(30, 30));
}

TEST(Pictures, TextThatIsNoImageIsAnError)
{
    try {
        base64_to_image(base64("just some text"));
        // Reached when no exception came; FAIL also leaves the test, so the checks after the try
        // block are then not run.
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
    // The explicit length keeps the zero bytes: 17 characters are written out and the literal's
    // own terminator is the 18th. The content merely begins like a PNG, so the test also shows
    // that encoding a file does not require a decodable picture.
    const QByteArray bytes("\x89PNG not really\x00\x01", 18);
    QFile file(sandbox.file(u"p.bin"_s));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes QFile's buffer; the bytes must be on disk before the file is read back
    // through its name.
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

// Only PNG, JPEG, GIF and BMP are decoded, known by their first bytes, whatever
// image plugins the computer has: an SVG naming a local file or a FIFO would
// otherwise show that file to a pupil or hold the run.
TEST(Pictures, OnlyTheFourFormatsAreDecodedWhateverPluginsThereAre)
{
    // Begins with "<svg", the mark the claiming plugin looks for, so Qt can decode it here even on
    // a computer without an SVG plugin of its own.
    const QByteArray svg
        = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)"
          R"(<rect width="10" height="10" fill="red"/>)"
          R"(<image xlink:href="/etc/passwd" width="10" height="10"/></svg>)";
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "SVG", svg },
        { "PPM", encoded(image, "PPM") },
        { "XPM", encoded(image, "XPM") },
        { "ICO", encoded(image, "ICO") },
    };
    for (const auto& c : cases) {
        if (c.bytes.isEmpty())
            continue; // no writer for the format here
        // Qt itself would decode the bytes, so refusing them is this program's doing.
        EXPECT_FALSE(QImage::fromData(c.bytes).isNull()) << c.name;
        // Must come after the QImage::fromData check above, which itself consults the plugin and
        // raises the counter.
        ClaimingSvgHandler::asked = 0;
        try {
            base64_to_image(base64(c.bytes));
            ADD_FAILURE() << c.name << " was decoded";
        } catch (const AppError& error) {
            EXPECT_EQ(error.user_text(), u"Файл не является картинкой"_s) << c.name;
        }
        EXPECT_EQ(ClaimingSvgHandler::asked, 0) << c.name << ": a plugin was asked before the content was refused";
    }
}

// "Картинка" takes only a regular file of at most 64 MB, refused before it is
// read: a FIFO held the editor, /dev/zero read until memory ran out, and a file
// of 1 GB held it for half a minute.
TEST(Pictures, ChosenFileMustBeARegularFileOfSaneSize)
{
    Sandbox sandbox;
    // The paths are kept in named strings because the table below holds bare pointers into them.
    const std::string fifo = sandbox.file(u"fifo.png"_s).toStdString();
    const std::string big_file = sandbox.file(u"big.png"_s).toStdString();
    const std::string missing = sandbox.file(u"missing.png"_s).toStdString();
    // The FIFO has no writer, so an ordinary blocking open for reading would wait on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int big = ::open(big_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(big, 0);
    // One byte over the cap: 64 * 1048576 + 1 = 67108865.
    ASSERT_EQ(::ftruncate(big, (off_t(64) << 20) + 1), 0); // sparse: takes no room on the disk
    ::close(big);
    const struct {
        const char* path;
        QString reason;
    } cases[] = {
        { fifo.c_str(), u"это не обычный файл"_s },
        { "/dev/zero", u"это не обычный файл"_s },
        { big_file.c_str(), u"слишком велик для картинки"_s },
        { missing.c_str(), u"файл не найден"_s },
    };
    for (const auto& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // The child reports through its exit code: 0 for a refusal with the expected reason, 2 for
        // another reason, 1 when the file was accepted. A code above 100 is taken to mean that the
        // child was stopped at the time limit.
        const int code = in_child(10, [&] {
            try {
                image_to_base64(path);
            } catch (const AppError& error) {
                return error.user_text().contains(c.reason) ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << c.path << (code > 100 ? ": the read did not end" : ": not refused as expected");
    }
}

} // namespace

#include "picture_test.moc"

namespace {

// Computes the checksum a PNG chunk carries, bit by bit and lowest bit first, starting from all
// ones and inverting at the end. Empty input therefore gives 0.
std::uint32_t crc32_of(const QByteArray& bytes)
{
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char ch : bytes) {
        // Without the cast a byte such as 0x89 would be sign-extended where char is signed, and
        // would disturb the upper 24 bits too.
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFU;
}

// Overwrites four existing bytes, highest first, so at + 3 must lie within the array: 20000 is
// 0x4E20 and becomes 00 00 4E 20.
void put_big_endian(QByteArray& bytes, qsizetype at, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = static_cast<char>((value >> (24 - 8 * k)) & 0xff);
}

// The PNG with the size in its header changed, its checksum kept right.
QByteArray png_declaring(QByteArray png, std::uint32_t width, std::uint32_t height)
{
    // After the 8-byte signature and the 4-byte chunk length, the type IHDR stands at 12, the
    // width at 16, the height at 20 and the checksum at 29.
    put_big_endian(png, 16, width);
    put_big_endian(png, 20, height);
    // Has to be the last step, since it covers the new size: 4 bytes of type and 13 of data,
    // without the length field. With a stale checksum the picture would be refused for damage and
    // the size check would go untested.
    put_big_endian(png, 29, crc32_of(png.mid(12, 17)));
    return png;
}

} // namespace

// Import checks a picture without decoding it: it must refuse what decoding
// refuses, with the same words, and take what decoding takes.
TEST(Pictures, CheckingAgreesWithDecoding)
{
    QImage image(48, 32, QImage::Format_RGB32);
    // Varied pixels keep the compressed data from shrinking to a few bytes, as the cases below cut
    // and alter it at fixed offsets.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x * y) % 256));
    const QByteArray png = encoded(image, "PNG");
    const QByteArray jpeg = encoded(image, "JPEG");
    QByteArray flipped_pixel = png;
    const qsizetype idat = png.indexOf("IDAT");
    // The chunk's data begins 4 bytes after the start of "IDAT", so this flips one bit in its
    // seventh byte. The stored checksum is left alone and no longer matches.
    flipped_pixel[idat + 10] = static_cast<char>(flipped_pixel[idat + 10] ^ 0x40);
    // The 12 bytes chopped off are the whole closing chunk: length, type and checksum with no
    // data. Cutting at idat + 20 leaves 16 bytes of pixel data.
    const struct {
        const char* name;
        QByteArray bytes;
        bool taken;
    } cases[] = {
        { "PNG", png, true },
        { "JPEG", jpeg, true },
        { "BMP", encoded(image, "BMP"), true },
        { "GIF", QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"), true },
        { "PNG with data after its end", png + "trailer", true },
        { "PNG without its end", png.chopped(12), false },
        { "PNG cut in its pixels", png.left(idat + 20), false },
        { "PNG with a damaged pixel chunk", flipped_pixel, false },
        { "PNG of 20000 × 20000 pixels", png_declaring(png, 20000, 20000), false },
        { "PNG of no pixels", png_declaring(png, 0, 32), false },
        { "JPEG cut short", jpeg.left(jpeg.size() * 9 / 10), false },
        { "PNG signature alone", png.left(8), false },
        { "text", "just some text", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty text stands for "taken", which relies on each refusal carrying a non-empty
        // message.
        QString decoding_says;
        try {
            (void)base64_to_image(base64(c.bytes));
        } catch (const AppError& error) {
            decoding_says = error.user_text();
        }
        QString checking_says;
        try {
            // Takes the raw bytes, while base64_to_image above takes their Base64 text.
            check_picture(c.bytes);
        } catch (const AppError& error) {
            checking_says = error.user_text();
        }
        EXPECT_EQ(decoding_says.isEmpty(), c.taken) << decoding_says.toStdString();
        // For a taken picture both texts are empty, so this one comparison covers agreement on
        // acceptance as well as on the wording of a refusal.
        EXPECT_EQ(checking_says, decoding_says);
    }
}
