#pragma once

#include "storage/bank.h"
#include "support/records.h"
#include "teacher/credentials.h"

#include <csignal>

#include <sys/resource.h>

// An account cheap to check and failing writes for the teacher tests.

// An account as cheap to check as libsodium allows, so that tables of logins stay fast.
inline constexpr credentials::HashCost CHEAP { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN };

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
