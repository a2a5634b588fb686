#include "storage/picture.h"

#include "storage/error.h"
#include "storage/file_io.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Qt::Literals::StringLiterals;

std::string image_to_base64(const QString& path)
{
    const QByteArray bytes = read_file(path, MAX_PICTURE_FILE, u"Не удалось открыть файл «%1»: %2"_s,
        u"файл слишком велик для картинки, можно не больше %1 МБ"_s.arg(MAX_PICTURE_FILE >> 20));
    const QByteArray text = bytes.toBase64();
    return std::string(text.constData(), static_cast<std::size_t>(text.size()));
}

QByteArray base64_decode(std::string_view text)
{
    auto value = [](unsigned char c) -> int {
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
    };
    for (const char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80)
            throw AppError("picture text holds a non-ASCII character", u"Картинка повреждена"_s);

    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size() / 4 * 3 + 3));
    int quad = 0; // data characters of the current group of four
    int pads = 0; // "=" seen since the last data character
    unsigned left = 0; // bits of the previous character not yet written
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '=') {
            // Padding completes a group of two or three data characters; once
            // complete, nothing after it is read.
            if (quad >= 2 && quad + ++pads >= 4)
                return out;
            continue;
        }
        const int v = value(c);
        if (v < 0)
            continue; // outside the alphabet: line breaks and the like are skipped
        pads = 0;
        const auto six = static_cast<unsigned>(v);
        switch (quad) {
        case 0:
            left = six;
            break;
        case 1:
            out.append(static_cast<char>((left << 2) | (six >> 4)));
            left = six & 0x0f;
            break;
        case 2:
            out.append(static_cast<char>(((left << 4) | (six >> 2)) & 0xff));
            left = six & 0x03;
            break;
        default:
            out.append(static_cast<char>(((left << 6) | six) & 0xff));
            break;
        }
        quad = (quad + 1) % 4;
    }
    if (quad != 0)
        throw AppError("picture text has wrong Base64 padding", u"Картинка повреждена"_s);
    return out;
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
