#pragma once

#include <QByteArray>

#include <vector>

// A QR code as modules, for a page to draw: `size` × `size`, row by row,
// true for a dark module. Empty when the text does not fit in a QR code.
struct QrCode {
    int size = 0;
    std::vector<bool> dark;

    bool at(int x, int y) const { return dark[std::size_t(y) * std::size_t(size) + std::size_t(x)]; }
};

// The QR code of `text` (8-bit mode, error correction level M).
QrCode qr_code(const QByteArray& text);
