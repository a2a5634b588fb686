#pragma once

#include "journal/journal_db.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ResultsModel;

// The results page's list of attempts: the filters above the table, a line
// for why the journal cannot be read, the counts below it and the buttons of
// the commands. It shows what the page gives it and tells it when the teacher
// changes a filter; the page runs the commands.
class ResultsListView : public QWidget {
    Q_OBJECT

public:
    // The table shows `model`, which the page keeps.
    ResultsListView(ResultsModel* model, QWidget* parent);

    // The filter as the fields now make it.
    AttemptFilter filter() const;

    // The tests and classes to choose from after «Все тесты» and «Все классы».
    // A chosen one stays chosen even when its last attempt is gone; unchanged
    // choices are not touched, so that a list the teacher has open is not
    // closed under the mouse. Tells no filter change.
    void set_choices(const QStringList& tests, const QStringList& classes);

    void show_total(qint64 total);
    // The spool line: how many attempts wait, and how many of them the server
    // refused, with its `reason` for the newest refusal.
    void show_spooled(int waiting, int refused = 0, const QString& reason = {});
    // Why the journal cannot be read, or nothing. `text` is the failure's text
    // for the user, which may end in the database's own (English, many-line)
    // words: the line gives only what comes before them, «Подробнее» the rest.
    void show_problem(const QString& text);
    void hide_problem();

    // The ids of the selected attempts.
    QStringList selected_ids() const;

    // What the teacher has selected and scrolled to, kept over a new reading
    // of the rows.
    struct Place {
        QStringList selected;
        QString current;
        int scrolled = 0;
    };
    Place place() const;
    void restore(const Place& place);

    QTableView* table;
    QComboBox* test_box;
    QComboBox* class_box;
    QCheckBox* from_check;
    QDateEdit* from_date;
    QCheckBox* to_check;
    QDateEdit* to_date;
    QLineEdit* name_field;
    QPushButton* refresh_button;
    QPushButton* open_button;
    QPushButton* analysis_button; // only with one test chosen
    QPushButton* export_button;
    QPushButton* delete_button;
    QLabel* status; // how many attempts pass the filter
    QLabel* notice; // what was exported last
    QWidget* problem_box; // the three below, hidden while the journal reads
    QLabel* problem; // one line: the journal cannot be read, and why in a few words
    QPushButton* details_button; // «Подробнее»: shows `details`
    QLabel* details; // the whole text of the failure, the database's own words too
    QLabel* spool_label;

signals:
    void filter_changed();

private:
    ResultsModel* model_;
};
