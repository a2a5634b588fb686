#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// The program's own error type. `what()` is the technical message that goes to
// the log; `user_text()` is the short Russian reason shown to the user in
// the error box, or empty when the failure needs no box (the user can already
// see that nothing happened, or the error is a programming fault).
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& what, QString user_text = {})
        : std::runtime_error(what)
        , user_text_(std::move(user_text))
    {
    }

    const QString& user_text() const { return user_text_; }

private:
    QString user_text_;
};
