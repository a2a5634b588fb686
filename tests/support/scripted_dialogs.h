#pragma once

#include "ui/dialogs.h"

#include <QString>

#include <deque>
#include <optional>
#include <vector>

// Dialogs answered in advance by a test. While it lives it replaces the real
// dialogs; every dialog opened is recorded in `calls`. A dialog that needs an
// answer (question, prompt, file chooser) and has none queued fails the running
// test; a test that means to cancel one queues the cancel (nullopt, or false).
// Error and information boxes need no answer and are only recorded.
class ScriptedDialogs final : public Dialogs {
public:
    struct Call {
        QString kind; // "error", "information", "report", "question", "prompt", "open", "save", "pupil"
        QString title;
        QString text; // for "pupil": the class filled in; for "report": the text and its items, a line each
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    void answer_question(bool yes) { questions.push_back(yes); }
    void answer_prompt(std::optional<QString> text) { prompts.push_back(std::move(text)); }
    void answer_open(std::optional<QString> path) { open_paths.push_back(std::move(path)); }
    void answer_save(std::optional<QString> path) { save_paths.push_back(std::move(path)); }
    // The name and class as the pupil types them; the dialog trims them, and
    // an entry it would refuse (a field empty) fails the test, since the real
    // dialog never returns one.
    void answer_pupil(std::optional<PupilEntry> typed) { pupils.push_back(std::move(typed)); }

    // The calls of one kind, in order.
    std::vector<Call> of_kind(const QString& kind) const;

    std::vector<Call> calls;

    void error(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void report(QWidget* parent, const QString& title, const QString& text, const QStringList& items) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> text_prompt(QWidget* parent, const QString& title, const QString& label) override;
    std::optional<QString> open_file(QWidget* parent) override;
    std::optional<QString> save_file(QWidget* parent, const QString& title, const QString& filter) override;
    std::optional<PupilEntry> pupil(QWidget* parent, const QString& class_name) override;

private:
    std::deque<bool> questions;
    std::deque<std::optional<QString>> prompts;
    std::deque<std::optional<QString>> open_paths;
    std::deque<std::optional<QString>> save_paths;
    std::deque<std::optional<PupilEntry>> pupils;
};
