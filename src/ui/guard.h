#pragma once

#include <functional>
#include <utility>

class QWidget;

// Runs one event handler. Exceptions must not leave a Qt slot, so an error that
// escapes the handler is logged (uch.ui) and the rest of the handler
// is skipped; what it had already changed stays. When the error carries a text
// for the user (the bank could not be read or written, a chosen file could not be
// read), the error box "Ошибка" shows it too, since a person who started the
// program from the desktop never sees the log.
void guarded(QWidget* parent, const std::function<void()>& handler);

// A slot that runs `handler` through `guarded`, whatever the signal passes.
template <class Handler> auto guard(QWidget* parent, Handler handler)
{
    return [parent, handler = std::move(handler)](auto&&...) { guarded(parent, handler); };
}
