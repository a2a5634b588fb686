#pragma once

#include "app/app.h"
#include "support/sandbox.h"
#include "support/scripted_dialogs.h"

#include <memory>

// What every page test starts from, made afresh for each test function: a working
// and settings folder of its own, dialogs that the test answers, and the window.
// A test class takes it as a second base and calls prepare() and open() from
// init() (with its own set-up between them where the window must find it) and
// close() from cleanup(), which drops the window first and the folder last.
struct AppSession {
    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<ScriptedDialogs> answers;
    std::unique_ptr<App> app;

    void prepare();
    // Builds the window and, unless `shown` is false, shows it offscreen; false when
    // it never came on screen.
    [[nodiscard]] bool open(bool shown = true);
    void close();

    // Switches the results journal off in the sandbox's system-wide settings, for
    // tests of a run that are not about the journal: a run then asks no name and
    // writes nothing. (Not in every sandbox: with a settings file present, reading
    // the settings needs a scratch file, which tests of a full disk cannot write.)
    void journal_off() const;

    // The bank file of the sandbox, as the window finds it.
    BankFile bank_file() const { return sandbox->bank(); }
    QString bank_path() const { return QString::fromStdString(bank_file().path()); }
};
