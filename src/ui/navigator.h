#pragma once

#include "storage/bank.h"

#include <typeindex>
#include <typeinfo>

class QWidget;

// What a page knows of the window around it: raise a page of some kind, look a
// page up to prepare it before raising it, and go back to the mode-choice page.
// The window (App) implements it and is the only place that knows every page, so
// the page libraries depend on this interface and never on the window.
class Navigator {
public:
    virtual ~Navigator() = default;

    // Raises the page of that kind above all others. It does nothing else: no
    // refresh, no history, no focus change.
    virtual void show(std::type_index kind) = 0;
    template <class Page> void show() { show(std::type_index(typeid(Page))); }

    // The one page of that kind.
    virtual QWidget* page(std::type_index kind) const = 0;
    template <class Page> Page* frame() const { return static_cast<Page*>(page(std::type_index(typeid(Page)))); }

    // Raises the mode-choice page. It is a call of its own, not a page kind, because
    // the mode-choice page starts every mode and so knows every page: a page that
    // named its type to go back to it would make the page libraries depend on the
    // window's library again.
    virtual void show_home() = 0;

    // The bank file the pages read and change. Made afresh on every call from
    // what the window was given (the settings, in the program), so that a page
    // never works on a stale path or key; throws AppError when the settings are wrong.
    virtual BankFile bank_file() const = 0;

    // The widget every page is built in, so that it measures itself in the
    // window's font.
    virtual QWidget* host() = 0;
};
