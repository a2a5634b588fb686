/*
 * Turns the pupil's requests into HTTP calls against one base address, sent from a single queue.
 * enqueue() appends a call and starts send_next() unless a request is in flight or a retry is
 * pending. When the reply ends, finished() either leaves the call at the front and starts the
 * retry timer, or pops it, reports the outcome as a signal and sends the next one. The front of
 * the queue is therefore the call in flight or the one to be sent again. A join reply supplies the
 * token that makes joined() true and goes out as a cookie with later requests.
 */
#include "lesson/lesson_client.h"

#include "storage/error.h"
#include "storage/settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString NO_CONNECTION = u"Нет связи с компьютером учителя. Проверьте адрес урока и сеть."_s;
const QString UNREADABLE = u"Компьютер учителя ответил непонятно. Проверьте адрес урока."_s;

// The refusal's own text, or a general one for a status without it.
QString refusal_text(int status, const QByteArray& body)
{
    // The status is shown only when error_from_json throws or gives an empty text: a 502 with such
    // a body ends in "(код 502)".
    QString text;
    try {
        text = error_from_json(body);
    } catch (const std::exception&) {
        text.clear();
    }
    if (!text.isEmpty())
        return text;
    return u"Компьютер учителя отказал (код %1)."_s.arg(status);
}

// Valid JSON is not enough: "[]" parses without an error but is no object, so it throws as well.
// finished() catches the AppError, and the pupil sees its user text.
QJsonObject object_of(const QByteArray& body)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AppError("lesson server's reply is no JSON object", UNREADABLE);
    return document.object();
}

QByteArray json_text(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

} // namespace

QUrl lesson_address(const QString& typed)
{
    QString text = typed.trimmed();
    if (text.isEmpty())
        throw AppError("no lesson address", u"Укажите адрес урока, например 192.168.1.10:8080."_s);
    if (!text.contains(u"://"_s))
        text.prepend(u"http://"_s);
    QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s) || url.host().isEmpty()
        || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        throw AppError("not a lesson address: " + typed.toStdString(),
            u"«%1» — не адрес урока. Адрес выглядит так: 192.168.1.10:8080."_s.arg(typed.trimmed()));
    // Relative routes replace whatever follows the last slash of the base. With "/урок/" the route
    // "api/view" becomes "/урок/api/view"; with "/урок" it would become "/api/view".
    if (!url.path().endsWith(u'/'))
        url.setPath(url.path() + u'/');
    return url;
}

QString lesson_server_setting() { return settings::value(u"lesson/server"_s).value_or(QVariant()).toString(); }

bool lessons_only()
{
    const std::optional<QVariant> source = settings::system_value(u"student/source"_s);
    // A missing setting means false. Spaces around the value are ignored, but its case counts:
    // "Lesson" does not match.
    return source && source->toString().trimmed() == u"lesson"_s;
}

LessonClient::LessonClient(QUrl base, QObject* parent)
    : QObject(parent)
    , base_(std::move(base))
    , network_(new QNetworkAccessManager(this))
    , retry_(new QTimer(this))
{
    // The teacher's computer is in the same room: a proxy of the system would
    // only stand in the way.
    network_->setProxy(QNetworkProxy::NoProxy);
    retry_->setSingleShot(true);
    // The timer is single-shot: each failed attempt starts it anew. Against a host that never
    // answers, attempts are thus about 7 s apart, 5 s of timeout and 2 s of waiting.
    retry_->setInterval(RETRY_AFTER);
    connect(retry_, &QTimer::timeout, this, &LessonClient::send_next);
}

void LessonClient::ask_tests(const QString& code)
{
    enqueue({ Kind::Tests, json_text({ { u"code"_s, code } }), u"api/lesson"_s });
}

void LessonClient::join(const QString& code, const QString& name, const QString& class_name, int test)
{
    enqueue({ Kind::Join,
        json_text({ { u"code"_s, code }, { u"name"_s, name }, { u"class"_s, class_name }, { u"test"_s, test } }),
        u"api/join"_s });
}

void LessonClient::ask_view()
{
    // One view answers every request for it made before it is sent.
    for (std::size_t i = 0; i < queue_.size(); ++i)
        if (queue_[i].kind == Kind::View && (i != 0 || in_flight_ == nullptr))
            return;
    enqueue({ Kind::View, {}, u"api/view"_s });
}

void LessonClient::answer(std::size_t number, std::optional<std::size_t> choice)
{
    // No choice is sent as an explicit null, so the "choice" field is present either way. The
    // casts pick the qint64 constructor, as QJsonValue has none for std::size_t.
    const QJsonValue place = choice ? QJsonValue(qint64(*choice)) : QJsonValue(QJsonValue::Null);
    enqueue({ Kind::Answer, json_text({ { u"q"_s, qint64(number) }, { u"choice"_s, place } }), u"api/answer"_s });
}

void LessonClient::ask_picture(std::size_t number)
{
    // The number also travels in the call, because the reply is bare bytes and picture_received
    // must name its question.
    enqueue({ Kind::Picture, {}, u"picture?q=%1"_s.arg(number), number });
}

bool LessonClient::answer_pending() const
{
    for (const Call& call : queue_)
        if (call.kind == Kind::Answer)
            return true;
    return false;
}

void LessonClient::enqueue(Call call)
{
    queue_.push_back(std::move(call));
    // While the retry timer runs a new call only waits its turn; sending now would repeat the
    // front call ahead of its delay.
    if (in_flight_ == nullptr && !retry_->isActive())
        send_next();
}

void LessonClient::send_next()
{
    if (in_flight_ != nullptr || queue_.empty())
        return;
    // The call stays in the queue while it is under way. That is what lets a retry send it again
    // and answer_pending() see it.
    const Call& call = queue_.front();
    QNetworkRequest request(base_.resolved(QUrl(call.route)));
    request.setTransferTimeout(int(TRANSFER_TIMEOUT.count()));
    if (!token_.isEmpty())
        request.setRawHeader("Cookie", QByteArray(ATTEMPT_COOKIE) + '=' + token_);
    // The body decides the method: empty means GET, anything else a JSON POST.
    if (call.body.isEmpty()) {
        in_flight_ = network_->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
        in_flight_ = network_->post(request, call.body);
    }
    QNetworkReply* reply = in_flight_;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void LessonClient::retry_later()
{
    set_connected(false);
    retry_->start();
}

void LessonClient::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    // Cleared before any signal goes out, so that a slot making a new call can have it sent at
    // once. The send_next() calls further down then find a request in flight and do nothing.
    in_flight_ = nullptr;
    const QVariant status_attribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply that ended without an HTTP status, such as a refused connection, counts as 0.
    const int status = status_attribute.isValid() ? status_attribute.toInt() : 0;
    // A copy, since pop_front() destroys the queued call while handle() still needs it.
    const Call call = queue_.front();
    const bool joining = call.kind == Kind::Tests || call.kind == Kind::Join;
    // No reply at all, or a server that is there but cannot keep the change yet.
    if (call.kind == Kind::Join && status == 503) {
        // In, but the journal has not taken the join yet: the token comes
        // without the view, which is asked for until the server has it.
        queue_.pop_front();
        const QByteArray token = reply->readAll();
        try {
            token_ = object_of(token).value(u"token"_s).toString().toLatin1();
        } catch (const AppError&) {
            token_.clear();
        }
        if (token_.isEmpty())
            Q_EMIT refused(refusal_text(status, token));
        else
            ask_view();
        send_next();
        return;
    }
    if (status == 0 || status == 503 || status == 502 || status == 504) {
        // Once joined, the call stays at the front and is repeated; later calls wait behind it,
        // which keeps their order. Tests and Join are dropped and reported instead.
        if (!joining) {
            retry_later();
            return;
        }
        queue_.pop_front();
        Q_EMIT refused(status == 0 ? NO_CONNECTION : refusal_text(status, reply->readAll()));
        send_next();
        return;
    }
    // Any other status, even a refusal such as 400, proves that the server was reached.
    set_connected(true);
    queue_.pop_front();
    const QByteArray body = reply->readAll();
    try {
        handle(call, status, body);
    } catch (const AppError& error) {
        Q_EMIT refused(error.user_text().isEmpty() ? UNREADABLE : error.user_text());
    }
    send_next();
}

void LessonClient::handle(const Call& call, int status, const QByteArray& body)
{
    if (call.kind == Kind::Picture) {
        // A missing picture is no refusal: the slot gets empty bytes. Statuses 0, 502, 503 and 504
        // do not come this far, as finished() retries them.
        Q_EMIT picture_received(call.number, status == 200 ? body : QByteArray());
        return;
    }
    // The server keeps another state than the one the answer was given in
    // (answered already, the run over): what it shows is what counts.
    if (call.kind == Kind::Answer && (status == 409 || status == 410)) {
        ask_view();
        return;
    }
    if (status != 200) {
        Q_EMIT refused(refusal_text(status, body));
        return;
    }
    switch (call.kind) {
    case Kind::Tests: {
        const QJsonValue tests = object_of(body).value(u"tests"_s);
        if (!tests.isArray())
            throw AppError("lesson server's list of tests is no array", UNREADABLE);
        QStringList names;
        for (const QJsonValue& name : tests.toArray())
            names << name.toString();
        Q_EMIT tests_offered(names);
        break;
    }
    case Kind::Join: {
        const QJsonObject reply = object_of(body);
        const QByteArray token = reply.value(u"token"_s).toString().toLatin1();
        if (token.isEmpty() || !reply.value(u"view"_s).isObject())
            throw AppError("lesson server's join reply holds no token or view", UNREADABLE);
        // The view is parsed before the token is kept. If parsing throws, token_ is unchanged and
        // the failed join does not make joined() true.
        const PupilView view = view_from_json(json_text(reply.value(u"view"_s).toObject()));
        token_ = token;
        Q_EMIT view_received(view);
        break;
    }
    case Kind::View:
    case Kind::Answer:
        Q_EMIT view_received(view_from_json(body));
        break;
    case Kind::Picture:
        break;
    }
}

void LessonClient::set_connected(bool connected)
{
    // Only changes are signalled, so an outage with many failed retries gives one signal when it
    // starts and one when it ends.
    if (connected_ == connected)
        return;
    connected_ = connected;
    Q_EMIT connection_changed(connected);
}
