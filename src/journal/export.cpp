/*
 * Turns journal attempts into spreadsheet files. For CSV, attempts_csv makes a row of texts per
 * attempt, csv_document quotes and joins them, and write_csv hands the bytes to
 * write_file_atomically. For XLSX, write_xlsx gives write_file_by_name a callback: write_book
 * fills a temporary file through three Sheet objects, which remember their first error, and the
 * finished file is then read back and checked. Both formats take their attempt headings from one
 * list, so a column added or moved has to change in that list, in attempts_csv and in write_book
 * together.
 */
#include "journal/export.h"

#include "journal/cell_text.h"
#include "journal/zip_check.h"
#include "storage/error.h"
#include "storage/file_io.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Divides as write_book does for its duration column, so both exports show the same figure.
QString duration_seconds(const Attempt& attempt) { return QString::number(attempt.duration_ms() / 1000); }

const QString FILE_FAILED = u"Не удалось сохранить файл «%1»: %2."_s;

// Thirteen headings, matched by position alone: attempts_csv lists its fields in this order, and
// write_book uses it for columns 0 to 12 and their widths.
const QStringList ATTEMPT_HEADINGS = {
    u"Дата и время"_s,
    u"Ученик"_s,
    u"Класс"_s,
    u"Тест"_s,
    u"Баллы"_s,
    u"Из"_s,
    u"Доля, %"_s,
    u"Оценка"_s,
    u"Длительность, с"_s,
    u"Состояние"_s,
    u"Компьютер"_s,
    u"Пользователь"_s,
    u"Номер попытки"_s,
};

} // namespace

QString csv_field(const QString& text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair goes on, or that pair would be doubled too:
    // a;"b" becomes "a;""b""".
    quoted.replace(u"\""_s, u"\"\""_s);
    return u"\""_s + quoted + u"\""_s;
}

QString csv_text(const QString& text)
{
    // A spreadsheet opening the file takes such a text for a formula, and a
    // formula can open links or run commands; the apostrophe keeps it a text.
    static const QString FORMULA_STARTS = u"=+-@\t\r"_s;
    // The emptiness test comes first because front() needs a character. A text of =A1 comes out as
    // '=A1.
    if (!text.isEmpty() && FORMULA_STARTS.contains(text.front()))
        return u"'"_s + text;
    return text;
}

// Fields are quoted here, so callers pass them unquoted; the formula guard is not applied here, so
// free text has to go through csv_text first.
QByteArray csv_document(const QList<QStringList>& rows)
{
    QString text;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& field : row)
            fields << csv_field(field);
        text += fields.join(u';') + u"\r\n"_s;
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QByteArray attempts_csv(const std::vector<Attempt>& attempts)
{
    QList<QStringList> rows { ATTEMPT_HEADINGS };
    // A missing share or grade becomes an empty field instead of being left out, which would shift
    // the later columns.
    for (const Attempt& a : attempts)
        rows << QStringList {
            finished_time_text(a),
            csv_text(a.pupil),
            csv_text(a.class_name),
            csv_text(a.test),
            points_text(a.score),
            points_text(a.max_score),
            a.share ? decimal_comma(*a.share, 1) : QString(),
            a.grade ? QString::number(*a.grade) : QString(),
            duration_seconds(a),
            completed_text(a),
            csv_text(a.computer),
            csv_text(a.system_user),
            a.id,
        };
    return csv_document(rows);
}

namespace {

// libxlsxwriter takes UTF-8 texts of at most 32 767 characters.
QByteArray xlsx_text(const QString& text) { return text.left(32767).toUtf8(); }

// One worksheet being filled. Its cell methods pass the library's result to check(), so write_book
// can fill a whole sheet and ask for error() once at the end. The worksheet and the formats belong
// to the workbook: nothing may be written through a Sheet after workbook_close.
class Sheet {
public:
    Sheet(lxw_workbook* book, const QString& name, lxw_format* heading)
        : sheet_(workbook_add_worksheet(book, xlsx_text(name).constData()))
        , heading_(heading)
    {
    }

    void headings(const QStringList& texts)
    {
        for (int col = 0; col < texts.size(); ++col)
            text(0, col, texts[col], heading_);
        worksheet_freeze_panes(sheet_, 1, 0);
    }

    void text(lxw_row_t row, int col, const QString& value, lxw_format* format = nullptr)
    {
        // Stored as a string cell, so a text such as =A1 is not run as a formula and needs no
        // apostrophe from csv_text.
        check(worksheet_write_string(sheet_, row, lxw_col_t(col), xlsx_text(value).constData(), format));
    }

    void number(lxw_row_t row, int col, double value, lxw_format* format = nullptr)
    {
        check(worksheet_write_number(sheet_, row, lxw_col_t(col), value, format));
    }

    // Whole numbers beyond 2^53 would lose digits as a spreadsheet number.
    void points(lxw_row_t row, int col, PointSum value)
    {
        // Both bounds are included: 9007199254740992 is still written as a number,
        // 9007199254740993 as text, and the same below zero.
        constexpr PointSum exact = PointSum(1) << 53;
        if (value >= -exact && value <= exact)
            number(row, col, points_to_double(value));
        else
            text(row, col, points_text(value));
    }

    void time(lxw_row_t row, int col, const QDateTime& value, lxw_format* format)
    {
        // A worksheet date carries no time zone, so the conversion to local time has to come
        // before the split into fields.
        const QDateTime local = value.toLocalTime();
        // Milliseconds go in as a fraction of the seconds: 7 s and 250 ms become 7.25.
        lxw_datetime when { local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
            local.time().minute(), local.time().second() + local.time().msec() / 1000.0 };
        check(worksheet_write_datetime(sheet_, row, lxw_col_t(col), &when, format));
    }

    void widths(const std::vector<double>& widths)
    {
        for (std::size_t col = 0; col < widths.size(); ++col)
            worksheet_set_column(sheet_, lxw_col_t(col), lxw_col_t(col), widths[col], nullptr);
    }

    lxw_error error() const { return error_; }

private:
    void check(lxw_error error)
    {
        // Only the first failure is kept; a later success or another failure does not replace it.
        if (error != LXW_NO_ERROR && error_ == LXW_NO_ERROR)
            error_ = error;
    }

    lxw_worksheet* sheet_;
    lxw_format* heading_;
    lxw_error error_ = LXW_NO_ERROR;
};

// The book just written at `file`, or nothing when it cannot be read.
QByteArray book_bytes(const std::string& file)
{
    RegularFile book(file);
    if (book.error() != 0)
        return {};
    QByteArray bytes(static_cast<qsizetype>(book.info().st_size), Qt::Uninitialized);
    // The buffer starts uninitialised, so it is cut to the number of bytes really read; a short
    // read leaves no garbage at the end.
    bytes.truncate(static_cast<qsizetype>(book.read(bytes.data(), static_cast<std::size_t>(bytes.size()))));
    return book.error() == 0 ? bytes : QByteArray();
}

// Writes the book to `file`; returns the first error of the library.
lxw_error write_book(
    const std::string& file, const std::vector<Attempt>& attempts, const std::vector<ItemStats>& analysis)
{
    lxw_workbook* book = workbook_new(file.c_str());
    if (book == nullptr)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    lxw_format* when = workbook_add_format(book);
    format_set_num_format(when, "dd.mm.yyyy hh:mm:ss");
    lxw_format* one_decimal = workbook_add_format(book);
    format_set_num_format(one_decimal, "0.0");
    lxw_format* two_decimals = workbook_add_format(book);
    format_set_num_format(two_decimals, "0.00");

    Sheet sheet(book, u"Попытки"_s, heading);
    sheet.headings(ATTEMPT_HEADINGS);
    sheet.widths({ 20, 28, 8, 28, 8, 8, 9, 8, 10, 11, 16, 14, 38 });
    lxw_row_t row = 1;
    for (const Attempt& a : attempts) {
        sheet.time(row, 0, a.finished, when);
        sheet.text(row, 1, a.pupil);
        sheet.text(row, 2, a.class_name);
        sheet.text(row, 3, a.test);
        sheet.points(row, 4, a.score);
        sheet.points(row, 5, a.max_score);
        // An absent share or grade leaves the cell blank, so it does not count as a zero in a
        // spreadsheet's averages.
        if (a.share)
            sheet.number(row, 6, *a.share, one_decimal);
        if (a.grade)
            sheet.number(row, 7, *a.grade);
        sheet.number(row, 8, double(a.duration_ms() / 1000));
        sheet.text(row, 9, completed_text(a));
        sheet.text(row, 10, a.computer);
        sheet.text(row, 11, a.system_user);
        sheet.text(row, 12, a.id);
        ++row;
    }

    Sheet answers(book, u"Ответы"_s, heading);
    answers.headings({ u"Номер попытки"_s, u"Ученик"_s, u"Тест"_s, u"№ по порядку"_s, u"№ в тесте"_s, u"Вопрос"_s,
        u"Выбран"_s, u"Верный"_s, u"Верно"_s, u"Баллы"_s, u"Получено"_s });
    answers.widths({ 38, 28, 28, 8, 8, 50, 30, 30, 8, 8, 10 });
    // The row number runs on across attempts, one row for each answer; an attempt without answers
    // adds none.
    row = 1;
    for (const Attempt& a : attempts)
        for (std::size_t i = 0; i < a.answers.size(); ++i) {
            const AttemptAnswer& answer = a.answers[i];
            answers.text(row, 0, a.id);
            answers.text(row, 1, a.pupil);
            answers.text(row, 2, a.test);
            answers.number(row, 3, double(i + 1));
            answers.number(row, 4, double(answer.test_position + 1));
            answers.text(row, 5, answer.question);
            answers.text(row, 6, numbered_option_text(answer, answer.chosen));
            answers.text(row, 7, numbered_option_text(answer, answer.correct));
            answers.text(row, 8, answer.right() ? u"да"_s : u"нет"_s);
            answers.number(row, 9, double(answer.points));
            answers.number(row, 10, double(answer.earned));
            ++row;
        }

    Sheet items(book, u"Анализ вопросов"_s, heading);
    items.headings({ u"Вопрос"_s, u"Задан, раз"_s, u"Верно, %"_s, u"Дискриминация"_s, u"Неверные ответы"_s,
        u"Без ответа"_s, u"Замечание"_s });
    items.widths({ 50, 10, 10, 14, 50, 10, 40 });
    row = 1;
    for (const ItemStats& item : analysis) {
        items.text(row, 0, item.question);
        items.number(row, 1, item.asked);
        items.number(row, 2, item.share_right * 100, one_decimal);
        // Left blank when there is no correlation, which is not the same as a correlation of 0.00.
        if (item.discrimination)
            items.number(row, 3, *item.discrimination, two_decimals);
        items.text(row, 4, wrong_options_line(item));
        items.number(row, 5, item.unanswered_wrong);
        items.text(row, 6, item_flags(item).join(u"; "_s));
        ++row;
    }

    lxw_error error = sheet.error() != LXW_NO_ERROR ? sheet.error()
        : answers.error() != LXW_NO_ERROR           ? answers.error()
                                                    : items.error();
    // Closing is what writes the file and frees the book, so it happens even after a cell error;
    // its own result counts only when the cells went well.
    const lxw_error closed = workbook_close(book);
    return error != LXW_NO_ERROR ? error : closed;
}

} // namespace

void write_csv(const QString& path, const std::vector<Attempt>& attempts)
{
    write_file_atomically(path, attempts_csv(attempts).toStdString(), FILE_FAILED);
}

void write_xlsx(const QString& path, const std::vector<Attempt>& attempts, const std::vector<ItemStats>& analysis)
{
    // The library writes the book by name: into a temporary file that then
    // takes the place of the old one whole.
    write_file_by_name(
        path,
        [&](const std::string& temporary) {
            // Cleared so that a value left by an earlier call is not reported as the cause.
            errno = 0;
            const lxw_error error = write_book(temporary, attempts, analysis);
            if (error != LXW_NO_ERROR) {
                // Copied at once, because building the messages below may change errno.
                const int cause = errno;
                // The user sees the system's reason when errno was set, otherwise the library's
                // own message; the technical text carries the library's message and adds the
                // system's when there is one.
                throw AppError("cannot write " + native_path(path) + ": " + lxw_strerror(error)
                        + (cause != 0 ? std::string(" (") + std::strerror(cause) + ")" : std::string()),
                    FILE_FAILED.arg(path,
                        cause != 0
                            ? file_error_text(cause)
                            : u"ошибка при составлении книги (%1)"_s.arg(QString::fromUtf8(lxw_strerror(error)))));
            }
            // The library reports success for a book whose sheets a full disk
            // cut short (see zip_check.h): it is read back before it counts.
            if (!xml_parts_whole(book_bytes(temporary)))
                throw AppError("cannot write " + native_path(path) + ": the book came out cut short",
                    FILE_FAILED.arg(path, u"книга записалась не целиком: на диске или во временной папке нет места"_s));
            return true;
        },
        FILE_FAILED);
}
