/*
 * Answers the dialog interface with Qt's standard boxes and the program's own dialogs, each call
 * blocking until the person is done. `current` points to the built-in object or to a replacement,
 * and dialogs() reads it anew on each call. Nothing locks the pointer, so it belongs to the
 * window's thread, as the widgets do.
 */
#include "ui/dialogs.h"

#include "ui/pupil_dialog.h"
#include "ui/report_dialog.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace {

class WidgetDialogs final : public Dialogs {
public:
    void error(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::critical(parent, title, text);
    }

    void information(QWidget* parent, const QString& title, const QString& text) override
    {
        QMessageBox::information(parent, title, text);
    }

    void report(QWidget* parent, const QString& title, const QString& text, const QStringList& items) override
    {
        ReportDialog dialog(parent, title, text, items);
        dialog.exec();
    }

    // "No" is the default button, so a hasty Enter does not agree; closing the box counts as "No"
    // too.
    bool question(QWidget* parent, const QString& title, const QString& text) override
    {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    }

    // `ok` tells cancelling from an empty entry: OK on an empty line returns an empty string, not
    // nullopt, and the caller has to deal with it.
    std::optional<QString> text_prompt(QWidget* parent, const QString& title, const QString& label) override
    {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }

    std::optional<QString> open_file(QWidget* parent) override
    {
        const QString path = QFileDialog::getOpenFileName(parent);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& filter) override
    {
        // A name typed without an ending gets the one of the chosen filter, before
        // the chooser asks about replacing a file, so that the caller can tell
        // the format by the name (an export offers several).
        QFileDialog chooser(parent, title, QString(), filter);
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        auto suffix_of = [](const QString& name_filter) {
            // Takes the first pattern of a filter: "Tables (*.csv *.txt)" gives "csv". "All files
            // (*)" does not match and gives an empty suffix, so nothing is appended.
            static const QRegularExpression first_pattern(u"\\*\\.(\\w+)"_s);
            return first_pattern.match(name_filter).captured(1);
        };
        // filterSelected reports only later choices, so the suffix of the initially selected
        // filter is set here.
        chooser.setDefaultSuffix(suffix_of(chooser.selectedNameFilter()));
        QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser,
            [&chooser, suffix_of](const QString& chosen) { chooser.setDefaultSuffix(suffix_of(chosen)); });
        if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
            return std::nullopt;
        return chooser.selectedFiles().constFirst();
    }

    std::optional<PupilEntry> pupil(QWidget* parent, const QString& class_name) override
    {
        PupilDialog dialog(parent, class_name);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.entry();
    }
};

WidgetDialogs real_dialogs;
Dialogs* current = &real_dialogs;

} // namespace

Dialogs& dialogs() { return *current; }

// The replacement must outlive its use; call this with nullptr before destroying it.
void set_dialogs(Dialogs* replacement) { current = replacement ? replacement : &real_dialogs; }
