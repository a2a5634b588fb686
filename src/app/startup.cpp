#include "app/startup.h"

#include "app/app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

using namespace Qt::Literals::StringLiterals;

void install_translation()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

int run_application(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"uchebnaya-sistema"_s);
    QApplication::setApplicationDisplayName(u"Учебная система"_s);
    install_translation();
    // Chart windows are top-level windows of this same application and event
    // loop; the program ends when the last window, main or chart, is closed.
    QApplication::setQuitOnLastWindowClosed(true);
    App window;
    window.show();
    return QApplication::exec();
}
