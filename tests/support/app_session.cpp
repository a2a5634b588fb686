/*
 * Builds a window over a temporary sandbox and scripted answers, and takes them apart window
 * first.
 */
#include "support/app_session.h"

#include "app/every_page.h"

#include <QTest>

void AppSession::prepare()
{
    sandbox = std::make_unique<Sandbox>();
    answers = std::make_unique<ScriptedDialogs>();
}

bool AppSession::open(bool shown)
{
    // The folder path is captured by value, so the callback does not reach through `sandbox` when
    // it runs.
    app = std::make_unique<App>([folder = sandbox->path()] { return bank_file_from_settings(folder); }, every_page);
    if (!shown)
        return true;
    app->show();
    return QTest::qWaitForWindowExposed(app.get());
}

void AppSession::close()
{
    app.reset();
    answers.reset();
    sandbox.reset();
}

void AppSession::journal_off() const { sandbox->write_system_settings("[journal]\nenabled=false\n"); }
