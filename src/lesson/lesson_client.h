#pragma once

#include "lesson/lesson_wire.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The pupil's side of a lesson served from the teacher's computer, without
// widgets: the lesson server's JSON routes (lesson/lesson_wire.h) as
// asynchronous calls whose answers come as signals. Nothing here ever waits
// for the network on the caller's thread, and nothing is written to disk: the
// journal is the teacher's.
//
// Before joining a failure is the caller's to retry (a wrong address or code
// must reach the pupil at once). Once joined, every call is sent again every
// RETRY_AFTER until the server answers it, across a lost connection, a
// timeout, a server restarted with the same lesson, and a 503 (the journal has
// not taken the change yet): an answer is never lost, and sending it again is
// safe, since the server counts it once. Calls go one at a time, in the order made.

// The lesson's address as typed ("192.168.1.10:8080", "http://host/урок/") as
// the base the routes are resolved against: http:// when no scheme is given,
// the path ending in "/". Throws AppError (with a Russian text) when the text
// is empty or no http(s) address.
QUrl lesson_address(const QString& typed);

// The address a school set for its lessons (`lesson/server`), empty when none.
// Throws AppError when a settings file cannot be read.
QString lesson_server_setting();

// Whether the school fixed `student/source=lesson` in the system-wide settings:
// «Студент» then offers lessons only and never reads the bank. Throws AppError
// when a system-wide settings file cannot be read.
bool lessons_only();

class LessonClient : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds RETRY_AFTER { 2000 };
    // The longest a request may go without a byte moving before it counts as lost.
    static constexpr std::chrono::milliseconds TRANSFER_TIMEOUT { 5000 };

    // A client of the lesson at `base` (lesson_address).
    explicit LessonClient(QUrl base, QObject* parent = nullptr);

    const QUrl& base() const { return base_; }

    // The lesson's tests for its code: tests_offered, or refused.
    void ask_tests(const QString& code);
    // Joins the lesson with the pupil's name and class and the test at `test`
    // among those offered: the token is kept and view_received gives the first
    // view; or refused.
    void join(const QString& code, const QString& name, const QString& class_name, int test);

    // Once joined: the view as the server keeps it, and the answer to question
    // `number` (from 1) with the option at place `choice` (none: nothing
    // chosen), each answered with view_received once the server has it.
    void ask_view();
    void answer(std::size_t number, std::optional<std::size_t> choice);
    // The picture of question `number` (from 1) while it is the current one:
    // picture_received with its bytes, empty when the server has none for it.
    void ask_picture(std::size_t number);

    bool joined() const { return !token_.isEmpty(); }
    // Whether an answer is sent and not yet confirmed.
    bool answer_pending() const;
    // False from a failed request until the next one that gets through.
    bool connected() const { return connected_; }

Q_SIGNALS:
    void tests_offered(const QStringList& names);
    void view_received(const PupilView& view);
    void picture_received(std::size_t number, const QByteArray& bytes);
    // The server refused (the reason in Russian), or a request before joining failed.
    void refused(const QString& text);
    // The connection was lost (the calls are being sent again) or is back.
    void connection_changed(bool connected);

private:
    enum class Kind { Tests, Join, View, Answer, Picture };
    struct Call {
        Kind kind;
        QByteArray body; // JSON; empty for a GET
        QString route;
        std::size_t number = 0; // Picture: the question
    };

    void enqueue(Call call);
    void send_next();
    void retry_later();
    void finished(QNetworkReply* reply);
    void handle(const Call& call, int status, const QByteArray& body);
    void set_connected(bool connected);

    QUrl base_;
    QNetworkAccessManager* network_;
    QTimer* retry_;
    std::deque<Call> queue_;
    QNetworkReply* in_flight_ = nullptr;
    QByteArray token_;
    bool connected_ = true;
};
