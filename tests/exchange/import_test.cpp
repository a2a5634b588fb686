/*
 * Feeds GIFT, Aiken and Moodle XML text, inline or from fixture files, to the importers and
 * compares what comes back. An ImportResult carries the questions in file order, with skipped for
 * those left out and losses for pictures dropped from questions that were kept. Most format tests
 * call one importer directly with bytes; import_file works out the format first and refuses what
 * it cannot read. import_summary and import_report turn a result into the text shown to the
 * teacher. The tests share no state: those that write files do so in a Sandbox of their own.
 */
#include "exchange/aiken.h"
#include "exchange/exchange.h"
#include "exchange/fixtures.h"
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "storage/error.h"
#include "storage/picture.h"
#include "support/child_process.h"
#include "support/pictures.h"
#include "support/sandbox.h"

#include <QFile>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Builds an expected question without a picture. The correct answer is a zero-based index into
// answers, so 1 means the second option.
Question q(std::string text, std::vector<std::string> answers, std::int64_t correct, std::int64_t points = 1)
{
    return Question { std::move(text), std::move(answers), correct, points, std::nullopt };
}

// What a test expects of one skipped question. The line counts from 1 and the name is compared
// whole, while reason_part need only occur somewhere in the reason.
struct Skip {
    std::int64_t line;
    QString name;
    QString reason_part;
};

void expect_skipped(const ImportResult& result, const std::vector<Skip>& expected)
{
    // The sizes must agree before the loop indexes both lists. ASSERT leaves only this helper, so
    // the calling test carries on after a mismatch.
    ASSERT_EQ(result.skipped.size(), expected.size()) << import_summary(result).toStdString();
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(result.skipped[k].line, expected[k].line) << k;
        EXPECT_EQ(result.skipped[k].name, expected[k].name) << k;
        EXPECT_TRUE(result.skipped[k].reason.contains(expected[k].reason_part))
            << k << ": " << result.skipped[k].reason.toStdString();
    }
}

TEST(GiftImport, HandWrittenFileWithEveryTrickyCase)
{
    const ImportResult result = import_gift(fixture_bytes("physics.gift"));
    // A true/false question becomes a two-option one in the fixed order «Верно», «Неверно», so a
    // true statement has correct 0 and a false one 1. An empty option is kept as an empty string,
    // not dropped, or the indexes of later options would shift.
    const std::vector<Question> expected {
        q("Единица силы в СИ — это", { "ньютон", "джоуль", "ватт" }, 0),
        q("Что означает запись a=b {в скобках} и 1:2?", { "равенство и отношение", "ничего", "тильда ~ и решётка #" },
            0),
        q("Вопрос\nна нескольких\nстроках", { "один", "два", "три" }, 1),
        q("Сколько будет 2 × 2?\nОтвет «целым» числом", { "4", "5" }, 0),
        q("Земля вращается вокруг Солнца.", { "Верно", "Неверно" }, 0),
        q("Вода кипит при 50 °C", { "Верно", "Неверно" }, 1),
        q("Пустой вариант и пропущенное слово: Москва — _____ России.", { "столица", "" }, 0),
    };
    EXPECT_EQ(result.questions, expected);
    // These are line numbers in the fixture: adding or removing a line above a skipped question
    // there means changing them here.
    expect_skipped(result,
        {
            { 24, u"Эссе"_s, u"эссе"_s },
            { 26, u"Число"_s, u"вопрос с вводом числа"_s },
            { 28, u"Краткий"_s, u"вопрос с вводом ответа"_s },
            { 30, u"Соответствие"_s, u"соответствие"_s },
            { 32, u"Два верных"_s, u"несколько верных ответов (2)"_s },
            { 34, u"Частично"_s, u"частичными баллами (50%)"_s },
        });
}

// An option is read in the format of its question ([html] texts lose their tags
// and entities), unless it names a format of its own.
TEST(GiftImport, OptionsAreReadInTheFormatOfTheirQuestion)
{
    // In the first row the question is [html], so its options are too: <b>14</b> becomes 14 and
    // &lt;13&gt; becomes <13>. Tags have to go before entities are decoded, or that last text
    // would be taken for a tag and lost. In the final row [1] and the unclosed [red name no format
    // and stay in the text.
    const struct {
        std::string_view gift;
        Question expected;
    } cases[] = {
        { "[html]Сколько <i>будет</i> 2&times;7? {=<b>14</b> ~12 ~&lt;13&gt;}",
            q("Сколько будет 2×7?", { "14", "12", "<13>" }, 0) },
        { "[html]Фраза {=<p>одна</p>  <p>две</p> ~три&nbsp;&nbsp;слова}",
            q("Фраза", { "одна\nдве", "три  слова" }, 0) },
        { "[HTML]Вес {~%0%<b>нет</b> =%100%<i>да</i>}", q("Вес", { "нет", "да" }, 1) },
        { "[html]Слово <b>в</b> {=середине ~<i>конце</i>} текста",
            q("Слово в _____ текста", { "середине", "конце" }, 0) },
        { "[plain]<b>Текст</b> {=<b>14</b> ~&lt;}", q("<b>Текст</b>", { "<b>14</b>", "&lt;" }, 0) },
        { "[markdown]**Текст** {=<b>14</b> ~12}", q("**Текст**", { "<b>14</b>", "12" }, 0) },
        { "Цвет неба? {=[plain]blue ~[plain]<red> ~[PLAIN] green}", q("Цвет неба?", { "blue", "<red>", "green" }, 0) },
        { "[html]Цвет? {=[plain]<b>blue</b> ~%0%[plain]&amp;}", q("Цвет?", { "<b>blue</b>", "&amp;" }, 0) },
        { "Цвет? {~[html]<b>red</b> =[moodle]<b>blue</b>}", q("Цвет?", { "red", "<b>blue</b>" }, 1) },
        { "Цвет? {=[plain] ~[html]}", q("Цвет?", { "", "" }, 0) },
        { "Цвет? {=[1] синий ~[red}", q("Цвет?", { "[1] синий", "[red" }, 0) },
    };
    for (const auto& c : cases) {
        const ImportResult result = import_gift(c.gift);
        EXPECT_EQ(result.questions, std::vector<Question> { c.expected }) << c.gift;
        // Checked as well as the questions, so that a case which also reports something skipped
        // does not pass.
        EXPECT_TRUE(result.skipped.empty()) << c.gift << ": " << import_summary(result).toStdString();
    }
}

// A negative weight marks a wrong option; only a weight between 0 and 100 (or
// above 100) is the partial credit the bank cannot hold.
TEST(GiftImport, NegativeWeightsAreWrongOptions)
{
    // The weight outranks the sign before it: in {=%-50%Казань ~%100%Москва} the option marked "="
    // is wrong and the one marked "~" is correct, giving index 1. A decimal comma, as in -0,5, is
    // read like a point. With negative weights alone no option is correct, and the question is
    // skipped.
    const struct {
        std::string_view gift;
        // Empty when the question must be skipped; reason_part then says why.
        std::optional<Question> expected;
        QString reason_part; // when skipped
    } cases[] = {
        { "Столица? {=Москва ~%-50%Казань ~%-100%Тверь}", q("Столица?", { "Москва", "Казань", "Тверь" }, 0), {} },
        { "Столица? {~%-33.33333%Казань ~%100%Москва}", q("Столица?", { "Казань", "Москва" }, 1), {} },
        { "Столица? {=Москва ~%-0,5%Казань}", q("Столица?", { "Москва", "Казань" }, 0), {} },
        { "Столица? {=%-50%Казань ~%100%Москва}", q("Столица?", { "Казань", "Москва" }, 1), {} },
        { "Столица? {=Москва ~%50%Казань}", std::nullopt, u"частичными баллами (50%)"_s },
        { "Столица? {~%-50%Москва ~%0.5%Казань =Тверь}", std::nullopt, u"частичными баллами (0.5%)"_s },
        { "Столица? {~%150%Москва ~Казань}", std::nullopt, u"частичными баллами (150%)"_s },
        { "Столица? {~%-50%Москва ~%-50%Казань}", std::nullopt, u"нет верного ответа"_s },
    };
    for (const auto& c : cases) {
        // Names the case in any failure below, including those raised inside expect_skipped, which
        // does not know the input.
        SCOPED_TRACE(c.gift);
        const ImportResult result = import_gift(c.gift);
        if (c.expected) {
            EXPECT_EQ(result.questions, std::vector<Question> { *c.expected });
            EXPECT_TRUE(result.skipped.empty()) << import_summary(result).toStdString();
        } else {
            EXPECT_TRUE(result.questions.empty());
            // The input is a single line without a ::title::, so the line is 1 and the name comes
            // from the question's text.
            expect_skipped(result, { { 1, u"Столица?"_s, c.reason_part } });
        }
    }
}

TEST(AikenImport, HandWrittenFile)
{
    const ImportResult result = import_aiken(fixture_bytes("chemistry_aiken.txt"));
    // The third question keeps its empty second option, so its correct answer stays at index 2.
    // The (A) inside its text must not be taken for the start of an option.
    const std::vector<Question> expected {
        q("Какой газ преобладает в атмосфере Земли?", { "Кислород", "Азот", "Углекислый газ" }, 1),
        q("Вопрос в две строки:\nсколько будет 2 + 2?", { "3", "4" }, 1),
        q("Без пустой строки между вопросами; (A) в тексте и «кавычки» & <угловые скобки>", { "да", "", "нет" }, 2),
    };
    EXPECT_EQ(result.questions, expected);
    EXPECT_TRUE(result.skipped.empty());
}

TEST(AikenImport, WindowsLineEndsAndByteOrderMark)
{
    // The first three bytes are the UTF-8 byte order mark. If it stayed, it would become part of
    // the question's text; if the carriage returns stayed, the options would end in them. ANSWER:
    // A is the first option, index 0.
    const ImportResult result = import_aiken("\xEF\xBB\xBFВопрос?\r\nA) да\r\nB) нет\r\nANSWER: A\r\n");
    EXPECT_EQ(result.questions, std::vector<Question> { q("Вопрос?", { "да", "нет" }, 0) });
}

TEST(MoodleXmlImport, HandWrittenFileWithPictureCdataAndEntities)
{
    const ImportResult result = import_moodle_xml(fixture_bytes("biology.xml"));
    // ASSERT, because the checks below index three questions and would read past the end of a
    // shorter list.
    ASSERT_EQ(result.questions.size(), 3U) << import_summary(result).toStdString();

    Question cell
        = q("Какой органоид показан на рисунке?", { "Ядро", "Митохондрия", "Рибосома & «лизосома» <b>" }, 0, 2);
    // A view into result, which lives to the end of the test. value() throws if the question came
    // without a picture, and that fails the test too.
    const std::string_view image = result.questions[0].image.value();
    EXPECT_EQ(image.find('\n'), std::string::npos) << "stored as one line";
    EXPECT_EQ(base64_to_image(image).size(), QSize(40, 30));
    // The expected question borrows the imported picture so that the comparison covers the other
    // fields; the picture itself has just been checked for its single line and its size of 40 by
    // 30.
    cell.image = image;
    EXPECT_EQ(result.questions[0], cell);
    EXPECT_EQ(result.questions[1], q("Растения выделяют кислород.", { "Верно", "Неверно" }, 1, 1));
    EXPECT_EQ(result.questions[2], q("Сколько   хромосом у человека?", { "23", "46" }, 1, 3));

    // A question whose embedded picture cannot be opened is skipped whole, as the last entry
    // shows. That differs from a picture that is merely not carried over, which is listed in
    // losses while its question is imported.
    expect_skipped(result,
        {
            { 47, u"Несколько"_s, u"несколько верных"_s },
            { 55, u"Краткий"_s, u"вопрос с вводом ответа"_s },
            { 61, u"Частичный"_s, u"частичными баллами (50%)"_s },
            { 69, u"Битая картинка"_s, u"картинка «broken.png» не открывается"_s },
        });
}

// The report names a kind of question in a teacher's words, never the file's
// own: no Moodle type and no XML element.
TEST(MoodleXmlImport, SkippedKindsInATeachersWords)
{
    // The type alone decides in these rows except for multichoice, where <single>false</single> in
    // extra is what makes the question unsupported. An unknown type is quoted by its own name, so
    // that the teacher can still tell which question is meant.
    const struct {
        std::string_view type;
        std::string_view extra;
        QString reason;
    } cases[] = {
        { "essay", "", u"эссе"_s },
        { "shortanswer", "", u"вопрос с вводом ответа"_s },
        { "numerical", "", u"вопрос с вводом числа"_s },
        { "matching", "", u"вопрос на соответствие"_s },
        { "multianswer", "", u"вопрос с пропусками в тексте"_s },
        { "multichoice", "<single>false</single>", u"несколько верных ответов"_s },
        { "ddwtos", "", u"перетаскивание слов в текст"_s },
        { "somethingnew", "", u"вопрос вида «somethingnew»"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const ImportResult result = import_moodle_xml("<quiz>\n<question type=\"" + std::string(c.type)
            + "\"><name><text>Опыт</text></name><questiontext><text>Опишите опыт</text></questiontext>"
            + std::string(c.extra) + "<answer fraction=\"100\"><text>да</text></answer></question></quiz>");
        expect_skipped(result, { { 2, u"Опыт"_s, c.reason } });
        // expect_skipped looks only for a part of the reason; here it must match whole, so nothing
        // of the file's own wording can be tacked on.
        EXPECT_EQ(result.skipped[0].reason, c.reason);
    }
}

// A question without a title is named by its first words, cut between words.
TEST(ImportNames, UntitledQuestionsByTheirFirstWords)
{
    // A name has at most 60 characters, with the ellipsis counted. In the long sentence the words
    // up to «маятника» take 56, or 57 with the ellipsis; adding « при» would make 61, so the cut
    // falls before it. A single word of 70 letters has no space to cut at and is cut inside: 59
    // letters and the ellipsis.
    const struct {
        QString text;
        QString name;
    } cases[] = {
        { u"Опишите опыт"_s, u"Опишите опыт"_s },
        { u"  Первая строка  \nвторая"_s, u"Первая строка"_s },
        { u"Опишите   опыт\tс маятником"_s, u"Опишите опыт с маятником"_s },
        { u"Опишите подробно, как меняется период колебаний маятника при изменении его длины"_s,
            u"Опишите подробно, как меняется период колебаний маятника…"_s },
        { QString(70, u'ж'), QString(59, u'ж') + u'…' },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(short_name(c.text), c.name) << c.text.toStdString();
        EXPECT_LE(short_name(c.text).size(), 60);
    }
    // There is no <name> element, so the name is made from the question's text once its HTML tags
    // are removed.
    const ImportResult xml = import_moodle_xml("<quiz><question type=\"essay\"><questiontext format=\"html\">"
                                               "<text><![CDATA[<p>Опишите <b>опыт</b> с маятником</p>]]></text>"
                                               "</questiontext></question></quiz>");
    expect_skipped(xml, { { 1, u"Опишите опыт с маятником"_s, u"эссе"_s } });
}

// A picture the question cannot carry is named in the report, the question
// imported without it: a second <img>, one from an address or a data: text, one
// in an answer, the old <image_base64>. The embedded file that becomes the
// picture, and "<img" written in a plain text, are no loss.
TEST(MoodleXmlImport, PicturesThatCannotBeCarriedAreNamed)
{
    const std::string png = png_bytes(4, 3).toBase64().toStdString();
    // Writes one question on one line, with cell.png embedded in it; more goes between the
    // question's text and its two answers. One line per question is what lets the lines of the
    // losses be computed below.
    const auto question = [&](std::string_view name, std::string_view html, std::string_view more = {}) {
        return "<question type=\"multichoice\"><name><text>" + std::string(name)
            + "</text></name><questiontext format=\"html\"><text><![CDATA[" + std::string(html)
            + "]]></text><file name=\"cell.png\" encoding=\"base64\">" + png + "</file></questiontext>"
            + std::string(more)
            + "<answer fraction=\"100\"><text>да</text></answer><answer fraction=\"0\"><text>нет</text></answer>"
              "</question>\n";
    };
    const std::string file = "<quiz>\n" + question("Одна", "Что это? <img src=\"@@PLUGINFILE@@/cell.png\">")
        + question(
            "Две", "<img src='@@PLUGINFILE@@/cell.png'><IMG alt=x SRC=\"@@PLUGINFILE@@/%D0%BB%D0%B8%D1%81%D1%82.jpg\">")
        + question("Адрес", "<img src=\"https://example.org/pics/leaf.png?size=2\">")
        + question("Данные", "<img src=\"data:image/png;base64,iVBORw0KGgo=\">")
        + question("В ответе", "Что?",
            "<answer fraction=\"0\" format=\"html\"><text><![CDATA[<img src=\"@@PLUGINFILE@@/root.gif\">]]></text>"
            "</answer>")
        + question("Старая", "Что?", "<image>images/old.png</image><image_base64>" + png + "</image_base64>")
        + "<question type=\"truefalse\"><name><text>Текст</text></name><questiontext format=\"plain_text\">"
          "<text>Тег &lt;img src=\"a.png\"&gt; пишут так</text></questiontext>"
          "<answer fraction=\"100\"><text>true</text></answer><answer fraction=\"0\"><text>false</text></answer>"
          "</question>\n</quiz>\n";
    const ImportResult result = import_moodle_xml(file);
    // All seven are imported and none is skipped: a picture that cannot be carried never costs the
    // question here.
    ASSERT_EQ(result.questions.size(), 7U) << import_summary(result).toStdString();
    EXPECT_TRUE(result.skipped.empty());
    // The reported name is the last part of the address, without folders or query: images/old.png
    // gives old.png and leaf.png?size=2 gives leaf.png. Percent codes are decoded, so
    // %D0%BB%D0%B8%D1%81%D1%82.jpg reads лист.jpg. A data: picture has no name and gets a general
    // description instead.
    const struct {
        QString name;
        QString reason;
    } expected[] = {
        { u"Две"_s, u"картинка «лист.jpg» не перенесена"_s },
        { u"Адрес"_s, u"картинка «leaf.png» не перенесена"_s },
        { u"Данные"_s, u"картинка «встроенная картинка» не перенесена"_s },
        { u"В ответе"_s, u"картинка «root.gif» не перенесена"_s },
        { u"Старая"_s, u"картинка «old.png» не перенесена"_s },
    };
    ASSERT_EQ(result.losses.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(result.losses[k].name, expected[k].name) << k;
        EXPECT_EQ(result.losses[k].reason, expected[k].reason) << k;
        EXPECT_EQ(result.losses[k].line, static_cast<std::int64_t>(k) + 3) << k;
    }
    const ImportReport report = import_report(result);
    EXPECT_TRUE(report.summary.contains(u"Импортировано 5 вопросов без своих картинок"_s))
        << report.summary.toStdString();
    EXPECT_EQ(report.items.front(), u"строка 3 («Две»): импортирован, но картинка «лист.jpg» не перенесена"_s);
}

// However the file writes a picture's Base64, it is stored as the one line
// QByteArray::toBase64 gives for its bytes.
TEST(MoodleXmlImport, PictureTextIsStoredAsOneLineOfBase64)
{
    // The extra bytes after the PNG belong to the file and must survive: an importer that saved
    // the decoded picture anew would drop them and give a different text.
    QByteArray bytes = png_bytes(40, 30) + "after the end";
    // Base64 pads only when the length is no multiple of 3. One more byte then leaves a remainder
    // of 1, which ends in "==".
    if (bytes.size() % 3 == 0)
        bytes += '!'; // so that the text ends in padding
    const std::string canonical = bytes.toBase64().toStdString();
    std::string stray_bits = canonical;
    // The last character before the padding holds two or four bits that belong to no byte and are
    // zero in canonical text. Adding 1 sets the lowest of them, for example Q to R, so the decoded
    // bytes stay the same while the text differs. The character stays within the Base64 alphabet.
    const std::size_t last = stray_bits.find('=') - 1;
    stray_bits[last] = static_cast<char>(stray_bits[last] + 1); // bits beyond the last byte
    std::string lines = canonical;
    // Each step is 77 and not 76, because the line break just inserted also takes a place; the
    // lines come out 76 characters long.
    for (std::size_t i = 76; i < lines.size(); i += 77)
        lines.insert(i, "\n");
    const std::size_t third = canonical.size() / 3;
    const std::string half = canonical.substr(0, third);
    const std::string rest = canonical.substr(third);
    // The last variant breaks the text with an XML comment and a CDATA section, so a parser may
    // hand it over in several pieces. An importer that kept just the first piece would store a cut
    // picture.
    for (const std::string& written : { canonical, stray_bits, lines,
             half + "<!-- a comment -->" + rest.substr(0, third) + "<![CDATA[" + rest.substr(third) + "]]>" }) {
        SCOPED_TRACE(written.substr(0, 60));
        const ImportResult result = import_moodle_xml(
            "<quiz><question type=\"multichoice\"><questiontext format=\"html\"><text>Что это?</text>"
            "<file name=\"a.png\" encoding=\"base64\">"
            + written
            + "</file></questiontext><answer fraction=\"100\"><text>Клетка</text></answer></question></quiz>");
        ASSERT_EQ(result.questions.size(), 1U) << import_summary(result).toStdString();
        // image is optional, and an empty optional is unequal to any string, so a lost picture
        // fails here too.
        EXPECT_EQ(result.questions[0].image, canonical);
    }
}

// A negative fraction is the penalty of a wrong answer, not partial credit.
TEST(MoodleXmlImport, NegativeFractionsAreWrongAnswers)
{
    const auto xml
        = [](std::string_view type, std::initializer_list<std::pair<std::string_view, std::string_view>> answers) {
              std::string out = "<quiz>\n<question type=\"" + std::string(type)
                  + "\">\n<name><text>Гриб</text></name>\n<questiontext format=\"plain_text\"><text>Что это?</text>"
                    "</questiontext>\n<single>true</single>\n";
              for (const auto& [fraction, text] : answers)
                  out += "<answer fraction=\"" + std::string(fraction) + "\"><text>" + std::string(text)
                      + "</text></answer>\n";
              return out + "</question>\n</quiz>\n";
          };
    // Any fraction below zero marks a wrong answer, down to -0.0000001, while 0.5 and 150 are
    // refused as partial credit. The true and false answers are renamed «Верно» and «Неверно», so
    // 100 on false gives index 1.
    const struct {
        std::string file;
        std::optional<Question> expected;
        QString reason_part; // when skipped
    } cases[] = {
        { xml("multichoice", { { "100", "Мухомор" }, { "-33.33333", "Мох" }, { "-33.33333", "Лишайник" } }),
            q("Что это?", { "Мухомор", "Мох", "Лишайник" }, 0), {} },
        { xml("multichoice", { { "-100", "Мох" }, { "100", "Мухомор" }, { "0", "Лишайник" } }),
            q("Что это?", { "Мох", "Мухомор", "Лишайник" }, 1), {} },
        { xml("multichoice", { { "-0.0000001", "Мох" }, { "100", "Мухомор" } }), q("Что это?", { "Мох", "Мухомор" }, 1),
            {} },
        { xml("truefalse", { { "-100", "true" }, { "100", "false" } }), q("Что это?", { "Верно", "Неверно" }, 1), {} },
        { xml("multichoice", { { "100", "Мухомор" }, { "50", "Мох" } }), std::nullopt, u"частичными баллами (50%)"_s },
        { xml("multichoice", { { "100", "Мухомор" }, { "-50", "Мох" }, { "0.5", "Лишайник" } }), std::nullopt,
            u"частичными баллами (0.5%)"_s },
        { xml("multichoice", { { "150", "Мухомор" }, { "0", "Мох" } }), std::nullopt, u"частичными баллами (150%)"_s },
        { xml("multichoice", { { "-50", "Мухомор" }, { "-50", "Мох" } }), std::nullopt, u"нет верного ответа"_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ImportResult result = import_moodle_xml(c.file);
        if (c.expected) {
            EXPECT_EQ(result.questions, std::vector<Question> { *c.expected });
            EXPECT_TRUE(result.skipped.empty()) << import_summary(result).toStdString();
        } else {
            EXPECT_TRUE(result.questions.empty());
            // The reported line is that of the opening <question> tag, although the name stands on
            // the line below it.
            expect_skipped(result, { { 2, u"Гриб"_s, c.reason_part } });
        }
    }
}

TEST(ImportFile, GuessesTheFormatAndTellsTheTeacher)
{
    const ImportResult gift = import_file(fixture("physics.gift"));
    EXPECT_EQ(gift.questions.size(), 7U);
    const ImportResult aiken = import_file(fixture("chemistry_aiken.txt"));
    EXPECT_EQ(aiken.questions.size(), 3U);
    const ImportResult xml = import_file(fixture("biology.xml"));
    EXPECT_EQ(xml.questions.size(), 3U);
    // Pins the whole summary: the counts with their word forms, then one line for each skipped
    // question. The last line also shows a picture's own error text passed on after the file name.
    EXPECT_EQ(import_summary(xml).toStdString(),
        u"Импортировано 3 вопроса. Пропущено 4 вопроса: в тесте бывают только вопросы с одним верным ответом.\n"
        "• строка 47 («Несколько»): несколько верных ответов\n"
        "• строка 55 («Краткий»): вопрос с вводом ответа\n"
        "• строка 61 («Частичный»): ответ с частичными баллами (50%) не поддерживается\n"
        "• строка 69 («Битая картинка»): картинка «broken.png» не открывается: Картинка повреждена"_s.toStdString());
}

// The ending of the name decides in any case; only the last ending counts.
TEST(FormatOfName, TheEndingOfTheName)
{
    // The whole ending must match, so "h.gifts" and the empty ending of "g." give nothing. A dot
    // in a folder's name does not count, as "folder.gift/i" shows.
    const struct {
        QString path;
        std::optional<ExchangeFormat> format;
    } cases[] = {
        { u"вопросы.gift"_s, ExchangeFormat::Gift },
        { u"/home/учитель/ВОПРОСЫ.GIFT"_s, ExchangeFormat::Gift },
        { u"a.txt"_s, ExchangeFormat::Aiken },
        { u"a.Txt"_s, ExchangeFormat::Aiken },
        { u"b.xml"_s, ExchangeFormat::MoodleXml },
        { u"c.gift.xml"_s, ExchangeFormat::MoodleXml },
        { u"d.xml.gift"_s, ExchangeFormat::Gift },
        { u"e.doc"_s, std::nullopt },
        { u"f"_s, std::nullopt },
        { u"g."_s, std::nullopt },
        { u"h.gifts"_s, std::nullopt },
        { u"folder.gift/i"_s, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_of_name(c.path), c.format) << c.path.toStdString();
}

// A .gift or .xml name is taken at its word; .txt (Aiken or GIFT) and other
// names go by the content.
TEST(GuessFormat, ByTheNameThenByTheContent)
{
    // Under .gift or .xml the content is not consulted, even where it plainly looks like another
    // format. A .txt file is never taken for XML in these rows: <quiz> with a {=...} block still
    // gives GIFT. Other names may turn out to be XML, the word ANSWER is recognised in lower case
    // too, and empty content falls back to GIFT.
    const struct {
        QString path;
        std::string_view bytes;
        ExchangeFormat format;
    } cases[] = {
        { u"a.gift"_s, "Вопрос?\nA) да\nB) нет\nANSWER: A\n", ExchangeFormat::Gift },
        { u"a.xml"_s, "Вопрос {=да ~нет}", ExchangeFormat::MoodleXml },
        { u"a.txt"_s, "Вопрос {=да ~нет}", ExchangeFormat::Gift },
        { u"a.txt"_s, "Вопрос?\nA) да\nB) нет\nANSWER: A\n", ExchangeFormat::Aiken },
        { u"a.txt"_s, "<quiz> {=да ~нет}", ExchangeFormat::Gift },
        { u"a.dat"_s, "<?xml version=\"1.0\"?><quiz/>", ExchangeFormat::MoodleXml },
        { u"a"_s, "Вопрос?\nA) да\nB) нет\nanswer: b\n", ExchangeFormat::Aiken },
        { u"a.dat"_s, "", ExchangeFormat::Gift },
    };
    for (const auto& c : cases)
        EXPECT_EQ(guess_format(c.path, c.bytes), c.format) << c.path.toStdString() << ": " << c.bytes;
}

TEST(ImportFile, RefusesAHugeFileWithoutReadingIt)
{
    Sandbox sandbox;
    const QString path = sandbox.file(u"huge.xml"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused, so an off-by-one in the
    // comparison shows.
    ASSERT_TRUE(file.resize(MAX_IMPORT_BYTES + 1)); // sparse: nothing is written
    file.close();
    try {
        import_file(path);
        FAIL() << "a file over the limit was read";
    } catch (const AppError& e) {
        // The message states the limit as 32 МБ in words, so changing MAX_IMPORT_BYTES calls for a
        // look at this text too.
        EXPECT_EQ(e.user_text(),
            u"Не удалось открыть файл «%1»: файл слишком велик, импортируются файлы до 32 МБ"_s.arg(path));
    }
    // The limit also holds for bytes already in memory, which reach the importer without any file
    // whose size could be checked.
    const std::string big(static_cast<std::size_t>(MAX_IMPORT_BYTES) + 1, ' ');
    EXPECT_THROW(import_questions(big, ExchangeFormat::Gift), AppError);
}

// What is no regular file is refused at once with its reason: a FIFO would
// hold the open until someone writes to it, and /dev/zero (named as it is or
// through a link) would be read without end. Each runs in a child stopped after
// a few seconds, so that a regression fails instead of holding the tests.
TEST(ImportFile, RefusesWhatCannotBeReadAtOnce)
{
    Sandbox sandbox;
    const QString fifo = sandbox.file(u"pipe.gift"_s);
    // Nobody opens the other end of this pipe, so a plain blocking open for reading would wait for
    // ever. encodeName gives the path in the form system calls expect.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero_link = sandbox.file(u"zero.xml"_s);
    // The link's own name ends in .xml and says nothing of the device behind it, so the check has
    // to look at what the path leads to.
    ASSERT_TRUE(QFile::link(u"/dev/zero"_s, zero_link));
    const struct {
        QString path;
        QString reason;
    } cases[] = {
        { fifo, u"это не обычный файл"_s },
        { u"/dev/zero"_s, u"это не обычный файл"_s },
        { zero_link, u"это не обычный файл"_s },
        { sandbox.file(QString()), u"на этом месте папка"_s },
        { u"/nonexistent/folder/test.gift"_s, u"файл не найден"_s },
    };
    for (const auto& c : cases) {
        // Both values go in with one arg call, so a percent sign in a path could not be mistaken
        // for the second placeholder.
        const QString expected = u"Не удалось открыть файл «%1»: %2"_s.arg(c.path, c.reason);
        // The child's result tells the outcomes apart: 0 for a refusal with the expected text, 2
        // for a refusal with another, 1 for an import that returned normally. A code above 100 is
        // reported as an import that did not end.
        const int code = in_child(10, [&] {
            try {
                import_file(c.path);
            } catch (const AppError& e) {
                return e.user_text().startsWith(expected) ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << c.path.toStdString()
                           << (code > 100 ? ": the import did not end" : ": not refused as expected");
    }
}

// The report for a scrolling list names every skipped question, however many.
TEST(ImportReport, ListsEverySkippedQuestion)
{
    std::string gift;
    for (int i = 1; i <= 262; ++i)
        gift += "::Эссе " + std::to_string(i) + ":: Опишите {}\n\n";
    const ImportReport report = import_report(import_gift(gift));
    // ASSERT, since back() below must not be called on an empty list.
    ASSERT_EQ(report.items.size(), 262);
    EXPECT_EQ(report.items.back(), u"строка 523 («Эссе 262»): эссе"_s);
    // The skipped questions are listed in items alone; the summary above the list stays a single
    // line.
    EXPECT_FALSE(report.summary.contains(u'\n'));
}

// A long list of skipped questions names the first twenty and counts the rest.
TEST(ImportSummary, ListsTwentyAndCountsTheRest)
{
    std::string gift;
    for (int i = 1; i <= 25; ++i)
        gift += "::Эссе " + std::to_string(i) + ":: Опишите {}\n\n";
    // One question that can be imported, so that the opening sentence has both counts to show: «1
    // вопрос» and «25 вопросов» take different word forms.
    gift += "Верно? {T}\n";
    const QString text = import_summary(import_gift(gift));
    EXPECT_TRUE(text.startsWith(u"Импортировано 1 вопрос. Пропущено 25 вопросов:"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"«Эссе 20»"_s));
    // The list stops exactly after the twentieth name; the remaining 25 - 20 = 5 appear only as
    // the number in the closing line.
    EXPECT_FALSE(text.contains(u"«Эссе 21»"_s));
    EXPECT_TRUE(text.endsWith(u"\n• и ещё 5"_s)) << text.toStdString();
}

} // namespace
