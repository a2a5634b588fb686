#include "exchange/moodle_xml.h"
#include "storage/error.h"
#include "support/sandbox.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A file outside the import that an entity or a DTD points at. Its text must
// never reach a question or a message.
const QByteArray SECRET = "секретная строка 7f3a";

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

std::string quiz_with(const std::string& doctype, const std::string& question_text)
{
    return "<?xml version=\"1.0\"?>\n" + doctype + "\n<quiz>\n<question type=\"multichoice\"><questiontext><text>"
        + question_text
        + "</text></questiontext><single>true</single>"
          "<answer fraction=\"100\"><text>да</text></answer><answer fraction=\"0\"><text>нет</text></answer>"
          "</question>\n</quiz>\n";
}

QString refusal(const std::string& xml)
{
    try {
        const ImportResult result = import_moodle_xml(xml);
        for (const Question& q : result.questions)
            EXPECT_EQ(q.question.find(SECRET.toStdString()), std::string::npos);
        return {};
    } catch (const AppError& e) {
        EXPECT_FALSE(e.user_text().contains(QString::fromUtf8(SECRET)));
        EXPECT_EQ(std::string(e.what()).find(SECRET.toStdString()), std::string::npos);
        return e.user_text();
    }
}

TEST(XmlSafety, ExternalEntityIsNeverLoaded)
{
    Sandbox sandbox;
    const QString secret = sandbox.file(u"secret.txt"_s);
    write(secret, SECRET);

    // The reader itself: an external entity is declared but its file is not read.
    const std::string xml
        = quiz_with("<!DOCTYPE quiz [<!ENTITY xxe SYSTEM \"file://" + secret.toStdString() + "\">]>", "Вопрос &xxe;");
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    QString all_text;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::Characters)
            all_text += reader.text();
    EXPECT_FALSE(all_text.contains(QString::fromUtf8(SECRET)));

    // The import refuses the file at its DOCTYPE.
    const QString text = refusal(xml);
    EXPECT_TRUE(text.contains(u"строка 2"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"объявляет сущности"_s)) << text.toStdString();
}

TEST(XmlSafety, ExternalDtdIsNeverFetched)
{
    Sandbox sandbox;
    const QString dtd = sandbox.file(u"evil.dtd"_s);
    write(dtd, "<!ENTITY leak \"" + SECRET + "\">");
    // Neither the DTD file nor the entity it would define is read: the entity
    // stays unknown and the file is refused at it.
    const QString text = refusal(quiz_with("<!DOCTYPE quiz SYSTEM \"file://" + dtd.toStdString() + "\">", "&leak;"));
    EXPECT_TRUE(text.contains(u"строка 4"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"leak"_s)) << text.toStdString();

    // A DOCTYPE that declares nothing is harmless and is read.
    EXPECT_TRUE(refusal(quiz_with("<!DOCTYPE quiz SYSTEM \"quiz.dtd\">", "Вопрос")).isEmpty());
}

TEST(XmlSafety, InternalEntityExpansionIsRefusedBeforeItGrows)
{
    // Ten references per level, nine levels: 10⁹ copies if it were expanded.
    std::string doctype = "<!DOCTYPE quiz [<!ENTITY a0 \"ха-ха\">";
    for (int k = 1; k < 10; ++k) {
        doctype += "<!ENTITY a" + std::to_string(k) + " \"";
        for (int r = 0; r < 10; ++r)
            doctype += "&a" + std::to_string(k - 1) + ";";
        doctype += "\">";
    }
    doctype += "]>";
    const QString text = refusal(quiz_with(doctype, "&a9;"));
    EXPECT_TRUE(text.contains(u"объявляет сущности"_s)) << text.toStdString();
}

} // namespace
