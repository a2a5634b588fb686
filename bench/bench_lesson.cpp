// The lesson server under simulated pupils over real sockets on 127.0.0.1,
// with the SQLite journal: each answer is the pupil's «Ответить» (POST) and
// the next page (GET), timed from the request to the full response.
//   Pace30      30 pupils answering at their own pace          p99 floor 20 ms
//   Burst300    300 pupils all answering within one second     p99 floor 150 ms
//               (every answer stored; the teacher's table, read
//               every 16 ms meanwhile, never waits over 100 ms)
//   BareBurst300  the same load against a bare server of the same library
//               returning a fixed page of the same size: median ratio
//   Memory      resident memory per joined pupil with its connection open
// Each prints its figure, its floor and the ratio (figure / floor; at most 1
// meets the target).
#include "http_client.h"
#include "journal/journal_db.h"
#include "lesson/lesson_server.h"
#include "lesson/pupil_pages.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <fstream>
#include <random>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<Lab> ten_question_tests()
{
    // Question i asks for i + i and lists 2i first, so question 3 (i = 2) offers 4, 5, 6 and «не
    // знаю».
    Lab lab;
    lab.name = "Нагрузка";
    for (int i = 0; i < 10; ++i)
        lab.questions.push_back(Question { "Вопрос номер " + std::to_string(i + 1) + ": сколько будет "
                + std::to_string(i) + " + " + std::to_string(i) + "?",
            { std::to_string(2 * i), std::to_string(2 * i + 1), std::to_string(2 * i + 2), "не знаю" }, 0, 1,
            std::nullopt });
    lab.settings.shuffle = true;
    return { lab };
}

// Takes its own copy to sort, so the caller's order stays. The rank is rounded to the nearest
// index: for 300 values p = 0.99 gives 0.99 * 299 + 0.5 = 296.51, index 296, which leaves three
// slower values above it. An empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// One answer as the pupil sees it: «Ответить», then the next page. Milliseconds.
double answer_once(HttpSession& pupil, int number)
{
    const auto start = Clock::now();
    const HttpResponse sent = pupil.post("/answer", "q=" + std::to_string(number) + "&choice=1");
    const HttpResponse next = pupil.get("/question");
    // A stored answer is expected to redirect (303) and the page after it to load (200). Any other
    // pair is only printed, and its time still goes into the figures. The bare server below
    // returns the same two statuses, so both loads pass through this check.
    if (sent.status != 303 || next.status != 200)
        std::fprintf(stderr, "answer %d: %d then %d\n", number, sent.status, next.status);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int stored_answers(const QString& folder)
{
    // Stays 0 when the database cannot be opened or queried, so the callers' comparison with 300
    // fails then too.
    int count = 0;
    {
        // The inner block ends the life of the query and the database handle before
        // removeDatabase, which must not be called while either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(folder + QStringLiteral("/results.sqlite"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM answers")) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

// Members are destroyed in reverse order: the server goes first, then this reference to the
// lesson, and last the temporary folder with the journal and the spool in it. Moving the folder
// below the server would delete the files under a running server.
struct Served {
    QTemporaryDir folder;
    std::shared_ptr<Lesson> lesson;
    std::unique_ptr<LessonServer> server;

    Served()
    {
        JournalConfig config;
        config.folder = folder.path();
        lesson = std::make_shared<Lesson>(ten_question_tests(), QStringLiteral("bench"));
        ServerOptions options;
        // Port 0 leaves the choice to the system, so runs do not collide on a fixed number; the
        // pupils ask port() for the real one.
        options.port = 0;
        options.connections_per_address = 0; // every simulated pupil comes from 127.0.0.1
        server = std::make_unique<LessonServer>(
            lesson, LessonJournal { config, folder.path() + QStringLiteral("/spool"), {} }, options);
    }
    int port() const { return server->port(); }
    std::string code() const { return lesson->code().toStdString(); }
};

void report(benchmark::State& state, double figure, double floor)
{
    // A figure of 15 ms against a floor of 20 gives a ratio of 0.75; 30 ms gives 1.5 and misses
    // the target.
    state.counters["figure"] = figure;
    state.counters["floor"] = floor;
    state.counters["ratio"] = figure / floor;
}

void BM_Pace30(benchmark::State& state)
{
    for (auto _ : state) {
        Served served;
        // Each thread appends only to the vector at its own index, and they are read after all the
        // joins, so no lock is needed.
        std::vector<double> times[30];
        std::vector<std::thread> pupils;
        for (int p = 0; p < 30; ++p)
            pupils.emplace_back([&, p] {
                // Seeded with the pupil's number, so pupils differ from one another but each
                // repeats the same pauses in every run.
                std::mt19937 pace { unsigned(p) };
                std::uniform_int_distribution<int> think(20, 120);
                HttpSession pupil(served.port(), "pupil-" + std::to_string(p));
                pupil.join(served.code(), "Ученик " + std::to_string(p), "8А");
                for (int number = 1; number <= 10; ++number) {
                    // The pause lies outside answer_once, so thinking time is not part of the
                    // measured latency.
                    std::this_thread::sleep_for(std::chrono::milliseconds(think(pace)));
                    times[p].push_back(answer_once(pupil, number));
                }
            });
        for (std::thread& pupil : pupils)
            pupil.join();
        std::vector<double> all;
        for (const auto& t : times)
            all.insert(all.end(), t.begin(), t.end());
        state.counters["p50_ms"] = percentile(all, 0.5);
        report(state, percentile(all, 0.99), 20);
        // 30 pupils times 10 questions. The count is read while the server is still up, so it sees
        // only what has already been committed to the database.
        if (stored_answers(served.folder.path()) != 300)
            state.SkipWithError("not every answer was stored");
    }
}
// One iteration is already the whole scenario of 300 answers. Real time is used because the work
// happens in other threads, which the main thread's CPU time would not show.
BENCHMARK(BM_Pace30)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 pupils joined, then each answers its first question at a moment spread
// over one second; returns the times.
std::vector<double> burst(int port, const std::string& code, double* table_wait_ms, Lesson* lesson)
{
    constexpr int pupils_count = 300;
    std::vector<std::unique_ptr<HttpSession>> pupils;
    // Sessions are made and joined one after another before any timing starts, so the cost of
    // joining stays out of the burst.
    for (int p = 0; p < pupils_count; ++p) {
        pupils.push_back(std::make_unique<HttpSession>(port, "pupil-" + std::to_string(p)));
        // An empty code means the bare server, which has no lesson to join.
        if (!code.empty())
            pupils.back()->join(code, "Ученик " + std::to_string(p), "9Б");
    }
    // Sized in advance: each thread writes its own element and the vector never reallocates under
    // them.
    std::vector<double> times(pupils_count);
    // The extra place is for the main thread, so no pupil's delay begins until all 300 threads
    // exist.
    std::barrier start(pupils_count + 1);
    std::atomic<bool> done { false };
    std::vector<std::thread> threads;
    for (int p = 0; p < pupils_count; ++p)
        threads.emplace_back([&, p] {
            start.arrive_and_wait();
            // Pupil 0 answers at once, pupil 150 after 500000 µs and pupil 299 after 996666 µs.
            // The largest product, 299000000, still fits in an int.
            std::this_thread::sleep_for(std::chrono::microseconds(p * 1'000'000 / pupils_count));
            times[std::size_t(p)] = answer_once(*pupils[std::size_t(p)], 1);
        });
    start.arrive_and_wait();
    // The teacher's live table reads the lesson every 16 ms meanwhile: the
    // longest wait between two reads done.
    double longest = 0;
    // The measured gap includes the 16 ms sleep itself, so the figure cannot fall below that.
    // Without a lesson the loop only sleeps.
    std::thread table([&] {
        auto last = Clock::now();
        while (!done) {
            std::this_thread::sleep_for(16ms);
            if (lesson != nullptr)
                benchmark::DoNotOptimize(lesson->snapshot(RunClock::now()));
            const auto now = Clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    // Set only after every pupil has finished, so the reader runs through the whole burst. The
    // join that follows makes it safe to read longest, which the table thread writes without a
    // lock.
    done = true;
    table.join();
    if (table_wait_ms != nullptr)
        *table_wait_ms = longest;
    return times;
}

// Carries the median from BM_Burst300 to BM_BareBurst300. Benchmarks run in the order they are
// registered, so the lesson's must stay first; if a filter leaves it out, this stays 0 and so does
// median_ratio.
double lesson_burst_median = 0;

void BM_Burst300(benchmark::State& state)
{
    for (auto _ : state) {
        Served served;
        double table_wait = 0;
        const std::vector<double> times = burst(served.port(), served.code(), &table_wait, served.lesson.get());
        lesson_burst_median = percentile(times, 0.5);
        state.counters["p50_ms"] = lesson_burst_median;
        state.counters["table_wait_ms"] = table_wait;
        state.counters["table_ratio"] = table_wait / 100;
        report(state, percentile(times, 0.99), 150);
        if (stored_answers(served.folder.path()) != 300)
            state.SkipWithError("not every answer was stored");
    }
}
BENCHMARK(BM_Burst300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same library with the same threading, answering every request with a
// fixed page the size of a question page.
MHD_Result bare_page(void* page, MHD_Connection* connection, const char*, const char* method, const char*, const char*,
    std::size_t* upload_data_size, void** state)
{
    // The library first calls the handler with the headers alone, when no response to a POST
    // should be queued yet. A non-null *state marks that this call has passed; only the marker's
    // address matters, so all connection threads can share it.
    static int marker;
    if (*state == nullptr) {
        *state = &marker;
        return MHD_YES;
    }
    // Setting the size to 0 tells the library that the chunk was consumed. It calls again for
    // further data, and the response is queued once a call brings none.
    if (*upload_data_size > 0) {
        *upload_data_size = 0;
        return MHD_YES;
    }
    const bool post = std::string(method) == "POST";
    const auto* body = static_cast<const QByteArray*>(page);
    // Persistent memory is neither copied nor freed by the library, so the page has to outlive the
    // daemon. BM_BareBurst300 keeps it outside its loop and stops the daemon before returning.
    MHD_Response* response = MHD_create_response_from_buffer(
        post ? 0 : std::size_t(body->size()), const_cast<char*>(body->constData()), MHD_RESPMEM_PERSISTENT);
    if (post)
        MHD_add_response_header(response, "Location", "/question");
    const MHD_Result queued = MHD_queue_response(connection, post ? 303 : 200, response);
    // Drops only this function's reference; the queued response keeps its own until it has been
    // sent.
    MHD_destroy_response(response);
    return queued;
}

void BM_BareBurst300(benchmark::State& state)
{
    // The same text and options as the first question of ten_question_tests, rendered once so that
    // the bare server does no page building per request.
    PupilQuestion view;
    view.test = QStringLiteral("Нагрузка");
    view.number = 1;
    view.count = 10;
    view.text = QStringLiteral("Вопрос номер 1: сколько будет 0 + 0?");
    view.options = { QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("не знаю") };
    const QByteArray page = question_page(view);
    for (auto _ : state) {
        // The port stays zero from the initializer, so the system picks one, and it is read back
        // from the daemon below. The address given by MHD_OPTION_SOCK_ADDR takes the place of the
        // port argument.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The options are variadic, so each value must have exactly the type the library reads,
        // hence 30u, 1000u and the std::size_t cast, and the list must end with MHD_OPTION_END.
        // The limit of 1000 connections leaves room for all 300 pupils.
        MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD, 0,
            nullptr, nullptr, &bare_page, const_cast<QByteArray*>(&page), MHD_OPTION_SOCK_ADDR, &address,
            MHD_OPTION_CONNECTION_TIMEOUT, 30u, MHD_OPTION_CONNECTION_LIMIT, 1000u, MHD_OPTION_THREAD_STACK_SIZE,
            std::size_t(512 * 1024), MHD_OPTION_END);
        if (daemon == nullptr) {
            state.SkipWithError("no bare server");
            return;
        }
        const int port = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
        const std::vector<double> times = burst(port, {}, nullptr, nullptr);
        MHD_stop_daemon(daemon);
        const double median = percentile(times, 0.5);
        state.counters["p99_ms"] = percentile(times, 0.99);
        state.counters["bare_median_ms"] = median;
        state.counters["lesson_median_ms"] = lesson_burst_median;
        state.counters["median_ratio"] = lesson_burst_median / median;
    }
}
BENCHMARK(BM_BareBurst300)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double resident_kib()
{
    // The line holds a label, spaces, a number and the unit kB; stod skips the spaces and stops at
    // the unit. Without such a line the result is 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    return 0;
}

void BM_MemoryPerPupil(benchmark::State& state)
{
    for (auto _ : state) {
        Served served;
        // One pupil first, so that what every lesson has once is not counted.
        HttpSession first(served.port());
        first.join(served.code(), "Первый", "8А");
        // The simulated pupils live in this same process, so whatever memory the client side keeps
        // is counted in the growth as well.
        const double before = resident_kib();
        constexpr int pupils = 300;
        std::vector<int> connections;
        for (int p = 0; p < pupils; ++p) {
            HttpSession pupil(served.port());
            pupil.join(served.code(), "Ученик " + std::to_string(p), "8А");
            pupil.get("/question");
            // The browser keeps a connection open, idle.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(served.port()));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                connections.push_back(fd);
        }
        // connect succeeds once the kernel has finished the handshake, possibly before the server
        // accepts, so the server gets time to set up its side before memory is read.
        std::this_thread::sleep_for(200ms);
        // Read while the sockets are still open. Growth of 76800 KiB over 300 pupils would be 256
        // KiB each, a ratio of exactly 1.
        const double per_pupil = (resident_kib() - before) / pupils;
        for (int fd : connections)
            ::close(fd);
        state.counters["KiB_per_pupil"] = per_pupil;
        report(state, per_pupil, 256);
    }
}
BENCHMARK(BM_MemoryPerPupil)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Created before the benchmarks and alive until they end, because Qt's SQL drivers are plugins
    // that need an application object to load.
    QCoreApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
