/*
 * Feeds broken question files to import_questions and checks how it refuses them. The first test
 * runs a table of small GIFT, Aiken and Moodle XML inputs, and each must raise an AppError whose
 * user text names the format, the place and the reason and says that nothing was imported. The
 * second builds one very deeply nested XML text and expects the message about the nesting limit.
 * The cases share no state, so a new one can go anywhere in the table.
 */
#include "exchange/exchange.h"
#include "storage/error.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::string_literals;

namespace {

// A malformed file is refused whole, and the teacher is told where.
TEST(MalformedFiles, AreRefusedWithTheLineAndColumn)
{
    const struct {
        ExchangeFormat format;
        // A text with a zero byte needs the s suffix: made from a plain literal, the std::string
        // would end at that byte and the case would no longer hold it.
        std::string text;
        QString where; // the place as the message gives it
        // An empty string is contained in every text, so a case that leaves it empty checks the
        // place alone.
        QString reason_part;
    } cases[] = {
        { ExchangeFormat::Gift, "Хороший {=да ~нет}\n\nВопрос {=да ~нет\n~может быть\n\nЕщё {=a ~b}",
            u"строка 3, столбец 8"_s, u"не закрыт"_s },
        { ExchangeFormat::Gift, "Вопрос } {=да ~нет}", u"строка 1, столбец 8"_s, u"без открывающей"_s },
        { ExchangeFormat::Gift, "// комментарий\n::Заголовок без конца\nВопрос {=да ~нет}", u"строка 2, столбец 1"_s,
            u"название"_s },
        { ExchangeFormat::Gift, "Один {=a ~b} и второй\n  {=c ~d}", u"строка 2, столбец 3"_s, u"второй блок"_s },
        { ExchangeFormat::Gift, "Вопрос {лишнее =да ~нет}", u"строка 1, столбец 9"_s, u"перед первым вариантом"_s },
        { ExchangeFormat::Gift, "Вопрос {=да {~нет}", u"строка 1, столбец 13"_s, u"внутри блока"_s },
        { ExchangeFormat::Gift, "Вопрос\n{=да ~н\xD0", u"строка 2, столбец 8"_s, u"UTF-8"_s },
        { ExchangeFormat::Aiken, "A) нет вопроса\nANSWER: A", u"строка 1:"_s, u"без текста вопроса"_s },
        { ExchangeFormat::Aiken, "Вопрос?\nA) да\nB) нет\n\nДругой?", u"строка 4:"_s, u"из строки 1 не закончен"_s },
        { ExchangeFormat::Aiken, "Вопрос?\nA) да\nC) нет\nANSWER: A", u"строка 3:"_s, u"ожидался вариант B)"_s },
        { ExchangeFormat::Aiken, "Вопрос?\nA) да\nB) нет\nANSWER: D", u"строка 4:"_s,
            u"ответ D, а вариантов только 2"_s },
        { ExchangeFormat::Aiken, "Вопрос?\nA) да\nB) нет\nпродолжение\nANSWER: A", u"строка 4:"_s,
            u"продолжения строк"_s },
        { ExchangeFormat::Aiken, "Вопрос?\nANSWER: A", u"строка 2:"_s, u"вариантов ответа нет"_s },
        { ExchangeFormat::Aiken, "Вопрос?\nA) да\nB) нет", u"строка 3:"_s, u"файл кончился"_s },
        { ExchangeFormat::Aiken, "\xFF", u"строка 1, столбец 1"_s, u"UTF-8"_s },
        { ExchangeFormat::MoodleXml, "<quiz>\n  <question type=\"truefalse\">\n  </quiz>", u"строка 3, столбец"_s,
            u"неверный XML"_s },
        { ExchangeFormat::MoodleXml, "<quiz>\n<question>", u"строка 2, столбец"_s, u"обрывается"_s },
        { ExchangeFormat::MoodleXml, "<?xml version=\"1.0\"?>\n<html><body/></html>", u"строка 2:"_s,
            u"главный элемент <html>"_s },
        { ExchangeFormat::MoodleXml, "", u"строка 1"_s, u""_s },
        { ExchangeFormat::MoodleXml, "<quiz>\n<a>&nbsp;</a></quiz>", u"строка 2, столбец"_s, u"nbsp"_s },
        // A control character would reach the journal's server, which refuses
        // every attempt at the question: the file is refused where it stands.
        { ExchangeFormat::Gift, "Хороший {=да ~нет}\nВоп\0рос {=да ~нет}"s, u"строка 2, столбец 4"_s, u"U+0000"_s },
        { ExchangeFormat::Gift, "::Назв\x1B::Вопрос {=да ~нет}", u"строка 1, столбец 7"_s, u"U+001B"_s },
        { ExchangeFormat::Gift, "Вопрос {=да ~н\x7Fет}", u"строка 1, столбец 15"_s, u"U+007F"_s },
        { ExchangeFormat::Aiken, "Вопрос?\nA) д\0а\nB) нет\nANSWER: A"s, u"строка 2, столбец 5"_s, u"U+0000"_s },
        { ExchangeFormat::Aiken, "Вопрос\xC2\x85?\nA) да\nB) нет\nANSWER: A", u"строка 1, столбец 7"_s, u"U+0085"_s },
        { ExchangeFormat::MoodleXml,
            "<quiz>\n<question type=\"multichoice\"><name><text>&#1;</text></name></question></quiz>", u"строка 2"_s,
            u""_s },
        { ExchangeFormat::MoodleXml, "<quiz>\n<question>\0</question></quiz>"s, u"строка 2"_s, u""_s },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Returning at all is the failure, even with no questions in the result. It is
            // recorded without leaving the loop, so the remaining cases still run.
            const ImportResult result = import_questions(c.text, c.format);
            ADD_FAILURE() << "imported " << result.questions.size();
        } catch (const AppError& e) {
            const QString& text = e.user_text();
            EXPECT_TRUE(text.startsWith(u"Файл %1 не прочитан: "_s.arg(format_name(c.format)))) << text.toStdString();
            EXPECT_TRUE(text.contains(c.where)) << text.toStdString();
            EXPECT_TRUE(text.contains(c.reason_part)) << text.toStdString();
            // The start and the end of the message are the same for all the cases. Only the place
            // and the reason between them come from the table.
            EXPECT_TRUE(text.endsWith(u"Ничего не импортировано."_s)) << text.toStdString();
        }
    }
}

TEST(MalformedFiles, NestingDeeperThanTheLimitIsRefused)
{
    // The 100000 elements are never closed, so a reader that went on to the end of the text would
    // complain of a cut-off file instead. Expecting the message about 64 levels shows that the
    // depth is checked while reading.
    std::string deep = "<quiz>";
    for (int k = 0; k < 100000; ++k)
        deep += "<a>";
    try {
        import_questions(deep, ExchangeFormat::MoodleXml);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.user_text().contains(u"вложены глубже 64 уровней"_s)) << e.user_text().toStdString();
    }
}

} // namespace
