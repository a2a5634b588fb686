/*
 * Reads Aiken text into questions and writes a test's questions back as Aiken text. The reader
 * walks the trimmed lines in three states: waiting for a question, collecting its text, and
 * collecting its options until the ANSWER line closes it. The first line out of place throws
 * through refuse_file, so a caller gets the whole file or nothing. The writer hands export_each a
 * check, fit_reason, and a function that appends one question. Both directions share the two line
 * patterns, so a text that the reader would take for an option or an answer is not written.
 */
#include "exchange/aiken.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto AIKEN = ExchangeFormat::Aiken;

// Group 1 is the letter, group 2 the option's text. White space must part them, so «A)12» is no
// option, while a bare «A)» is one with an empty text.
const QRegularExpression& option_re()
{
    static const QRegularExpression re(u"^([A-Z])[.)](?:\\s+(.*))?$"_s);
    return re;
}

// Takes exactly one letter with nothing after it, in either case: «answer: b» closes a question
// too.
const QRegularExpression& answer_re()
{
    static const QRegularExpression re(u"^ANSWER\\s*:\\s*([A-Za-z])$"_s, QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool looks_special(const QString& line)
{
    return option_re().match(line).hasMatch() || answer_re().match(line).hasMatch();
}

// `text` on the one line Aiken gives it: its lines trimmed, the blank ones
// dropped and the rest joined by a space.
QString one_line(const QString& text)
{
    static const QRegularExpression breaks(u"\r\n|\r|\n"_s);
    QStringList lines = text.split(breaks);
    for (QString& line : lines)
        line = line.trimmed();
    // A null QString equals an empty one in Qt, so this drops every line that trimming left empty.
    lines.removeAll(QString());
    return lines.join(u' ');
}

QString fit_reason(const Question& q)
{
    // Comes first because it makes sure that the right answer lies among the options; export_aiken
    // turns that index into a letter without checking it again.
    if (const QString why = unexportable_reason(q); !why.isEmpty())
        return why;
    if (q.answers.size() < 2)
        return u"в Aiken нужно не меньше двух вариантов"_s;
    if (q.answers.size() > 26)
        return u"в Aiken не больше 26 вариантов (A–Z)"_s;
    const QString text = one_line(QString::fromStdString(q.question));
    if (text.isEmpty())
        return u"в Aiken у вопроса должен быть текст"_s;
    // Tests the joined text, since that is what gets written: a question with a blank first line
    // and «A) x» on the second would start with «A) x».
    if (looks_special(text))
        return u"в Aiken текст вопроса не может начинаться как вариант ответа («A)») или строка ANSWER"_s;
    return {};
}

} // namespace

ImportResult import_aiken(std::string_view bytes, ImportProgress* progress)
{
    check_import_size(static_cast<std::int64_t>(bytes.size()), AIKEN);
    const QString decoded = decode_utf8(bytes, AIKEN);
    refuse_control_characters(decoded, AIKEN);
    const QStringList lines = decoded.split(u'\n');
    ImportResult result;
    enum class State { Idle, Text, Options } state = State::Idle;
    Question question;
    QStringList text;
    std::int64_t start = 0;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // A cancelled import stops here, as advance throws: at the first line and then at every
        // 4096th.
        if (n % 4096 == 0)
            advance(progress, n, lines.size());
        const std::int64_t line_no = n + 1;
        // Trimming also removes the \r that a split at \n leaves in files with Windows line ends.
        const QString line = lines[n].trimmed();
        const auto option = option_re().match(line);
        const auto answer = answer_re().match(line);
        const auto unfinished = [&] { return u"вопрос из строки %1 не закончен строкой ANSWER: X"_s.arg(start); };
        switch (state) {
        case State::Idle:
            if (line.isEmpty())
                break;
            if (option.hasMatch() || answer.hasMatch())
                refuse_file(AIKEN, line_no, 0, u"вариант ответа или строка ANSWER без текста вопроса"_s);
            // Starts from a fresh Question, because the previous one was moved into the result.
            question = Question {};
            question.points = 1;
            text = QStringList { line };
            start = line_no;
            state = State::Text;
            break;
        case State::Text:
            if (line.isEmpty())
                refuse_file(AIKEN, line_no, 0, unfinished() + u" (у него нет вариантов ответа)"_s);
            if (answer.hasMatch())
                refuse_file(AIKEN, line_no, 0, u"строка ANSWER, а вариантов ответа нет"_s);
            // Only A opens the options; a line such as «B) …» before it stays part of the
            // question's text.
            if (option.hasMatch() && option.captured(1) == u"A") {
                question.question = text.join(u'\n').toStdString();
                question.answers.push_back(option.captured(2).trimmed().toStdString());
                state = State::Options;
            } else
                text.append(line);
            break;
        case State::Options: {
            // The next letter due: after two options, 'A' + 2 is C. After 26 it lies past Z, which
            // option_re cannot capture, so a 27th option is refused.
            const QChar expected(static_cast<char16_t>(u'A' + question.answers.size()));
            if (option.hasMatch()) {
                if (option.captured(1) != expected)
                    refuse_file(
                        AIKEN, line_no, 0, u"ожидался вариант %1), а стоит %2)"_s.arg(expected, option.captured(1)));
                question.answers.push_back(option.captured(2).trimmed().toStdString());
            } else if (answer.hasMatch()) {
                const QChar letter = answer.captured(1).toUpper().front();
                const auto index = static_cast<std::int64_t>(letter.unicode() - u'A');
                // With two options the letter C gives index 2 and is refused; `expected` is then
                // C, so the message names the range A–B.
                if (index >= static_cast<std::int64_t>(question.answers.size()))
                    refuse_file(AIKEN, line_no, 0,
                        u"ответ %1, а вариантов только %2 (A–%3)"_s.arg(letter)
                            .arg(question.answers.size())
                            .arg(QChar(static_cast<char16_t>(expected.unicode() - 1))));
                question.correct = index;
                result.questions.push_back(std::move(question));
                state = State::Idle;
            } else if (line.isEmpty())
                refuse_file(AIKEN, line_no, 0, unfinished());
            else
                refuse_file(AIKEN, line_no, 0,
                    u"ожидался вариант %1) или строка ANSWER: X; продолжения строк в Aiken нет"_s.arg(expected));
            break;
        }
        }
    }
    // Fires only when the file's last line is not blank: a blank line inside a question has
    // already been refused in the loop.
    if (state != State::Idle)
        refuse_file(AIKEN, lines.size(), 0,
            u"файл кончился, а "_s + u"вопрос из строки %1 не закончен строкой ANSWER: X"_s.arg(start));
    return result;
}

ExportResult export_aiken(const Lab& lab)
{
    ExportResult result;
    QString out;
    export_each(lab, result, fit_reason, [&](int number, const Question& q) {
        if (q.image)
            result.losses.push_back({ number, u"без картинки: в Aiken картинки не переносятся"_s });
        // Looks at the text so far, not at `number`, so that no blank line opens the file when the
        // first questions are left out.
        if (!out.isEmpty())
            out += u'\n';
        out += one_line(QString::fromStdString(q.question)) + u'\n';
        for (std::size_t a = 0; a < q.answers.size(); ++a) {
            const QString answer = one_line(QString::fromStdString(q.answers[a]));
            out += QChar(static_cast<char16_t>(u'A' + a)) + u')';
            // An empty option becomes a bare «A)», which option_re reads back as an empty option.
            out += answer.isEmpty() ? u"\n"_s : u' ' + answer + u'\n';
        }
        out += u"ANSWER: "_s + QChar(static_cast<char16_t>(u'A' + q.correct)) + u'\n';
    });
    result.text = out.toStdString();
    return result;
}
