#include "storage/picture.h"

#include "storage/error.h"
#include "storage/file_io.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

std::string image_to_base64(const QString& path)
{
    const QByteArray bytes = read_file(path, MAX_PICTURE_FILE, u"Не удалось открыть файл «%1»: %2"_s,
        u"файл слишком велик для картинки, можно не больше %1 МБ"_s.arg(MAX_PICTURE_FILE >> 20));
    const QByteArray text = bytes.toBase64();
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

QByteArray base64_decode(std::string_view text)
{
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80)
            throw AppError("picture text holds a non-ASCII character", u"Картинка повреждена"_s);

    QByteArray out(static_cast<qsizetype>(text.size() / 4 * 3 + 3), Qt::Uninitialized);
    char* next = out.data();
    const auto done = [&] {
        out.truncate(next - out.constData());
        return out;
    };
    int quad = 0; // data characters of the current group of four
    int pads = 0; // "=" seen since the last data character
    unsigned left = 0; // bits of the previous character not yet written
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '=') {
            // Padding completes a group of two or three data characters; once
            // complete, nothing after it is read.
            if (quad >= 2 && quad + ++pads >= 4)
                return done();
            continue;
        }
        const int v = base64_value(ch);
        if (v < 0)
            continue; // outside the alphabet: line breaks and the like are skipped
        pads = 0;
        const auto six = static_cast<unsigned>(v);
        switch (quad) {
        case 0:
            left = six;
            break;
        case 1:
            *next++ = static_cast<char>((left << 2) | (six >> 4));
            left = six & 0x0f;
            break;
        case 2:
            *next++ = static_cast<char>(((left << 4) | (six >> 2)) & 0xff);
            left = six & 0x03;
            break;
        default:
            *next++ = static_cast<char>(((left << 6) | six) & 0xff);
            break;
        }
        quad = (quad + 1) % 4;
    }
    if (quad != 0)
        throw AppError("picture text has wrong Base64 padding", u"Картинка повреждена"_s);
    return done();
}

namespace {

// A JPEG cut short still decodes, with a grey lower part and only a warning; one
// without the end marker after its last scan counts as damaged. Data after the
// end marker, which some cameras append, is allowed.
bool jpeg_is_complete(const QByteArray& bytes)
{
    const qsizetype last_scan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA"));
    return last_scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9"), last_scan) >= 0;
}

std::uint32_t big_endian(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

std::uint32_t png_crc(const char* data, std::size_t size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFU;
    for (std::size_t i = 0; i < size; ++i)
        c = table[(c ^ static_cast<unsigned char>(data[i])) & 0xff] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

// What the PNG decoder refuses as damaged before a pixel is drawn: a chunk cut
// short, no IEND, or a critical chunk whose checksum is wrong. Ancillary chunks
// with a wrong checksum are dropped by the decoder, not refused.
bool png_is_whole(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    std::size_t at = 8;
    while (size - at >= 12) {
        const std::uint32_t length = big_endian(data + at);
        if (length > 0x7FFFFFFFU || length > size - at - 12)
            return false;
        const char* type = data + at + 4;
        const bool critical = (type[0] & 0x20) == 0;
        if (critical && png_crc(type, length + 4) != big_endian(type + 4 + length))
            return false;
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }
    return false;
}

} // namespace

const char* picture_format(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n")))
        return "png";
    if (bytes.startsWith(QByteArrayView("\xFF\xD8\xFF")))
        return "jpeg";
    if (bytes.startsWith(QByteArrayView("GIF87a")) || bytes.startsWith(QByteArrayView("GIF89a")))
        return "gif";
    if (bytes.startsWith(QByteArrayView("BM")))
        return "bmp";
    return nullptr;
}

QImage base64_to_image(std::string_view text)
{
    QByteArray bytes = base64_decode(text);
    // Only the four formats are decoded, chosen by the bytes alone: with Qt's
    // SVG plugin installed, a stored SVG could otherwise show any local file it
    // names to a pupil, or wait forever on a FIFO it names.
    const char* format = picture_format(bytes);
    if (!format)
        throw AppError("picture is not a PNG, JPEG, GIF or BMP", u"Файл не является картинкой"_s);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        throw AppError(
            "picture is not an image: " + reader.errorString().toStdString(), u"Файл не является картинкой"_s);
    if (std::strcmp(format, "jpeg") == 0 && !jpeg_is_complete(bytes))
        throw AppError("picture is a JPEG cut short", u"Картинка повреждена: файл JPEG обрезан"_s);
    return image;
}

void check_picture(const QByteArray& bytes)
{
    const char* format = picture_format(bytes);
    if (!format)
        throw AppError("picture is not a PNG, JPEG, GIF or BMP", u"Файл не является картинкой"_s);
    QByteArray shared = bytes; // the buffer reads the same bytes, never a copy
    QBuffer buffer(&shared);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const auto not_an_image = [&](const std::string& why) {
        return AppError("picture is not an image: " + why, u"Файл не является картинкой"_s);
    };
    if (!reader.canRead())
        throw not_an_image("the " + std::string(format) + " decoder cannot read it");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw not_an_image("it declares no size");
    // The decoder allocates the whole image at once, and refuses it beyond the
    // allocation limit, counted in its own pixel format.
    int depth = 32;
    if (const QImage::Format pixels = reader.imageFormat(); pixels != QImage::Format_Invalid)
        depth = std::max(1, int(QImage::toPixelFormat(pixels).bitsPerPixel()));
    const std::uint64_t line = ((std::uint64_t(size.width()) * std::uint64_t(depth) + 31) >> 5) << 2;
    const std::uint64_t total = line * std::uint64_t(size.height());
    if (const int limit = QImageReader::allocationLimit(); limit > 0 && total > (std::uint64_t(limit) << 20))
        throw not_an_image(std::to_string(size.width()) + " x " + std::to_string(size.height())
            + " pixels exceed the allocation limit");
    if (std::strcmp(format, "png") == 0 && !png_is_whole(bytes))
        throw not_an_image("the PNG is cut short or damaged");
    if (std::strcmp(format, "jpeg") == 0 && !jpeg_is_complete(bytes))
        throw AppError("picture is a JPEG cut short", u"Картинка повреждена: файл JPEG обрезан"_s);
}

QSize display_size(QSize size, int bound)
{
    const int w = size.width();
    const int h = size.height();
    if (w <= bound && h <= bound)
        return size;
    // Round to nearest, ties to even, and keep at least one pixel.
    auto scaled = [bound](int side, int longer) {
        const double exact = static_cast<double>(side) * bound / longer;
        return std::max(1, static_cast<int>(std::nearbyint(exact)));
    };
    if (w >= h)
        return { bound, scaled(h, w) };
    return { scaled(w, h), bound };
}

QImage scale_for_display(const QImage& image, int bound)
{
    const QSize size = display_size(image.size(), bound);
    if (size == image.size())
        return image;
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        throw AppError("picture cannot be scaled", u"Картинка повреждена"_s);
    return scaled;
}
