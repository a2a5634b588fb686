// The bytes of the user's settings file into the account check and creation.
// Whatever the file holds, a creation stores both keys, readable back, or fails
// and leaves the file exactly as it was; a damaged file is never taken for "no
// account". The first byte chooses whether every file write fails (a full disk).
#include "storage/error.h"
#include "storage/settings.h"
#include "teacher/credentials.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QTemporaryDir* folder = nullptr;

// As cheap as libsodium allows, so that many files are tried each second.
constexpr credentials::HashCost CHEAP { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN };

// A login that needs quoting in an INI file.
const QString LOGIN = u"Учитель, \"1\"; [a]=b"_s;
const QString PASSWORD = u"секрет"_s;

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::optional<QByteArray> file_bytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

class WritesFail {
public:
    explicit WritesFail(bool on)
        : on_(on)
    {
        if (!on_)
            return;
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit tiny = old_;
        tiny.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        std::signal(SIGXFSZ, SIG_IGN);
    }
    ~WritesFail()
    {
        if (on_)
            ::setrlimit(RLIMIT_FSIZE, &old_);
    }

private:
    bool on_;
    rlimit old_ {};
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QString base = QDir(u"/dev/shm"_s).exists() ? u"/dev/shm"_s : QDir::tempPath();
    folder = new QTemporaryDir(base + u"/fuzz-settings-XXXXXX"_s);
    QDir(folder->path()).mkpath(u"config/uchebnaya-sistema"_s);
    QDir(folder->path()).mkpath(u"etc"_s);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->filePath(u"config"_s)));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(folder->filePath(u"etc"_s)));
    qputenv("TMPDIR", QFile::encodeName(folder->path()));
    QDir::setCurrent(folder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool full_disk = (data[0] & 1) != 0;
    const QByteArray before(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString path = settings::user_file();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(before) != before.size())
            fail("cannot write the input");
    }

    std::optional<bool> exists;
    try {
        exists = credentials::account_exists();
    } catch (const AppError&) {
    }
    if (exists) {
        try {
            // Without a stored hash the check runs on a stand-in of the full cost,
            // which would take most of the time here; the reading is the same.
            if (settings::value(credentials::HASH_KEY))
                credentials::check(LOGIN, PASSWORD);
            else
                settings::value(credentials::LOGIN_KEY);
        } catch (const AppError&) {
            fail("a file that reads for the account check does not read for the login");
        }
    }

    bool created = false;
    try {
        WritesFail writes(full_disk);
        credentials::create_account(LOGIN, PASSWORD, CHEAP);
        created = true;
    } catch (const AppError&) {
    }

    if (!created) {
        if (file_bytes(path) != before)
            fail("a failed creation changed the settings file");
    } else {
        if (exists != false)
            fail("an account was created over a damaged file or an existing account");
        if (full_disk)
            fail("an account was created with every write failing");
        const auto login = settings::value(credentials::LOGIN_KEY);
        const auto hash = settings::value(credentials::HASH_KEY);
        if (!login || !hash || login->toString() != LOGIN || !hash->toString().startsWith(u"$argon2id$"_s))
            fail("a created account does not read back whole");
        if (!credentials::check(LOGIN, PASSWORD))
            fail("a created account does not let its teacher in");
    }
    // Nothing but the settings file is left in its folder.
    if (QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() != 1)
        fail("a temporary file was left beside the settings file");
    return 0;
}
