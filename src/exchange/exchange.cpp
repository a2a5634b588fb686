/*
 * Picks the reader or writer for a file and words the outcome for the teacher. An import goes from
 * import_file, which reads the bytes under the size limit and settles the format, to
 * import_questions, which passes them to that format's reader. An export is first built as a whole
 * text by export_lab and then written by export_file. The report and summary functions turn the
 * results into Russian sentences, with plural choosing the word form for each count.
 */
#include "exchange/exchange.h"

#include "exchange/aiken.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "storage/error.h"
#include "storage/file_io.h"
#include "storage/file_kind.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <span>

using namespace Qt::Literals::StringLiterals;

namespace {

// Russian chooses the form by the last two digits: 1 and 21 take `one`, 3 and 22 take `few`, 0, 5
// and 11 take `many`.
QString plural(qsizetype n, const QString& one, const QString& few, const QString& many)
{
    const qsizetype tens = n % 100;
    const qsizetype units = n % 10;
    // Must come before the tests of the last digit: 112 ends in 2, but its last two digits are 12,
    // so it takes `many`.
    if (tens >= 11 && tens <= 14)
        return many;
    if (units == 1)
        return one;
    if (units >= 2 && units <= 4)
        return few;
    return many;
}

QString questions_word(qsizetype n) { return plural(n, u"вопрос"_s, u"вопроса"_s, u"вопросов"_s); }

// A message box with hundreds of lines runs off the screen: the reports list
// this many questions and count the rest.
constexpr std::size_t LISTED = 20;

// For 23 entries the text says 3 more; for 20 or fewer it is empty, so callers append it without a
// test.
QString and_more(std::size_t count) { return count > LISTED ? u"\n• и ещё %1"_s.arg(count - LISTED) : QString(); }

} // namespace

std::optional<ExchangeFormat> format_of_name(const QString& path)
{
    // The number from file_kind is cast straight to ExchangeFormat, so the entries of the filter
    // and of the enum must stay in the same order.
    if (const std::optional<int> kind = file_kind(path, EXCHANGE_FILE_FILTER))
        return static_cast<ExchangeFormat>(*kind);
    return std::nullopt;
}

ExchangeFormat export_format(const QString& path)
{
    if (const std::optional<ExchangeFormat> format = format_of_name(path))
        return *format;
    throw AppError("export to " + path.toStdString() + ": no known file name ending",
        u"По имени файла «%1» не понять формат. Имя должно кончаться на .gift (GIFT), .txt (Aiken) "
        u"или .xml (Moodle XML). Файл не записан."_s.arg(QFileInfo(path).fileName()));
}

ExchangeFormat guess_format(const QString& path, std::string_view bytes)
{
    // Aiken is written as .txt, but a .txt to be read may as well hold GIFT.
    const std::optional<ExchangeFormat> named = format_of_name(path);
    // The endings .gift and .xml settle the format without a look at the content.
    if (named && *named != ExchangeFormat::Aiken)
        return *named;
    const std::string_view head = bytes.substr(0, 4096);
    // Only a name without a known ending can lead here to Moodle XML; a .txt is taken for Aiken or
    // GIFT.
    if (!named && head.find("<quiz") != std::string_view::npos)
        return ExchangeFormat::MoodleXml;
    // The multiline option lets ^ and $ match at each line instead of only at the ends of the
    // whole text.
    static const QRegularExpression answer_line(u"^\\s*ANSWER\\s*:\\s*[A-Z]\\s*$"_s,
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    // Decodes at most the first 1 MiB, which bounds the work on a large file. A character split by
    // the cut is replaced by fromUtf8 and does not disturb the match. An ANSWER line that first
    // appears later goes unseen, and the file then counts as GIFT.
    const QString text
        = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 1 << 20)));
    return answer_line.match(text).hasMatch() ? ExchangeFormat::Aiken : ExchangeFormat::Gift;
}

ImportResult import_questions(std::string_view bytes, ExchangeFormat format, ImportProgress* progress)
{
    check_import_size(static_cast<std::int64_t>(bytes.size()), format);
    switch (format) {
    case ExchangeFormat::Gift:
        return import_gift(bytes, progress);
    case ExchangeFormat::Aiken:
        return import_aiken(bytes, progress);
    case ExchangeFormat::MoodleXml:
        return import_moodle_xml(bytes, progress);
    }
    // Reached only by a value outside the enum. As the switch has no default, a compiler can warn
    // when a new format lacks its case.
    return {};
}

ImportResult import_file(const QString& path, std::optional<ExchangeFormat> format, ImportProgress* progress)
{
    // A chosen "file" may be a FIFO or a device: it is refused at once, neither
    // waited on nor read without end.
    const QByteArray bytes
        = read_file(path, static_cast<std::size_t>(MAX_IMPORT_BYTES), u"Не удалось открыть файл «%1»: %2"_s,
            u"файл слишком велик, импортируются файлы до %1 МБ"_s.arg(MAX_IMPORT_BYTES >> 20));
    // A view into `bytes`, not a copy: `bytes` has to live until import_questions returns.
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return import_questions(text, format.value_or(guess_format(path, text)), progress);
}

ExportResult export_lab(const Lab& lab, ExchangeFormat format)
{
    switch (format) {
    case ExchangeFormat::Gift:
        return export_gift(lab);
    case ExchangeFormat::Aiken:
        return export_aiken(lab);
    case ExchangeFormat::MoodleXml:
        return export_moodle_xml(lab);
    }
    return {};
}

ExportResult export_file(const Lab& lab, ExchangeFormat format, const QString& path)
{
    // The text is complete before the file is touched, so a writer that throws leaves the old file
    // as it was.
    ExportResult result = export_lab(lab, format);
    write_file_atomically(path, result.text, u"Не удалось сохранить файл экспорта «%1»: %2."_s);
    return result;
}

ImportReport import_report(const ImportResult& result)
{
    const qsizetype done = static_cast<qsizetype>(result.questions.size());
    const qsizetype skipped = static_cast<qsizetype>(result.skipped.size());
    const qsizetype losses = static_cast<qsizetype>(result.losses.size());
    ImportReport report;
    report.summary = u"Импортировано %1 %2."_s.arg(done).arg(questions_word(done));
    if (skipped > 0)
        report.summary += u" Пропущено %1 %2: в тесте бывают только вопросы с одним верным ответом."_s.arg(skipped).arg(
            questions_word(skipped));
    // The verb agrees with the count as well: 21 gives «Импортирован 21 вопрос», 5 gives
    // «Импортировано 5 вопросов».
    if (losses > 0)
        report.summary += u" %1 %2 без своих картинок: в вопросе бывает одна картинка, вложенная в файл."_s
                              .arg(plural(losses, u"Импортирован"_s, u"Импортировано"_s, u"Импортировано"_s))
                              .arg(u"%1 %2"_s.arg(losses).arg(questions_word(losses)));
    // The name is filled in by the last arg call on its own template, so a «%1» inside a title
    // stays as it is.
    const auto where = [](const SkippedQuestion& s) {
        QString text = u"строка %1"_s.arg(s.line);
        if (!s.name.isEmpty())
            text += u" («%1»)"_s.arg(s.name);
        return text;
    };
    for (const SkippedQuestion& s : result.skipped)
        report.items << where(s) + u": "_s + s.reason;
    for (const SkippedQuestion& s : result.losses)
        report.items << where(s) + u": импортирован, но "_s + s.reason;
    return report;
}

QString import_summary(const ImportResult& result)
{
    const ImportReport report = import_report(result);
    QString text = report.summary;
    // first() must not be asked for more than the list holds, hence the min. Skipped questions and
    // losses share the 20 places, the skipped ones first.
    for (const QString& item : report.items.first(std::min<qsizetype>(report.items.size(), LISTED)))
        text += u"\n• "_s + item;
    return text + and_more(static_cast<std::size_t>(report.items.size()));
}

QString export_summary(const ExportResult& result)
{
    const qsizetype left = static_cast<qsizetype>(result.left_out.size());
    QString text = u"Записано %1 %2."_s.arg(result.exported).arg(questions_word(result.exported));
    if (left > 0) {
        text += u" Не записано %1 %2:"_s.arg(left).arg(questions_word(left));
        // The reason is filled in last, because a further arg call would also replace a mark such
        // as «%1» inside it.
        for (const ExportNote& note : std::span(result.left_out).first(std::min(result.left_out.size(), LISTED)))
            text += u"\n• вопрос %1: %2"_s.arg(note.number).arg(note.reason);
        text += and_more(result.left_out.size());
    }
    // Losses have a limit of their own, so up to 20 of them can follow up to 20 left-out
    // questions.
    for (const ExportNote& note : std::span(result.losses).first(std::min(result.losses.size(), LISTED)))
        text += u"\n• вопрос %1 записан, но %2"_s.arg(note.number).arg(note.reason);
    return text + and_more(result.losses.size());
}
