// The kind of file a name chosen in a save chooser stands for, by its ending.
#include "storage/file_kind.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString RESULTS = u"Книга Excel (*.xlsx);;Текст CSV для таблиц (*.csv)"_s;
const QString QUESTIONS = u"GIFT (*.gift);;Aiken (*.txt);;Moodle XML (*.xml)"_s;

} // namespace

TEST(FileKind, AChosenNameGetsTheRightEndingAndKind)
{
    struct Case {
        QString chosen;
        QString filter;
        QString path;
        int kind;
    };
    const Case cases[] = {
        { u"/дом/итоги.xlsx"_s, RESULTS, u"/дом/итоги.xlsx"_s, 0 },
        { u"/дом/итоги.csv"_s, RESULTS, u"/дом/итоги.csv"_s, 1 },
        { u"/дом/итоги.CSV"_s, RESULTS, u"/дом/итоги.CSV"_s, 1 }, // any letter case
        { u"/дом/итоги"_s, RESULTS, u"/дом/итоги.xlsx"_s, 0 }, // no ending: the first kind
        { u"/дом/итоги.txt"_s, RESULTS, u"/дом/итоги.txt.xlsx"_s, 0 }, // an ending not offered
        { u"/дом/7.б/итоги"_s, RESULTS, u"/дом/7.б/итоги.xlsx"_s, 0 }, // a dot in a folder's name
        { u"/дом/итоги.csv.bak"_s, RESULTS, u"/дом/итоги.csv.bak.xlsx"_s, 0 }, // only the last ending counts
        { u"/дом/тест.xml"_s, QUESTIONS, u"/дом/тест.xml"_s, 2 },
        { u"/дом/тест.txt"_s, QUESTIONS, u"/дом/тест.txt"_s, 1 }, { u"/дом/тест"_s, QUESTIONS, u"/дом/тест.gift"_s, 0 },
        { u"/дом/тест"_s, u"Все файлы (*)"_s, u"/дом/тест"_s, 0 }, // no ending to add
    };
    for (const Case& c : cases) {
        const ChosenFile file = chosen_file(c.chosen, c.filter);
        EXPECT_EQ(file.path, c.path) << c.chosen.toStdString();
        EXPECT_EQ(file.kind, c.kind) << c.chosen.toStdString();
    }
}

TEST(FileKind, ANameWithNoOfferedEndingHasNoKind)
{
    EXPECT_EQ(file_kind(u"тест.gift"_s, QUESTIONS), 0);
    EXPECT_EQ(file_kind(u"тест.XML"_s, QUESTIONS), 2);
    for (const QString& path : { u"тест"_s, u"тест.pdf"_s, u"gift"_s, u"тест."_s })
        EXPECT_EQ(file_kind(path, QUESTIONS), std::nullopt) << path.toStdString();
    EXPECT_EQ(file_kind(u"тест"_s, u"Все файлы (*)"_s), std::nullopt);
}
