// A picture text into base64_to_image and the display scaling. Decoding either
// fails with AppError or gives an image that scales to exactly display_size.
// A text of the Base64 alphabet alone decodes as Qt decodes it.
#include "storage/error.h"
#include "storage/picture.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // image format plugins need it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    bool plain = size % 4 == 0;
    for (const char c : text)
        plain = plain
            && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/');
    if (plain) {
        const QByteArray ours = base64_decode(text);
        if (ours != QByteArray::fromBase64(QByteArray(text.data(), static_cast<qsizetype>(size))))
            std::abort();
        if (ours.toBase64() != QByteArray(text.data(), static_cast<qsizetype>(size)))
            std::abort();
    }

    try {
        const QImage image = base64_to_image(text);
        for (const int bound : { 220, 300 }) {
            const QImage shown = scale_for_display(image, bound);
            if (shown.size() != display_size(image.size(), bound) || shown.width() > std::max(bound, image.width()))
                std::abort();
        }
    } catch (const AppError&) {
    }
    return 0;
}
