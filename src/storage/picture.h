#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Pictures are stored as the Base64 text of the whole chosen file, never
// re-encoded; they are decoded only to be shown, scaled down to a square bound.

// The largest picture file that is taken; a larger one is refused before it is read.
inline constexpr std::size_t MAX_PICTURE_FILE = std::size_t(64) << 20;

// The picture text of the file at `path`: Base64 of every byte, one line.
// Throws AppError (with a text for the user) when the file cannot be read, and
// at once, before reading anything, when it is no regular file (a FIFO, a
// device) or is larger than MAX_PICTURE_FILE.
std::string image_to_base64(const QString& path);

// The value of a character of the standard Base64 alphabet (0 to 63), or -1 for
// any other character, padding included.
int base64_value(char c);

// Decodes Base64 (standard alphabet, with padding). Characters outside the
// alphabet, such as line breaks, are skipped; wrong padding and non-ASCII
// characters throw AppError.
QByteArray base64_decode(std::string_view text);

// The format of a picture by its first bytes: "png", "jpeg", "gif" or "bmp", or
// nullptr for anything else, whatever image plugins the computer has.
const char* picture_format(QByteArrayView bytes);

// The image of a picture text: the first frame, decoded only as the format
// picture_format names. Throws AppError when the text is not Base64, the bytes
// are no PNG, JPEG, GIF or BMP, or the picture would take too much memory to decode.
QImage base64_to_image(std::string_view text);

// Checks that a picture's bytes would decode as base64_to_image decodes them,
// from their headers and structure, without decoding the pixels: the format by
// the first bytes, the decoder's own canRead, the declared size within the
// memory a decode may take (QImageReader::allocationLimit), a PNG's chunks whole
// and intact up to its end and a JPEG's end marker. Throws AppError with the
// texts base64_to_image gives. A picture whose compressed pixels alone are
// damaged passes, and fails only when it is shown.
void check_picture(const QByteArray& bytes);

// The size at which a picture of `size` is shown within a square of `bound`
// pixels: never enlarged; otherwise the longer side becomes `bound` and the other
// follows in proportion, rounded, at least 1.
QSize display_size(QSize size, int bound);

// The image scaled to display_size with smooth resampling.
QImage scale_for_display(const QImage& image, int bound);
