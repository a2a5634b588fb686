/*
 * Turns a table of points and curve samples into CSV bytes, and CSV bytes back into point rows.
 * Writing runs from write_csv_file through csv_bytes, which builds its cells with header_text and
 * csv_number. Reading runs from read_csv_file through csv_rows, where csv_records splits the
 * decoded text and rows_from_records picks the rows. No state is kept between calls.
 */
#include "graphs/csv_file.h"

#include "storage/error.h"
#include "storage/file_io.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// 67,108,864 bytes. The refusal text in read_csv_file names 64 MB too, so the two have to change
// together.
constexpr std::size_t MAX_CSV_SIZE = std::size_t(64) * 1024 * 1024;

QString header_text(const QString& name)
{
    // The apostrophe goes in before the quoting, so it ends up inside the quotes: =a;b becomes
    // "'=a;b".
    QString text = name;
    if (!text.isEmpty()
        && (text.front() == u'=' || text.front() == u'+' || text.front() == u'-' || text.front() == u'@'))
        text.prepend(u'\'');
    if (text.contains(u';') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        text = u'"' + text.replace(u"\""_s, u"\"\""_s) + u'"';
    return text;
}

// The separator of a CSV text: the first of ";", tab and "," that occurs outside quotes.
QChar separator_of(const QString& text)
{
    bool quoted = false;
    // A tab is just remembered, because a ";" further on still outranks it; a ";" ends the search
    // at once. A doubled quote flips `quoted` twice and so changes nothing.
    bool tab = false;
    for (const QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u';')
            return u';';
        else if (!quoted && c == u'\t')
            tab = true;
    }
    return tab ? u'\t' : u',';
}

std::vector<QStringList> csv_records(const QString& text)
{
    const QChar separator = separator_of(text);
    std::vector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    // True once the current line holds a character, a separator or an opening quote. It lets a
    // last line without a line ending count, while a final line break adds no extra record.
    bool record_open = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != u'"')
                field += c;
            else if (i + 1 < n && text[i + 1] == u'"')
                field += text[++i];
            else
                quoted = false;
            continue;
        }
        // A quote opens a quoted field just when nothing but blanks came before it, and those
        // blanks are dropped. Later in a field it is an ordinary character.
        if (c == u'"' && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
            record_open = true;
        } else if (c == separator) {
            fields.append(field);
            field.clear();
            record_open = true;
        } else if (c == u'\n' || c == u'\r') {
            fields.append(field);
            records.push_back(fields);
            fields.clear();
            field.clear();
            record_open = false;
            // CRLF is taken as one line end; otherwise its LF would add a blank record after each
            // line.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else {
            field += c;
            record_open = true;
        }
    }
    if (record_open) {
        fields.append(field);
        records.push_back(fields);
    }
    return records;
}

const QString WRITE_FAILED = u"Не удалось сохранить файл CSV «%1»: %2."_s;

[[noreturn]] void write_failed(const QString& path, const char* technical, const QString& reason)
{
    // Both values go into one arg call, so a "%2" inside the path is not taken for the place of
    // the reason.
    throw AppError("cannot write CSV " + path.toStdString() + ": " + technical, WRITE_FAILED.arg(path, reason));
}

} // namespace

QString csv_number(double value)
{
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value > 0 ? u"inf"_s : u"-inf"_s;
    char buffer[64];
    // Without a format or precision to_chars gives the shortest text that reads back exactly,
    // whatever the locale. It writes no terminating zero, hence the explicit length.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    text.replace(u'.', u',');
    return text;
}

QByteArray csv_bytes(const CsvTable& table)
{
    const QString x_name = table.x_name.trimmed().isEmpty() ? u"X"_s : table.x_name.trimmed();
    const QString y_name = table.y_name.trimmed().isEmpty() ? u"Y"_s : table.y_name.trimmed();
    // A value without a partner in the other list is dropped, so the indexing below stays in range
    // for lists of unequal length.
    const std::size_t points = std::min(table.xs.size(), table.ys.size());
    const std::size_t samples = std::min(table.curve_xx.size(), table.curve_yy.size());

    QString text = header_text(x_name) + u';' + header_text(y_name);
    if (samples > 0)
        text += u';' + header_text(x_name + u" (кривая)"_s) + u';' + header_text(y_name + u" (кривая)"_s);
    text += u"\r\n"_s;
    for (std::size_t i = 0; i < std::max(points, samples); ++i) {
        // Past the last point a lone ";" stands for two empty fields, which keeps the curve in
        // columns three and four: ";;1;2".
        if (i < points)
            text += csv_number(table.xs[i]) + u';' + csv_number(table.ys[i]);
        else
            text += u';';
        if (i < samples)
            text += u';' + csv_number(table.curve_xx[i]) + u';' + csv_number(table.curve_yy[i]);
        text += u"\r\n"_s;
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

ReadRows csv_rows(const QByteArray& bytes)
{
    // The encoding is detected from the byte-order mark; bytes without one are read as UTF-8.
    QStringDecoder decoder(QStringDecoder::encodingForData(bytes).value_or(QStringDecoder::Utf8));
    const QString text = decoder.decode(bytes);
    return rows_from_records(csv_records(text));
}

ReadRows read_csv_file(const QString& path)
{
    return csv_rows(read_file(
        path, MAX_CSV_SIZE, u"Не удалось открыть файл CSV «%1»: %2."_s, u"файл больше 64 МБ — это не таблица точек"_s));
}

void write_csv_file(const QString& path, const CsvTable& table)
{
    const QByteArray bytes = csv_bytes(table);
    // The file module refuses these too; here they get the words a pupil knows.
    const QFileInfo info(path);
    // A folder at `path` or a missing parent folder passes both checks and is left to
    // write_file_atomically.
    if (info.exists() && !info.isDir() && !info.isWritable())
        write_failed(path, "read-only", u"файл защищён от записи"_s);
    const QFileInfo folder(info.absolutePath());
    if (folder.isDir() && !folder.isWritable())
        write_failed(path, "folder not writable", u"нет доступа к папке"_s);
    write_file_atomically(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), WRITE_FAILED);
}
