/*
 * Exports labs and imports them again, and checks that the questions come back as far as the
 * format can hold them. A seeded Generator makes labs from awkward pieces of text, carried() works
 * out what should survive in each format, and the main test compares that with what
 * import_questions returns. The tests after it use fixed labs: files on disk, the questions Aiken
 * has to leave out, the joining of lines in Aiken and the [plain] mark in GIFT.
 */
#include "exchange/aiken.h"
#include "exchange/exchange.h"
#include "exchange/fixtures.h"
#include "storage/error.h"
#include "storage/picture.h"
#include "support/pictures.h"
#include "support/sandbox.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <random>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// Pieces of texts: Cyrillic, the special characters of every format and the
// blanks that HTML would swallow.
const std::vector<std::string> PIECES {
    "Сколько",
    "будет",
    "ёлка",
    "Щука",
    "2 + 2",
    "x",
    "да",
    "нет",
    " ",
    "  ",
    "\t",
    "\n",
    "\n  ",
    "~",
    "=",
    "#",
    "{",
    "}",
    ":",
    "::",
    "\\",
    "\\n",
    "//",
    "[html]",
    "[",
    "]",
    "%50%",
    "%",
    "->",
    "$CATEGORY:",
    "<p>",
    "</b>",
    "&amp;",
    "&nbsp;",
    "&",
    "<",
    ">",
    "\"",
    "'",
    "]]>",
    "@@PLUGINFILE@@",
    "A)",
    "B.",
    "ANSWER: A",
    "😀",
    "T",
    "FALSE",
    "_____",
};

// Gives the generator a picture in a second file format beside the PNGs.
QByteArray jpeg_bytes()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    return encoded(image, "JPEG");
}

// Makes random labs that are the same in each run for a given seed. Every choice draws from the
// one rng_, so adding, removing or moving a draw changes all the questions after it. The standard
// fixes the numbers of mt19937 but not how the distribution uses them, so another standard library
// may give other labs.
class Generator {
public:
    explicit Generator(unsigned seed)
        : rng_(seed)
    {
        // Encoded once here and kept as Base64, the form in which a question holds its picture.
        pictures_ = {
            png_bytes(40, 30).toBase64().toStdString(),
            png_bytes(700, 500).toBase64().toStdString(),
            jpeg_bytes().toBase64().toStdString(),
        };
    }

    // Both ends are included, and lo must not be greater than hi.
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    std::string text(int max_pieces)
    {
        std::string out;
        const int n = uniform(0, max_pieces);
        for (int k = 0; k < n; ++k)
            out += PIECES[static_cast<std::size_t>(uniform(0, static_cast<int>(PIECES.size()) - 1))];
        // Trimmed because blanks at the ends are not expected to survive a round trip. The result
        // may be empty, either from no pieces or from blanks alone.
        return QString::fromStdString(out).trimmed().toStdString();
    }

    Question question()
    {
        Question q;
        q.question = text(8);
        // One question in eleven gets no option or a single one, too few for GIFT; the others get
        // two to six.
        const int options = uniform(0, 10) == 0 ? uniform(0, 1) : uniform(2, 6);
        for (int k = 0; k < options; ++k)
            q.answers.push_back(uniform(0, 6) == 0 ? std::string() : text(4));
        // One time in thirteen the index is just outside the options, -1 or one past the last.
        // With no options at all the usual branch gives 0, which points at nothing either.
        q.correct = uniform(0, 12) == 0 ? (uniform(0, 1) ? -1 : options) : uniform(0, std::max(0, options - 1));
        // Zero and negative points are drawn too; carried() expects them to come back as 1.
        q.points = uniform(-2, 10);
        // Of twenty values, 0 to 4 take a real picture: the remainders by 3 are 0, 1, 2, 0, 1.
        // Value 5 takes the broken one, and 6 to 19 leave the question without a picture.
        const int picture = uniform(0, 19);
        if (picture < 5)
            q.image = pictures_[static_cast<std::size_t>(picture % 3)];
        else if (picture == 5)
            q.image = "bm90IGEgcGljdHVyZQ=="; // Base64 of text, no picture
        return q;
    }

    Lab lab()
    {
        Lab lab { text(3), {} };
        // No questions is a case as well: exporting an empty lab has to give a file that imports
        // without an error.
        const int n = uniform(0, 8);
        for (int k = 0; k < n; ++k)
            lab.questions.push_back(question());
        return lab;
    }

private:
    std::mt19937 rng_;
    std::vector<std::string> pictures_;
};

// Relies on the exporter's own rule: an empty reason means that the question can be written.
bool has_right_option(const Question& q) { return unexportable_reason(q).isEmpty(); }

// Question numbers start at 1. Several notes about one question fall together in the set, so its
// size counts questions and not notes.
std::set<int> numbers(const std::vector<ExportNote>& notes)
{
    std::set<int> out;
    for (const ExportNote& n : notes)
        out.insert(n.number);
    return out;
}

// A text on one line as Aiken writes it: its lines trimmed, blank ones dropped,
// the rest joined by a space.
std::string one_line(const std::string& text)
{
    QStringList lines = QString::fromStdString(text).split(QRegularExpression(u"\r\n|\r|\n"_s));
    for (QString& line : lines)
        line = line.trimmed();
    // A null QString equals an empty one, so this drops the lines that trimming has emptied. For "
    // \n\nнет  " only "нет" is left, and a text of blanks alone becomes empty.
    lines.removeAll(QString());
    return lines.join(u' ').toStdString();
}

// What each format carries of a question it writes.
Question carried(Question q, ExchangeFormat format)
{
    if (format == ExchangeFormat::Aiken) {
        q.question = one_line(q.question);
        for (std::string& answer : q.answers)
            answer = one_line(answer);
    }
    if (format == ExchangeFormat::MoodleXml) {
        // Points below 1 are raised to 1, so -2 and 0 both come back as 1, while 7 stays 7.
        q.points = std::max<std::int64_t>(1, q.points);
        // The string that is no picture is lost on the way, while real pictures must come back
        // with the very same Base64.
        if (q.image && *q.image == "bm90IGEgcGljdHVyZQ==")
            q.image.reset();
    } else {
        // Reached by GIFT and Aiken alike: neither keeps points or pictures, so each question
        // comes back with 1 point and no picture.
        q.points = 1;
        q.image.reset();
    }
    return q;
}

// Labs per format, each with 0 to 8 questions.
constexpr int CASES = 300;

TEST(RoundTrip, ExportThenImportGivesBackWhatTheFormatCarries)
{
    for (const ExchangeFormat format : { ExchangeFormat::Gift, ExchangeFormat::Aiken, ExchangeFormat::MoodleXml }) {
        // The generator starts again from the same seed, so the three formats are given the same
        // labs.
        Generator gen(20261217);
        int written = 0;
        int left = 0;
        for (int c = 0; c < CASES; ++c) {
            const Lab lab = gen.lab();
            SCOPED_TRACE(format_name(format).toStdString() + " case " + std::to_string(c));
            const ExportResult exported = export_lab(lab, format);
            const std::set<int> left_out = numbers(exported.left_out);
            std::vector<Question> expected;
            for (std::size_t k = 0; k < lab.questions.size(); ++k) {
                const Question& q = lab.questions[k];
                const int number = static_cast<int>(k + 1);
                // Holds for the three formats. The two checks below go further: Moodle XML leaves
                // out nothing else, and GIFT only questions with fewer than two options besides.
                // For Aiken no exact rule is checked here, as its limits have their own test
                // below.
                if (!has_right_option(q)) {
                    EXPECT_TRUE(left_out.contains(number)) << number;
                }
                if (format == ExchangeFormat::MoodleXml) {
                    EXPECT_EQ(left_out.contains(number), !has_right_option(q)) << number;
                }
                if (format == ExchangeFormat::Gift) {
                    EXPECT_EQ(left_out.contains(number), !has_right_option(q) || q.answers.size() < 2) << number;
                }
                // The expected list follows the order of the lab, so the comparison after the
                // import also catches questions that change places.
                if (!left_out.contains(number))
                    expected.push_back(carried(q, format));
            }
            // Each question is either written or named as left out, so none can vanish without a
            // note.
            EXPECT_EQ(exported.exported + static_cast<int>(left_out.size()), static_cast<int>(lab.questions.size()));
            written += exported.exported;
            left += static_cast<int>(left_out.size());

            try {
                // A refused import is recorded together with the exported text, and the run goes
                // on with the next lab.
                const ImportResult back = import_questions(exported.text, format);
                EXPECT_EQ(back.questions, expected) << exported.text;
                EXPECT_TRUE(back.skipped.empty()) << import_summary(back).toStdString();
            } catch (const AppError& e) {
                ADD_FAILURE() << e.user_text().toStdString() << "\n" << exported.text;
            }
        }
        // Aiken's limits leave out many generated questions, but not all.
        EXPECT_GT(written, CASES) << format_name(format).toStdString();
        // Goes into the test report as information; no check depends on it.
        RecordProperty(format_name(format).toStdString() + " left out", left);
    }
}

TEST(RoundTrip, ThroughAFileOnDisk)
{
    Sandbox sandbox;
    const Lab lab { "Файл",
        { { "Что на рисунке?", { "Круг", "Квадрат" }, 1, 4, png_bytes(40, 30).toBase64().toStdString() } } };
    // The names matter: import_file is given no format, so each extension has to lead back to the
    // format that was written.
    for (const auto& [format, name] : { std::pair { ExchangeFormat::Gift, u"test.gift"_s },
             { ExchangeFormat::Aiken, u"test.txt"_s }, { ExchangeFormat::MoodleXml, u"test.xml"_s } }) {
        const ExportResult written = export_file(lab, format, sandbox.file(name));
        EXPECT_EQ(written.exported, 1);
        const ImportResult back = import_file(sandbox.file(name)); // the format guessed from the name
        // The question has 4 points and a picture. Only the XML file returns both; the other two
        // give 1 point and no picture.
        EXPECT_EQ(back.questions, std::vector<Question> { carried(lab.questions[0], format) }) << name.toStdString();
    }
    // The parent folder does not exist, and the export has to report that and not create it.
    const QString nowhere = sandbox.file(u"no/such/folder.gift"_s);
    try {
        export_file(lab, ExchangeFormat::Gift, nowhere);
        ADD_FAILURE() << "written into a folder that is not there";
    } catch (const AppError& e) {
        EXPECT_EQ(e.user_text(), u"Не удалось сохранить файл экспорта «%1»: папка не найдена."_s.arg(nowhere));
    }
}

TEST(RoundTrip, AikenLimitsAreToldPerQuestion)
{
    // Questions 1 to 5 each break one limit: a single option, no text, blanks alone, a start that
    // reads as an option, and a start that reads as the answer line once its two lines are joined.
    // Question 6 can be written, but its 5 points and its picture are lost.
    const Lab lab { "Тест",
        {
            { "Один вариант", { "да" }, 0, 1, std::nullopt },
            { "", { "да", "нет" }, 0, 1, std::nullopt },
            { " \n\t\n", { "да", "нет" }, 0, 1, std::nullopt },
            { "A) как вариант\nво второй строке", { "да", "нет" }, 0, 1, std::nullopt },
            { "ANSWER:\nB", { "да", "нет" }, 0, 1, std::nullopt },
            { "Годится", { "да", "" }, 1, 5, "iVBORw0KGgo=" },
        } };
    const ExportResult result = export_lab(lab, ExchangeFormat::Aiken);
    EXPECT_EQ(result.exported, 1);
    EXPECT_EQ(numbers(result.left_out), (std::set<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(numbers(result.losses), (std::set<int> { 6 }));
    // The empty second option is still written, as a bare "B)". Dropping it would leave the answer
    // B with no option to point at.
    EXPECT_EQ(result.text, "Годится\nA) да\nB)\nANSWER: B\n");
    EXPECT_TRUE(export_summary(result).startsWith(u"Записано 1 вопрос. Не записано 5 вопросов:\n• вопрос 1: "_s))
        << export_summary(result).toStdString();
}

// Aiken holds a question and each option on one line: the lines of a text are
// joined by one space, so that the file reads back as the same question.
TEST(RoundTrip, AikenJoinsTheLinesOfATextIntoOne)
{
    const struct {
        Question question;
        std::string line; // the question as written
        // An option whose lines are all blank stays in the list as an empty text, so the index of
        // the right option still fits.
        std::vector<std::string> answers; // the options as read back
    } cases[] = {
        { { "Строка\n\nс пустой", { "да", "нет" }, 0, 1, std::nullopt }, "Строка с пустой", { "да", "нет" } },
        { { "Вопрос  \n\t в две строки\r\nи Windows\rи Mac", { "да", "нет" }, 1, 1, std::nullopt },
            "Вопрос в две строки и Windows и Mac", { "да", "нет" } },
        { { "Вопрос\nA) как вариант\nANSWER: A", { "да", "нет" }, 0, 1, std::nullopt },
            "Вопрос A) как вариант ANSWER: A", { "да", "нет" } },
        { { "Вариант в две строки", { "да\nнет", " \n\nнет  ", "\n" }, 1, 1, std::nullopt }, "Вариант в две строки",
            { "да нет", "нет", "" } },
        { { "Пробелы  внутри\tстроки", { "a  b", "c\td" }, 0, 1, std::nullopt }, "Пробелы  внутри\tстроки",
            { "a  b", "c\td" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question.question);
        const ExportResult result = export_lab(Lab { "Тест", { c.question } }, ExchangeFormat::Aiken);
        ASSERT_EQ(result.exported, 1) << export_summary(result).toStdString();
        EXPECT_TRUE(result.text.starts_with(c.line + "\nA)")) << result.text;
        // One line for the question, one for each option and one for the answer, each with its
        // line break: two options make 4. A break left inside a text would raise the count.
        EXPECT_EQ(std::count(result.text.begin(), result.text.end(), '\n'), static_cast<long>(c.answers.size() + 2))
            << result.text;
        const ImportResult back = import_aiken(result.text);
        // The index of the right option must be unchanged. The points are 1 and the picture is
        // absent, since Aiken holds neither.
        EXPECT_EQ(
            back.questions, (std::vector<Question> { { c.line, c.answers, c.question.correct, 1, std::nullopt } }))
            << result.text;
    }
}

// GIFT's default format is HTML to other systems: a text that HTML would read
// otherwise goes out marked [plain], and reads back as written.
TEST(RoundTrip, GiftMarksTextsHtmlWouldMisreadAsPlain)
{
    const struct {
        Question question;
        // Ends with the opening brace, so the whole question is compared and not just its
        // beginning. The title "Вопрос 1" carries the number of the question.
        std::string_view written; // the start of the question in the file
    } cases[] = {
        { { "Что делает <b>?", { "жирный", "ничего" }, 0, 1, std::nullopt }, "::Вопрос 1::[plain]Что делает <b>?{" },
        { { "Знак &lt; в HTML", { "<", "&" }, 1, 1, std::nullopt }, "::Вопрос 1::[plain]Знак &lt; в HTML{" },
        { { "a > b", { "да", "нет" }, 0, 1, std::nullopt }, "::Вопрос 1::[plain]a > b{" },
        { { "Какой тег пустой?", { "<br>", "<b>x</b>" }, 0, 1, std::nullopt },
            "::Вопрос 1::[plain]Какой тег пустой?{" },
        { { "Ответ?", { "x", "&amp;" }, 0, 1, std::nullopt }, "::Вопрос 1::[plain]Ответ?{" },
        { { "[html]<p>", { "да", "нет" }, 0, 1, std::nullopt }, "::Вопрос 1::[plain][html]<p>{" },
        { { "[1] Вопрос", { "да", "нет" }, 0, 1, std::nullopt }, "::Вопрос 1::[plain][1] Вопрос{" },
        { { "Обычный текст", { "да", "нет" }, 0, 1, std::nullopt }, "::Вопрос 1::Обычный текст{" },
        { { "Маркер в варианте", { "[html]<b>да</b>", "[PLAIN]нет", "[1]" }, 0, 1, std::nullopt },
            "::Вопрос 1::[plain]Маркер в варианте{" },
        { { "Маркер без тегов", { "[html]да", "[moodle] нет" }, 0, 1, std::nullopt }, "::Вопрос 1::Маркер без тегов{" },
    };
    // The mark stands before the question but depends on the options too: "Какой тег пустой?" gets
    // it only for the tags in its options. In the last case the options begin with format markers
    // but hold no tags, and no mark is expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question.question);
        const ExportResult result = export_lab(Lab { "Тест", { c.question } }, ExchangeFormat::Gift);
        ASSERT_EQ(result.exported, 1) << export_summary(result).toStdString();
        EXPECT_NE(result.text.find(c.written), std::string::npos) << result.text;
        const ImportResult back = import_questions(result.text, ExchangeFormat::Gift);
        // Compared with the original and not with carried(): the questions in the table all have 1
        // point and no picture, so GIFT loses nothing of them.
        EXPECT_EQ(back.questions, std::vector<Question> { c.question }) << result.text;
    }
}

} // namespace
