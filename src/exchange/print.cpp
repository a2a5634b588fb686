/*
 * Builds a test's printed sheet or answer key as HTML, loads it into a text document and prints
 * that to a paged device or a PDF. Texts from the test are escaped before they enter the HTML.
 * Pictures travel beside it: the sheet builder registers each one in the document under a made-up
 * name that its <img> refers to, so the document must exist before its HTML is built. The PDF path
 * is the same printing into memory, followed by one write of the finished bytes.
 */
#include "exchange/print.h"

#include "storage/error.h"
#include "storage/file_io.h"
#include "storage/picture.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

// The bound of a picture on the run page; on paper it keeps that size.
constexpr int PICTURE_BOUND = 300;
// Pictures go into the document at three times that size so that the print is
// sharp at 300 dots per inch and the file stays small.
constexpr int PICTURE_DETAIL = 3;

QString html_text(const std::string& text)
{
    // Escaping comes first; the other way round the inserted <br> would itself be escaped and
    // printed as text.
    return QString::fromStdString(text).toHtmlEscaped().replace(u'\n', u"<br>"_s);
}

QString points_text(std::int64_t points)
{
    // The word follows the last two digits, then the last one: 21 gives "балл", 3 "балла" and 5
    // "баллов", while 11 to 14 take "баллов", so 112 does too.
    const std::int64_t n = points < 0 ? -points : points;
    const std::int64_t tens = n % 100;
    const std::int64_t units = n % 10;
    QString word = u"баллов"_s;
    if (tens < 11 || tens > 14) {
        if (units == 1)
            word = u"балл"_s;
        else if (units >= 2 && units <= 4)
            word = u"балла"_s;
    }
    return u"%1 %2"_s.arg(points).arg(word);
}

// The class names here must match those sheet_html writes.
const QString STYLE = u"body { font-family: 'DejaVu Sans', sans-serif; font-size: 12pt; }"
                      "h1 { font-size: 17pt; margin-bottom: 6px; }"
                      "p.pupil { margin-top: 10px; margin-bottom: 14px; }"
                      "p.question { margin-top: 16px; margin-bottom: 4px; }"
                      "p.option { margin-left: 28px; margin-top: 2px; margin-bottom: 2px; }"
                      "p.picture { margin-left: 28px; margin-top: 4px; margin-bottom: 4px; }"
                      "span.points { color: #555555; font-size: 10pt; }"
                      "td, th { padding: 4px 10px; }"_s;

QString sheet_html(const Lab& lab, QTextDocument& doc)
{
    QString html = u"<html><body><h1 align=\"center\">%1</h1>"_s.arg(html_text(lab.name));
    html += u"<p class=\"pupil\">Фамилия, имя: ________________________________________"
            "&nbsp;&nbsp;&nbsp;Класс: __________</p><hr>"_s;
    for (std::size_t k = 0; k < lab.questions.size(); ++k) {
        const Question& q = lab.questions[k];
        // The question and the points go in through one two-argument arg(), which does not look
        // for markers in inserted text, so a "%3" typed in a question is printed as it is.
        html += u"<p class=\"question\"><b>%1.</b> %2 <span class=\"points\">(%3)</span></p>"_s.arg(k + 1).arg(
            html_text(q.question), points_text(q.points));
        if (q.image && !q.image->empty()) {
            try {
                const QImage image = base64_to_image(*q.image);
                // The shown size and the stored pixels differ: the <img> gets a size bounded by
                // 300, while the resource is scaled to a bound of 900.
                const QSize shown = display_size(image.size(), PICTURE_BOUND);
                const QUrl name(u"picture:%1"_s.arg(k + 1));
                doc.addResource(
                    QTextDocument::ImageResource, name, scale_for_display(image, PICTURE_BOUND * PICTURE_DETAIL));
                // Added only after decoding and scaling have succeeded, so an AppError leaves no
                // half-made picture before the note.
                html += u"<p class=\"picture\"><img src=\"%1\" width=\"%2\" height=\"%3\"></p>"_s.arg(name.toString())
                            .arg(shown.width())
                            .arg(shown.height());
            } catch (const AppError& e) {
                html += u"<p class=\"picture\"><i>[картинка не открывается: %1]</i></p>"_s.arg(
                    e.user_text().toHtmlEscaped());
            }
        }
        for (std::size_t a = 0; a < q.answers.size(); ++a)
            html += u"<p class=\"option\">%1) %2</p>"_s.arg(option_letter(a), html_text(q.answers[a]));
    }
    return html + u"</body></html>"_s;
}

QString key_html(const Lab& lab)
{
    QString html = u"<html><body><h1 align=\"center\">%1</h1>"_s.arg(html_text(lab.name));
    html += u"<p align=\"center\">Ответы для учителя</p>"_s;
    html += u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" align=\"center\">"
            "<tr><th>Вопрос</th><th>Ответ</th><th>Баллы</th></tr>"_s;
    std::int64_t total = 0;
    for (std::size_t k = 0; k < lab.questions.size(); ++k) {
        const Question& q = lab.questions[k];
        // Questions without a right option count towards the total too.
        total += q.points;
        QString answer = u"нет верного варианта"_s;
        // The sign is tested before the cast to an unsigned index, which would turn -1 into a huge
        // number.
        if (q.correct >= 0 && q.correct < static_cast<std::int64_t>(q.answers.size())) {
            // Line breaks and runs of blanks become single spaces, to keep the cell short. An
            // option of 41 characters is cut to 39 plus "…"; escaping follows the cut so that no
            // entity is split.
            QString option = QString::fromStdString(q.answers[static_cast<std::size_t>(q.correct)]).simplified();
            if (option.size() > 40)
                option = option.left(39) + u'…';
            answer = u"<b>%1)</b> %2"_s.arg(option_letter(static_cast<std::size_t>(q.correct)), option.toHtmlEscaped());
        }
        html += u"<tr><td align=\"center\">%1</td><td>%2</td><td align=\"center\">%3</td></tr>"_s.arg(k + 1)
                    .arg(answer)
                    .arg(q.points);
    }
    html += u"</table><p align=\"center\">Всего: %1</p></body></html>"_s.arg(points_text(total));
    return html;
}

} // namespace

QString option_letter(std::size_t index)
{
    // Has 28 letters, without ё, й, ъ, ы and ь: index 9 gives "к", and index 28, the first past
    // the end, gives "29".
    static const QString letters = u"абвгдежзиклмнопрстуфхцчшщэюя"_s;
    if (index < static_cast<std::size_t>(letters.size()))
        return letters.at(static_cast<qsizetype>(index));
    return QString::number(index + 1);
}

std::unique_ptr<QTextDocument> print_document(const Lab& lab, PrintPart part)
{
    auto doc = std::make_unique<QTextDocument>();
    // Must precede setHtml, since a default style sheet does not affect content already loaded.
    doc->setDefaultStyleSheet(STYLE);
    doc->setDefaultFont(QFont(u"DejaVu Sans"_s, 12));
    doc->setMetaInformation(QTextDocument::DocumentTitle, QString::fromStdString(lab.name));
    // sheet_html runs before setHtml as its argument, so the pictures are registered by the time
    // the HTML is read.
    doc->setHtml(part == PrintPart::Sheet ? sheet_html(lab, *doc) : key_html(lab));
    return doc;
}

// The temporary document lives until print returns, so the pages are complete before it is
// destroyed.
void print_lab(const Lab& lab, PrintPart part, QPagedPaintDevice& device) { print_document(lab, part)->print(&device); }

void write_pdf(const Lab& lab, PrintPart part, const QString& path)
{
    QByteArray bytes;
    {
        // The order matters: the writer is destroyed before the buffer it writes to, and both are
        // gone before `bytes` is read.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        writer.setCreator(u"Учебная система"_s);
        writer.setTitle(QString::fromStdString(lab.name));
        // QTextDocument::print adds its own 2 cm margins inside the page.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        print_lab(lab, part, writer);
    }
    // Checked before the write, so an empty result does not replace an existing file.
    if (bytes.isEmpty())
        throw AppError("PDF of the test came out empty", u"Не удалось подготовить PDF для печати."_s);
    write_file_atomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        u"Не удалось сохранить PDF для печати «%1»: %2."_s);
}
