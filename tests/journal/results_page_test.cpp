// The teacher's «Результаты» page over a SQLite journal beside the sandbox's
// bank: five attempts, four of them of one test whose questions are made so
// that the analysis flags three of five.
#include "journal/analysis_view.h"
#include "journal/attempt_view.h"
#include "journal/journal_db.h"
#include "journal/results_list_view.h"
#include "journal/results_model.h"
#include "journal/results_page.h"
#include "journal/spool.h"
#include "silent_relay.h"
#include "storage/settings.h"
#include "support/app_session.h"
#include "support/page_driving.h"
#include "teacher/teacher_panel.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString FIRST_DAY = u"2026-12-01"_s;

// An attempt finished at 08:00 UTC `day` days after 1 December, after 150 s,
// answering the questions Q1, Q2, … (one point each) right where `right` says '1'.
Attempt attempt(const QString& pupil, const QString& class_name, const QString& test, int day, const char* right)
{
    Attempt made;
    made.id = new_attempt_id();
    made.pupil = pupil;
    made.class_name = class_name;
    made.computer = u"pc-1"_s;
    made.system_user = u"ucheniki"_s;
    made.test = test;
    // The day is added to the day of the month without carrying over, so it must stay within 0 to
    // 30; the tests use 0 to 10.
    made.finished = QDateTime(QDate(2026, 12, 1 + day), QTime(8, 0), Qt::UTC);
    made.started = made.finished.addSecs(-150);
    made.completed = true;
    // The length of the string sets the number of questions: "100111" makes Q1 to Q6.
    for (int index = 0; right[index] != '\0'; ++index) {
        AttemptAnswer answer;
        answer.test_position = index;
        answer.question = u"Q%1"_s.arg(index + 1);
        answer.options = { u"верный"_s, u"неверный"_s, u"другой"_s };
        answer.correct = 0;
        // '1' picks option 0, the right one; '-' is -1, no choice; anything else picks option 1.
        // Option 2 is therefore never chosen, which the analysis test relies on.
        answer.chosen = right[index] == '1' ? 0 : right[index] == '-' ? -1 : 1;
        answer.points = 1;
        answer.earned = answer.right() ? 1 : 0;
        made.score += answer.earned;
        made.max_score += 1;
        made.answers.push_back(answer);
    }
    // The string must hold at least one character, as max_score is the divisor. "100111" gives 4
    // of 6, 66.7 and grade 3; "1-1000" gives 2 of 6, 33.3 and grade 2.
    const double share = double(made.score) / double(made.max_score) * 100;
    made.share = share;
    made.grade = share < 60 ? 2 : share < 75 ? 3 : share < 85 ? 4 : 5;
    return made;
}

// Runs the system's unzip program, whose -p writes the member to standard output, so nothing is
// unpacked to disk.
QByteArray unzip(const QString& archive, const QString& member)
{
    QProcess process;
    process.start(u"unzip"_s, { u"-p"_s, archive, member });
    // A program that cannot start, takes over 30 s or reports an error gives empty bytes. Callers
    // therefore need a check that something is present, not just that something is absent.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// Every text of an XLSX book's shared strings: the cells of all its sheets.
QStringList book_texts(const QString& archive)
{
    QStringList texts;
    QXmlStreamReader xml(unzip(archive, u"xl/sharedStrings.xml"_s));
    // atEnd() is also true after a parse error, so empty or broken XML ends the loop with the
    // texts found so far.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t"_s)
            texts << xml.readElementText();
    return texts;
}

// A port on 127.0.0.1 that nothing listens on: one the system gave and was let go.
quint16 closed_port()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, which asks the system to pick a free one; getsockname() then reads
    // back which it was. The socket never listens, so a connection to that port is refused.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Stays 0 if any of the calls fails; the caller checks for that before using it.
    quint16 port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The style of a header that notes the sort arrows it is asked to draw.
class ArrowRecorder : public QProxyStyle {
public:
    // Mutable because drawPrimitive() is const in QStyle.
    mutable QList<int> arrows;

    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        // The drawing is still passed on to the base style, so recording does not change how the
        // header looks.
        if (element == PE_IndicatorHeaderArrow)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
                arrows << header->sortIndicator;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

// Drives the page inside the whole application. For each test init() opens it over a sandbox
// journal of five attempts; the test then enters the page, acts through its widgets or those
// helpers, and lets settle() wait for the worker before it looks at the model. Reads are
// asynchronous, so a check made without settle() or a QTRY macro may see the rows from before.
class ResultsPageTest : public QObject, private AppSession {
    Q_OBJECT

private:
    // Not deleted here: cleanup() just forgets it before the application is closed.
    ResultsPage* page = nullptr;
    // Qt's own checks of the model through every flow of the page.
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<Attempt> written;

    // Names the same SQLite journal that the page reads, so a test can change or check it over a
    // connection of its own.
    JournalConfig journal() const
    {
        JournalConfig config;
        config.folder = sandbox->path();
        return config;
    }

    // The connection is closed on return. The page is not told of the new attempt: it finds it at
    // its next refresh or timer tick. A failed QVERIFY leaves this helper only, not the test that
    // called it.
    void write(const Attempt& one)
    {
        JournalDb db(journal());
        QVERIFY(db.write(one));
    }

    // Waits for what the page asked of the journal's worker to be answered.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(!page->busy(), 10000); }

    // The page raised as «Результаты» on the teacher's list raises it.
    void enter()
    {
        // The teacher's list is shown first so that the page is raised through its button. The
        // wait at the end lets a test compare rows right after entering.
        app->show<TeacherPanel>();
        click(app->frame<TeacherPanel>(), u"results_button"_s);
        QCOMPARE(app->current_page(), page);
        settle();
    }

    // Covers the rows the model has read so far, in their shown order; with more than one page in
    // the journal this is not everybody.
    QStringList pupils() const
    {
        QStringList names;
        for (int row = 0; row < page->model->rowCount(); ++row)
            names << page->model->attempt(row).pupil;
        return names;
    }

    QString cell(int row, int column) const { return page->model->index(row, column).data().toString(); }

    // The rows are looked up by name at the time of the call, so each name must be among those
    // already read. The selection is cleared first and then added to, row by row.
    void select(const QStringList& names)
    {
        page->list_view->table->clearSelection();
        for (const QString& name : names)
            page->list_view->table->selectionModel()->select(
                page->model->index(pupils().indexOf(name), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // An entry that is missing fails with its text. Changing the box starts a new read, hence the
    // wait before returning.
    void choose(QComboBox* box, const QString& text)
    {
        const int index = box->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        box->setCurrentIndex(index);
        settle();
    }

    // Entry 0 of both boxes means no restriction. The dates themselves keep their values, since
    // unticking is enough to take them out of the filter.
    void clear_filters()
    {
        page->list_view->test_box->setCurrentIndex(0);
        page->list_view->class_box->setCurrentIndex(0);
        page->list_view->from_check->setChecked(false);
        page->list_view->to_check->setChecked(false);
        page->list_view->name_field->clear();
        settle();
    }

private slots:
    void init()
    {
        prepare();
        QVERIFY(open());
        page = app->frame<ResultsPage>();
        // Moved into the sandbox, so that attempts waiting elsewhere on the computer cannot show
        // up in the page's count.
        page->spool_folder = sandbox->file(u"spool"_s);
        // In QtTest mode a broken model rule is reported as a failure of the running test instead
        // of ending the program.
        tester = std::make_unique<QAbstractItemModelTester>(
            page->model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Q1 everybody right, Q2 nobody, Q3 only by the weakest: its discrimination is
        // negative; the stronger pupils answer Q4…Q6 right more often.
        written = {
            attempt(u"Иванов Пётр"_s, u"7А"_s, u"Физика"_s, 0, "100111"),
            attempt(u"Петрова Анна"_s, u"7Б"_s, u"Физика"_s, 1, "100111"),
            attempt(u"Сидоров Иван"_s, u"7А"_s, u"Физика"_s, 2, "1-1000"),
            attempt(u"Кузнецова Ольга"_s, u"7Б"_s, u"Физика"_s, 3, "100101"),
            attempt(u"Петров Олег"_s, u"8А"_s, u"Химия"_s, 4, "0"),
        };
        // Its share of 0 and grade of 2 stay stored, so the tests can tell that the page hides
        // them for an abandoned attempt rather than finding none.
        written.back().completed = false;
        // Written before any test enters the page, so that the first read on entering finds all
        // five.
        JournalDb db(journal());
        QCOMPARE(db.write_all(written), 5);
    }

    void cleanup()
    {
        // The tester watches the page's model, so it goes first, while the model still exists.
        tester.reset();
        page = nullptr;
        close();
    }

    void shows_every_attempt_newest_first_and_goes_back_to_the_list_of_tests()
    {
        enter();
        QCOMPARE(pupils(),
            (QStringList {
                u"Петров Олег"_s, u"Кузнецова Ольга"_s, u"Сидоров Иван"_s, u"Петрова Анна"_s, u"Иванов Пётр"_s }));
        QStringList first;
        QStringList last;
        // With the newest on top, row 4 is the oldest attempt, Иванов Пётр of day 0, and row 0 is
        // the abandoned one of day 4.
        for (int column = 0; column < ResultsModel::COLUMNS; ++column) {
            first << cell(4, column);
            last << cell(0, column);
        }
        // "100111" is 4 right of 6, hence 66,7 % and grade 3; the 150 s between start and finish
        // read as 2 мин 30 с.
        QCOMPARE(first,
            (QStringList { u"01.12.2026 08:00"_s, u"Иванов Пётр"_s, u"7А"_s, u"Физика"_s, u"4 / 6"_s, u"66,7 %"_s,
                u"3"_s, u"2 мин 30 с"_s, u"завершена"_s }));
        // The abandoned attempt's stored share and grade are no mark: not shown.
        QCOMPARE(last.mid(ResultsModel::Points),
            (QStringList { u"0 / 1"_s, u"—"_s, u"—"_s, u"2 мин 30 с"_s, u"прервана"_s }));
        QCOMPARE(page->list_view->status->text(), u"Попыток: 5"_s);
        QVERIFY(page->list_view->spool_label->isHidden());
        QVERIFY(page->list_view->problem->isHidden());
        // «Все тесты» and the two tests that occur in the journal, Физика and Химия.
        QCOMPARE(page->list_view->test_box->count(), 3);
        QCOMPARE(page->list_view->test_box->itemText(0), u"Все тесты"_s);
        QCOMPARE(page->list_view->class_box->itemText(0), u"Все классы"_s);
        // The analysis concerns the questions of one test, so it stays off while all tests are
        // shown.
        QVERIFY(!page->list_view->analysis_button->isEnabled());
        QVERIFY(page->timer->isActive());

        click(page, u"back"_s);
        QCOMPARE(app->current_page(), app->frame<TeacherPanel>());
        // The timer runs while the page is shown and must stop on leaving, or the journal would be
        // read with nobody looking.
        QVERIFY(!page->timer->isActive());
        // No box was raised during the whole visit.
        QVERIFY(answers->calls.empty());
    }

    void sorts_by_the_clicked_column_in_the_database()
    {
        enter();
        struct Case {
            int column;
            Qt::SortOrder order;
            QStringList pupils;
        };
        // Equal values come out by age in the direction of the sort. Class descending puts
        // Кузнецова of day 3 before Петрова of day 1, both in 7Б; points ascending puts Иванов of
        // day 0 before Петрова of day 1, both with 4 points.
        const Case cases[] = {
            { ResultsModel::Pupil, Qt::AscendingOrder,
                { u"Иванов Пётр"_s, u"Кузнецова Ольга"_s, u"Петров Олег"_s, u"Петрова Анна"_s, u"Сидоров Иван"_s } },
            { ResultsModel::Class, Qt::DescendingOrder,
                { u"Петров Олег"_s, u"Кузнецова Ольга"_s, u"Петрова Анна"_s, u"Сидоров Иван"_s, u"Иванов Пётр"_s } },
            { ResultsModel::Points, Qt::AscendingOrder,
                { u"Петров Олег"_s, u"Сидоров Иван"_s, u"Кузнецова Ольга"_s, u"Иванов Пётр"_s, u"Петрова Анна"_s } },
            { ResultsModel::Finished, Qt::AscendingOrder,
                { u"Иванов Пётр"_s, u"Петрова Анна"_s, u"Сидоров Иван"_s, u"Кузнецова Ольга"_s, u"Петров Олег"_s } },
        };
        for (const Case& one : cases) {
            // As a click on the heading does.
            page->list_view->table->sortByColumn(one.column, one.order);
            // Sorting reads the rows anew in the worker; without the wait the old order would be
            // compared.
            settle();
            QCOMPARE(pupils(), one.pupils);
            QCOMPARE(page->model->order().descending, one.order == Qt::DescendingOrder);
        }
    }

    // The arrow points the way the values go down the column: down while the
    // newest are on top.
    void sort_arrow_points_the_way_the_rows_go()
    {
        enter();
        QHeaderView* header = page->list_view->table->horizontalHeader();
        ArrowRecorder recorder;
        // A widget does not take ownership of its style, so the header must be given back the
        // default one before the recorder goes out of scope.
        header->setStyle(&recorder);
        const auto arrow = [&] {
            // Clearing first and then grabbing, which paints the header at once, leaves just the
            // arrows of this one drawing. A list of one also proves that no second column has an
            // arrow.
            recorder.arrows.clear();
            header->grab();
            return recorder.arrows;
        };
        QCOMPARE(arrow(), QList<int> { QStyleOptionHeader::SortDown });
        QCOMPARE(pupils().first(), u"Петров Олег"_s); // the newest
        page->list_view->table->sortByColumn(ResultsModel::Pupil, Qt::AscendingOrder);
        settle();
        QCOMPARE(arrow(), QList<int> { QStyleOptionHeader::SortUp });
        header->setStyle(nullptr);
    }

    // With the server down the page says so in one Russian line; the driver's
    // own many lines are behind «Подробнее».
    void a_server_that_is_down_is_said_in_one_russian_line()
    {
        // Without the driver the message would be about the missing plugin, not about a server
        // that is down.
        if (!QSqlDatabase::isDriverAvailable(u"QPSQL"_s))
            QSKIP("no Qt driver for PostgreSQL");
        const quint16 port = closed_port();
        QVERIFY(port != 0);
        // The application is already open on SQLite here, so the page has to take up the changed
        // settings when it is entered.
        settings::update({ { u"journal/driver"_s, QVariant(u"postgresql"_s) },
            { u"journal/host"_s, QVariant(u"127.0.0.1"_s) }, { u"journal/port"_s, QVariant(int(port)) } });
        enter();
        ResultsListView* view = page->list_view;
        // The server is asked in the background first; a closed port answers at once.
        QTRY_VERIFY(view->problem->isVisible() && view->problem->text().startsWith(u"Журнал результатов недоступен"_s));
        const QString line = view->problem->text();
        // Compared whole, so that no piece of the driver's own text can slip into the line.
        QCOMPARE(line,
            u"Журнал результатов недоступен. Не удалось подключиться к серверу журнала 127.0.0.1:%1. "
            "Страница попробует прочитать его снова через несколько секунд."_s.arg(port));
        QVERIFY(view->details->isHidden());
        click(page, u"details_button"_s);
        QVERIFY(view->details->isVisible());
        // The driver's wording is not fixed, so the details are checked for the address and for a
        // rough minimum length.
        QVERIFY2(view->details->text().contains(u"127.0.0.1:%1: "_s.arg(port)), qPrintable(view->details->text()));
        QVERIFY(view->details->text().size() > line.size() / 2);
        // The same button hides the details again.
        click(page, u"details_button"_s);
        QVERIFY(view->details->isHidden());
    }

    void each_filter_narrows_the_rows()
    {
        enter();
        struct Case {
            const char* name;
            std::function<void()> set;
            QStringList pupils;
        };
        // Each case stands alone and lists its pupils newest first. An empty list stands for
        // everybody, as in the case of the unticked date. The name case shows that part of a name
        // is enough and that Cyrillic capitals match small letters: «ПЕТРОВ» finds both Петров and
        // Петрова.
        const Case cases[] = {
            { "test", [this] { choose(page->list_view->test_box, u"Химия"_s); }, { u"Петров Олег"_s } },
            { "class", [this] { choose(page->list_view->class_box, u"7А"_s); },
                { u"Сидоров Иван"_s, u"Иванов Пётр"_s } },
            { "from",
                [this] {
                    // The date is set before its box is ticked, so the filter never passes through
                    // the date shown earlier.
                    page->list_view->from_date->setDate(QDate(2026, 12, 3));
                    page->list_view->from_check->setChecked(true);
                },
                { u"Петров Олег"_s, u"Кузнецова Ольга"_s, u"Сидоров Иван"_s } },
            // The last day counts whole.
            { "to",
                [this] {
                    // Петрова finished at 08:00 on this very day and must still be listed, so the
                    // bound cannot be the midnight at which the day begins.
                    page->list_view->to_date->setDate(QDate(2026, 12, 2));
                    page->list_view->to_check->setChecked(true);
                },
                { u"Петрова Анна"_s, u"Иванов Пётр"_s } },
            { "from and to on one day",
                [this] {
                    // 3 December is day 2, on which Сидоров alone finished; equal bounds must give
                    // one whole day, not an empty span.
                    page->list_view->from_date->setDate(QDate(2026, 12, 3));
                    page->list_view->from_check->setChecked(true);
                    page->list_view->to_date->setDate(QDate(2026, 12, 3));
                    page->list_view->to_check->setChecked(true);
                },
                { u"Сидоров Иван"_s } },
            // An unticked date bounds nothing, whatever it shows.
            { "unticked date", [this] { page->list_view->from_date->setDate(QDate(2030, 1, 1)); }, {} },
            { "name in another letter case", [this] { page->list_view->name_field->setText(u"ПЕТРОВ"_s); },
                { u"Петров Олег"_s, u"Петрова Анна"_s } },
            { "test and class",
                [this] {
                    // Filters add up: Физика has four attempts, and two of them are from 7Б.
                    choose(page->list_view->test_box, u"Физика"_s);
                    choose(page->list_view->class_box, u"7Б"_s);
                },
                { u"Кузнецова Ольга"_s, u"Петрова Анна"_s } },
        };
        // Taken on entering, before any filter is set, as the expected rows of a case that narrows
        // nothing.
        const QStringList everybody = pupils();
        for (const Case& one : cases) {
            // Without this the filters of the case before would still hold and narrow this one
            // too.
            clear_filters();
            one.set();
            settle();
            const QStringList expected = one.pupils.isEmpty() ? everybody : one.pupils;
            QVERIFY2(pupils() == expected, one.name);
            QVERIFY2(page->list_view->status->text() == u"Попыток: %1"_s.arg(expected.size()), one.name);
            // The button follows the test box alone: choosing a class, a date or a name leaves it
            // off.
            QVERIFY2(page->list_view->analysis_button->isEnabled() == (page->list_view->test_box->currentIndex() > 0),
                one.name);
        }
        // Nothing passes: the page says so.
        clear_filters();
        page->list_view->name_field->setText(u"Нет такого"_s);
        settle();
        QCOMPARE(page->model->rowCount(), 0);
        QCOMPARE(page->list_view->status->text(), u"Попыток нет"_s);
    }

    void a_new_attempt_appears_keeping_the_selection()
    {
        enter();
        choose(page->list_view->test_box, u"Физика"_s);
        select({ u"Петрова Анна"_s });
        // The current row is separate from the selected ones and is what the keyboard acts on, so
        // both are set here and both are checked after the refresh.
        page->list_view->table->setCurrentIndex(page->list_view->table->selectionModel()->selectedRows().front());
        // Day 9 makes it the newest, so it enters at the top and pushes the others down: Петрова
        // moves from row 2 to row 3. A selection kept by row number would end up on Сидоров.
        write(attempt(u"Новиков Денис"_s, u"9В"_s, u"Физика"_s, 9, "11111"));

        click(page, u"refresh"_s);
        settle();
        QCOMPARE(pupils().front(), u"Новиков Денис"_s);
        QCOMPARE(page->model->rowCount(), 5);
        const auto selected = page->list_view->table->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(page->model->attempt(selected.front().row()).pupil, u"Петрова Анна"_s);
        QCOMPARE(page->model->attempt(page->list_view->table->currentIndex().row()).pupil, u"Петрова Анна"_s);
        QCOMPARE(page->list_view->test_box->currentText(), u"Физика"_s);
        // The class did not exist before the refresh, so the box must have been filled again;
        // entry 0 is «Все классы».
        QVERIFY(page->list_view->class_box->findText(u"9В"_s) > 0);

        // The timer reads the journal again by itself while the list is in view.
        write(attempt(u"Орлова Вера"_s, u"9В"_s, u"Физика"_s, 10, "11111"));
        // Shortened to 20 ms so that the test need not sit through the usual interval. Nothing is
        // clicked from here on.
        page->timer->setInterval(20);
        QTRY_COMPARE(pupils().front(), u"Орлова Вера"_s);
    }

    // Rows come a page at a time as the table scrolls; a refresh keeps every
    // row read so far and the scrolled position.
    void scrolling_reads_further_rows_and_a_refresh_keeps_them()
    {
        std::vector<Attempt> many;
        // All are of day 5, later than the five from init(), so those five come last and are
        // reached only by scrolling to the very end.
        for (int index = 0; index < 2 * ResultsModel::PAGE + 50; ++index)
            many.push_back(attempt(u"Ученик %1"_s.arg(index), u"9А"_s, u"Химия"_s, 5, "1"));
        {
            JournalDb db(journal());
            QCOMPARE(db.write_all(many), int(many.size()));
        }
        enter();
        QCOMPARE(page->model->rowCount(), ResultsModel::PAGE);
        // The count covers the whole filter, 2 * PAGE + 55 attempts, though just one page of rows
        // has been read.
        QCOMPARE(page->list_view->status->text(), u"Попыток: %1"_s.arg(many.size() + 5));
        for (int step = 0; step < 3; ++step) {
            page->list_view->table->scrollToBottom();
            // Lets the view ask for more rows first; settle() alone would return at once if
            // nothing had been asked yet.
            QCoreApplication::processEvents();
            settle();
        }
        QCOMPARE(page->model->rowCount(), int(many.size()) + 5);
        const int scrolled = page->list_view->table->verticalScrollBar()->value();
        // At 0 the comparison after the refresh would hold even if the table had jumped back to
        // the top.
        QVERIFY(scrolled > 0);
        click(page, u"refresh"_s);
        settle();
        QCOMPARE(page->model->rowCount(), int(many.size()) + 5);
        QCOMPARE(page->list_view->table->verticalScrollBar()->value(), scrolled);
    }

    void an_attempt_shows_each_answer_right_or_wrong()
    {
        enter();
        page->list_view->table->setFocus();
        page->list_view->table->setCurrentIndex(page->model->index(pupils().indexOf(u"Сидоров Иван"_s), 0));
        // Return opens the current row. The answers are read in the worker, so the view changes
        // only after the wait.
        QTest::keyClick(page->list_view->table, Qt::Key_Return);
        settle();
        QCOMPARE(page->views->currentWidget(), page->attempt_view);
        QVERIFY(page->attempt_view->attempt_heading->text().contains(u"Сидоров Иван"_s));
        QTableWidget* table = page->attempt_view->answers_table;
        QCOMPARE(table->rowCount(), 6);
        // Rows of one line each are all as high, «не выбран» too.
        QCoreApplication::processEvents();
        // All six rows must have the height of the first, whether or not an option was chosen.
        for (int row = 0; row < table->rowCount(); ++row)
            QCOMPARE(table->rowHeight(row), table->rowHeight(0));
        // The answers of "1-1000": right, none, right, wrong. Q5 and Q6 repeat the case of Q4 and
        // are left out.
        const QStringList expected[] = {
            { u"1"_s, u"Q1"_s, u"верный"_s, u"верный"_s, u"верно"_s },
            { u"2"_s, u"Q2"_s, u"не выбран"_s, u"верный"_s, u"неверно"_s },
            { u"3"_s, u"Q3"_s, u"верный"_s, u"верный"_s, u"верно"_s },
            { u"4"_s, u"Q4"_s, u"неверный"_s, u"верный"_s, u"неверно"_s },
        };
        for (int row = 0; row < 4; ++row) {
            QStringList texts;
            for (int column = 0; column < table->columnCount(); ++column)
                texts << table->item(row, column)->text();
            QCOMPARE(texts, expected[row]);
        }
        // Right and wrong differ in colour as well as in words, and a question left without an
        // answer has the colour of a wrong one.
        QCOMPARE_NE(table->item(0, 4)->foreground().color(), table->item(1, 4)->foreground().color());
        QCOMPARE(table->item(1, 4)->foreground().color(), table->item(3, 4)->foreground().color());
        QCOMPARE(table->item(0, 4)->foreground().color(), table->item(2, 4)->foreground().color());

        // From an attempt the button goes back to the page's own list, not to the teacher's list
        // of tests.
        click(page, u"back"_s);
        QCOMPARE(page->views->currentWidget(), page->list_view);
        QCOMPARE(app->current_page(), page);
        settle();

        // A double click opens one too.
        const QModelIndex index = page->model->index(pupils().indexOf(u"Петров Олег"_s), 1);
        // Lies in the second column, so a double click is shown to work outside the first one as
        // well.
        const QPoint centre = page->list_view->table->visualRect(index).center();
        // As on screen, the second click of a double click follows a first one.
        QTest::mouseClick(page->list_view->table->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(page->list_view->table->viewport(), Qt::LeftButton, {}, centre);
        settle();
        QCOMPARE(page->views->currentWidget(), page->attempt_view);
        // The only answer was wrong and the attempt was abandoned, so dashes stand in place of the
        // stored share and grade.
        QVERIFY(page->attempt_view->attempt_heading->text().contains(u"доля —, оценка —; прервана"_s));
        QCOMPARE(page->attempt_view->answers_table->rowCount(), 1);
    }

    void analysis_flags_questions_in_words_and_colour()
    {
        enter();
        choose(page->list_view->test_box, u"Физика"_s);
        click(page, u"analysis_button"_s);
        settle();
        QCOMPARE(page->views->currentWidget(), page->analysis_view);
        QTableWidget* table = page->analysis_view->analysis_table;
        QCOMPARE(table->rowCount(), 6);
        // Worked out from the four strings in init(), read down each question: Q3 is right only in
        // "1-1000", 1 of 4 or 25 %; Q5 is right in the two "100111", 2 of 4 or 50 %; Q4 and Q6
        // also in "100101", 3 of 4 or 75 %.
        const QStringList flags[] = {
            { u"Q1"_s, u"4"_s, u"100,0 %"_s, u"все ответили верно"_s },
            { u"Q2"_s, u"4"_s, u"0,0 %"_s, u"никто не ответил верно"_s },
            { u"Q3"_s, u"4"_s, u"25,0 %"_s, u"отрицательная различающая способность — проверьте правильный вариант"_s },
            { u"Q4"_s, u"4"_s, u"75,0 %"_s, u""_s },
            { u"Q5"_s, u"4"_s, u"50,0 %"_s, u""_s },
            { u"Q6"_s, u"4"_s, u"75,0 %"_s, u""_s },
        };
        for (int row = 0; row < 6; ++row) {
            // Columns 3 and 4, the discrimination and the wrong choices, are left out here and
            // checked on their own below.
            const QStringList texts { table->item(row, 0)->text(), table->item(row, 1)->text(),
                table->item(row, 2)->text(), table->item(row, 5)->text() };
            QCOMPARE(texts, flags[row]);
        }
        // Q3 was answered right only by Сидоров, who has the lowest score, so its value lies below
        // zero. Just the sign and the leading zero are compared, not the exact figure.
        QVERIFY(table->item(2, 3)->text().startsWith(u"-0,"_s));
        // «другой», which nobody chose, is not listed.
        QCOMPARE(table->item(1, 4)->text(), u"«неверный» — 3\nбез ответа — 1"_s);
        // Q4 carries no remark and gives the ordinary background; Q5 and Q6 must share it, while
        // the three flagged questions must differ from it.
        const QColor plain = table->item(3, 0)->background().color();
        QCOMPARE(table->item(4, 0)->background().color(), plain);
        QCOMPARE(table->item(5, 0)->background().color(), plain);
        QVERIFY(!table->item(3, 3)->text().startsWith(u"-"_s));
        for (int row = 0; row < 3; ++row)
            QCOMPARE_NE(table->item(row, 0)->background().color(), plain);
        // The question has the widest column; the remarks wrap in theirs.
        QCoreApplication::processEvents();
        for (int column = 1; column < table->columnCount(); ++column)
            QVERIFY2(table->columnWidth(0) > table->columnWidth(column), qPrintable(QString::number(column)));
        // The long remark of Q3 takes several lines and must make its row higher than that of Q4,
        // which has none.
        QVERIFY(table->rowHeight(2) > table->rowHeight(3));

        click(page, u"back"_s);
        QCOMPARE(page->views->currentWidget(), page->list_view);
    }

    void exports_the_filtered_rows_to_xlsx_and_csv()
    {
        enter();
        choose(page->list_view->class_box, u"7А"_s);

        // Without a suffix the book is XLSX.
        answers->answer_save(sandbox->file(u"итоги"_s));
        // The file name was laid ready beforehand, because the page asks for it while the click is
        // being handled.
        click(page, u"export"_s);
        settle();
        const QString book = sandbox->file(u"итоги.xlsx"_s);
        QVERIFY(QFile::exists(book));
        const QStringList texts = book_texts(book);
        // These two also guard the absence check below: had the book failed to open, the list of
        // texts would be empty and Петрова would be missing for the wrong reason.
        QVERIFY(texts.contains(u"Иванов Пётр"_s));
        QVERIFY(texts.contains(u"Сидоров Иван"_s));
        QVERIFY(!texts.contains(u"Петрова Анна"_s));
        QVERIFY(texts.contains(u"Q3"_s)); // the answers and the analysis
        // The rows, the answers and the analysis each have a sheet; the trailing space keeps the
        // enclosing sheets element out of the count.
        QVERIFY(unzip(book, u"xl/workbook.xml"_s).count("<sheet ") == 3);

        answers->answer_save(sandbox->file(u"итоги.csv"_s));
        click(page, u"export"_s);
        settle();
        QFile csv(sandbox->file(u"итоги.csv"_s));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding of the
        // Cyrillic text.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes);
        // Fields are parted by semicolons because the comma is the decimal sign, as in 66,7.
        QVERIFY(text.contains(u"Иванов Пётр;7А;Физика"_s));
        QVERIFY(text.contains(u"66,7"_s));
        QVERIFY(!text.contains(u"Петрова"_s));
        QVERIFY(page->list_view->notice->text().contains(u"итоги.csv"_s));

        // A cancelled choice writes nothing.
        answers->answer_save(std::nullopt);
        // Nothing is handed to the worker after a cancelled choice, so there is no read to wait
        // for.
        click(page, u"export"_s);
        QVERIFY(answers->of_kind(u"error"_s).empty());
    }

    void deletes_the_selected_attempts_only_after_yes()
    {
        enter();
        // Two rows that do not touch, the oldest and the newest, so that deleting a single range
        // would not pass.
        select({ u"Иванов Пётр"_s, u"Петров Олег"_s });
        answers->answer_question(false);
        click(page, u"delete"_s);
        settle();
        // After a no, everything is still there. The selection is not made again before the second
        // click, so it must have survived as well.
        QCOMPARE(page->model->rowCount(), 5);

        answers->answer_question(true);
        click(page, u"delete"_s);
        settle();
        QCOMPARE(answers->of_kind(u"question"_s).size(), 2u);
        // The question names how many attempts are about to go.
        QVERIFY(answers->of_kind(u"question"_s).back().text.contains(u"(2)"_s));
        QCOMPARE(pupils(), (QStringList { u"Кузнецова Ольга"_s, u"Сидоров Иван"_s, u"Петрова Анна"_s }));
        // Read over a separate connection, to show that the attempts left the journal itself and
        // not just the table on screen. 8А disappears from the classes, as Петров Олег was its
        // only pupil.
        JournalDb db(journal());
        QCOMPARE(db.count({}), 3);
        QCOMPARE(db.classes(), (QStringList { u"7А"_s, u"7Б"_s }));

        // Nothing selected: no question.
        page->list_view->table->clearSelection();
        click(page, u"delete"_s);
        settle();
        // Still the two questions from before.
        QCOMPARE(answers->of_kind(u"question"_s).size(), 2u);
    }

    void tells_how_many_attempts_wait_in_the_spool()
    {
        // Spooled before entering, so that the first look at the folder finds both. They are in no
        // journal and do not appear among the rows.
        spool_attempt(attempt(u"Ждущий"_s, u"5А"_s, u"Физика"_s, 5, "1"), page->spool_folder);
        spool_attempt(attempt(u"Ждущая"_s, u"5А"_s, u"Физика"_s, 5, "1"), page->spool_folder);
        enter();
        QVERIFY(page->list_view->spool_label->isVisible());
        QCOMPARE(page->list_view->spool_label->text(), u"Ожидают отправки на этом компьютере: 2"_s);
    }

    // One the journal refused at its last delivery is named with the reason.
    void says_why_the_journal_refuses_a_waiting_attempt()
    {
        Attempt refused = attempt(u"Ждущий"_s, u"5А"_s, u"Физика"_s, 5, "1");
        refused.grade = 9; // against the table's rule
        spool_attempt(refused, page->spool_folder);
        spool_attempt(attempt(u"Ждущая"_s, u"5А"_s, u"Физика"_s, 5, "1"), page->spool_folder);
        {
            JournalDb db(journal());
            // One delivery tries both: the other attempt is written and leaves the spool, the
            // refused one stays with its reason. That is why the page speaks of 1 waiting and 1 of
            // them not accepted.
            QCOMPARE(deliver_spool(db, page->spool_folder).refused, 1);
        }
        enter();
        const QString line = page->list_view->spool_label->text();
        // Only the beginning is compared, as the reason may go on with further text from the
        // database.
        QVERIFY2(line.startsWith(u"Ожидают отправки на этом компьютере: 1. Сервер журнала не принимает 1 из них: "
                                 "Не удалось записать результат в журнал: журнал отказался принять попытку"_s),
            qPrintable(line));
    }

    // A server that goes silent while the page is open never holds the window:
    // the page asks it in a thread of its own and says that it waits.
    void a_silent_server_never_holds_the_window()
    {
        if (qEnvironmentVariableIsEmpty("UCH_PG_PORT"))
            QSKIP("no test PostgreSQL server: run ./test.sh");
        // Kept because the next call may replace the password file that later tests need. The
        // guard puts it back however this test ends, including the early return of a failed check.
        const QByteArray passwords = qgetenv("PGPASSFILE");
        passwords_for_any_port(sandbox->path().toStdString());
        const auto restore = qScopeGuard([&] { qputenv("PGPASSFILE", passwords); });
        // Stands between the page and the real server and passes the traffic on until it is told
        // to go silent.
        SilentRelay relay(qEnvironmentVariableIntValue("UCH_PG_PORT"));
        // The page is sent to the relay's port, while the configuration below goes straight to the
        // server, so preparing the attempt does not depend on the relay.
        sandbox->write_settings(
            u"[journal]\ndriver=postgresql\nhost=127.0.0.1\nport=%1\ndatabase=%2\nuser=%3\n"_s.arg(relay.port())
                .arg(qEnvironmentVariable("UCH_PG_DATABASE"), qEnvironmentVariable("UCH_PG_TEACHER"))
                .toUtf8());
        {
            // One attempt of this test's own on the server, to open once it is silent.
            JournalConfig server;
            server.driver = JournalConfig::Driver::Postgresql;
            server.host = u"127.0.0.1"_s;
            server.port = qEnvironmentVariableIntValue("UCH_PG_PORT");
            server.database = qEnvironmentVariable("UCH_PG_DATABASE");
            server.user = qEnvironmentVariable("UCH_PG_TEACHER");
            // Another test may stop the shared server for a moment: tried again meanwhile.
            bool written = false;
            // Up to 60 tries half a second apart, about 30 s. Opening is inside the try block too,
            // since a stopped server already fails there.
            for (int tries = 0; !written && tries < 60; ++tries) {
                try {
                    JournalDb db(server);
                    written = db.write(attempt(u"Молчанов Тихон"_s, u"9Т"_s, u"Тишина"_s, 7, "10"));
                } catch (const AppError&) {
                    QTest::qWait(500);
                }
            }
            QVERIFY(written);
        }
        // A short interval, so that several refreshes fall into the few seconds of silence.
        page->timer->setInterval(200);
        enter();
        // Narrows the list to this test's own attempt, whatever else the shared server holds.
        page->list_view->name_field->setText(u"Молчанов Тихон"_s);
        // The first connection sets the journal up, which a busy machine takes a while for.
        // The count read («Попыток: N», or «Попыток нет»: other tests may have emptied the server's table).
        QTRY_VERIFY2_WITH_TIMEOUT(
            page->list_view->status->text().startsWith(u"Попыток"_s) && page->list_view->problem->isHidden(),
            qPrintable(page->list_view->problem->text() + u" / "_s + page->list_view->status->text()), 30000);
        QVERIFY(page->list_view->problem->isHidden());

        relay.go_silent();
        // The longest the event loop went without a turn, over a few refreshes.
        using Clock = std::chrono::steady_clock;
        // Ticks every 20 ms in the window's thread. If that thread is blocked the tick comes late,
        // and the gap since the last one measures how long the window was frozen.
        QTimer beat;
        Clock::time_point last = Clock::now();
        Clock::duration longest {};
        connect(&beat, &QTimer::timeout, &beat, [&] {
            longest = std::max(longest, Clock::now() - last);
            last = Clock::now();
        });
        beat.start(20);
        // The page must speak up while the read is still waiting, not only once it has failed.
        QTRY_VERIFY_WITH_TIMEOUT(page->list_view->problem->text().startsWith(u"Нет связи с сервером журнала…"_s), 3000);
        // The teacher's commands wait for the server in the worker too.
        // Earlier runs on the same server may have left theirs too.
        QVERIFY(page->model->rowCount() >= 1);
        // The rows read before the silence are still in the table, so there is one to open.
        page->list_view->table->setCurrentIndex(page->model->index(0, 0));
        QTest::keyClick(page->list_view->table, Qt::Key_Return);
        // Set directly because choose() ends in settle(), which would wait here for a server that
        // does not answer.
        page->list_view->test_box->setCurrentIndex(page->list_view->test_box->findText(u"Тишина"_s));
        click(page, u"analysis_button"_s);
        answers->answer_save(sandbox->file(u"тишина.csv"_s));
        click(page, u"export"_s);
        // Keeps the event loop turning for two more seconds, so the measurement covers the
        // commands just given as well as the refreshes.
        QTest::qWait(2000);
        // Half a second is far above the 20 ms beat, so ordinary load passes, while a single wait
        // for the server in the window's thread would not.
        QVERIFY2(longest < std::chrono::milliseconds(500),
            qPrintable(
                u"frozen for %1 ms"_s.arg(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count())));
        // Neither the attempt nor the analysis may come into view before its data has been read.
        QCOMPARE(page->views->currentWidget(), page->list_view);
        QVERIFY(page->list_view->problem->text().startsWith(u"Нет связи с сервером журнала…"_s));
        // Once the worker gives up, the analysis and the export asked for say so
        // (the attempt asked for before the analysis is dropped: it was not waited for).
        QTRY_COMPARE_WITH_TIMEOUT(answers->of_kind(u"error"_s).size(), 2u, 60000);
        // A failed export leaves no file behind, not even an empty one.
        QVERIFY(!QFile::exists(sandbox->file(u"тишина.csv"_s)));
    }

    // A damaged journal is said in a line on the page, no box, from the
    // timer either; once it reads again the rows come back by themselves.
    void a_journal_that_cannot_be_read_is_said_on_the_page_and_retried()
    {
        const QString path = sandbox->file(QString::fromLatin1(RESULTS_FILE));
        // Set aside rather than deleted, to be put back later in the test.
        QVERIFY(QFile::rename(path, path + u".good"_s));
        {
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            // Begins with no SQLite header, so it is rejected as not being a database. The block
            // closes the file, and thereby writes it out, before the page reads it.
            damaged.write(QByteArray(4096, 'x'));
        }
        page->timer->setInterval(20);
        enter();
        QVERIFY(page->list_view->problem->isVisible());
        QVERIFY(page->list_view->problem->text().startsWith(u"Журнал результатов недоступен."_s));
        QCOMPARE(page->model->rowCount(), 0);
        QTest::qWait(100); // a few ticks
        // Repeated failures on the timer leave the line standing.
        QVERIFY(page->list_view->problem->isVisible());
        answers->answer_save(sandbox->file(u"out.xlsx"_s));
        click(page, u"export"_s); // a command the teacher gives gets the box
        QTRY_COMPARE(answers->of_kind(u"error"_s).size(), 1u);
        // The choice of the file and the one error box: the failed timer reads before and after
        // the command raised none of their own.
        QCOMPARE(answers->calls.size(), 2u);

        // QFile::rename() does not replace an existing file, so the damaged one has to go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + u".good"_s, path));
        // Nothing is clicked: the timer's next successful read must take the line away and bring
        // the five rows back.
        QTRY_VERIFY(page->list_view->problem->isHidden());
        QCOMPARE(page->model->rowCount(), 5);
    }
};

// Creates the application object and runs the private slots in turn, each between init() and
// cleanup(). The included moc output is needed because the class with Q_OBJECT is defined in a
// source file.
QTEST_MAIN(ResultsPageTest)
#include "results_page_test.moc"
