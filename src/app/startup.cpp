#include "app/startup.h"

#include "storage/error.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

// The name of the library's one entry: a new page set, owned by the caller.
constexpr char PAGES_ENTRY[] = "uchebnaya_sistema_pages";
constexpr char PAGES_FILE[] = "uchebnaya-sistema-pages.so";

// Beside the program, as it is built, or where it is installed.
QString installed_pages_library()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(QString::fromLatin1(PAGES_FILE));
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(
        here.filePath(QStringLiteral(UCH_PAGES_FROM_PROGRAM) + u'/' + QString::fromLatin1(PAGES_FILE)));
}

} // namespace

void install_translation()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    auto* translator = new QTranslator(qApp);
    if (translator->load(
            QLocale(QLocale::Russian), u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    QCoreApplication::installTranslator(new ButtonTexts(qApp));
}

App::PageLoader pages_library(const QString& given)
{
    return [given]() -> std::unique_ptr<PageSet> {
        const QString path = given.isEmpty() ? installed_pages_library() : given;
        // Never unloaded: its pages live as long as the window.
        QLibrary library(path);
        using Entry = PageSet* (*)();
        const auto entry = reinterpret_cast<Entry>(library.resolve(PAGES_ENTRY));
        if (entry == nullptr) {
            const QString shown = QDir::toNativeSeparators(path);
            throw AppError("cannot load " + path.toStdString() + ": " + library.errorString().toStdString(),
                QFileInfo::exists(path)
                    ? u"Часть программы не загрузилась из файла «%1»: %2\n\nПереустановите программу."_s.arg(
                        shown, library.errorString())
                    : u"Часть программы не найдена: нет файла «%1».\n\nПереустановите программу."_s.arg(shown));
        }
        return std::unique_ptr<PageSet>(entry());
    };
}

int run_application(int argc, char** argv, App::PageLoader pages, const std::function<void(App&)>& painted)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"uchebnaya-sistema"_s);
    QApplication::setApplicationDisplayName(u"Учебная система"_s);
    install_translation();
    // Chart windows are top-level windows of this same application and event
    // loop; the program ends when the last window, main or chart, is closed.
    QApplication::setQuitOnLastWindowClosed(true);
    App window({}, std::move(pages));
    if (painted)
        window.after_first_paint([&] { painted(window); });
    window.show();
    return QApplication::exec();
}
