#include "journal/zip_check.h"

#include <QXmlStreamReader>

#include <zlib.h>

#include <cstdint>

namespace {

// Little-endian fields of the archive; `at` is checked by the caller.
std::uint32_t u16(const QByteArray& zip, qsizetype at)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(zip.constData()) + at;
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8;
}

std::uint32_t u32(const QByteArray& zip, qsizetype at) { return u16(zip, at) | u16(zip, at + 2) << 16; }

constexpr std::uint32_t END_RECORD = 0x06054b50;
constexpr std::uint32_t CENTRAL_HEADER = 0x02014b50;
constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
constexpr int STORED = 0;
constexpr int DEFLATED = 8;

// Whether the XML text of `size` bytes, stored or deflated in `data`, is whole.
// It is inflated and parsed a piece at a time: a sheet of many attempts can
// be far larger than the book.
bool xml_whole(const char* data, std::uint32_t length, int method, std::uint32_t size)
{
    QXmlStreamReader xml;
    const auto parse = [&xml](const char* text, std::size_t count) {
        xml.addData(QByteArray(text, static_cast<qsizetype>(count)));
        while (!xml.atEnd())
            xml.readNext();
        // Running out of text is no error while more of it is to come.
        return !xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
    };
    std::uint64_t inflated = 0;
    if (method == STORED) {
        if (length != size || !parse(data, length))
            return false;
        inflated = length;
    } else if (method == DEFLATED) {
        z_stream stream {};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return false;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = length;
        char piece[1 << 16];
        int status = Z_OK;
        bool good = true;
        while (good && status == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(piece);
            stream.avail_out = sizeof piece;
            status = inflate(&stream, Z_NO_FLUSH);
            const std::size_t got = sizeof piece - stream.avail_out;
            inflated += got;
            // Inflating stops at the end of the text, or with an error for cut data.
            good = (status == Z_OK || status == Z_STREAM_END) && parse(piece, got);
        }
        inflateEnd(&stream);
        if (!good || status != Z_STREAM_END)
            return false;
    } else {
        return false;
    }
    return inflated == size && !xml.hasError() && xml.tokenType() == QXmlStreamReader::EndDocument;
}

} // namespace

bool xml_parts_whole(const QByteArray& zip)
{
    // The end record closes the archive (an archive comment would follow it).
    const qsizetype end = zip.lastIndexOf(QByteArrayView("PK\x05\x06"));
    if (end < 0 || end + 22 > zip.size() || u32(zip, end) != END_RECORD)
        return false;
    const std::uint32_t count = u16(zip, end + 10);
    qsizetype at = u32(zip, end + 16);
    for (std::uint32_t index = 0; index < count; ++index) {
        if (at + 46 > zip.size() || u32(zip, at) != CENTRAL_HEADER)
            return false;
        const int method = static_cast<int>(u16(zip, at + 10));
        const std::uint32_t length = u32(zip, at + 20);
        const std::uint32_t size = u32(zip, at + 24);
        const qsizetype name_length = u16(zip, at + 28);
        const qsizetype local = u32(zip, at + 42);
        const QByteArray name = zip.mid(at + 46, name_length);
        at += 46 + name_length + u16(zip, at + 30) + u16(zip, at + 32);
        if (!name.endsWith(".xml") && !name.endsWith(".rels"))
            continue;
        if (local + 30 > zip.size() || u32(zip, local) != LOCAL_HEADER)
            return false;
        const qsizetype data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
        if (data + qsizetype(length) > zip.size() || !xml_whole(zip.constData() + data, length, method, size))
            return false;
    }
    return count > 0;
}
