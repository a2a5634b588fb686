#pragma once

#include "journal/journal_db.h"
#include "journal/journal_settings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Asks, in a thread of its own, whether a journal answers now, so that a page
// that reads it every few seconds never waits for a server that is slow or
// gone silent: the page reads only once the journal has just answered, and
// says meanwhile that it waits. The thread keeps its connection open between
// asks, within the bounds of PROBE_LIMITS.
class JournalProbe : public QObject {
public:
    explicit JournalProbe(QObject* parent = nullptr);
    // A probe still waiting is left to end by itself; its answer is dropped.
    ~JournalProbe() override;

    JournalProbe(const JournalProbe&) = delete;
    JournalProbe& operator=(const JournalProbe&) = delete;

    // Counts the attempts of `config`'s journal that pass `filter` in the
    // probe's thread, then calls `done` in this object's thread with an empty
    // text when it answered, or else why not (in Russian). Returns false, and
    // asks nothing, while an earlier ask is under way.
    bool ask(const JournalConfig& config, const AttemptFilter& filter, std::function<void(const QString&)> done);

    // Whether an ask is under way.
    bool busy() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// A probe's bounds: a page that asks every five seconds wants its answer
// within about that.
inline constexpr JournalLimits PROBE_LIMITS { std::chrono::milliseconds(1000), std::chrono::milliseconds(3000) };
