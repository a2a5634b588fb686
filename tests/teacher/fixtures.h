#pragma once

#include "storage/bank.h"
#include "support/pictures.h"
#include "teacher/credentials.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>

#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

// Small banks, pictures and failing writes for the teacher tests.

// An account as cheap to check as libsodium allows, so that tables of logins stay fast.
inline constexpr credentials::HashCost CHEAP { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN };

inline Question make_question(std::string text, std::vector<std::string> answers = {}, std::int64_t correct = 0,
    std::int64_t points = 1, std::optional<std::string> image = std::nullopt)
{
    return Question { std::move(text), std::move(answers), correct, points, std::move(image) };
}

inline std::string png_text(int width, int height) { return png_bytes(width, height).toBase64().toStdString(); }

inline void write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a test file");
}

inline std::vector<std::string> lab_names(const Bank& bank)
{
    std::vector<std::string> names;
    for (const Lab& lab : bank)
        names.push_back(lab.name);
    return names;
}

// While it lives, every file write of this process fails after its first byte
// (a file size limit), as on a full disk; reading is not affected. Works for
// root too, whom file permissions would not stop.
class BankWritesFail {
public:
    BankWritesFail()
    {
        ::getrlimit(RLIMIT_FSIZE, &old_limit_);
        rlimit tiny = old_limit_;
        tiny.rlim_cur = 1;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~BankWritesFail()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_limit_);
        std::signal(SIGXFSZ, old_handler_);
    }
    BankWritesFail(const BankWritesFail&) = delete;
    BankWritesFail& operator=(const BankWritesFail&) = delete;

private:
    rlimit old_limit_ {};
    void (*old_handler_)(int) = nullptr;
};
