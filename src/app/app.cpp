#include "app/app.h"

#include "app/main_page.h"
#include "storage/error.h"
#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/guard.h"

#include <QCloseEvent>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

App::App(BankSource bank, PageLoader pages)
    : bank_(std::move(bank))
    , load_pages_(std::move(pages))
    , start_folder_(QDir::currentPath())
{
    fix_fonts();
    // Every widget that is not given a font of its own inherits this one.
    setFont(widget_font());
    setWindowTitle(u"Учебная система"_s);
    resize(1000, 650);
    title_font = heading_font();

    stack_ = new QStackedWidget(this);
    // The window has no minimum size: a page wider or taller than the window is
    // cut at its edge rather than making the window grow.
    stack_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setCentralWidget(stack_);
    // The other pages wait for the first paint (see event), so that the window
    // comes up as soon as the mode-choice page is ready.
    add_page<MainPage>();
}

void App::build_pages()
{
    if (all_pages_built_)
        return;
    all_pages_built_ = true;
    try {
        if (load_pages_)
            pages_ = load_pages_();
        if (pages_)
            pages_->build(*this);
    } catch (const AppError& error) {
        std::fprintf(stderr, "pages: %s\n", error.what());
        pages_.reset();
        pages_problem_ = error.user_text();
    }
}

const std::unordered_map<std::type_index, QWidget*>& App::pages()
{
    build_pages();
    return frames_;
}

App::~App() = default;

void App::closeEvent(QCloseEvent* event)
{
    // No lesson can run before its page has been built.
    bool agreed = !pages_;
    if (!agreed)
        guarded(this, [&] { agreed = pages_->agree_to_close(*this); });
    if (!agreed) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void App::open_mode(PageSet::Mode mode)
{
    build_pages();
    if (!pages_) {
        dialogs().error(
            this, u"Ошибка"_s, pages_problem_.isEmpty() ? u"Эта часть программы не загрузилась."_s : pages_problem_);
        return;
    }
    guarded(this, [&] { pages_->open(*this, mode); });
}

void App::after_first_paint(std::function<void()> work)
{
    if (painted_)
        QTimer::singleShot(0, this, guard(this, std::move(work)));
    else
        after_paint_.push_back(std::move(work));
}

bool App::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    // The window's own paint comes first in a repaint; its pages paint in the
    // same turn of the event loop, so work posted now waits for all of them.
    if (event->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        for (std::function<void()>& work : after_paint_)
            QTimer::singleShot(0, this, guard(this, std::move(work)));
        after_paint_.clear();
        QTimer::singleShot(0, this, guard(this, [this] { build_pages(); }));
    }
    return handled;
}

void App::show(std::type_index kind)
{
    stack_->setCurrentWidget(page(kind));
    if (pages_)
        pages_->raised(*this, kind);
}

QWidget* App::page(std::type_index kind) const
{
    if (const auto found = frames_.find(kind); found != frames_.end())
        return found->second;
    // Asked for before the window has painted: built now. The window is never
    // const, only this lookup of the navigator is.
    const_cast<App*>(this)->build_pages();
    return frames_.at(kind);
}

void App::show_home() { show<MainPage>(); }

QWidget* App::current_page() const { return stack_->currentWidget(); }
