#pragma once

#include "journal/journal_db.h"
#include "journal/results_model.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <typeindex>

class AnalysisView;
class AttemptView;
class JournalWorker;
class Navigator;
class QStackedWidget;
class QTimer;
class ResultsListView;

// The teacher's «Результаты»: the journal's attempts in a table with filters,
// one attempt's answers, the item analysis of one test, export and deleting.
// It has three views, one at a time: the list of attempts, an attempt, and the
// analysis; «← Назад» goes from the last two to the list and from the list to
// the page the window names (set_back_target), the teacher's list of tests.
// The views only show; the page reads the journal and runs the commands.
//
// The journal is read when the page is shown and again every few seconds while
// the list is in view, so that a lesson's results come in as pupils finish.
// Every read and change of the journal runs in a thread of its own
// (JournalWorker): a slow or silent server, or a file another program holds,
// never holds the window; a line says meanwhile that the page waits for the
// server. When the journal cannot be read (the server is down, the file is
// damaged) the page says so in that line and tries again on the next tick,
// rather than opening a box every few seconds; a command the teacher gave
// (open, analysis, export, delete) that fails says why in a box.
class ResultsPage : public QWidget {
    Q_OBJECT

public:
    explicit ResultsPage(Navigator* root);
    ~ResultsPage() override;

    // Where the list's «← Назад» leaves to; without one, the mode-choice page.
    void set_back_target(std::type_index target) { back_target_ = target; }

    // Reads the journal again in the worker: the choices of the filters and
    // the rows (keeping the selection and the scrolled position); the spool
    // line at once. Never throws: a failure is shown on the page.
    void request_refresh();

    // Whether the journal is being read or changed.
    bool busy() const;

    // The commands of the page's buttons: each asks the worker and goes on
    // once it has answered. They throw AppError for the guard.
    void open_attempt();
    void show_analysis();
    void export_rows();
    void delete_selected();

    // The folder of attempts waiting to be sent from this computer.
    QString spool_folder;
    // How often the list is read again while it is in view, in milliseconds.
    QTimer* timer;

    ResultsModel* model;
    QStackedWidget* views;
    ResultsListView* list_view;
    AttemptView* attempt_view;
    AnalysisView* analysis_view;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The journal of the bank in use. Throws AppError on wrong settings.
    JournalConfig config() const;
    void read_rows(const ResultsModel::Request& request);
    // Runs a command's `job` in the worker and `then` with its result, unless
    // the teacher has gone elsewhere meanwhile; a failure is shown in a box.
    // `shows_view`: the answer opens a view, so a newer command or «← Назад»
    // drops it; otherwise (export, delete) it is always told.
    void command(std::function<void(JournalDb&)> job, std::function<void()> then, bool shows_view);
    void watch_wait();
    void show_problem(const QString& text);
    void update_status();
    void update_spool();
    void go_back();

    Navigator* root_;
    JournalWorker* worker_;
    std::optional<std::type_index> back_target_;
    quint64 command_ = 0; // the newest command: an older one's answer is dropped
    bool server_ = false; // whether the journal last asked was a server's
};
