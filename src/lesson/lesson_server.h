#pragma once

#include "journal/journal_settings.h"
#include "lesson/lesson.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

struct MHD_Daemon;

// The web server of one lesson: the pupils' pages only (the teacher's never
// leave the window), on fixed routes, in threads of its own, with the answers
// stored in the journal by a writer thread of its own that gathers what comes
// in meanwhile into one transaction. It runs from construction to end() or
// destruction.

// Where a lesson's attempts are kept: the journal, or the spool when the
// journal cannot be written. No journal: the attempts are not recorded.
struct LessonJournal {
    std::optional<JournalConfig> config;
    QString spool_folder;
    // Where the lesson is kept to be taken up again (lesson_state.h); empty: nowhere.
    QString state_folder;
};

struct ServerOptions {
    // The address to listen on (IPv4 or IPv6 text) and the first port to try;
    // when it is taken the next ones are tried, up to `ports_to_try` in all.
    // Port 0: any free port.
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 8080;
    int ports_to_try = 20;
    // Connections one address may hold at once (0: no limit), and the seconds
    // after which a connection that sends nothing is closed.
    unsigned connections_per_address = 32;
    unsigned idle_seconds = 30;
    // How long a page waits for the journal to take a pupil's answer.
    std::chrono::milliseconds store_wait { 10000 };
    // Where the rules read the time; empty: the steady clock.
    TimeSource clock;
};

// The largest request body taken, in bytes; a larger one gets 413.
inline constexpr std::size_t MAX_BODY = 16 * 1024;

class LessonServer {
public:
    // Starts serving `lesson`. Throws AppError (with a Russian text) when no
    // port can be listened on at the address.
    LessonServer(std::shared_ptr<Lesson> lesson, LessonJournal journal, ServerOptions options = {});
    // Stops serving; the writer stores what is left first.
    ~LessonServer();

    LessonServer(const LessonServer&) = delete;
    LessonServer& operator=(const LessonServer&) = delete;

    Lesson& lesson() { return *lesson_; }
    quint16 port() const { return port_; }
    const QString& address() const { return options_.address; }
    // "http://192.168.1.10:8080/"
    QString url() const;

    // Ends the lesson (Lesson::end) and waits up to `wait` until the journal
    // has every attempt. Returns whether it has.
    bool end(std::chrono::milliseconds wait = std::chrono::seconds(10));

    // Attempts the database did not take and that wait in the spool.
    int spooled() const { return spooled_.load(); }

    // Handles one request; internal to the server's threads.
    struct Exchange;
    void handle(Exchange& exchange);

private:
    void handle_api(Exchange& exchange, const std::string& token);
    void write_journal();
    RunClock::time_point now() const { return options_.clock ? options_.clock() : RunClock::now(); }

    std::shared_ptr<Lesson> lesson_;
    LessonJournal journal_;
    ServerOptions options_;
    quint16 port_ = 0;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<bool> stopping_ { false };
    std::atomic<int> spooled_ { 0 };
    std::thread writer_;
};
