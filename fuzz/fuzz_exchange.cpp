// One importer (chosen by EXCHANGE_FORMAT when built) on arbitrary bytes. It
// either refuses the file with AppError or gives questions the bank can hold;
// those, exported again in the same format, read back in full.
#include "exchange/exchange.h"
#include "storage/error.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // picture decoding needs it
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr auto format = ExchangeFormat::EXCHANGE_FORMAT;
    ImportResult result;
    try {
        result = import_questions(std::string_view(reinterpret_cast<const char*>(data), size), format);
    } catch (const AppError&) {
        return 0;
    }
    for (const Question& q : result.questions)
        if (q.answers.empty() || q.correct < 0 || q.correct >= static_cast<std::int64_t>(q.answers.size())
            || q.points < 1)
            std::abort();
    const ExportResult exported = export_lab(Lab { "fuzz", result.questions }, format);
    try {
        const ImportResult back = import_questions(exported.text, format);
        if (static_cast<int>(back.questions.size()) != exported.exported || !back.skipped.empty())
            std::abort();
    } catch (const AppError&) {
        std::abort(); // an export must always read back
    }
    return 0;
}
