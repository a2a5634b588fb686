#pragma once

#include "storage/bank.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

class Lesson;
struct LessonSnapshot;
class LessonServer;
class Navigator;
class QLabel;
class QPushButton;
class QrView;
class QTableWidget;
class QTimer;

// The teacher's side of a lesson served to the pupils' browsers: the address
// to open (in letters and as a QR code) and the lesson's code, a live table of
// the pupils who joined, and per test the share of right answers to each
// question so far. The table follows the lesson on its own, twice a second,
// keeping what the teacher selected and scrolled to. «Завершить урок» ends the
// runs still going as abandoned and stops serving; the table stays for
// reading. Leaving the page, or closing the window, while a lesson runs asks
// first and ends it when the teacher agrees.
//
// The window raises the page after start_lesson() and tells it where
// «← Назад» leads (set_back_target), the teacher's list of tests.
class LessonPage : public QWidget {
    Q_OBJECT

public:
    explicit LessonPage(Navigator* root);
    // A lesson still running ends with the page.
    ~LessonPage() override;

    void set_back_target(std::type_index target) { back_target_ = target; }

    // Starts serving a lesson of `tests` (copies of the bank's at
    // `bank_path`, whose journal keeps the attempts) and shows it. Throws
    // AppError when a lesson runs already, `tests` is empty, the settings of
    // the address, port or journal are wrong, or no port can be listened on;
    // the page is left as it was then.
    void start_lesson(std::vector<Lab> tests, const std::string& bank_path);

    // Takes up again the lesson `id` of the bank at `bank_path` that a stopped
    // program left kept on disk, and shows it: the pupils go on where they
    // were. Throws AppError as start_lesson, and when the kept lesson cannot be
    // read; it stays kept then.
    void resume_lesson(const QString& id, const std::string& bank_path);

    // Whether a lesson is being served and has not ended.
    bool running() const;

    // «Завершить урок»: ends every run still going, waits a little for the
    // journal to keep the attempts and shows the end. The ended lesson is
    // still served (its «урок завершён» page and the results) until the page
    // is left. Never throws.
    void end_lesson();

    // Whether the page may be left: no lesson runs, or the teacher, asked how
    // many pupils are still answering, agrees to end it, which ends it.
    // `closing` asks about closing the program rather than leaving the page.
    bool agree_to_leave(bool closing);

    // Reads the lesson's state into the page; called by the timer.
    void refresh();

    QrView* qr;
    QLabel* address_label;
    QLabel* code_label;
    QLabel* state_label;
    QPushButton* end_button;
    // «Ученик», «Класс», «Тест», «Вопрос», «Верно», «Осталось», «Состояние», «Оценка».
    QTableWidget* table;
    // A row per test, named at the left; a cell per question.
    QTableWidget* shares;
    QTimer* timer;

protected:
    // Fits the shares' height to their rows whenever their width changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void go_back();
    // Stops serving the lesson, once ended; forgets it once the journal has all.
    void stop_serving();
    // Serves `lesson`, kept in `state_folder`, and shows it.
    void serve(std::shared_ptr<Lesson> lesson, const std::string& bank_path, const QString& state_folder);
    // Forgets the lesson left open, once the journal has all its attempts.
    void forget_if_stored();
    void fit_shares();
    void show_started();
    void fill_table_from(const LessonSnapshot& snapshot);
    void fill_shares_from(const LessonSnapshot& snapshot);

    Navigator* root_;
    std::optional<std::type_index> back_target_;
    QWidget* qr_box_;
    QWidget* connection_;
    std::shared_ptr<Lesson> lesson_;
    std::unique_ptr<LessonServer> server_;
};
