// Importing a Moodle XML file of 25 MB whose questions carry PNG pictures,
// against its floor: QXmlStreamReader reading every token of the same bytes
// once, the two taken in turns in one run. Counters: figure_ms, floor_ms and
// ratio (figure / floor, goal at most 2); file_mb, peak_mb (the growth of the
// peak resident memory over one import) and memory_ratio (peak / file, goal at
// most 2).
//
// Importing GIFT files of 1 MB and of 30 MB made of the same short questions:
// the time per megabyte of the large file against its floor, the time per
// megabyte of the small one. Counters: ms_per_mb_1, ms_per_mb_30 and ratio
// (goal at most 1.5: a reader that is linear in the file's size).
//   build/test/bench/bench_import
#include "exchange/gift.h"
#include "exchange/moodle_xml.h"
#include "proc_status.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <random>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::size_t FILE_BYTES = 25 << 20;

// A picture of noise in a few colours: a PNG of about 100 KB that compresses
// the way a diagram with a photo in it does.
QByteArray picture(unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(360, 270, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(random() % 8) * 32, (x + y) % 256, int(random() % 4) * 64));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const std::string& file()
{
    static const std::string bytes = [] {
        std::vector<std::string> pictures;
        for (unsigned k = 0; k < 16; ++k)
            pictures.push_back(picture(k).toBase64().toStdString());
        Lab lab { "Ботаника", {} };
        std::size_t size = 0;
        for (int q = 0; size < FILE_BYTES; ++q) {
            Question question { "Вопрос " + std::to_string(q) + ": какой органоид клетки показан на рисунке?",
                { "Ядро", "Митохондрия", "Рибосома", "Лизосома" }, q % 4, 1 + q % 3,
                pictures[std::size_t(q) % pictures.size()] };
            size += question.image->size() + 900;
            lab.questions.push_back(std::move(question));
        }
        return export_moodle_xml(lab).text;
    }();
    return bytes;
}

void parse(const std::string& bytes)
{
    QXmlStreamReader reader(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        std::fprintf(stderr, "the floor's parse failed: %s\n", qPrintable(reader.errorString()));
}

// How far the resident memory rises above where it stood while `work` runs.
template <typename Work> double peak_growth(Work work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
    const auto before = static_cast<double>(status_bytes("VmRSS"));
    work();
    return static_cast<double>(status_bytes("VmHWM")) - before;
}

// Imports `bytes` against the floor's parse of them, in turns; the counters
// named at the top of this file.
void import_against_parse(benchmark::State& state, const std::string& bytes)
{
    using Clock = std::chrono::steady_clock;
    std::size_t questions = 0;
    const double peak = peak_growth([&] { questions = import_moodle_xml(bytes).questions.size(); });
    std::chrono::duration<double, std::milli> figure { 0 };
    std::chrono::duration<double, std::milli> floor { 0 };
    for (auto _ : state) {
        const auto before = Clock::now();
        parse(bytes);
        const auto between = Clock::now();
        const ImportResult result = import_moodle_xml(bytes);
        const auto after = Clock::now();
        if (result.questions.size() != questions || !result.skipped.empty())
            state.SkipWithError("the questions were not all imported");
        floor += between - before;
        figure += after - between;
        state.SetIterationTime(std::chrono::duration<double>(after - between).count());
    }
    const double n = double(state.iterations());
    state.counters["questions"] = double(questions);
    state.counters["figure_ms"] = figure.count() / n;
    state.counters["floor_ms"] = floor.count() / n;
    state.counters["ratio"] = figure.count() / floor.count();
    state.counters["file_mb"] = double(bytes.size()) / (1 << 20);
    state.counters["peak_mb"] = peak / (1 << 20);
    state.counters["memory_ratio"] = peak / double(bytes.size());
}

void BM_MoodleXmlImport(benchmark::State& state) { import_against_parse(state, file()); }
BENCHMARK(BM_MoodleXmlImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// A Moodle XML file of about 30 MB of short questions without pictures, as a
// course's whole question bank exported is: the many small texts cost more
// per byte than a few large pictures. Counters as above; the floor of memory
// is the file itself.
const std::string& text_file()
{
    static const std::string bytes = [] {
        Lab lab { "Физика", {} };
        std::size_t size = 0;
        for (int q = 0; size < (30 << 20); ++q) {
            Question question { "Вопрос " + std::to_string(q) + ": какая единица измеряет силу?",
                { "ньютон", "джоуль", "ватт", "паскаль" }, q % 4, 1, {} };
            lab.questions.push_back(std::move(question));
            size += 1000;
        }
        return export_moodle_xml(lab).text;
    }();
    return bytes;
}

void BM_MoodleXmlManyQuestions(benchmark::State& state) { import_against_parse(state, text_file()); }
BENCHMARK(BM_MoodleXmlManyQuestions)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A GIFT file of about `megabytes` MB of short questions of every kind a
// teacher's bank holds: titled and untitled, choices, true/false, comments and
// the odd essay (skipped).
std::string gift_file(std::size_t megabytes)
{
    std::string out = "// Банк вопросов\n$CATEGORY: $course$/Физика\n\n";
    for (int q = 0; out.size() < (megabytes << 20); ++q) {
        const std::string n = std::to_string(q);
        switch (q % 5) {
        case 0:
            out += "::Вопрос " + n + ":: Единица силы? {=ньютон ~джоуль ~ватт}\n\n";
            break;
        case 1:
            out += "Сколько будет " + n + " + 1? {\n\t=" + std::to_string(q + 1) + "\n\t~" + n + "\n}\n\n";
            break;
        case 2:
            out += "// вопрос " + n + "\nЗемля вращается вокруг Солнца. {T}\n\n";
            break;
        case 3:
            out += "::Q" + n + "::[html]<p>Вода кипит при <b>50 °C</b></p>{F}\n\n";
            break;
        default:
            out += "::Эссе " + n + ":: Опишите опыт {}\n\n";
        }
    }
    return out;
}

void BM_GiftLinear(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string small = gift_file(1);
    const std::string large = gift_file(30);
    std::chrono::duration<double, std::milli> small_time { 0 };
    std::chrono::duration<double, std::milli> large_time { 0 };
    for (auto _ : state) {
        const auto before = Clock::now();
        const ImportResult a = import_gift(small);
        const auto between = Clock::now();
        const ImportResult b = import_gift(large);
        const auto after = Clock::now();
        if (a.questions.empty() || b.questions.size() < a.questions.size() * 25)
            state.SkipWithError("the questions were not all imported");
        small_time += between - before;
        large_time += after - between;
        state.SetIterationTime(std::chrono::duration<double>(after - between).count());
    }
    const double n = double(state.iterations());
    const double per_mb_small = small_time.count() / n / (double(small.size()) / (1 << 20));
    const double per_mb_large = large_time.count() / n / (double(large.size()) / (1 << 20));
    state.counters["ms_per_mb_1"] = per_mb_small;
    state.counters["ms_per_mb_30"] = per_mb_large;
    state.counters["ratio"] = per_mb_large / per_mb_small;
}
BENCHMARK(BM_GiftLinear)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
