#include "graphs/csv_file.h"

#include "storage/error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 MAX_CSV_SIZE = 64LL * 1024 * 1024;

QString header_text(const QString& name)
{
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

QString file_reason(const QFileInfo& info)
{
    if (info.isDir())
        return u"на этом месте папка, а не файл"_s;
    if (!info.exists())
        return u"файл не найден"_s;
    if (!info.isReadable())
        return u"нет доступа к файлу"_s;
    return u"ошибка чтения"_s;
}

[[noreturn]] void read_failed(const QString& path, const QString& technical, const QString& reason)
{
    throw AppError("cannot read CSV " + path.toStdString() + ": " + technical.toStdString(),
        u"Не удалось открыть файл CSV «%1»: %2."_s.arg(path, reason));
}

[[noreturn]] void write_failed(const QString& path, const QString& technical, const QString& reason)
{
    throw AppError("cannot write CSV " + path.toStdString() + ": " + technical.toStdString(),
        u"Не удалось сохранить файл CSV «%1»: %2."_s.arg(path, reason));
}

} // namespace

QString csv_number(double value)
{
    if (std::isnan(value))
        return u"nan"_s;
    if (std::isinf(value))
        return value > 0 ? u"inf"_s : u"-inf"_s;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    text.replace(u'.', u',');
    return text;
}

QByteArray csv_bytes(const CsvTable& table)
{
    const QString x_name = table.x_name.trimmed().isEmpty() ? u"X"_s : table.x_name.trimmed();
    const QString y_name = table.y_name.trimmed().isEmpty() ? u"Y"_s : table.y_name.trimmed();
    const std::size_t points = std::min(table.xs.size(), table.ys.size());
    const std::size_t samples = std::min(table.curve_xx.size(), table.curve_yy.size());

    QString text = header_text(x_name) + u';' + header_text(y_name);
    if (samples > 0)
        text += u';' + header_text(x_name + u" (кривая)"_s) + u';' + header_text(y_name + u" (кривая)"_s);
    text += u"\r\n"_s;
    for (std::size_t i = 0; i < std::max(points, samples); ++i) {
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
    QStringDecoder decoder(QStringDecoder::encodingForData(bytes).value_or(QStringDecoder::Utf8));
    const QString text = decoder.decode(bytes);
    return rows_from_records(csv_records(text));
}

ReadRows read_csv_file(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        read_failed(path, u"is a folder"_s, file_reason(info));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        read_failed(path, file.errorString(), file_reason(info));
    if (file.size() > MAX_CSV_SIZE)
        read_failed(path, u"larger than 64 MiB"_s, u"файл больше 64 МБ — это не таблица точек"_s);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        read_failed(path, file.errorString(), u"ошибка чтения"_s);
    return csv_rows(bytes);
}

void write_csv_file(const QString& path, const CsvTable& table)
{
    const QByteArray bytes = csv_bytes(table);
    const QFileInfo info(path);
    if (info.isDir())
        write_failed(path, u"is a folder"_s, u"на этом месте папка, а не файл"_s);
    // A read-only file stays read-only: it is not replaced behind its owner's back.
    if (info.exists() && !info.isWritable())
        write_failed(path, u"read-only"_s, u"файл защищён от записи"_s);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QFileInfo folder(info.absolutePath());
        const QString reason = !folder.exists() ? u"папка не найдена"_s
            : !folder.isWritable()              ? u"нет доступа к папке"_s
                                                : u"файл нельзя создать"_s;
        write_failed(path, file.errorString(), reason);
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString technical = file.errorString();
        file.cancelWriting();
        write_failed(path, technical, u"ошибка записи (возможно, на диске нет места)"_s);
    }
    if (!file.commit())
        write_failed(path, file.errorString(), u"ошибка записи (возможно, на диске нет места)"_s);
}
