#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

// Picture files made in memory for tests.

// The bytes of `image` in a format that Qt writes ("PNG", "JPEG", "BMP").
inline QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A PNG file of one colour and the given size.
inline QByteArray png_bytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return encoded(image, "PNG");
}
