/*
 * Runs a handler and ends any exception it throws here, since Qt does not support exceptions
 * passing through its event loop; each one is logged to stderr.
 */
#include "app/guard.h"

#include "app/dialogs.h"
#include "storage/error.h"

#include <QString>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

void guarded(QWidget* parent, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const AppError& error) {
        std::fprintf(stderr, "Error in event handler: %s\n", error.what());
        std::fflush(stderr);
        // An AppError with no user text is only logged, without a dialog.
        if (!error.user_text().isEmpty())
            dialogs().error(parent, u"Ошибка"_s, error.user_text());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Error in event handler: %s\n", error.what());
        std::fflush(stderr);
    } catch (...) {
        std::fprintf(stderr, "Error in event handler: unknown exception\n");
        std::fflush(stderr);
    }
}
