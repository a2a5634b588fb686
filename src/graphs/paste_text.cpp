/*
 * Turns clipboard text into pairs of entry texts and words the message about the outcome.
 * parse_pasted_rows picks one separator for the whole text, cuts it into records and hands these
 * to rows_from_records, which drops blank and header records and puts the kept fields through
 * entry_text. There parse_number only decides which form of the text is kept; its double is
 * discarded. No state outlives a call.
 */
#include "graphs/paste_text.h"

#include "graphs/number_text.h"

using namespace Qt::Literals::StringLiterals;

namespace {

bool is_digit(QChar c) { return c >= u'0' && c <= u'9'; }

// Spaces a spreadsheet puts between digit groups, ordinary or non-breaking.
bool is_group_space(QChar c) { return c == u' ' || c == u'\u00a0' || c == u'\u202f' || c == u'\u2009'; }

// «1 000 000,5» → «1000000,5»: a space counts as a group space only between a
// digit and exactly three digits, so that «1 2» stays two numbers' worth of text
// and is not read as 12.
QString without_group_spaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // In «1 000 000» both spaces go: each has a digit before it and exactly three after. In «1
        // 0000» the fourth digit keeps the space. The test of i + 3 against n comes before the
        // reads ahead, so they stay inside the text.
        if (is_group_space(text[i]) && i > 0 && is_digit(text[i - 1]) && i + 3 < n && is_digit(text[i + 1])
            && is_digit(text[i + 2]) && is_digit(text[i + 3]) && (i + 4 == n || !is_digit(text[i + 4])))
            continue;
        out += text[i];
    }
    return out;
}

QString unquoted(const QString& trimmed)
{
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Inside the quotes a doubled quote stands for one.
    if (trimmed.size() >= 2 && trimmed.front() == u'"' && trimmed.back() == u'"')
        return trimmed.sliced(1, trimmed.size() - 2).replace(u"\"\""_s, u"\""_s).trimmed();
    return trimmed;
}

// The text of one field as it goes into an entry.
QString entry_text(const QString& field)
{
    const QString trimmed = unquoted(field.trimmed());
    QString number = without_group_spaces(trimmed);
    // Every comma becomes a point, so «1,000,5» ends up with two points, fails parse_number and
    // stays as typed.
    number.replace(u',', u'.');
    number.replace(u'\u2212', u'-');
    return parse_number(number) ? number : trimmed;
}

bool is_number_field(const QStringList& record, qsizetype i)
{
    return i < record.size() && parse_number(entry_text(record[i])).has_value();
}

bool is_blank(const QStringList& record)
{
    // Text in a third column alone leaves the record blank. A record without fields is blank too,
    // which is what lets rows_from_records read record[0] unchecked.
    for (qsizetype i = 0; i < std::min<qsizetype>(record.size(), 2); ++i)
        if (!record[i].trimmed().isEmpty())
            return false;
    return true;
}

// The separators of field runs in a text without tabs and semicolons: any white
// space but the non-breaking kinds, which a spreadsheet uses inside a number.
bool is_separating_space(QChar c) { return c.isSpace() && (c == u' ' || !is_group_space(c)); }

QStringList space_separated(const QString& line)
{
    QStringList fields;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        // The extra pass at the line's end closes a field that reaches it; testing for the end
        // first keeps line[i] from being read there.
        const bool separator = i == line.size() || is_separating_space(line[i]);
        if (separator && start >= 0) {
            fields.append(line.sliced(start, i - start));
            start = -1;
        } else if (!separator && start < 0) {
            start = i;
        }
    }
    return fields;
}

} // namespace

ReadRows rows_from_records(const std::vector<QStringList>& records)
{
    ReadRows read;
    bool data_started = false;
    int headers = 0;
    for (const QStringList& record : records) {
        if (is_blank(record))
            continue;
        if (!data_started) {
            // One number in either column is enough to start the data, so «a;5» is already a row.
            if (!is_number_field(record, 0) && !is_number_field(record, 1)) {
                ++headers;
                continue;
            }
            data_started = true;
        }
        for (qsizetype i = 2; i < record.size(); ++i) {
            if (!record[i].trimmed().isEmpty()) {
                // Stopping at the first filled extra column counts a line once, however many more
                // it has.
                ++read.wide_lines;
                break;
            }
        }
        read.rows.push_back({ entry_text(record[0]), record.size() > 1 ? entry_text(record[1]) : QString() });
    }
    read.header_lines = headers;
    return read;
}

ReadRows parse_pasted_rows(const QString& clipboard)
{
    // A single tab anywhere settles the choice for all lines; semicolons are then ordinary
    // characters within a field.
    const QChar separator = clipboard.contains(u'\t') ? u'\t' : clipboard.contains(u';') ? u';' : u' ';
    std::vector<QStringList> records;
    qsizetype start = 0;
    const qsizetype n = clipboard.size();
    // The pass at i == n stores a last line without a line break. After a closing line break it
    // stores an empty record, which is_blank drops later.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && clipboard[i] != u'\n' && clipboard[i] != u'\r')
            continue;
        const QString line = clipboard.sliced(start, i - start);
        // With spaces as separators, «1 000 2» typed with ordinary spaces gives three fields; a
        // group space survives here only if it is non-breaking.
        records.push_back(separator == u' ' ? space_separated(line) : line.split(separator));
        if (i + 1 < n && clipboard[i] == u'\r' && clipboard[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    return rows_from_records(records);
}

QString read_rows_summary(const ReadRows& read)
{
    // Without rows, header_lines may still count the skipped text lines; the message leaves that
    // number out.
    if (read.rows.empty())
        return u"Числа не найдены: нужны строки из двух чисел, разделённых табуляцией, точкой с запятой или пробелом."_s;
    QString text = u"Добавлено строк: %1."_s.arg(read.rows.size());
    if (read.header_lines == 1)
        text += u" Пропущена строка заголовка."_s;
    else if (read.header_lines > 1)
        text += u" Пропущено строк заголовка: %1."_s.arg(read.header_lines);
    if (read.wide_lines > 0)
        text += u" Из строк с тремя и более столбцами взяты первые два."_s;
    return text;
}

bool looks_like_rows(const QString& clipboard)
{
    // Trimming first lets a single value copied with a line break after it, such as "5\n", still
    // pass for one value.
    const QString text = clipboard.trimmed();
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(u'\t') || text.contains(u';');
}
