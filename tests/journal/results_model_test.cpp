// The results table's model over a journal: its cells, rows read a page at a
// time, answers that come late or out of turn, and a journal that stops
// answering, all under Qt's own consistency checks of item models.
#include "journal_fixture.h"

#include "journal/results_model.h"
#include "storage/error.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

// A model watched throughout; a broken rule of item models ends the test run.
struct Watched {
    ResultsModel model;
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
    QStringList errors; // what on_error was told

    // Reads from `db` at once, as soon as asked.
    explicit Watched(JournalDb* db)
    {
        model.on_error = [this](const QString& text) { errors << text; };
        model.read = [this, db](const ResultsModel::Request& request) {
            try {
                model.deliver(request, ResultsModel::read_from(*db, request));
            } catch (const AppError& error) {
                model.fail(request, error.user_text());
            }
        };
    }

    // Keeps what is asked, to be answered later by the test.
    explicit Watched(std::vector<ResultsModel::Request>* asked)
    {
        model.on_error = [this](const QString& text) { errors << text; };
        model.read = [asked](const ResultsModel::Request& request) { asked->push_back(request); };
    }
};

QString pupil(int index) { return u"Ученик %1"_s.arg(index, 4, 10, QChar(u'0')); }

// `count` attempts a minute apart, the first one oldest.
std::vector<Attempt> lessons(int count)
{
    std::vector<Attempt> attempts;
    for (int index = 0; index < count; ++index)
        attempts.push_back(make_attempt(pupil(index), u"9А"_s, u"Химия"_s, {}, index));
    return attempts;
}

JournalConfig sqlite_in(const Sandbox& sandbox)
{
    JournalConfig config;
    config.folder = sandbox.path();
    return config;
}

} // namespace

TEST(ResultsModel, ShowsEachColumnOfAnAttempt)
{
    Sandbox sandbox;
    Attempt attempt = make_attempt(u"Иванов Пётр"_s, u"7Б"_s, u"Дроби"_s,
        { make_answer(0, u"?"_s, { u"да"_s, u"нет"_s }, 0, 0, 2), make_answer(1, u"?"_s, {}, -1, 0, 1) });
    attempt.completed = false;
    JournalDb db(sqlite_in(sandbox));
    db.write(attempt);
    Watched watched(&db);
    watched.model.set_filter({});
    ASSERT_EQ(watched.model.rowCount(), 1);

    struct Column {
        ResultsModel::Column column;
        QString heading;
        QString text;
        bool right_aligned;
    };
    const Column columns[] = {
        { ResultsModel::Finished, u"Дата и время"_s, u"01.12.2026 08:00"_s, false },
        { ResultsModel::Pupil, u"Ученик"_s, u"Иванов Пётр"_s, false },
        { ResultsModel::Class, u"Класс"_s, u"7Б"_s, false },
        { ResultsModel::Test, u"Тест"_s, u"Дроби"_s, false },
        { ResultsModel::Points, u"Баллы"_s, u"2 / 3"_s, true },
        // An abandoned attempt has no mark to read: its stored share and grade are not shown.
        { ResultsModel::Share, u"Доля"_s, u"—"_s, true },
        { ResultsModel::Grade, u"Оценка"_s, u"—"_s, true },
        { ResultsModel::Duration, u"Длительность"_s, u"2 мин 30 с"_s, true },
        { ResultsModel::Result, u"Итог"_s, u"прервана"_s, false },
    };
    ASSERT_EQ(std::size(columns), std::size_t(ResultsModel::COLUMNS));
    for (const Column& c : columns) {
        const QModelIndex index = watched.model.index(0, c.column);
        EXPECT_EQ(watched.model.headerData(c.column, Qt::Horizontal).toString(), c.heading);
        EXPECT_EQ(index.data().toString(), c.text) << c.heading.toStdString();
        // A text the column cuts off can be read whole in its tooltip.
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), c.text) << c.heading.toStdString();
        EXPECT_EQ(index.data(Qt::TextAlignmentRole).isValid(), c.right_aligned) << c.heading.toStdString();
    }

    // Without a journal there is nothing to show or to fetch.
    watched.model.read = nullptr;
    watched.model.clear();
    EXPECT_EQ(watched.model.rowCount(), 0);
    EXPECT_FALSE(watched.model.canFetchMore({}));
}

using ResultsModelPaging = JournalTest;

TEST_P(ResultsModelPaging, ReadsTheRowsAPageAtATimeEachOnce)
{
    const int count = 2 * ResultsModel::PAGE + 50;
    ASSERT_EQ(JournalDb(writer()).write_all(lessons(count)), count);
    JournalDb db(reader());
    Watched watched(&db);
    watched.model.set_filter({});
    EXPECT_EQ(watched.model.rowCount(), ResultsModel::PAGE);
    EXPECT_EQ(watched.model.total(), count);
    for (int pages = 1; watched.model.canFetchMore({}); ++pages) {
        ASSERT_LT(pages, 10) << "the rows never end";
        watched.model.fetchMore({});
    }
    ASSERT_EQ(watched.model.rowCount(), count);
    for (int row = 0; row < count; ++row)
        ASSERT_EQ(watched.model.attempt(row).pupil, pupil(count - 1 - row)) << "newest first, row " << row;

    // A reload keeps every row read so far, so a scrolled view keeps its place.
    watched.model.reload();
    EXPECT_EQ(watched.model.rowCount(), count);
    // A new filter or order starts again from the first page.
    watched.model.sort(ResultsModel::Pupil, Qt::AscendingOrder);
    EXPECT_EQ(watched.model.rowCount(), ResultsModel::PAGE);
    EXPECT_EQ(watched.model.attempt(0).pupil, pupil(0));
    AttemptFilter few;
    few.name = pupil(count - 1);
    watched.model.set_filter(few);
    EXPECT_EQ(watched.model.rowCount(), 1);
    EXPECT_EQ(watched.model.total(), 1);
    EXPECT_FALSE(watched.model.canFetchMore({}));
    EXPECT_TRUE(watched.errors.isEmpty()) << watched.errors.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Backends, ResultsModelPaging, ::testing::Values(Backend::Sqlite, Backend::Postgresql), backend_name);

TEST(ResultsModel, AJournalThatStopsAnsweringKeepsTheRowsReadAndSaysWhy)
{
    Sandbox sandbox;
    const int count = ResultsModel::PAGE + 10;
    JournalDb db(sqlite_in(sandbox));
    ASSERT_EQ(db.write_all(lessons(count)), count);
    Watched watched(&db);
    watched.model.set_filter({});
    ASSERT_TRUE(watched.model.canFetchMore({}));
    {
        // Another program takes the tables away under the open connection.
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"other"_s);
        other.setDatabaseName(QDir(sandbox.path()).filePath(QString::fromLatin1(RESULTS_FILE)));
        ASSERT_TRUE(other.open());
        QSqlQuery query(other);
        ASSERT_TRUE(query.exec(u"DROP TABLE answers"_s));
        ASSERT_TRUE(query.exec(u"DROP TABLE attempts"_s));
        other.close();
    }
    QSqlDatabase::removeDatabase(u"other"_s);

    // The view asks for more rows: it cannot be given an exception.
    watched.model.fetchMore({});
    EXPECT_EQ(watched.model.rowCount(), ResultsModel::PAGE);
    EXPECT_EQ(watched.errors.size(), 1);
    EXPECT_FALSE(watched.model.canFetchMore({})) << "it would ask again at once";
    // A click on a heading reads again from the start: nothing comes.
    watched.model.sort(ResultsModel::Pupil, Qt::AscendingOrder);
    EXPECT_EQ(watched.model.rowCount(), 0);
    EXPECT_EQ(watched.errors.size(), 2);
    watched.model.reload();
    EXPECT_EQ(watched.model.rowCount(), 0);
    EXPECT_EQ(watched.model.total(), 0);
    EXPECT_EQ(watched.errors.size(), 3);
    for (const QString& error : watched.errors)
        EXPECT_TRUE(error.startsWith(u"Не удалось прочитать журнал результатов"_s)) << error.toStdString();
}

// The page reads in another thread: answers come later, and the teacher may
// change the filter or scroll meanwhile.
TEST(ResultsModel, AnswersThatComeLateShowOnlyTheNewestRead)
{
    std::vector<ResultsModel::Request> asked;
    Watched watched(&asked);
    const auto answer = [&](std::size_t index, int from, int count, qint64 total) {
        std::vector<Attempt> rows;
        for (int row = from; row < from + count; ++row)
            rows.push_back(make_attempt(pupil(row), u"9А"_s, u"Химия"_s, {}, row));
        watched.model.deliver(asked.at(index), { std::move(rows), total });
    };

    AttemptFilter chemistry;
    chemistry.test = u"Химия"_s;
    watched.model.set_filter({});
    watched.model.set_filter(chemistry);
    watched.model.reload();
    // One read at a time; those asked meanwhile come down to the newest.
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_TRUE(watched.model.reading());
    answer(0, 0, 3, 3);
    EXPECT_EQ(watched.model.rowCount(), 0) << "the answer to a filter no longer chosen is not shown";
    ASSERT_EQ(asked.size(), 2U);
    EXPECT_EQ(asked[1].filter, chemistry);
    answer(1, 0, ResultsModel::PAGE, 500);
    EXPECT_EQ(watched.model.rowCount(), ResultsModel::PAGE);
    EXPECT_EQ(watched.model.total(), 500);
    EXPECT_FALSE(watched.model.reading());

    // A further page: asked once however often the view asks.
    watched.model.fetchMore({});
    EXPECT_FALSE(watched.model.canFetchMore({}));
    watched.model.fetchMore({});
    ASSERT_EQ(asked.size(), 3U);
    EXPECT_EQ(asked[2].offset, ResultsModel::PAGE);
    // A reload asked before the page came: the page is dropped, the reload
    // reads every row shown.
    watched.model.reload();
    answer(2, ResultsModel::PAGE, ResultsModel::PAGE, 0);
    EXPECT_EQ(watched.model.rowCount(), ResultsModel::PAGE);
    ASSERT_EQ(asked.size(), 4U);
    EXPECT_EQ(asked[3].offset, 0);
    EXPECT_EQ(asked[3].limit, ResultsModel::PAGE);

    // A failed read from the start empties the table and says why once.
    watched.model.fail(asked[3], u"Нет связи"_s);
    EXPECT_EQ(watched.model.rowCount(), 0);
    EXPECT_EQ(watched.errors, QStringList { u"Нет связи"_s });
    EXPECT_FALSE(watched.model.reading());
}
