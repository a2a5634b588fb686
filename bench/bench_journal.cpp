// The results journal on SQLite with 100 000 attempts of 10 questions (10 tests
// of 10 000 attempts each): the results page's first rows, a change of filter,
// the item analysis of one test, and writing one attempt (synced); the first
// rows and a filter change also through the page's model.
//   build/test/bench/bench_journal
#include "journal/item_analysis.h"
#include "journal/journal_db.h"
#include "journal/results_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int ATTEMPTS = 100'000;
constexpr int TESTS = 10;
constexpr int QUESTIONS = 10;

const QStringList SURNAMES { u"Иванов"_s, u"Петрова"_s, u"Сидоров"_s, u"Кузнецова"_s, u"Смирнов"_s, u"Попова"_s,
    u"Васильев"_s, u"Соколова"_s, u"Михайлов"_s, u"Новикова"_s, u"Фёдоров"_s, u"Морозова"_s };
const QStringList NAMES { u"Анна"_s, u"Пётр"_s, u"Мария"_s, u"Иван"_s, u"Ольга"_s, u"Дмитрий"_s, u"Елена"_s };

Attempt random_attempt(std::mt19937_64& engine, int index)
{
    Attempt attempt;
    attempt.id = new_attempt_id();
    attempt.pupil = SURNAMES[qsizetype(engine() % SURNAMES.size())] + u' ' + NAMES[qsizetype(engine() % NAMES.size())]
        + u' ' + QString::number(engine() % 500);
    attempt.class_name = QString::number(5 + engine() % 7) + QChar(u'А' + int(engine() % 4));
    attempt.computer = u"pc-%1"_s.arg(engine() % 30);
    attempt.system_user = u"ucheniki"_s;
    attempt.test = u"Тест %1"_s.arg(index % TESTS);
    attempt.finished = QDateTime(QDate(2026, 9, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(index) * 90);
    attempt.started = attempt.finished.addSecs(-qint64(60 + engine() % 900));
    attempt.completed = engine() % 20 != 0;
    const double skill = double(engine() % 100) / 100;
    for (int q = 0; q < QUESTIONS; ++q) {
        AttemptAnswer answer;
        answer.test_position = q;
        answer.question = u"Вопрос %1 теста %2: сколько будет %1 + %2?"_s.arg(q).arg(index % TESTS);
        answer.options = { u"%1"_s.arg(q), u"%1"_s.arg(q + 1), u"%1"_s.arg(q + 2), u"не знаю"_s };
        answer.correct = q % 4;
        answer.points = 1 + q % 3;
        answer.chosen = double(engine() % 100) / 100 < skill ? answer.correct : std::int64_t(engine() % 5) - 1;
        answer.earned = answer.right() ? answer.points : 0;
        attempt.score += answer.earned;
        attempt.max_score += answer.points;
        attempt.answers.push_back(std::move(answer));
    }
    const double share = double(attempt.score) / double(attempt.max_score) * 100;
    attempt.share = share;
    attempt.grade = share < 60 ? 2 : share < 75 ? 3 : share < 85 ? 4 : 5;
    return attempt;
}

// One journal for every benchmark, filled once; with BENCH_JOURNAL_FOLDER set
// it is kept there and reused by the next run.
struct Journal {
    QTemporaryDir dir;
    JournalConfig config;
    std::unique_ptr<JournalDb> db;

    Journal()
    {
        config.folder = qEnvironmentVariable("BENCH_JOURNAL_FOLDER", dir.path());
        db = std::make_unique<JournalDb>(config);
        if (db->count({}) >= ATTEMPTS)
            return;
        std::mt19937_64 engine(7);
        std::vector<Attempt> batch;
        for (int i = 0; i < ATTEMPTS; ++i) {
            batch.push_back(random_attempt(engine, i));
            if (batch.size() == 10'000) {
                db->write_all(batch);
                batch.clear();
            }
        }
    }
};

Journal& journal()
{
    static Journal instance;
    return instance;
}

// The results page opens: the newest 100 rows and how many there are.
void BM_FirstPage(benchmark::State& state)
{
    JournalDb& db = *journal().db;
    for (auto _ : state) {
        auto rows = db.attempts({}, {}, 100);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(db.count({}));
    }
}
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);

// The teacher picks a class and types part of a name; then a test and a week.
void BM_FilterChange(benchmark::State& state)
{
    JournalDb& db = *journal().db;
    AttemptFilter by_name;
    by_name.class_name = u"7Б"_s;
    by_name.name = u"петров"_s;
    AttemptFilter by_test;
    by_test.test = u"Тест 3"_s;
    by_test.from = QDateTime(QDate(2026, 10, 1), QTime(0, 0), Qt::UTC);
    by_test.to = by_test.from.addDays(7);
    AttemptOrder by_share { AttemptColumn::Share, true };
    bool flip = false;
    for (auto _ : state) {
        const AttemptFilter& filter = (flip = !flip) ? by_name : by_test;
        auto rows = db.attempts(filter, by_share, 100);
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(db.count(filter));
    }
}
BENCHMARK(BM_FilterChange)->Unit(benchmark::kMillisecond);

// The floor of the item analysis: the database's own work for its query, the
// same rows stepped through with SQLite's C interface on a connection kept
// open as the journal's is, no value read.
double item_query_ms(const QString& test)
{
    using Clock = std::chrono::steady_clock;
    static sqlite3* db = [] {
        sqlite3* opened = nullptr;
        const QByteArray path = QDir(journal().config.folder).filePath(QString::fromLatin1(RESULTS_FILE)).toUtf8();
        sqlite3_open_v2(path.constData(), &opened, SQLITE_OPEN_READONLY, nullptr);
        return opened;
    }();
    sqlite3_stmt* statement = nullptr;
    const char* sql = "SELECT an.attempt_id, an.test_position, an.question, "
                      "CASE WHEN an.chosen IS NULL OR an.chosen = an.correct THEN NULL ELSE an.options END, "
                      "an.chosen, an.correct, an.earned FROM attempts a JOIN answers an ON an.attempt_id = a.id "
                      "WHERE a.in_progress = 0 AND a.test = ? AND a.completed = 1";
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return 0;
    const QByteArray name = test.toUtf8();
    const auto before = Clock::now();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    std::int64_t rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    const auto after = Clock::now();
    benchmark::DoNotOptimize(rows);
    sqlite3_finalize(statement);
    return std::chrono::duration<double, std::milli>(after - before).count();
}

// «Анализ вопросов» of one test of 10 000 attempts: reading them with their
// answers and working out the figures, against the floor above, in turns.
void BM_ItemAnalysis(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    JournalDb& db = *journal().db;
    AttemptFilter filter;
    filter.test = u"Тест 5"_s;
    double figure = 0;
    double floor = 0;
    for (auto _ : state) {
        floor += item_query_ms(filter.test);
        const auto before = Clock::now();
        auto items = db.item_analysis(filter);
        figure += std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        benchmark::DoNotOptimize(items);
        state.counters["asked"] = double(items.front().asked);
    }
    const double n = double(state.iterations());
    state.counters["figure_ms"] = figure / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = figure / floor;
}
BENCHMARK(BM_ItemAnalysis)->Unit(benchmark::kMillisecond)->Iterations(10);

// The model reads in the calling thread, without the page's worker.
void read_at_once(ResultsModel& model, JournalDb& db)
{
    model.read = [&model, &db](const ResultsModel::Request& request) {
        model.deliver(request, ResultsModel::read_from(db, request));
    };
}

// The results page's model opens: its first page of rows, newest first, and
// the count of them all, as the table shows them.
void BM_PageModelFirstRows(benchmark::State& state)
{
    JournalDb& db = *journal().db;
    for (auto _ : state) {
        ResultsModel model;
        read_at_once(model, db);
        model.reload();
        benchmark::DoNotOptimize(model.index(0, ResultsModel::Pupil).data());
        state.counters["rows"] = model.rowCount();
    }
}
BENCHMARK(BM_PageModelFirstRows)->Unit(benchmark::kMillisecond);

// The teacher changes the page's filter: a class and part of a name, then a
// test and a week, sorted by share; the model reads its first page again.
void BM_PageModelFilterChange(benchmark::State& state)
{
    JournalDb& db = *journal().db;
    ResultsModel model;
    read_at_once(model, db);
    model.set_order({ AttemptColumn::Share, true });
    AttemptFilter by_name;
    by_name.class_name = u"7Б"_s;
    by_name.name = u"петров"_s;
    AttemptFilter by_test;
    by_test.test = u"Тест 3"_s;
    by_test.from = QDateTime(QDate(2026, 10, 1), QTime(0, 0), Qt::UTC);
    by_test.to = by_test.from.addDays(7);
    bool flip = false;
    for (auto _ : state) {
        model.set_filter((flip = !flip) ? by_name : by_test);
        benchmark::DoNotOptimize(model.index(0, ResultsModel::Pupil).data());
    }
}
BENCHMARK(BM_PageModelFilterChange)->Unit(benchmark::kMillisecond);

// A pupil finishes: one attempt in its own transaction, synced to disk.
void BM_WriteOneAttempt(benchmark::State& state)
{
    JournalDb& db = *journal().db;
    std::mt19937_64 engine(11);
    int index = ATTEMPTS;
    for (auto _ : state) {
        state.PauseTiming();
        const Attempt attempt = random_attempt(engine, index++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(db.write(attempt));
    }
}
BENCHMARK(BM_WriteOneAttempt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    journal();
    ::benchmark::RunSpecifiedBenchmarks();
    journal().db.reset();
    ::benchmark::Shutdown();
    return 0;
}
