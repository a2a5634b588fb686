// Bringing points into a block and out of it: the clipboard (Ctrl+V and
// «Вставить»), CSV files, and the marks on rows the chart will skip.

#include "graphs_fixture.h"

#include "graphs/csv_file.h"

#include <QClipboard>
#include <QFile>
#include <QSpinBox>

class GraphDataTest : public QObject, GraphsFixture {
    Q_OBJECT

    static QStringList row_texts(QWidget* block)
    {
        QStringList texts;
        for (QWidget* row : rows(block))
            texts << child<QLineEdit>(row, u"x"_s)->text() + u';' + child<QLineEdit>(row, u"y"_s)->text();
        return texts;
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void init() { start(); }
    void cleanup() { stop(); }

    // Two columns as a spreadsheet in a Russian locale copies them: a header, tabs,
    // decimal commas, CRLF. The empty row a pupil added first is filled.
    void ctrl_v_pastes_rows_into_the_block()
    {
        QWidget* other = add_block(u"Другой"_s, u"red"_s, { { u"9"_s, u"9"_s } });
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s, { { u"0"_s, u"1"_s } });
        click(block, u"add_point"_s);
        QGuiApplication::clipboard()->setText(u"Время, с\tПуть, м\r\n1,5\t3,25\r\n2\t-4,5\r\n"_s);
        QLineEdit* x = child<QLineEdit>(rows(block).back(), u"x"_s);
        x->setFocus();
        QTest::keyClick(x, Qt::Key_V, Qt::ControlModifier);
        settle();

        QCOMPARE(row_texts(block), (QStringList { u"0;1"_s, u"1.5;3.25"_s, u"2;-4.5"_s }));
        QCOMPARE(graphs_texts().back().mid(2), row_texts(block));
        QCOMPARE(row_texts(other), QStringList { u"9;9"_s });
        const auto told = answers->of_kind(u"information"_s);
        QCOMPARE(told.size(), 1u);
        QCOMPARE(told[0].text, u"Добавлено строк: 2. Пропущена строка заголовка."_s);
        for (QWidget* row : rows(block))
            QVERIFY(!row->property("marked").toBool());
    }

    // One value goes into the entry, as a paste always did; «Вставить» takes
    // even a single line, and says so when there were no numbers at all.
    void single_values_and_the_button()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s, { { u""_s, u""_s } });
        QGuiApplication::clipboard()->setText(u"2.5"_s);
        QLineEdit* x = child<QLineEdit>(rows(block).back(), u"x"_s);
        x->setFocus();
        QTest::keyClick(x, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(row_texts(block), QStringList { u"2.5;"_s });

        QGuiApplication::clipboard()->setText(u"3 4"_s);
        click(block, u"paste_rows"_s);
        QCOMPARE(row_texts(block), (QStringList { u"2.5;"_s, u"3;4"_s }));
        QVERIFY(answers->calls.empty());

        QGuiApplication::clipboard()->setText(u"Масса\nОбъём\n"_s);
        click(block, u"paste_rows"_s);
        QCOMPARE(row_texts(block).size(), 2);
        QCOMPARE(answers->of_kind(u"information"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"information"_s)[0].text.startsWith(u"Числа не найдены"_s));
    }

    void marked_rows_data()
    {
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        QTest::addColumn<QString>("why"); // empty: not marked
        QTest::newRow("numbers") << u"1"_s << u"-2.5e3"_s << u""_s;
        QTest::newRow("not a number") << u"1"_s << u"abc"_s << u"y — не число"_s;
        QTest::newRow("decimal comma") << u"1,5"_s << u"2"_s << u"x — не число: дробную часть отделяйте точкой (1.5)"_s;
        QTest::newRow("infinity") << u"inf"_s << u"2"_s << u"x — бесконечность"_s;
        QTest::newRow("nan") << u"1"_s << u"nan"_s << u"y — NaN"_s;
        QTest::newRow("y missing") << u"1"_s << u""_s << u"y — пусто"_s;
        QTest::newRow("emptied again") << u" "_s << u""_s << u""_s;
    }

    // Marked as typed, before «Построить»; a fresh row is not marked.
    void marked_rows()
    {
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(QString, why);
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s);
        click(block, u"add_point"_s);
        auto* row = static_cast<QFrame*>(rows(block).back());
        const QColor unmarked = row->palette().color(QPalette::WindowText);
        QVERIFY(!row->property("marked").toBool());
        QCOMPARE(row->toolTip(), QString());

        type(child<QLineEdit>(row, u"x"_s), x);
        type(child<QLineEdit>(row, u"y"_s), y);
        QCOMPARE(row->property("marked").toBool(), !why.isEmpty());
        QCOMPARE(row->toolTip(), why.isEmpty() ? QString() : u"Строка не попадёт на график: "_s + why);
        QCOMPARE(child<QLineEdit>(row, u"y"_s)->toolTip(), row->toolTip());
        QCOMPARE(row->palette().color(QPalette::WindowText), why.isEmpty() ? unmarked : QColor(0xd0, 0, 0));

        // Put right, the mark goes.
        type(child<QLineEdit>(row, u"x"_s), u"1"_s);
        type(child<QLineEdit>(row, u"y"_s), u"2"_s);
        QVERIFY(!row->property("marked").toBool());
        QCOMPARE(row->palette().color(QPalette::WindowText), unmarked);
    }

    // A pasted row that is not numbers stays, marked, so nothing vanishes unseen.
    void pasted_rows_in_the_middle_are_marked()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s);
        QGuiApplication::clipboard()->setText(u"1;2\nошибка;3\n4;5\n"_s);
        click(block, u"paste_rows"_s);
        const std::vector<QWidget*> pasted = rows(block);
        QCOMPARE(pasted.size(), 3u);
        QVERIFY(!pasted[0]->property("marked").toBool());
        QVERIFY(pasted[1]->property("marked").toBool());
        QCOMPARE(pasted[1]->toolTip(), u"Строка не попадёт на график: x — не число"_s);
    }

    void open_csv()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s, { { u"0"_s, u"0"_s } });
        const QString path = sandbox->file(u"опыт.csv"_s);
        write(path, "\xEF\xBB\xBFt;s;extra\r\n1,5;2;x\r\n3;4,25;\r\n");
        answers->answer_open(path);
        click(block, u"open_csv"_s);
        QCOMPARE(row_texts(block), (QStringList { u"0;0"_s, u"1.5;2"_s, u"3;4.25"_s }));
        QCOMPARE(answers->of_kind(u"information"_s).size(), 1u);
        QCOMPARE(answers->of_kind(u"information"_s)[0].text,
            u"Добавлено строк: 2. Пропущена строка заголовка. Из строк с тремя и более столбцами взяты первые два."_s);

        // Cancelled: nothing happens. A file that is not there: a message, the block as it was.
        answers->answer_open(std::nullopt);
        click(block, u"open_csv"_s);
        const QString missing = sandbox->file(u"нет.csv"_s);
        answers->answer_open(missing);
        click(block, u"open_csv"_s);
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"error"_s)[0].text.startsWith(u"Не удалось открыть файл CSV «%1»"_s.arg(missing)));
        QCOMPARE(row_texts(block).size(), 3);
    }

    // What «Сохранить CSV» writes reads back as the block's usable points, with
    // the curve of the chosen degree beside them.
    void save_csv()
    {
        page->axis_config.at(u"x"_s)->setText(u"t"_s);
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s,
            { { u"0"_s, u"1"_s }, { u"1"_s, u"abc"_s }, { u"1"_s, u"3"_s }, { u"2"_s, u"5.5"_s } });
        child<QSpinBox>(block, u"degree"_s)->setValue(1);
        answers->answer_save(sandbox->file(u"точки"_s));
        click(block, u"save_csv"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
        QFile file(sandbox->file(u"точки.csv"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines[0], QByteArray("\xEF\xBB\xBFt;Y;t (кривая);Y (кривая)\r"));
        QVERIFY2(lines[1].startsWith("0;1;0;0,91666"), lines[1].constData()); // b = 3,1667 − 2,25
        QVERIFY2(lines[4].startsWith(";;0,0606"), lines[4].constData()); // past the points: the curve only
        QCOMPARE(lines.size(), 102); // header, 100 lines, and the end of the last
        const ReadRows back = csv_rows(bytes);
        QCOMPARE(back.rows, (std::vector<PointTexts> { { u"0"_s, u"1"_s }, { u"1"_s, u"3"_s }, { u"2"_s, u"5.5"_s } }));

        // A folder that is not there: the message names the file.
        const QString bad = sandbox->file(u"нет/точки.csv"_s);
        answers->answer_save(bad);
        click(block, u"save_csv"_s);
        QCOMPARE(answers->of_kind(u"error"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"error"_s)[0].text.contains(bad));
    }

    void degree_defaults_to_five()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s);
        auto* degree = child<QSpinBox>(block, u"degree"_s);
        QCOMPARE(degree->value(), 5);
        QCOMPARE(degree->minimum(), 1);
        QCOMPARE(degree->maximum(), 5);
        QCOMPARE(page->graphs.back().degree, degree);
    }
};

QTEST_MAIN(GraphDataTest)
#include "graph_data_test.moc"
