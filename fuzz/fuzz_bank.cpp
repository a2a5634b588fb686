// The bytes of a bank file into BankFile::load. A bank that loads must survive
// a save and a second load unchanged, and its stored text must be stable. An
// input that does not load (no JSON text, or JSON not shaped like a bank) must
// be kept byte for byte beside the bank before a save replaces it. Reading the
// file agrees with the checking parser on every input.
#include "storage/bank.h"
#include "storage/bank_json.h"
#include "storage/error.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

QTemporaryDir* folder = nullptr;
BankFile* file = nullptr;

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
    file = new BankFile(QFile::encodeName(folder->filePath(QStringLiteral("questions.dat"))).toStdString(), 0);
    return 0;
}

namespace {

QStringList copies()
{
    return QDir(folder->path()).entryList({ QStringLiteral("questions.dat.unreadable-*") }, QDir::Files);
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

enum class Input { NotABank, EmptyList, Bank };

// After a save over the input: an input that did not load is in exactly one
// copy, byte for byte; a bank that loaded with tests is not copied; an empty list
// needs no copy. The copies are then removed.
void check_preserved(const std::uint8_t* data, std::size_t size, Input input)
{
    const QStringList found = copies();
    if (found.size() > 1)
        fail("more than one copy of the input");
    if (found.isEmpty()) {
        if (input == Input::NotABank)
            fail("an input that did not load was replaced without a copy");
        return;
    }
    if (input == Input::Bank)
        fail("a bank that loaded was copied aside");
    QFile copy(folder->filePath(found[0]));
    if (!copy.open(QIODevice::ReadOnly)
        || copy.readAll() != QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))
        fail("the copy differs from the input");
    copy.close();
    QFile::remove(folder->filePath(found[0]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream out(file->path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The checking parser on the same bytes: reading the file, which takes the
    // records straight from its bytes where it can, must agree with it.
    std::optional<Bank> checked;
    std::string checked_error;
    try {
        checked = parse_bank(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const AppError& e) {
        checked_error = e.what();
    }
    Bank bank;
    try {
        bank = file->load();
        if (!checked_error.empty() || bank != checked.value_or(Bank {}))
            fail("reading the file and the checking parser disagree");
    } catch (const AppError& e) {
        if (checked_error != e.what())
            fail("reading the file and the checking parser refuse differently");
        // JSON that is not shaped like a bank: reported, never read, and kept
        // aside by a save.
        file->save({});
        check_preserved(data, size, Input::NotABank);
        return 0;
    }
    // An empty bank comes from an empty list and from bytes that are no JSON
    // text; only the list needs no copy. Qt's own parser tells them apart.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &error);
    const bool empty_list = error.error == QJsonParseError::NoError && document.isArray() && document.array().isEmpty();
    const Input input = !bank.empty() ? Input::Bank : empty_list ? Input::EmptyList : Input::NotABank;
    const std::string text = serialize_bank(bank);
    file->save(bank);
    check_preserved(data, size, input);
    const Bank again = file->load();
    if (again != bank || serialize_bank(again) != text)
        fail("bank changed on a save and load");
    // Whatever the input, the parsed text of a written bank is the bank itself.
    const std::optional<Bank> parsed = parse_bank(text);
    if (!parsed || *parsed != bank)
        fail("the written text does not parse back to the bank");
    return 0;
}
