#include "storage/picture.h"

#include "storage/error.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

std::string image_to_base64(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError("cannot open " + path.toStdString() + ": " + file.errorString().toStdString(),
            u"Не удалось открыть файл «%1»: %2"_s.arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw AppError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString(),
            u"Не удалось прочитать файл «%1»: %2"_s.arg(path, file.errorString()));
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

QImage base64_to_image(std::string_view text)
{
    QByteArray bytes = base64_decode(text);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        throw AppError(
            "picture is not an image: " + reader.errorString().toStdString(), u"Файл не является картинкой"_s);
    const bool jpeg = bytes.startsWith(QByteArrayView("\xFF\xD8\xFF"));
    if (jpeg && !jpeg_is_complete(bytes))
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
