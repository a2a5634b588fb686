/*
 * Finds, removes and names control characters by one shared test, is_control_character, applied to
 * UTF-16 units or to UTF-8 bytes.
 */
#include "storage/control_characters.h"

using namespace Qt::Literals::StringLiterals;

bool is_control_character(char32_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F);
}

qsizetype first_control_character(QStringView text)
{
    // Surrogates lie far above U+009F, so testing single units cannot mistake half a pair.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (is_control_character(text[i].unicode()))
            return i;
    return -1;
}

std::string without_control_characters(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are parts of longer characters: the 0x90 in D0 90, a Cyrillic letter,
        // must stay.
        if (is_control_character(byte) && byte < 0x80)
            continue;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80
            && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        kept += text[i];
    }
    return kept;
}

// Padded to four hex digits: 0x1B gives U+001B.
QString control_character_name(char32_t c) { return u"U+%1"_s.arg(static_cast<uint>(c), 4, 16, QChar(u'0')).toUpper(); }
