// The bytes of a bank file into load_questions. A bank that loads must survive
// a save and a second load unchanged, and its stored text must be stable.
#include "storage/bank.h"
#include "storage/bank_json.h"
#include "storage/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

QTemporaryDir* folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A key of 0 leaves the bytes as they are, so the seed corpus is plain JSON.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = new QTemporaryDir(base + QStringLiteral("/fuzz-bank-XXXXXX"));
    QDir(folder->path()).mkpath(QStringLiteral("config/uchebnaya-sistema"));
    QFile ini(folder->filePath(QStringLiteral("config/uchebnaya-sistema/settings.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write("[bank]\nkey=0\n");
    ini.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->filePath(QStringLiteral("config"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder->filePath(QStringLiteral("etc"))));
    QDir::setCurrent(folder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(DB_FILE, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Bank bank;
    try {
        bank = load_questions();
    } catch (const AppError&) {
        return 0; // JSON that is not shaped like a bank: reported, never read
    }
    const std::string text = serialize_bank(bank);
    save_questions(bank);
    // An unreadable input was copied aside by the save; the copies are not needed here.
    for (const QString& copy : QDir().entryList({ QStringLiteral("questions.dat.unreadable-*") }, QDir::Files))
        QFile::remove(copy);
    const Bank again = load_questions();
    if (again != bank || serialize_bank(again) != text) {
        std::fprintf(stderr, "bank changed on a save and load\n");
        std::abort();
    }
    // Whatever the input, the parsed text of a written bank is the bank itself.
    const std::optional<Bank> parsed = parse_bank(text);
    if (!parsed || *parsed != bank)
        std::abort();
    return 0;
}
