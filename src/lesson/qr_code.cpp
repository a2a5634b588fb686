/*
 * Encodes bytes with libqrencode and copies the resulting modules into a QrCode.
 */
#include "lesson/qr_code.h"

#include <qrencode.h>

#include <memory>

QrCode qr_code(const QByteArray& text)
{
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(text.size()), reinterpret_cast<const unsigned char*>(text.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    QrCode result;
    if (!code)
        return result;
    result.size = code->width;
    result.dark.resize(std::size_t(code->width) * std::size_t(code->width));
    // Only the lowest bit of a libqrencode module byte means dark; the higher bits flag its role.
    for (std::size_t i = 0; i < result.dark.size(); ++i)
        result.dark[i] = (code->data[i] & 1) != 0;
    return result;
}
