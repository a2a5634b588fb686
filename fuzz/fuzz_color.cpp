// The colour texts of the graph blocks into parse_color. Letter case never
// matters, except in "C0" … "C9", the places in the automatic sequence, which
// are written with a capital C only; "#rrggbb" comes back from QColor::name(),
// "#rrggbbaa" from name(HexArgb) with the alpha moved to the front, and #rgb and
// #rgba stand for each digit doubled.
#include "graphs/color_text.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

QString ascii_case(const QString& text, bool upper)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (upper && u >= u'a' && u <= u'z')
            c = QChar(u - u'a' + u'A');
        else if (!upper && u >= u'A' && u <= u'Z')
            c = QChar(u - u'A' + u'a');
    }
    return out;
}

bool is_place_in_sequence(const QString& text)
{
    return text.size() == 2 && (text[0] == u'C' || text[0] == u'c') && text[1] >= u'0' && text[1] <= u'9';
}

bool is_hex(const QString& digits)
{
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

[[noreturn]] void fail(const char* what, const QString& text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

void check_text(const QString& text)
{
    const std::optional<QColor> color = parse_color(text);
    if (color && !color->isValid())
        fail("invalid colour", text);

    if (!is_place_in_sequence(text)) {
        const std::optional<QColor> upper = parse_color(ascii_case(text, true));
        const std::optional<QColor> lower = parse_color(ascii_case(text, false));
        if (upper != lower || upper != color)
            fail("letter case changes the result", text);
    }

    if (!text.startsWith(u'#'))
        return;
    const QString digits = text.mid(1);
    const bool hex_form
        = is_hex(digits) && (digits.size() == 3 || digits.size() == 4 || digits.size() == 6 || digits.size() == 8);
    if (color.has_value() != hex_form)
        fail("a text after # read wrongly", text);
    if (!hex_form)
        return;
    QString full = digits.toLower();
    if (full.size() <= 4) {
        QString doubled;
        for (const QChar c : full)
            doubled += QString(2, c);
        full = doubled;
    }
    if (full.size() == 6 && (color->name() != u'#' + full || color->alpha() != 255))
        fail("#rrggbb does not come back", text);
    if (full.size() == 8 && color->name(QColor::HexArgb) != u'#' + full.mid(6) + full.left(6))
        fail("#rrggbbaa does not come back", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    check_text(text);
    // The first bytes as an exact colour, in both letter cases.
    if (size >= 3) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", data[0], data[1], data[2]);
        check_text(QString::fromLatin1(hex));
        check_text(ascii_case(QString::fromLatin1(hex), true));
    }
    return 0;
}
