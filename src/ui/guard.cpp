/*
 * Runs a handler and turns whatever it throws into a log line, plus an error box when an AppError
 * carries user text. AppError is caught first so that no broader clause takes it.
 */
#include "ui/guard.h"

#include "storage/error.h"
#include "ui/dialogs.h"
#include "ui/log.h"

#include <QString>

using namespace Qt::Literals::StringLiterals;

void guarded(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const AppError& error) {
        qCWarning(ui_log, "Error in event handler: %s", error.what());
        if (!error.user_text().isEmpty())
            dialogs().error(parent, u"Ошибка"_s, error.user_text());
    } catch (const std::exception& error) {
        qCWarning(ui_log, "Error in event handler: %s", error.what());
    } catch (...) {
        qCWarning(ui_log, "Error in event handler: unknown exception");
    }
}
