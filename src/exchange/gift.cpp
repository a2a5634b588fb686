/*
 * Turns GIFT text into questions and writes a `Lab` back out as GIFT. Import runs in two passes:
 * the lines are first gathered into blocks, then `parse_block` judges each block, handing choices
 * to `parse_choices`. Broken structure ends the whole import through `Block::refuse`, while a
 * well-formed question of an unsupported kind is only listed as skipped. Escapes stay in the text
 * until braces and marks have been located, since `find_unescaped` needs the backslashes;
 * `unescape` runs on the cut-out pieces afterwards. Export uses `escape` and explicit markers so
 * that its output splits and reads the same way.
 */
#include "exchange/gift.h"

#include "exchange/plain_text.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto GIFT = ExchangeFormat::Gift;

// One question of the file: its lines joined by line breaks, each line trimmed,
// with where every line came from so that an error names the file's line.
struct Block {
    QString text;
    struct Origin {
        qsizetype offset; // in `text`
        std::int64_t line;
        std::int64_t indent; // letters trimmed off the start of the line
    };
    std::vector<Origin> origins;

    // Maps a position in `text` back to the file and never returns. The last origin at or before
    // `at` is the line it came from. With "Hello" followed by "  ab}c", the second line has offset
    // 6 and indent 2, so the brace at 8 is reported in column 2 + (8 - 6) + 1 = 5. `origins` must
    // not be empty.
    [[noreturn]] void refuse(qsizetype at, const QString& reason) const
    {
        Origin where = origins.front();
        for (const Origin& o : origins)
            if (o.offset <= at)
                where = o;
        refuse_file(GIFT, where.line, where.indent + (at - where.offset) + 1, reason);
    }
    std::int64_t line() const { return origins.front().line; }
};

// The position of the first `what` at or after `from` that is not escaped by a
// backslash, or -1.
qsizetype find_unescaped(const QString& s, QStringView what, qsizetype from, qsizetype to = -1)
{
    if (to < 0)
        to = s.size();
    for (qsizetype i = from; i < to; ++i) {
        // Skips the backslash together with the letter after it, so in `\\=` the two backslashes
        // pair up and the "=" still counts as unescaped.
        if (s[i] == u'\\') {
            ++i;
            continue;
        }
        // A match has to fit wholly before `to`; a "::" that straddles the bound is not found.
        if (QStringView(s).mid(i).startsWith(what) && i + what.size() <= to)
            return i;
    }
    return -1;
}

// Resolves the escapes in one pass, so a letter produced by one escape cannot begin another. A
// backslash before any other letter, or at the very end, is kept: `\%` stays as two letters.
QString unescape(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const QChar next = s[i + 1];
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (QStringView(u"\\~=#{}:").contains(next)) {
                out += next;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The counterpart of `unescape`. Line breaks must go out as the two letters `\n`, because a real
// blank line inside a question would split it on import; CR LF gives one break, not two.
QString escape(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (QStringView(u"\\~=#{}:").contains(c)) {
            out += u'\\';
            out += c;
        } else if (c == u'\r') {
            if (i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
            out += u"\\n"_s;
        } else if (c == u'\n')
            out += u"\\n"_s;
        else
            out += c;
    }
    return out;
}

// The format marker a text may start with: [html], [plain], [markdown] or [moodle].
const QRegularExpression& format_marker()
{
    static const QRegularExpression re(
        u"^\\[(html|plain|markdown|moodle)\\]"_s, QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The plain text of an unescaped, trimmed `text` written in `format`.
QString in_format(const QString& text, const QString& format) { return format == u"html" ? html_to_plain(text) : text; }

// HTML would read these characters as markup, so a text holding them goes out
// marked [plain].
bool html_would_misread(const QString& text)
{
    return text.contains(u'<') || text.contains(u'>') || text.contains(u'&');
}

// The outcome for one block: either `question` is set, or `skip_reason` tells why it was left out.
// `name` is what the skipped list shows.
struct Parsed {
    std::optional<Question> question;
    QString name;
    QString skip_reason;
};

// The answers block of a multiple-choice question (it holds a "~"). An option is
// in the `format` of its question unless it starts with a marker of its own.
Parsed parse_choices(const Block& block, qsizetype open, qsizetype close, const QString& format, Question question)
{
    const QString& s = block.text;
    // Positions of the unescaped "~" and "=" signs; each opens an option that runs to the next
    // mark or to the closing brace. The caller has already found a "~" here, so the list is not
    // empty and `front()` below is valid.
    std::vector<qsizetype> marks;
    for (qsizetype i = open + 1; i < close; ++i) {
        if (s[i] == u'\\') {
            ++i;
            continue;
        }
        if (s[i] == u'~' || s[i] == u'=')
            marks.push_back(i);
    }
    qsizetype junk = open + 1;
    // Needs no bound of its own: the closing brace is not a space and stops it.
    while (s[junk].isSpace())
        ++junk;
    if (junk < marks.front())
        block.refuse(junk, u"текст перед первым вариантом ответа (варианты начинаются с = или ~)"_s);
    static const QRegularExpression weight_re(u"^%(-?\\d+(?:[.,]\\d+)?)%"_s);
    int right = 0;
    for (std::size_t k = 0; k < marks.size(); ++k) {
        const qsizetype start = marks[k] + 1;
        const qsizetype end = k + 1 < marks.size() ? marks[k + 1] : close;
        // Feedback after an unescaped "#" is dropped; only what stands before it is the option's
        // text.
        qsizetype text_end = find_unescaped(s, u"#", start, end);
        if (text_end < 0)
            text_end = end;
        QString raw = s.mid(start, text_end - start).trimmed();
        // The mark gives the default weight and an explicit one replaces it: "~%100%Paris" is
        // right, "=%50%Paris" is partial credit and makes the whole question skipped.
        double weight = s[marks[k]] == u'=' ? 100 : 0;
        if (const auto m = weight_re.match(raw); m.hasMatch()) {
            weight = m.captured(1).replace(u',', u'.').toDouble();
            raw = raw.mid(m.capturedLength()).trimmed();
        }
        if (std::abs(weight - 100) < 1e-9) {
            ++right;
            // The option is appended further down, so the present size is the index it will get.
            question.correct = static_cast<std::int64_t>(question.answers.size());
        } else if (weight >= 1e-9) // a negative weight is the penalty of a wrong option
            return { std::nullopt, {}, u"варианты с частичными баллами (%1%) не поддерживаются"_s.arg(weight) };
        QString option_format = format;
        // Tested after the weight has been cut off, so "=%100%[html]<b>x</b>" has both read. Lower
        // case is needed because the marker matches in any case and `in_format` compares exactly.
        if (const auto m = format_marker().match(raw); m.hasMatch()) {
            option_format = m.captured(1).toLower();
            raw = raw.mid(m.capturedLength());
        }
        question.answers.push_back(in_format(unescape(raw).trimmed(), option_format).toStdString());
    }
    if (right == 0)
        return { std::nullopt, {}, u"нет верного ответа"_s };
    if (right > 1)
        return { std::nullopt, {}, u"несколько верных ответов (%1)"_s.arg(right) };
    return { std::move(question), {}, {} };
}

Parsed parse_block(const Block& block)
{
    const QString& s = block.text;
    qsizetype i = 0;
    QString title;
    if (s.startsWith(u"::"_s)) {
        const qsizetype end = find_unescaped(s, u"::", 2);
        if (end < 0)
            block.refuse(0, u"название вопроса не закрыто знаками ::"_s);
        title = unescape(QStringView(s).mid(2, end - 2)).trimmed();
        i = end + 2;
    }
    while (i < s.size() && s[i].isSpace())
        ++i;
    // Without a marker the text is taken as written: a "<b>" in it stays three visible letters.
    QString format = u"moodle"_s;
    if (const auto m = format_marker().match(QStringView(s).mid(i)); m.hasMatch()) {
        format = m.captured(1).toLower();
        i += m.capturedLength();
    }
    const qsizetype open = find_unescaped(s, u"{", i);
    // The search stops at the opening brace, because a closing one after it belongs to the answers
    // block. Without an opening brace the whole rest is searched.
    const qsizetype stray = find_unescaped(s, u"}", i, open < 0 ? -1 : open);
    if (stray >= 0)
        block.refuse(stray, u"закрывающая скобка } без открывающей {"_s);

    auto text_of = [&](QStringView raw) { return in_format(unescape(raw).trimmed(), format); };
    if (open < 0) {
        const QString text = text_of(QStringView(s).mid(i));
        return { std::nullopt, title.isEmpty() ? short_name(text) : title,
            u"описание (не вопрос): нет вариантов ответа в скобках { }"_s };
    }
    const qsizetype close = find_unescaped(s, u"}", open + 1);
    if (close < 0)
        block.refuse(open, u"блок ответов { не закрыт скобкой } до пустой строки"_s);
    // This check and the loop after it leave exactly one unescaped pair of braces in the question,
    // which the cutting below relies on.
    if (const qsizetype inner = find_unescaped(s, u"{", open + 1, close); inner >= 0)
        block.refuse(inner, u"скобка { внутри блока ответов"_s);
    for (const auto* brace : { u"{", u"}" })
        if (const qsizetype again = find_unescaped(s, brace, close + 1); again >= 0)
            block.refuse(again, u"второй блок ответов в одном вопросе (вопросы разделяются пустой строкой)"_s);

    Question question;
    question.points = 1;
    QString text = text_of(QStringView(s).mid(i, open - i));
    const QString after = text_of(QStringView(s).mid(close + 1));
    // Fills the gap of a missing-word question: "Paris is in {=France ~Spain} today" becomes
    // "Paris is in _____ today". Both halves are already trimmed, so the spaces are added here.
    if (!after.isEmpty())
        text = text.isEmpty() ? u"_____ "_s + after : text + u" _____ "_s + after;
    question.question = text.toStdString();
    const QString name = title.isEmpty() ? short_name(text) : title;

    const QString content = s.mid(open + 1, close - open - 1);
    const QString bare = content.trimmed();
    auto skip = [&](const QString& reason) { return Parsed { std::nullopt, name, reason }; };
    if (bare.isEmpty())
        return skip(question_kind(u"essay"_s));
    // The order of these tests decides the kind. A leading "#" is tested before "~", and "~"
    // before true/false and "->", so an option whose text holds "->" is still a choice.
    if (bare.startsWith(u'#'))
        return skip(question_kind(u"numerical"_s));
    if (find_unescaped(content, u"~", 0) >= 0) {
        Parsed parsed = parse_choices(block, open, close, format, std::move(question));
        parsed.name = name;
        return parsed;
    }
    qsizetype feedback = find_unescaped(content, u"#", 0);
    // Cuts off feedback before comparing, so "{T#wrong#right}" gives "T". The comparison ignores
    // case, and the first letter then picks the index: 0 for true, 1 for false.
    const QString verdict = content.left(feedback < 0 ? content.size() : feedback).trimmed().toUpper();
    if (verdict == u"T" || verdict == u"TRUE" || verdict == u"F" || verdict == u"FALSE") {
        question.answers = { "Верно", "Неверно" };
        question.correct = verdict.startsWith(u'T') ? 0 : 1;
        return { std::move(question), name, {} };
    }
    if (find_unescaped(content, u"->", 0) >= 0)
        return skip(question_kind(u"matching"_s));
    // What is left has neither "~" nor "->", such as "{=Paris}" or "{=Paris =paris}".
    return skip(question_kind(u"shortanswer"_s));
}

} // namespace

ImportResult import_gift(std::string_view bytes, ImportProgress* progress)
{
    check_import_size(static_cast<std::int64_t>(bytes.size()), GIFT);
    const QString text = decode_utf8(bytes, GIFT);
    refuse_control_characters(text, GIFT);
    const QStringList lines = text.split(u'\n');

    std::vector<Block> blocks;
    Block current;
    // Closes the block being gathered. An empty one is not stored, so several blank lines in a row
    // do no harm, and `current` is made anew because it may have been moved from.
    auto finish = [&] {
        if (!current.text.isEmpty())
            blocks.push_back(std::move(current));
        current = Block {};
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        if (n % 4096 == 0)
            advance(progress, n, lines.size(), 0, 300);
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            finish();
            continue;
        }
        // Does not close the block: a comment between two lines of a question leaves it whole, and
        // the stored line numbers still point to the right places.
        if (trimmed.startsWith(u"//"_s))
            continue;
        if (trimmed.startsWith(u"$CATEGORY:"_s, Qt::CaseInsensitive)) {
            finish();
            continue;
        }
        if (!current.text.isEmpty())
            current.text += u'\n';
        qsizetype indent = 0;
        // The line holds something other than spaces, as the trimmed text was not empty, so this
        // stops inside it.
        while (line[indent].isSpace())
            ++indent;
        // Recorded after the joining line break and before the text is added, so the offset is
        // that of the line's first letter.
        current.origins.push_back({ current.text.size(), n + 1, indent });
        current.text += trimmed;
    }
    // The last question may end with the file instead of a blank line.
    finish();

    ImportResult result;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        if (k % 1024 == 0)
            advance(progress, static_cast<std::int64_t>(k), static_cast<std::int64_t>(blocks.size()), 300, 1000);
        const Block& block = blocks[k];
        Parsed parsed = parse_block(block);
        if (parsed.question)
            result.questions.push_back(std::move(*parsed.question));
        else
            result.skipped.push_back({ block.line(), parsed.name, parsed.skip_reason });
    }
    return result;
}

ExportResult export_gift(const Lab& lab)
{
    ExportResult result;
    // `simplified` folds line breaks in the name into spaces; a second line would fall outside the
    // comment and be read as a question.
    QString out = u"// Тест «%1»\n"_s.arg(QString::fromStdString(lab.name).simplified());
    // Returns the reason a question cannot be written, or an empty string when it can.
    const auto refused = [](const Question& q) {
        if (QString why = unexportable_reason(q); !why.isEmpty())
            return why;
        // One option and no wrong one reads back as a short-answer question.
        return q.answers.size() < 2 ? u"в GIFT у вопроса с выбором не меньше двух вариантов"_s : QString();
    };
    export_each(lab, result, refused, [&](int number, const Question& q) {
        if (q.image)
            result.losses.push_back({ number, u"без картинки: в GIFT картинки не переносятся"_s });
        const QString text = QString::fromStdString(q.question);
        // The title keeps a text that starts with "//" or "$CATEGORY:" from
        // reading as a comment; [plain] keeps one that starts with "[" as text,
        // and keeps other systems, to which a text without a marker is HTML,
        // from reading markup in the text or in the options it applies to.
        out += u"\n::Вопрос %1::"_s.arg(number);
        const bool markup = html_would_misread(text) || std::ranges::any_of(q.answers, [](const std::string& a) {
            return html_would_misread(QString::fromStdString(a));
        });
        if (text.trimmed().startsWith(u'[') || markup)
            out += u"[plain]"_s;
        out += escape(text) + u"{\n"_s;
        // One option per line. Its mark keeps the line from being blank even when the answer is
        // empty, so the block is not cut in two.
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            const bool right = static_cast<std::int64_t>(a) == q.correct;
            const QString answer = QString::fromStdString(q.answers[a]);
            out += right ? u"\t="_s : u"\t~"_s;
            // Import strips a single weight, so the answer "%50% off" written as "~%0%%50% off"
            // comes back whole. The added weight repeats what the mark already says. In the same
            // way one added "[plain]" shields an answer that starts with a marker.
            if (answer.startsWith(u'%')) // would read as a weight
                out += right ? u"%100%"_s : u"%0%"_s;
            else if (format_marker().match(answer.trimmed()).hasMatch()) // would read as the option's format
                out += u"[plain]"_s;
            out += escape(answer) + u'\n';
        }
        out += u"}\n"_s;
    });
    result.text = out.toStdString();
    return result;
}
