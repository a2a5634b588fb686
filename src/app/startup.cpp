#include "app/startup.h"

#include "app/app.h"
#include "journal/run_attempt.h"
#include "journal/spool.h"
#include "lesson/lesson_setup.h"
#include "storage/bank.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <future>

using namespace Qt::Literals::StringLiterals;

namespace {

// Qt's Russian translation leaves the standard "OK" button in Latin letters;
// the program's own texts are Russian throughout, so it reads «ОК».
class ButtonTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (source && (qstrcmp(source, "OK") == 0 || qstrcmp(source, "&OK") == 0)
            && (qstrcmp(context, "QPlatformTheme") == 0 || qstrcmp(context, "QDialogButtonBox") == 0
                || qstrcmp(context, "QMessageBox") == 0))
            return u"ОК"_s;
        return {};
    }

    bool isEmpty() const override { return false; }
};

// Attempts left in the spool go to the journal in a thread of their own, so
// that a server out of reach never holds the window back; the database is not
// touched when none wait. Then the lessons left open are closed: their pupils'
// attempts in progress end as abandoned. One thread does both, so that they
// never take the same spooled file at once.
void deliver_and_close(const App::BankSource& bank)
{
    const QString spool = default_spool_folder();
    if (spooled_count(spool) > 0) {
        try {
            deliver_waiting(bank().path(), spool);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "journal: spooled attempts stay in the spool: %s\n", error.what());
        }
    }
    close_open_lessons();
}

} // namespace

void deliver_after_first_paint(App& window, std::future<void>& delivery)
{
    // Not even the settings are read before the window has painted.
    window.after_first_paint(
        [&window, &delivery] { delivery = std::async(std::launch::async, deliver_and_close, window.bank_source()); });
}

void install_translation()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* translator = new QTranslator(qApp);
    if (translator->load(
            QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new ButtonTexts(qApp));
}

int run_application(int argc, char** argv, const std::function<void(App&)>& painted)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"uchebnaya-sistema"_s);
    QApplication::setApplicationDisplayName(u"Учебная система"_s);
    install_translation();
    // Chart windows are top-level windows of this same application and event
    // loop; the program ends when the last window, main or chart, is closed.
    QApplication::setQuitOnLastWindowClosed(true);
    App window;
    if (painted)
        window.after_first_paint([&] { painted(window); });
    std::future<void> delivery;
    deliver_after_first_paint(window, delivery);
    window.show();
    return QApplication::exec();
}
