// Bringing points into a block and out of it: the clipboard (Ctrl+V and
// «Вставить»), CSV files, and the marks on rows the chart will skip.

#include "graphs_fixture.h"

#include "graphs/csv_file.h"

#include <qcustomplot.h>

#include <QClipboard>
#include <QFile>
#include <QSpinBox>

class GraphDataTest : public QObject, GraphsFixture {
    Q_OBJECT

    // The tooltip of each cell of a row, x then y, with the row's background.
    static std::pair<QStringList, QVariant> mark(QWidget* block, int row)
    {
        const QAbstractItemModel* shown = table(block)->model();
        return { { shown->index(row, 0).data(Qt::ToolTipRole).toString(),
                     shown->index(row, 1).data(Qt::ToolTipRole).toString() },
            shown->index(row, 0).data(Qt::BackgroundRole) };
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
    // decimal commas, CRLF. The empty row a pupil added first, and is typing in, is
    // filled; Ctrl+V on the table itself appends too.
    void ctrl_v_pastes_rows_into_the_block()
    {
        QWidget* other = add_block(u"Другой"_s, u"red"_s, { { u"9"_s, u"9"_s } });
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s, { { u"0"_s, u"1"_s } });
        click(block, u"add_point"_s);
        QGuiApplication::clipboard()->setText(u"Время, с\tПуть, м\r\n1,5\t3,25\r\n2\t-4,5\r\n"_s);
        QTest::keyClick(editor(table(block)), Qt::Key_V, Qt::ControlModifier);
        settle();

        QCOMPARE(row_texts(block), (QStringList { u"0;1"_s, u"1.5;3.25"_s, u"2;-4.5"_s }));
        QCOMPARE(graphs_texts().back().mid(2), row_texts(block));
        QCOMPARE(row_texts(other), QStringList { u"9;9"_s });
        const auto told = answers->of_kind(u"information"_s);
        QCOMPARE(told.size(), 1u);
        QCOMPARE(told[0].text, u"Добавлено строк: 2. Пропущена строка заголовка."_s);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(mark(block, row), (std::pair<QStringList, QVariant> { { u""_s, u""_s }, QVariant() }));

        QCOMPARE(table(block)->editing(), false);
        QGuiApplication::clipboard()->setText(u"3\t7\r\n"_s);
        table(block)->setFocus();
        QTest::keyClick(table(block), Qt::Key_V, Qt::ControlModifier);
        settle();
        QCOMPARE(row_texts(block), (QStringList { u"0;1"_s, u"1.5;3.25"_s, u"2;-4.5"_s, u"3;7"_s }));
        QCOMPARE(row_texts(other), QStringList { u"9;9"_s });
    }

    // One value goes into the entry, as a paste always did; «Вставить» takes
    // even a single line, and says so when there were no numbers at all.
    void single_values_and_the_button()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s, { { u""_s, u""_s } });
        QGuiApplication::clipboard()->setText(u"2.5"_s);
        QLineEdit* x = open_cell(table(block), 0, 0);
        QTest::keyClick(x, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(x->text(), u"2.5"_s);

        // The cell is still being typed in: the button keeps its text first.
        QGuiApplication::clipboard()->setText(u"3 4"_s);
        click(block, u"paste_rows"_s);
        QCOMPARE(row_texts(block), (QStringList { u"2.5;"_s, u"3;4"_s }));
        QVERIFY(answers->calls.empty());

        QGuiApplication::clipboard()->setText(u"Масса\nОбъём\n"_s);
        click(block, u"paste_rows"_s);
        QCOMPARE(row_texts(block).size(), 2);
        QCOMPARE(answers->of_kind(u"information"_s).size(), 1u);
        QVERIFY(answers->of_kind(u"information"_s)[0].text.startsWith(u"Числа не найдены"_s));

        // On a cell that is not being typed in, one copied cell replaces its text.
        QGuiApplication::clipboard()->setText(u"7\r\n"_s);
        table(block)->setCurrentIndex(table(block)->model()->index(1, 1));
        table(block)->setFocus();
        QTest::keyClick(table(block), Qt::Key_V, Qt::ControlModifier);
        settle();
        QCOMPARE(row_texts(block), (QStringList { u"2.5;"_s, u"3;7"_s }));
        QCOMPARE(answers->of_kind(u"information"_s).size(), 1u);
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
        const std::pair<QStringList, QVariant> unmarked { { u""_s, u""_s }, QVariant() };
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s);
        click(block, u"add_point"_s);
        QCOMPARE(mark(block, 0), unmarked);

        type_cell(table(block), 0, 0, x);
        type_cell(table(block), 0, 1, y);
        const QString tip = u"Строка не попадёт на график: "_s + why;
        const std::pair<QStringList, QVariant> marked { { tip, tip }, PointTableModel::marked_background() };
        QCOMPARE(mark(block, 0), why.isEmpty() ? unmarked : marked);

        // Put right, the mark goes.
        type_cell(table(block), 0, 0, u"1"_s);
        type_cell(table(block), 0, 1, u"2"_s);
        QCOMPARE(mark(block, 0), unmarked);
    }

    // A pasted row that is not numbers stays, marked, so nothing vanishes unseen.
    void pasted_rows_in_the_middle_are_marked()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s);
        QGuiApplication::clipboard()->setText(u"1;2\nошибка;3\n4;5\n"_s);
        click(block, u"paste_rows"_s);
        QCOMPARE(row_texts(block).size(), 3);
        QCOMPARE(mark(block, 0).first, (QStringList { u""_s, u""_s }));
        const QString tip = u"Строка не попадёт на график: x — не число"_s;
        QCOMPARE(mark(block, 1).first, (QStringList { tip, tip }));
        QCOMPARE(mark(block, 1).second, QVariant(PointTableModel::marked_background()));
    }

    // Typing pairs as in a spreadsheet: Tab goes to y, Enter to the next row's x,
    // a new row comes after a filled last one and not after an empty one, and any
    // key on a cell starts typing there.
    void typing_moves_on()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s);
        PointTableView* view = table(block);
        const auto press = [view](Qt::Key key, const QString& text = {}) {
            QWidget* target = view->editing() ? static_cast<QWidget*>(editor(view)) : view;
            QTest::sendKeyEvent(QTest::Click, target, key, text, Qt::NoModifier);
            settle();
        };
        const auto editing = [view]() -> std::pair<int, int> {
            if (!view->editing())
                return { -1, -1 };
            return { view->currentIndex().row(), view->currentIndex().column() };
        };
        click(block, u"add_point"_s);
        QCOMPARE(editing(), (std::pair(0, 0)));
        press(Qt::Key_1, u"1"_s);
        press(Qt::Key_Tab);
        QCOMPARE(editing(), (std::pair(0, 1)));
        press(Qt::Key_2, u"2"_s);
        press(Qt::Key_Return);
        QCOMPARE(editing(), (std::pair(1, 0)));
        press(Qt::Key_3, u"3"_s);
        press(Qt::Key_Tab);
        press(Qt::Key_4, u"4"_s);
        press(Qt::Key_Tab);
        QCOMPARE(editing(), (std::pair(2, 0)));
        QCOMPARE(row_texts(block), (QStringList { u"1;2"_s, u"3;4"_s, u";"_s }));

        // Enter in an empty last row ends the typing there.
        press(Qt::Key_Enter);
        QCOMPARE(editing(), (std::pair(-1, -1)));
        QCOMPARE(row_texts(block).size(), 3);
        press(Qt::Key_5, u"5"_s);
        QCOMPARE(editing(), (std::pair(2, 0)));
        QCOMPARE(editor(view)->text(), u"5"_s);
        press(Qt::Key_Return);
        QCOMPARE(editing(), (std::pair(3, 0)));

        // Escape drops the typing; Tab past an empty last row adds nothing.
        press(Qt::Key_9, u"9"_s);
        press(Qt::Key_Escape);
        QCOMPARE(editing(), (std::pair(-1, -1)));
        press(Qt::Key_Tab);
        press(Qt::Key_Tab);
        QCOMPARE(row_texts(block), (QStringList { u"1;2"_s, u"3;4"_s, u"5;"_s, u";"_s }));
        QCOMPARE(mark(block, 2).first[0], u"Строка не попадёт на график: y — пусто"_s);
        QCOMPARE(graphs_texts().back().mid(2), row_texts(block));
    }

    // A pupil types a value and presses «Построить» or «Сохранить CSV» at once:
    // buttons take no focus from a click, so the page itself keeps the value first.
    void a_value_being_typed_counts()
    {
        QWidget* block = add_block(u"Опыт"_s, u"blue"_s, { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s } });
        click(block, u"add_point"_s);
        type(editor(table(block)), u"2"_s);
        QTest::keyClick(editor(table(block)), Qt::Key_Tab);
        type(editor(table(block)), u"4"_s);
        click(page, u"plot"_s);
        QCOMPARE(ChartWindow::open_charts().size(), 1u);
        QCOMPARE(ChartWindow::open_charts().back()->chart()->graph(0)->dataCount(), 3);

        QCOMPARE(table(block)->editing(), false);
        type(open_cell(table(block), 2, 1), u"8"_s);
        answers->answer_save(sandbox->file(u"точки.csv"_s));
        click(block, u"save_csv"_s);
        QFile file(sandbox->file(u"точки.csv"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(csv_rows(file.readAll()).rows,
            (std::vector<PointTexts> { { u"0"_s, u"0"_s }, { u"1"_s, u"1"_s }, { u"2"_s, u"8"_s } }));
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
