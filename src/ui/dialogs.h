#pragma once

#include "journal/pupil_entry.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every modal dialog of the program goes through this interface, so that page
// tests can answer them in advance without a window system.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // Information with a list of lines under it that scrolls when long (ReportDialog).
    virtual void report(QWidget* parent, const QString& title, const QString& text, const QStringList& items) = 0;
    // A yes/no question; true for yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // A one-line text prompt; nullopt when cancelled.
    virtual std::optional<QString> text_prompt(QWidget* parent, const QString& title, const QString& label) = 0;
    // The file-open chooser, with no title, filter or folder of the program's own; nullopt when cancelled.
    virtual std::optional<QString> open_file(QWidget* parent) = 0;
    // The file-save chooser; nullopt when cancelled.
    virtual std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The pupil's name and class before a run, in one dialog, the class filled
    // in with `class_name`; trimmed, neither empty; nullopt when cancelled.
    virtual std::optional<PupilEntry> pupil(QWidget* parent, const QString& class_name) = 0;
};

// The dialogs in use: the real ones unless a test has put its own in place.
Dialogs& dialogs();

// Puts `replacement` in place (not owned); nullptr brings back the real dialogs.
void set_dialogs(Dialogs* replacement);
