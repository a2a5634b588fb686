/*
 * Builds the HTML pages a pupil's browser shows during a lesson, with their style sheet and
 * countdown script. Each page function assembles a body from values and hands it to one shared
 * frame, which adds the head and, for a timed question, the script. Texts are escaped at the point
 * where they enter the markup, because the frame inserts the body unchanged. The pages work as
 * plain forms: the field names and values written here are what the server receives back, with
 * tests and options sent as places counted from 0.
 */
#include "lesson/pupil_pages.h"

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

// Escapes the title but not the body, so a caller must pass finished markup. The script is
// deferred and runs once the page is parsed, when the timer element exists.
QString page(const QString& title, const QString& body, bool timer = false)
{
    return u"<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>"_s
        + html_escaped(title) + u"</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n"_s
        + (timer ? u"<script src=\"/timer.js\" defer></script>\n"_s : QString()) + u"</head>\n<body>\n<main>\n"_s + body
        + u"</main>\n</body>\n</html>\n"_s;
}

// One call to arg fills all the places in a single pass, so a "%1" typed by a pupil stays text and
// is not replaced. `extra` goes in unescaped and must be fixed attribute text; `id` serves as the
// field's posted name as well.
QString field(const QString& id, const QString& label, const QString& value, const QString& extra)
{
    return u"<label for=\"%1\">%2</label>\n<input id=\"%1\" name=\"%1\" value=\"%3\" %4>\n"_s.arg(
        id, html_escaped(label), html_escaped(value), extra);
}

QString error_box(const QString& error)
{
    return error.isEmpty() ? QString() : u"<p class=\"error\" role=\"alert\">"_s + html_escaped(error) + u"</p>\n"_s;
}

// Line breaks of a text kept as they are on the program's own pages.
QString lines(const QString& text) { return html_escaped(text).replace(u'\n', u"<br>"_s); }

QString time_left(RunClock::duration left) { return QString::fromStdString(time_left_text(left)); }

} // namespace

// Replaces each character once, so the "&" of an inserted entity is not escaped again: a<b becomes
// a&lt;b. Both kinds of quotes are covered because results also go inside attribute values.
QString html_escaped(const QString& text)
{
    QString escaped;
    // Room for some growth, so that a text with few special characters needs no second allocation.
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            escaped += u"&amp;"_s;
            break;
        case u'<':
            escaped += u"&lt;"_s;
            break;
        case u'>':
            escaped += u"&gt;"_s;
            break;
        case u'"':
            escaped += u"&quot;"_s;
            break;
        case u'\'':
            escaped += u"&#39;"_s;
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// After a refusal the same form comes back with the pupil's entries in `filled` and the reason in
// `error`, so that nothing has to be typed again.
QByteArray join_page(const QStringList& tests, const JoinForm& filled, const QString& error)
{
    QString body = u"<h1>Учебная система</h1>\n"_s + error_box(error) + u"<form method=\"post\" action=\"/join\">\n"_s
        + field(u"code"_s, u"Код урока"_s, filled.code,
            u"inputmode=\"numeric\" autocomplete=\"off\" maxlength=\"6\" required autofocus"_s)
        + field(u"name"_s, u"Фамилия и имя"_s, filled.name, u"autocomplete=\"name\" maxlength=\"100\" required"_s)
        + field(u"class"_s, u"Класс"_s, filled.class_name, u"maxlength=\"100\" required"_s);
    // With one test there is nothing to choose, but the form still posts "test", as the hidden
    // place 0, so both forms send the same fields.
    if (tests.size() == 1) {
        body += u"<p class=\"test\">Тест: "_s + html_escaped(tests.front()) + u"</p>\n"_s;
        body += u"<input type=\"hidden\" name=\"test\" value=\"0\">\n"_s;
    } else {
        body += u"<label for=\"test\">Тест</label>\n<select id=\"test\" name=\"test\">\n"_s;
        for (int i = 0; i < tests.size(); ++i)
            body += u"<option value=\"%1\"%2>%3</option>\n"_s.arg(
                QString::number(i), i == filled.test ? u" selected"_s : QString(), html_escaped(tests[i]));
        body += u"</select>\n"_s;
    }
    body += u"<button type=\"submit\">Начать тест</button>\n</form>\n"_s;
    return page(u"Вход на урок"_s, body).toUtf8();
}

QByteArray question_page(const PupilQuestion& view, const QString& error)
{
    // arg applies to the literal after the plus sign alone, so a percent sign in the test's name
    // is left as it is.
    QString body = u"<p class=\"progress\">"_s + html_escaped(view.test)
        + u" · Вопрос %1 из %2</p>\n"_s.arg(QString::number(view.number), QString::number(view.count));
    if (view.left) {
        // Rounded up like the script's own count: 59.2 s left gives data-left 60. The "late" class
        // starts at 60 here and in timer_script; change both together.
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(*view.left).count();
        body += u"<p id=\"timer\" class=\"%2\" data-left=\"%1\">"_s.arg(
                    QString::number(seconds), seconds <= 60 ? u"timer late"_s : u"timer"_s)
            + html_escaped(time_left(*view.left)) + u"</p>\n"_s;
    }
    body += error_box(error);
    body += u"<form method=\"post\" action=\"/answer\">\n<fieldset>\n<legend>"_s + lines(view.text) + u"</legend>\n"_s;
    // The question's number in the address keeps a browser from taking one question's picture for
    // another's.
    if (view.picture)
        body += u"<img src=\"/picture?q=%1\" alt=\"Рисунок к вопросу\">\n"_s.arg(QString::number(view.number));
    // The value is the place in the order shown to this pupil, counted from 0. No option is
    // preselected, so a form sent without a choice carries no "choice" field.
    for (int i = 0; i < view.options.size(); ++i)
        body
            += u"<label class=\"option\"><input type=\"radio\" name=\"choice\" value=\"%1\"> <span>%2</span></label>\n"_s
                   .arg(QString::number(i), lines(view.options[i]));
    // Names the question this answer belongs to, so that a form sent from an older page can be
    // told from one for the current question.
    body += u"</fieldset>\n<input type=\"hidden\" name=\"q\" value=\"%1\">\n"_s.arg(QString::number(view.number))
        + u"<button type=\"submit\">Ответить</button>\n</form>\n"_s;
    return page(u"Вопрос %1 из %2"_s.arg(QString::number(view.number), QString::number(view.count)), body,
        view.left.has_value())
        .toUtf8();
}

// For an abandoned run a fixed text stands in place of the result, and the review is left out even
// if the view holds one.
QByteArray result_page(const ResultView& view)
{
    QString body = u"<h1>"_s + html_escaped(view.test) + u"</h1>\n"_s;
    if (view.abandoned) {
        body += u"<p class=\"result\">Урок завершён учителем. Ответы, которые вы успели дать, сохранены.</p>\n"_s;
    } else {
        body += u"<p class=\"result\" role=\"status\">"_s + lines(view.result) + u"</p>\n"_s;
        if (!view.review.empty()) {
            body += u"<ol class=\"review\">\n"_s;
            for (const ReviewItem& item : view.review) {
                body += u"<li class=\"%1\"><p>"_s.arg(item.right ? u"right"_s : u"wrong"_s)
                    + lines(QString::fromStdString(item.question)) + u"</p>\n<p>"_s
                    + lines(QString::fromStdString(item.chosen)) + (item.right ? u" — верно"_s : u" — неверно"_s)
                    + u"</p>\n"_s;
                // Present only where the view carries a correct answer; otherwise the pupil sees
                // just whether the choice was right.
                if (item.correct)
                    body += u"<p>"_s + lines(QString::fromStdString(*item.correct)) + u"</p>\n"_s;
                body += u"</li>\n"_s;
            }
            body += u"</ol>\n"_s;
        }
    }
    // Leaving is a posted form rather than a link, so that merely fetching an address does not
    // trigger it.
    body += u"<form method=\"post\" action=\"/leave\"><button type=\"submit\">Новый ученик</button></form>\n"_s;
    return page(u"Результат"_s, body).toUtf8();
}

// An empty `link` gives a page without a button, and `link_text` is then unused.
QByteArray message_page(const QString& title, const QString& text, const QString& link_text, const QString& link)
{
    QString body = u"<h1>"_s + html_escaped(title) + u"</h1>\n<p>"_s + lines(text) + u"</p>\n"_s;
    if (!link.isEmpty())
        body += u"<p><a class=\"button\" href=\"%1\">%2</a></p>\n"_s.arg(html_escaped(link), html_escaped(link_text));
    return page(title, body).toUtf8();
}

// The class names must match those the page functions write. The selector input:not([type]) is
// there for the inputs made by field, which carry no type attribute; radio buttons get their size
// from label.option input.
QByteArray style_sheet()
{
    return R"(*{box-sizing:border-box}
html{font-family:"DejaVu Sans",Arial,sans-serif;font-size:18px;line-height:1.45;color:#1a1a1a;background:#f4f5f7}
body{margin:0}
main{max-width:42rem;margin:0 auto;padding:1rem;background:#fff;min-height:100vh}
h1{font-size:1.4rem;margin:.2rem 0 1rem}
label{display:block;font-weight:bold;margin:1rem 0 .3rem}
input,select,button{font:inherit}
input[type=text],input:not([type]),select{width:100%;min-height:48px;padding:.4rem .6rem;border:2px solid #6b7280;border-radius:6px;background:#fff}
button,a.button{display:inline-block;min-height:48px;min-width:10rem;margin-top:1.2rem;padding:.6rem 1.4rem;border:0;border-radius:6px;background:#1d4ed8;color:#fff;font-weight:bold;text-decoration:none;cursor:pointer}
:focus-visible{outline:3px solid #f59e0b;outline-offset:2px}
fieldset{border:0;margin:0;padding:0}
legend{font-size:1.15rem;font-weight:bold;margin-bottom:.6rem;padding:0}
label.option{display:flex;gap:.6rem;align-items:flex-start;font-weight:normal;margin:.5rem 0;padding:.7rem;min-height:48px;border:2px solid #d1d5db;border-radius:6px;cursor:pointer}
label.option:has(input:checked){border-color:#1d4ed8;background:#eff6ff}
label.option input{width:1.4rem;height:1.4rem;margin:.1rem 0 0;flex:none}
img{display:block;max-width:100%;height:auto;margin:.5rem 0}
.progress{color:#4b5563;margin:0 0 .5rem}
.timer{font-weight:bold;margin:0 0 .5rem}
.timer.late{color:#b91c1c}
.error{color:#b91c1c;font-weight:bold;border-left:4px solid #b91c1c;padding-left:.6rem}
.result{font-size:1.4rem;font-weight:bold}
.review li{margin-bottom:.8rem}
.review p{margin:.2rem 0}
.review .wrong{color:#7f1d1d}
)";
}

// The end time is fixed once from data-left, and each tick measures against it, so delayed ticks
// do not add up to a slow clock. 125 s reads 2:05 and 3725 s reads 1:02:05. At zero the page is
// replaced rather than followed, which keeps the expired question out of the browser's history. A
// page without the timer element is left alone.
QByteArray timer_script()
{
    // Only counts down what the page was given; the server decides when time
    // is up and shows the result at the next request.
    return R"((function () {
  var el = document.getElementById('timer');
  if (!el) return;
  var end = Date.now() + 1000 * Number(el.getAttribute('data-left'));
  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function tick() {
    var left = Math.max(0, Math.ceil((end - Date.now()) / 1000));
    var h = Math.floor(left / 3600), m = Math.floor(left / 60) % 60, s = left % 60;
    el.textContent = 'Осталось: ' + (h > 0 ? h + ':' + pad(m) : m) + ':' + pad(s);
    if (left <= 60) el.className = 'timer late';
    if (left === 0) { window.location.replace('/question'); return; }
    setTimeout(tick, 1000 - ((end - Date.now()) % 1000 + 1000) % 1000 || 1000);
  }
  tick();
})();
)";
}
