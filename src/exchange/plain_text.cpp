/*
 * Converts question texts between HTML and plain text and pulls picture sources out of HTML.
 * Reading is one forward scan that splits the input into comments, tags, entities, blanks and
 * stretches of letters and feeds them to a builder, which alone decides where a held-back blank or
 * a block's line break is really written. Writing goes the other way and turns each blank the scan
 * would drop or merge into an entity, so the blank rules of the two directions must change
 * together.
 */
#include "exchange/plain_text.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The named entities that turn up in question texts; others stay as written.
const QHash<QString, char32_t>& named_entities()
{
    // Lookup is case-sensitive, so "AMP" is not found and stays as written. The value 0 is a
    // marker, not a character: decode_entity turns it into an empty string.
    static const QHash<QString, char32_t> table {
        { u"amp"_s, U'&' }, { u"lt"_s, U'<' }, { u"gt"_s, U'>' }, { u"quot"_s, U'"' }, { u"apos"_s, U'\'' },
        { u"nbsp"_s, U' ' }, { u"laquo"_s, U'«' }, { u"raquo"_s, U'»' }, { u"ndash"_s, U'–' }, { u"mdash"_s, U'—' },
        { u"hellip"_s, U'…' }, { u"minus"_s, U'−' }, { u"times"_s, U'×' }, { u"divide"_s, U'÷' }, { u"plusmn"_s, U'±' },
        { u"le"_s, U'≤' }, { u"ge"_s, U'≥' }, { u"ne"_s, U'≠' }, { u"deg"_s, U'°' }, { u"middot"_s, U'·' },
        { u"bull"_s, U'•' }, { u"copy"_s, U'©' }, { u"sup2"_s, U'²' }, { u"sup3"_s, U'³' }, { u"frac12"_s, U'½' },
        { u"pi"_s, U'π' }, { u"alpha"_s, U'α' }, { u"beta"_s, U'β' }, { u"shy"_s, 0 }, // a soft hyphen is invisible
    };
    return table;
}

bool is_html_space(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// Elements whose start and end break the line.
bool is_block(const QString& name)
{
    // Entries must be in lower case, as html_to_plain lowers a tag's name before asking. "br" is
    // absent because it adds a line even after another break, while these do not.
    static const QStringList blocks { u"p"_s, u"div"_s, u"li"_s, u"ul"_s, u"ol"_s, u"tr"_s, u"table"_s, u"h1"_s,
        u"h2"_s, u"h3"_s, u"h4"_s, u"h5"_s, u"h6"_s, u"blockquote"_s, u"pre"_s, u"dl"_s, u"dt"_s, u"dd"_s, u"section"_s,
        u"article"_s, u"header"_s, u"footer"_s, u"figure"_s, u"figcaption"_s, u"hr"_s };
    return blocks.contains(name);
}

// Builds the plain text: literal blanks are held back as one pending space and
// written only between two pieces of text on the same line.
class PlainBuilder {
public:
    void text(QStringView piece)
    {
        // An empty piece, such as a decoded soft hyphen, must leave the pending space for the next
        // real piece.
        if (piece.isEmpty())
            return;
        if (space_ && !out_.isEmpty() && !out_.endsWith(u'\n'))
            out_ += u' ';
        space_ = false;
        out_ += piece;
    }
    void blank() { space_ = true; }
    void line_break()
    {
        // Unconditional, so two <br> in a row leave an empty line.
        out_ += u'\n';
        space_ = false;
    }
    void paragraph_break()
    {
        // Adjacent or nested blocks share one break: "</div><div>" ends the line once, and a block
        // at the very start adds nothing.
        if (!out_.isEmpty() && !out_.endsWith(u'\n'))
            out_ += u'\n';
        space_ = false;
    }
    QString finish() const { return out_.trimmed(); }

private:
    QString out_;
    bool space_ = false;
};

// The character of an entity body ("amp", "#1049", "#x419"), or nothing.
std::optional<QString> decode_entity(QStringView body)
{
    if (body.startsWith(u'#')) {
        bool ok = false;
        const uint code = body.size() > 1 && (body[1] == u'x' || body[1] == u'X') ? body.mid(2).toUInt(&ok, 16)
                                                                                  : body.mid(1).toUInt(&ok, 10);
        // Not a number, or one too large for 32 bits: the caller then writes the "&" and what
        // follows as they stand.
        if (!ok)
            return std::nullopt;
        // Zero, surrogate halves and values above 0x10FFFF are not characters; they become the
        // replacement mark U+FFFD and never reach fromUcs4.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(0xFFFD));
        const char32_t c = code == 0xA0 ? U' ' : static_cast<char32_t>(code);
        return QString::fromUcs4(&c, 1);
    }
    const auto it = named_entities().constFind(body.toString());
    if (it == named_entities().constEnd())
        return std::nullopt;
    if (*it == 0)
        return QString();
    const char32_t c = *it;
    return QString::fromUcs4(&c, 1);
}

} // namespace

QString html_to_plain(const QString& html)
{
    PlainBuilder out;
    QString skip_until; // the end tag of a script or style whose content is dropped
    int pre = 0; // inside <pre> blanks and line breaks count as written
    qsizetype i = 0;
    const qsizetype n = html.size();
    // The next ">" at or after a position, found once per stretch so that a
    // text full of "<" without ">" is read in linear time.
    qsizetype next_gt = -2;
    // -2 means not searched yet and -1 that no ">" is left, which stays true because the scan only
    // moves forward. A found position is reused until the scan has passed it.
    auto find_gt = [&](qsizetype from) {
        if (next_gt != -1 && next_gt < from)
            next_gt = html.indexOf(u'>', from);
        return next_gt;
    };
    while (i < n) {
        const QChar c = html[i];
        if (c == u'<') {
            if (QStringView(html).mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(u"-->"_s, i + 4);
                i = end < 0 ? n : end + 3; // an unclosed comment hides the rest
                continue;
            }
            const QChar next = i + 1 < n ? html[i + 1] : QChar();
            // Only a letter, "/" or "!" after "<" can open a tag, so "2 < 3" keeps its sign. At
            // the end of the text `next` is a null character and fails all three tests.
            const qsizetype end = next.isLetter() || next == u'/' || next == u'!' ? find_gt(i + 1) : qsizetype(-1);
            if (end < 0) { // "<" that starts no tag is a letter
                if (skip_until.isEmpty())
                    out.text(u"<");
                ++i;
                continue;
            }
            const QString inside = html.mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            const bool closing = inside.startsWith(u'/');
            QString name = closing ? inside.mid(1) : inside;
            qsizetype name_end = 0;
            // Stopping at "/" as well as at a space makes "br/" and "br /" both read as "br"; the
            // attributes are cut off here.
            while (name_end < name.size() && !name[name_end].isSpace() && name[name_end] != u'/')
                ++name_end;
            name = name.left(name_end).toLower();
            // Inside a dropped script or style only its own end tag counts; without one, the rest
            // of the text is dropped.
            if (!skip_until.isEmpty()) {
                if (closing && name == skip_until)
                    skip_until.clear();
                continue;
            }
            if (!closing && (name == u"script" || name == u"style")) {
                skip_until = name;
                continue;
            }
            if (name == u"br")
                out.line_break();
            else if (is_block(name)) {
                out.paragraph_break();
                // Held at 0 or more, so a stray </pre> cannot cancel the effect of a later <pre>.
                if (name == u"pre")
                    pre = std::max(0, pre + (closing ? -1 : 1));
            }
            continue;
        }
        if (!skip_until.isEmpty()) {
            ++i;
            continue;
        }
        if (c == u'&') {
            qsizetype semi = i + 1;
            // The body may have at most 11 characters; the bound also keeps a text full of "&"
            // without ";" from being searched to its end each time.
            while (semi < n && semi - i <= 12 && html[semi] != u';')
                ++semi;
            if (semi < n && html[semi] == u';' && semi > i + 1 && semi - i <= 12) {
                if (const auto decoded = decode_entity(QStringView(html).mid(i + 1, semi - i - 1))) {
                    // Goes through text(), not blank(), so every decoded no-break space is
                    // written, even several in a row; only the final trim can remove it.
                    out.text(*decoded);
                    i = semi + 1;
                    continue;
                }
            }
            out.text(u"&");
            ++i;
            continue;
        }
        if (is_html_space(c)) {
            if (pre > 0) {
                // The "\r" of a "\r\n" pair is dropped below, so the pair gives one line break.
                if (c == u'\n')
                    out.line_break();
                else if (c != u'\r')
                    out.text(QStringView(&html.constData()[i], 1));
            } else
                out.blank();
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && html[j] != u'<' && html[j] != u'&' && !is_html_space(html[j]))
            ++j;
        out.text(QStringView(html).mid(i, j - i));
        i = j;
    }
    return out.finish();
}

QString plain_to_html(const QString& text)
{
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    auto letter = [&](qsizetype k) { return k >= 0 && k < n && !text[k].isSpace(); };
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = text[k];
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            out += u"&quot;"_s;
            break;
        case u'\n':
            out += u"<br>"_s;
            break;
        case u' ':
            // In "a b" the space has a letter on both sides and stays. In "a  b" neither space
            // does, so both become &nbsp; and are not merged into one when read back.
            out += letter(k - 1) && letter(k + 1) ? u" "_s : u"&nbsp;"_s;
            break;
        default:
            // A tab becomes "&#9;", which is decoded back to a tab, while a literal one would be
            // read as an ordinary blank.
            if (c.isSpace() || c.unicode() < 0x20)
                out += u"&#%1;"_s.arg(c.unicode());
            else
                out += c;
        }
    }
    return out;
}

QStringList picture_sources(const QString& html)
{
    static const QRegularExpression img(u"<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"_s,
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QRegularExpressionMatch& m : img.globalMatch(html)) {
        // The groups are the double-quoted, single-quoted and bare forms, and one of them takes
        // part in a match. Testing the start, not the text, keeps src="" as an empty entry.
        for (int k = 1; k <= 3; ++k)
            if (m.capturedStart(k) >= 0) {
                out << m.captured(k).trimmed();
                break;
            }
    }
    return out;
}

QString picture_name(const QString& source)
{
    if (source.startsWith(u"data:"_s, Qt::CaseInsensitive))
        return u"встроенная картинка"_s;
    // The query and the folders are cut before decoding, so an encoded "/" or "?" inside the name
    // does not split it: "pics/a%20b.png?v=1" gives "a b.png".
    QString name = source.section(u'?', 0, 0).section(u'/', -1);
    name = QUrl::fromPercentEncoding(name.toUtf8());
    // A source ending in "/" has no last part and is named in full.
    return name.isEmpty() ? source : name;
}
