/*
 * Turns colour text into a QColor, and a series number into a colour of a repeating sequence of
 * ten. parse_color tries a '#' form, then "C" with one digit, then a name, and returns nullopt for
 * text that fits none of them. The sequence and the name table are built on first use and kept;
 * the table takes its "tab:" entries from the sequence, so both give the same shades.
 */
#include "graphs/color_text.h"

#include <QHash>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Named {
    QString name;
    // Holds no alpha bits; QColor::fromRgb ignores them and makes the colour opaque.
    QRgb rgb;
};

// The order matters: cycle_color picks by position, so "C0" is the first entry.
const std::array<Named, 10>& sequence()
{
    static const std::array<Named, 10> colors { {
        { u"blue"_s, 0x1f77b4 },
        { u"orange"_s, 0xff7f0e },
        { u"green"_s, 0x2ca02c },
        { u"red"_s, 0xd62728 },
        { u"purple"_s, 0x9467bd },
        { u"brown"_s, 0x8c564b },
        { u"pink"_s, 0xe377c2 },
        { u"gray"_s, 0x7f7f7f },
        { u"olive"_s, 0xbcbd22 },
        { u"cyan"_s, 0x17becf },
    } };
    return colors;
}

// Lower-case name to colour: the CSS named colours (Qt knows them as the SVG
// colour keywords; CSS added "rebeccapurple" later) and the "tab:" names of the
// sequence.
const QHash<QString, QColor>& named_colors()
{
    static const QHash<QString, QColor> table = [] {
        QHash<QString, QColor> names;
        for (const QString& name : QColor::colorNames()) {
            // Left out, so parse_color refuses this name like an unknown one.
            if (name != u"transparent"_s)
                names.insert(name.toLower(), QColor::fromString(name));
        }
        names.insert(u"rebeccapurple"_s, QColor::fromRgb(0x663399));
        for (const Named& named : sequence())
            names.insert(u"tab:"_s + named.name, QColor::fromRgb(named.rgb));
        // Must follow the loop, which inserts the entry read here.
        names.insert(u"tab:grey"_s, names.value(u"tab:gray"_s));
        return names;
    }();
    return table;
}

int hex_value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<QColor> parse_hex(const QString& digits)
{
    const qsizetype count = digits.size();
    if (count != 3 && count != 4 && count != 6 && count != 8)
        return std::nullopt;
    // Alpha starts opaque; only a fourth channel, from 4 or 8 digits, replaces it.
    std::array<int, 4> channels { 0, 0, 0, 255 };
    const qsizetype width = count <= 4 ? 1 : 2;
    for (qsizetype i = 0; i < count / width; ++i) {
        int channel = 0;
        for (qsizetype k = 0; k < width; ++k) {
            const int value = hex_value(digits[i * width + k]);
            if (value < 0)
                return std::nullopt;
            // "1f" gives 1 * 16 + 15 = 31.
            channel = channel * 16 + value;
        }
        // One digit stands for itself twice: #f80 is #ff8800.
        channels[static_cast<std::size_t>(i)] = width == 1 ? channel * 17 : channel;
    }
    return QColor(channels[0], channels[1], channels[2], channels[3]);
}

} // namespace

std::optional<QColor> parse_color(const QString& text)
{
    if (text.startsWith(u'#'))
        return parse_hex(text.mid(1));
    // Only a capital C counts: "c1" and "C10" go on to the name lookup and fail there.
    if (text.size() == 2 && text[0] == u'C' && text[1] >= u'0' && text[1] <= u'9')
        return cycle_color(text[1].unicode() - u'0');
    // Names are ASCII: a lookalike such as the Kelvin sign must not fold into "k".
    QString lower = text;
    for (QChar& c : lower) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() - u'A' + u'a');
    }
    const auto found = named_colors().constFind(lower);
    if (found == named_colors().constEnd())
        return std::nullopt;
    return *found;
}

QColor cycle_color(int index)
{
    const auto& colors = sequence();
    const int size = static_cast<int>(colors.size());
    // The second remainder keeps negative indexes in range: 12 gives 2, and -1 gives 9.
    return QColor::fromRgb(colors[static_cast<std::size_t>(((index % size) + size) % size)].rgb);
}
