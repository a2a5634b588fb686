#pragma once

#include "journal/journal_db.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <typeindex>

class AnalysisView;
class AttemptView;
class JournalProbe;
class Navigator;
class QStackedWidget;
class QTimer;
class ResultsListView;
class ResultsModel;

// The teacher's «Результаты»: the journal's attempts in a table with filters,
// one attempt's answers, the item analysis of one test, export and deleting.
// It has three views, one at a time: the list of attempts, an attempt, and the
// analysis; «← Назад» goes from the last two to the list and from the list to
// the page the window names (set_back_target), the teacher's list of tests.
// The views only show; the page reads the journal and runs the commands.
//
// The journal is opened when the page is first shown and read again every few
// seconds while the list is in view, so that a lesson's results come in as
// pupils finish. When it cannot be read (the server is down, the file is
// damaged) the page says so in a line of its own and tries again on the next
// tick, rather than opening a box every few seconds. A server's journal is
// first asked in a thread of its own (JournalProbe) whether it answers, and
// read only once it has: a slow or silent server never holds the window, and
// the line says meanwhile that the page waits for it.
class ResultsPage : public QWidget {
    Q_OBJECT

public:
    explicit ResultsPage(Navigator* root);
    ~ResultsPage() override;

    // Where the list's «← Назад» leaves to; without one, the mode-choice page.
    void set_back_target(std::type_index target) { back_target_ = target; }

    // Reads the journal again: the choices of the filters, the rows (keeping
    // the selection and the scrolled position) and the spool. Never throws:
    // a failure is shown on the page.
    void refresh();

    // Refreshes a SQLite journal now, and a server's once it has answered the
    // probe; never waits for a server.
    void request_refresh();

    // The commands of the page's buttons; they throw AppError for the guard.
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
    JournalDb& journal();
    // Runs `work` on the journal; on failure shows why on the page, drops the
    // connection (the next try opens a new one) and returns false.
    bool with_journal(const std::function<void()>& work);
    void apply_filter();
    void fill_choices();
    void update_status();
    void update_spool();
    void probed(const QString& problem);
    void show_waiting();
    void go_back();

    Navigator* root_;
    JournalProbe* probe_;
    std::optional<std::type_index> back_target_;
    std::unique_ptr<JournalDb> db_;
};
