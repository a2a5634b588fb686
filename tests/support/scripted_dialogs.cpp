/*
 * Answers the program's dialogs from queues filled by the test, for as long as the object lives:
 * the constructor registers it and the destructor passes null instead. Each dialog is logged in
 * `calls` first, and one that needs an answer then takes the front of the queue for its kind.
 * Answers of one kind must therefore be queued in the order their dialogs will appear.
 */
#include "support/scripted_dialogs.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The next queued answer. A dialog the test queued no answer for is one it did
// not expect: the test fails (and the dialog is cancelled), so that a flow that
// asks something new is noticed rather than quietly taking the cancel path.
template <class T> T take(std::deque<T>& queue, const T& cancel, const QString& kind, const QString& text)
{
    if (queue.empty())
        QTest::qFail(qPrintable(u"unexpected dialog (%1): %2"_s.arg(kind, text)), __FILE__, __LINE__);
    // qFail normally marks the failure and returns, so the queue can still be empty here, where
    // front() would be undefined.
    T value = queue.empty() ? cancel : queue.front();
    if (!queue.empty())
        queue.pop_front();
    return value;
}

} // namespace

ScriptedDialogs::ScriptedDialogs() { set_dialogs(this); }

ScriptedDialogs::~ScriptedDialogs() { set_dialogs(nullptr); }

std::vector<ScriptedDialogs::Call> ScriptedDialogs::of_kind(const QString& kind) const
{
    std::vector<Call> found;
    for (const Call& call : calls)
        if (call.kind == kind)
            found.push_back(call);
    return found;
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text)
{
    calls.push_back({ u"error"_s, title, text });
}

void ScriptedDialogs::information(QWidget*, const QString& title, const QString& text)
{
    calls.push_back({ u"information"_s, title, text });
}

void ScriptedDialogs::report(QWidget*, const QString& title, const QString& text, const QStringList& items)
{
    // The items join the text, one to a line: text "A" with items "b" and "c" is logged as
    // "A\nb\nc".
    calls.push_back({ u"report"_s, title, (QStringList { text } + items).join(u'\n') });
}

bool ScriptedDialogs::question(QWidget*, const QString& title, const QString& text)
{
    calls.push_back({ u"question"_s, title, text });
    return take(questions, false, u"question"_s, text);
}

std::optional<QString> ScriptedDialogs::text_prompt(QWidget*, const QString& title, const QString& label)
{
    calls.push_back({ u"prompt"_s, title, label });
    // A queued nullopt is a cancel that the test expects; an empty queue gives the same value but
    // fails the test.
    return take(prompts, std::optional<QString> {}, u"prompt"_s, label);
}

std::optional<QString> ScriptedDialogs::open_file(QWidget*)
{
    calls.push_back({ u"open"_s, {}, {} });
    return take(open_paths, std::optional<QString> {}, u"open"_s, QString());
}

std::optional<QString> ScriptedDialogs::save_file(QWidget*, const QString& title, const QString& filter)
{
    // The filter is logged in the place of the text, while a failure names the title.
    calls.push_back({ u"save"_s, title, filter });
    return take(save_paths, std::optional<QString> {}, u"save"_s, title);
}

std::optional<PupilEntry> ScriptedDialogs::pupil(QWidget*, const QString& class_name)
{
    calls.push_back({ u"pupil"_s, {}, class_name });
    std::optional<PupilEntry> typed = take(pupils, std::optional<PupilEntry> {}, u"pupil"_s, class_name);
    if (!typed)
        return std::nullopt;
    // The trimmed entry is both checked and returned, so the caller never gets the raw one.
    const PupilEntry entry = trimmed(*typed);
    const QString problem = pupil_entry_problem(entry);
    if (!problem.isEmpty()) {
        QTest::qFail(qPrintable(u"the name dialog refuses this entry: "_s + problem), __FILE__, __LINE__);
        return std::nullopt;
    }
    return entry;
}
