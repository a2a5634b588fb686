/*
 * Serves one lesson to pupils over HTTP, as HTML pages and as a JSON interface under /api/, and
 * writes their attempts to a database or a spool folder in the background. libmicrohttpd calls
 * on_request in a thread per connection; it gathers the body, wraps the request in an Exchange,
 * lets handle() or handle_api() fill in the reply, and queues that. Request threads change only
 * the shared Lesson and then block in wait_stored, while the single writer thread takes unstored
 * attempts from the Lesson, saves them and reports back with stored(). The writer therefore has to
 * outlive the daemon: the constructor starts it last, and the destructor stops the daemon first.
 */
#include "lesson/lesson_server.h"

#include "journal/journal_db.h"
#include "journal/spool.h"
#include "lesson/lesson_state.h"
#include "lesson/lesson_wire.h"
#include "lesson/pupil_pages.h"
#include "storage/error.h"
#include "storage/picture.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

// What the server has read of one request so far.
struct Request {
    // Holds at most MAX_BODY bytes: on_request drops a chunk that would go over and sets too_large
    // instead, so the body is incomplete whenever that flag is set.
    std::string body;
    bool too_large = false;
};

// The helpers below fill this by position, so the order of the fields matters. An empty location
// or cookie means that queue() leaves the header out.
struct Reply {
    unsigned status = MHD_HTTP_OK;
    QByteArray body;
    QByteArray type = "text/html; charset=utf-8";
    QByteArray location; // a redirect (303) to here
    QByteArray cookie; // Set-Cookie
};

Reply html(QByteArray body, unsigned status = MHD_HTTP_OK)
{
    return { status, std::move(body), "text/html; charset=utf-8", {}, {} };
}

// A 303 makes the browser fetch `where` with GET even after a POST, so reloading the page it lands
// on does not send the form again.
Reply see_other(const char* where, QByteArray cookie = {})
{
    return { MHD_HTTP_SEE_OTHER, {}, "text/html; charset=utf-8", where, std::move(cookie) };
}

// A caller that passes {} for both link arguments hands message_page an empty link, as the page of
// an ended lesson does; otherwise the page leads back to "/".
Reply message(unsigned status, const QString& title, const QString& text, const QString& link_text = u"Продолжить"_s,
    const QString& link = u"/"_s)
{
    return html(message_page(title, text, link_text, link), status);
}

Reply json(QByteArray body, unsigned status = MHD_HTTP_OK)
{
    return { status, std::move(body), "application/json; charset=utf-8", {}, {} };
}

Reply json_error(unsigned status, const QString& text) { return json(error_json(text), status); }

// The fields of an application/x-www-form-urlencoded body.
std::map<QString, QString> form_fields(const std::string& body)
{
    // The first of two fields with the same name wins, because emplace does not overwrite.
    std::map<QString, QString> fields;
    for (const QByteArray& pair : QByteArray::fromStdString(body).split('&')) {
        if (pair.isEmpty())
            continue;
        // Only the first '=' separates: "name=a=b" gives the value "a=b", and a pair without '='
        // becomes a key with an empty value.
        const qsizetype eq = pair.indexOf('=');
        QByteArray key = eq < 0 ? pair : pair.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // Pluses turn into spaces before percent-decoding; the other way round an encoded plus
        // would be lost. "a+b%2Bc" becomes "a b%2Bc" and then "a b+c".
        key.replace('+', ' ');
        value.replace('+', ' ');
        fields.emplace(QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return fields;
}

// Takes whole numbers from 0 to 99999. "42" gives 42; "", "-1", "x" and "100000" give nullopt,
// which callers treat as no such number. The bound also lets the result fit an int, as the join
// form needs.
std::optional<std::size_t> small_number(const QString& text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    return ok && value < 100000 ? std::optional<std::size_t>(value) : std::nullopt;
}

// Gives an empty string for a null address and for a family other than IPv4 and IPv6: the buffer
// starts zeroed and stays so when neither branch runs.
QString address_text(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address == nullptr)
        return {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// Has the signature MHD_OPTION_EXTERNAL_LOGGER asks for; the first argument is the null passed
// along with that option.
void log_line(void*, const char* format, va_list arguments)
{
    std::fputs("lesson server: ", stderr);
    std::vfprintf(stderr, format, arguments);
}

// Turns a Reply into an MHD response with the headers common to all replies. The content policy
// allows scripts and styles only from this server's own addresses, not inline, which is why
// style.css and timer.js have routes of their own. "no-store" makes the browser ask again instead
// of showing an old question from its cache.
MHD_Result queue(MHD_Connection* connection, const Reply& reply)
{
    // MHD may still be sending after this function returns and the Reply is gone, so the library
    // has to take its own copy of the bytes.
    MHD_Response* response = MHD_create_response_from_buffer(
        std::size_t(reply.body.size()), const_cast<char*>(reply.body.constData()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, "Content-Type", reply.type.constData());
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    if (!reply.location.isEmpty())
        MHD_add_response_header(response, "Location", reply.location.constData());
    if (!reply.cookie.isEmpty())
        MHD_add_response_header(response, "Set-Cookie", reply.cookie.constData());
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    // Gives up only this function's reference; a queued response is kept by MHD until it has been
    // sent. This is needed whether or not queueing succeeded.
    MHD_destroy_response(response);
    return queued;
}

} // namespace

// One complete request and the reply being built for it. It lives on the stack of on_request and
// borrows the connection and the Request, so neither it nor those pointers may be kept after the
// call.
struct LessonServer::Exchange {
    MHD_Connection* connection = nullptr;
    std::string method;
    std::string url;
    const Request* request = nullptr;
    Reply reply;

    // An absent cookie and an empty one look the same to the caller; handle() checks the form of
    // the value with is_token.
    std::string cookie() const
    {
        const char* value = MHD_lookup_connection_value(connection, MHD_COOKIE_KIND, ATTEMPT_COOKIE);
        return value == nullptr ? std::string() : std::string(value);
    }
    std::string header(const char* name) const
    {
        const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
        return value == nullptr ? std::string() : std::string(value);
    }
    QString argument(const char* name) const
    {
        const char* value = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
        return value == nullptr ? QString() : QString::fromUtf8(value);
    }
    // Uses the address of the connection itself, not one named in a header. A missing address or
    // User-Agent becomes an empty string.
    Client client() const
    {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        const char* agent = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_USER_AGENT);
        return { info == nullptr ? QString() : address_text(info->client_addr),
            agent == nullptr ? QString() : QString::fromUtf8(agent) };
    }
};

namespace {

// MHD calls this several times for one request: first with *state null, when only the headers are
// there, then once for each piece of the body, and last with a size of zero. Only that last call
// handles the request and queues a reply; the earlier ones return MHD_YES to go on reading. The
// Request in *state carries the body between calls until on_completed frees it.
MHD_Result on_request(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
    const char* upload_data, std::size_t* upload_data_size, void** state)
{
    if (*state == nullptr) {
        auto* request = new Request;
        *state = request;
        // A declared length over the limit settles the matter before any body arrives. A chunked
        // request has no such header, and an unreadable length counts as 0, so the pieces are
        // measured below as well.
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length != nullptr && std::strtoull(length, nullptr, 10) > MAX_BODY)
            request->too_large = true;
        return MHD_YES;
    }
    auto* request = static_cast<Request*>(*state);
    if (*upload_data_size > 0) {
        // With the limit of 16384 bytes, 16000 held and a piece of 500 make 16500: the piece is
        // dropped and the flag set. The size is zeroed below in either case, which tells MHD the
        // piece was consumed; otherwise it would offer the same bytes again.
        if (request->body.size() + *upload_data_size > MAX_BODY)
            request->too_large = true;
        else
            request->body.append(upload_data, *upload_data_size);
        *upload_data_size = 0;
        return MHD_YES;
    }
    LessonServer::Exchange exchange { connection, method, url, request, {} };
    // The caller is a C library, so an exception must not leave this function. It becomes a 500
    // page, replacing whatever reply had been set.
    try {
        static_cast<LessonServer*>(self)->handle(exchange);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lesson server: %s %s failed: %s\n", method, url, error.what());
        exchange.reply = message(MHD_HTTP_INTERNAL_SERVER_ERROR, u"Ошибка"_s,
            u"Что-то пошло не так. Ответы, которые вы дали, сохранены. Попробуйте ещё раз."_s);
    }
    return queue(connection, exchange.reply);
}

// MHD calls this at the end of a request, also when the connection broke off before a reply, so
// the Request is freed here and not in on_request.
void on_completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    delete static_cast<Request*>(*state);
    *state = nullptr;
}

} // namespace

// Opens the first free port and then starts the writer. Throws AppError when the address is not an
// IP address or no port could be opened.
LessonServer::LessonServer(std::shared_ptr<Lesson> lesson, LessonJournal journal, ServerOptions options)
    : lesson_(std::move(lesson))
    , journal_(std::move(journal))
    , options_(std::move(options))
{
    // Parses address text only and looks up no names, so a host name ends up null and is refused
    // here.
    const QHostAddress host(options_.address);
    if (host.isNull())
        throw AppError("no such address to listen on: " + options_.address.toStdString(),
            u"Адрес «%1» в настройке lesson/address — не IP-адрес этого компьютера"_s.arg(options_.address));
    const bool v6 = host.protocol() == QAbstractSocket::IPv6Protocol;
    // Port 0 lets the system pick a free port, so a second try would gain nothing. Otherwise port
    // 8080 with 20 tries covers 8080 to 8099, and a count of zero or less still gives one try.
    const int tries = options_.port == 0 ? 1 : std::max(1, options_.ports_to_try);
    for (int i = 0; i < tries && daemon_ == nullptr; ++i) {
        const int port = options_.port == 0 ? 0 : options_.port + i;
        // Stops before the number would wrap around in quint16: from 65530 at most the six ports
        // up to 65535 are tried.
        if (port > 65535)
            break;
        sockaddr_storage address {};
        if (v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(quint16(port));
            // These 16 bytes are in network order already and are copied as they are; the IPv4
            // address below is a number in host order and needs htonl.
            const Q_IPV6ADDR bytes = host.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
        } else {
            auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
            in4->sin_family = AF_INET;
            in4->sin_port = htons(quint16(port));
            in4->sin_addr.s_addr = htonl(host.toIPv4Address());
        }
        // A thread per connection lets a handler block in wait_stored without holding up other
        // pupils; the small stacks keep up to 1000 such threads affordable. MHD takes the port
        // from the socket address, so the port argument is 0. Requests can arrive as soon as this
        // returns, before port_ and writer_ are set: handle() must not rely on either, and a
        // request that waits for storage simply waits until the writer runs.
        daemon_ = MHD_start_daemon(MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG
                | (v6 ? MHD_USE_IPv6 : 0),
            0, nullptr, nullptr, &on_request, this, MHD_OPTION_EXTERNAL_LOGGER, &log_line, nullptr,
            MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_TIMEOUT,
            options_.idle_seconds, MHD_OPTION_CONNECTION_LIMIT, 1000u, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
            options_.connections_per_address, MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(32 * 1024),
            MHD_OPTION_THREAD_STACK_SIZE, std::size_t(512 * 1024), MHD_OPTION_NOTIFY_COMPLETED, &on_completed, nullptr,
            MHD_OPTION_END);
    }
    if (daemon_ == nullptr)
        throw AppError(
            "cannot listen at " + options_.address.toStdString() + " from port " + std::to_string(options_.port),
            u"Не удалось открыть урок: порты %1–%2 на адресе %3 заняты или недоступны"_s.arg(options_.port)
                .arg(options_.port + tries - 1)
                .arg(options_.address));
    // Asks for the port really bound, which differs from the option when that was 0 or the first
    // ports were taken. url() builds on this value.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info == nullptr ? options_.port : info->port;
    // Started last: if the constructor threw with the thread running, destroying a joinable
    // std::thread would end the program.
    writer_ = std::thread([this] { write_journal(); });
}

LessonServer::~LessonServer()
{
    // No new requests; then the writer stores what is left and stops.
    MHD_stop_daemon(daemon_);
    // The daemon is stopped before this because its threads may be waiting for the writer to store
    // something. The flag is set before the wake-up so that a woken writer finds it at the top of
    // its next round and does not settle down to wait again.
    stopping_ = true;
    lesson_->wake_all();
    writer_.join();
}

QString LessonServer::url() const
{
    const QHostAddress host(options_.address);
    const QString shown
        = host.protocol() == QAbstractSocket::IPv6Protocol ? u"["_s + options_.address + u"]"_s : options_.address;
    return u"http://%1:%2/"_s.arg(shown).arg(port_);
}

// Ends the lesson and then only watches; the storing is done by the writer thread. Both the daemon
// and the writer go on running, so pupils can still load pages until the destructor. Attempts that
// went to the spool are reported as kept too and do not make this fail.
bool LessonServer::end(std::chrono::milliseconds wait)
{
    lesson_->end(now());
    // Measured with the real steady clock, not with now(), which may be a clock given in the
    // options that does not advance by itself. With a wait of zero the state is still checked
    // once.
    const auto until = RunClock::now() + wait;
    while (!lesson_->all_stored()) {
        if (RunClock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Body of the writer thread. Each round takes the waiting attempts as one batch, saves the lesson
// state, stores the batch in the database or else in the spool, and tells the Lesson the outcome.
void LessonServer::write_journal()
{
    // Opened at the first store and used by this thread alone. Errors other than a refusal reset
    // it, so the next store opens a new connection instead of reusing a broken one.
    std::optional<JournalDb> db;
    // Attempts whose newest state waits in the spool: once the database takes
    // a newer one, the spooled one goes.
    std::set<QString> in_spool;
    for (;;) {
        // Read before the batch is taken. The flag is set only after the daemon has stopped, so a
        // round that sees it also takes everything the last requests left; read after the take, it
        // could end the loop with attempts still waiting.
        const bool last_round = stopping_.load();
        // Done in each round, including those without new answers, so attempts run out of time
        // even when no pupil sends a request.
        lesson_->time_out_due(now());
        QByteArray state;
        // Without a state folder the pointer is null, `state` stays empty and the saving step
        // below is skipped.
        std::vector<UnstoredAttempt> batch = lesson_->take_unstored(
            std::chrono::milliseconds(500), journal_.state_folder.isEmpty() ? nullptr : &state);
        if (!batch.empty()) {
            // Stays true when no journal is configured: the attempts then count as stored, and
            // pages do not wait for a database that does not exist.
            bool kept = true;
            // The state first: a pupil let through to the next question finds
            // it there after a restart. Without it the lesson cannot be taken
            // up again, but every answer is still in the journal.
            if (!state.isEmpty()) {
                try {
                    keep_lesson_state(journal_.state_folder, state);
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "lesson: state not kept: %s\n", error.what());
                }
            }
            if (journal_.config) {
                std::vector<Attempt> attempts;
                attempts.reserve(batch.size());
                for (const UnstoredAttempt& unstored : batch)
                    attempts.push_back(unstored.attempt);
                // Spool files go only after store_progress has returned. If it throws, both the
                // files and in_spool stay as they were, so the spooled copy is not lost before the
                // database has a newer one.
                const auto store = [&](std::span<const Attempt> some) {
                    if (!db)
                        db.emplace(*journal_.config);
                    db->store_progress(some);
                    for (const Attempt& attempt : some) {
                        // Only attempts spooled by this thread are in the set; it starts empty, so
                        // files from an earlier run are left alone. A file that cannot be removed
                        // is ignored, as the attempt itself is already in the database.
                        if (in_spool.erase(attempt.id) > 0) {
                            std::error_code ignored;
                            std::filesystem::remove(
                                (journal_.spool_folder + u"/"_s + attempt.id + u".json"_s).toStdString(), ignored);
                        }
                    }
                    // A copy of the count for spooled(), which other threads may call; the set
                    // itself belongs to this thread.
                    spooled_ = int(in_spool.size());
                };
                std::vector<Attempt> unstored; // for the spool
                try {
                    store(attempts);
                } catch (const JournalRefusal& error) {
                    // One attempt the database refuses holds back none of the
                    // others of its round: they are stored one by one.
                    std::fprintf(stderr, "lesson: the journal refuses an attempt: %s\n", error.what());
                    // Say five attempts, where number 1 is refused and the connection fails at
                    // number 3: 0 and 2 are stored, 1 goes to the spool alone, and 3 and 4 follow
                    // it without another try.
                    for (std::size_t k = 0; k < attempts.size(); ++k) {
                        try {
                            store(std::span(&attempts[k], 1));
                        } catch (const JournalRefusal&) {
                            unstored.push_back(attempts[k]);
                        } catch (const std::exception&) {
                            db.reset();
                            unstored.insert(unstored.end(), attempts.begin() + std::ptrdiff_t(k), attempts.end());
                            break;
                        }
                    }
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "lesson: %zu attempts go to the spool: %s\n", attempts.size(), error.what());
                    db.reset();
                    unstored = std::move(attempts);
                }
                if (!unstored.empty()) {
                    try {
                        // An id enters the set only once its file is written. One failed write
                        // marks the whole batch as not kept, including attempts the database has
                        // already taken.
                        for (const Attempt& attempt : unstored) {
                            spool_attempt(attempt, journal_.spool_folder);
                            in_spool.insert(attempt.id);
                        }
                        spooled_ = int(in_spool.size());
                    } catch (const std::exception& spool_error) {
                        std::fprintf(stderr, "lesson: attempts kept nowhere yet: %s\n", spool_error.what());
                        kept = false;
                    }
                }
            }
            // Comes after all writing, because it is what pages blocked in wait_stored depend on:
            // reporting earlier would let a pupil go on with an answer that is not saved yet.
            lesson_->stored(batch, kept);
            // With neither the database nor the spool working, the loop would otherwise retry at
            // full speed and flood the log.
            if (!kept)
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // take_unstored gave every attempt not stored yet: one round is all
        // that is left to do once the server stops.
        if (last_round)
            break;
    }
}

// Answers one request, in the thread of its connection. The size is checked first, since an
// oversized body is incomplete, then the method, then the route; each path out sets
// exchange.reply. HEAD is treated as GET for the pages.
void LessonServer::handle(Exchange& exchange)
{
    Lesson& lesson = *lesson_;
    const std::string& url = exchange.url;
    const bool get = exchange.method == "GET" || exchange.method == "HEAD";
    const bool post = exchange.method == "POST";
    if (exchange.request->too_large) {
        exchange.reply = message(MHD_HTTP_CONTENT_TOO_LARGE, u"Слишком длинный запрос"_s,
            u"Сервер урока принимает только короткие ответы."_s);
        return;
    }
    if (!get && !post) {
        exchange.reply
            = message(MHD_HTTP_METHOD_NOT_ALLOWED, u"Так нельзя"_s, u"Такой запрос сервер урока не принимает."_s);
        return;
    }
    const std::string cookie = exchange.cookie();
    // A cookie that does not have the form of a token counts as none, so the pupil is sent to the
    // join page instead of seeing an error.
    const std::string token = is_token(cookie) ? cookie : std::string();
    // Taken once, so that all rules applied to this request see the same moment, and time spent
    // waiting for the journal is not charged to the pupil.
    const auto now = this->now();

    if (url.starts_with("/api/")) {
        handle_api(exchange, token);
    } else if (url == "/style.css" && get) {
        exchange.reply = { MHD_HTTP_OK, style_sheet(), "text/css; charset=utf-8", {}, {} };
    } else if (url == "/timer.js" && get) {
        exchange.reply = { MHD_HTTP_OK, timer_script(), "text/javascript; charset=utf-8", {}, {} };
    } else if (url == "/" && get) {
        if (!token.empty() && !std::holds_alternative<NoAttempt>(lesson.view(token, now)))
            exchange.reply = see_other("/question");
        else if (lesson.ended())
            exchange.reply = message(MHD_HTTP_OK, u"Урок завершён"_s, u"Учитель завершил урок."_s, {}, {});
        else
            exchange.reply = html(join_page(lesson.test_names(), {}, {}));
    } else if (url == "/join" && post) {
        const auto fields = form_fields(exchange.request->body);
        // A missing field reads as an empty string, leaving it to Lesson::join to accept or
        // refuse.
        const auto value = [&](const QString& key) {
            const auto found = fields.find(key);
            return found == fields.end() ? QString() : found->second;
        };
        JoinForm form { value(u"code"_s), value(u"name"_s), value(u"class"_s),
            int(small_number(value(u"test"_s)).value_or(0)) };
        if (!token.empty() && !std::holds_alternative<NoAttempt>(lesson.view(token, now))) {
            // This browser is in a run already: back to it, not a second one.
            exchange.reply = see_other("/question");
            return;
        }
        const auto joined = lesson.join(form, exchange.client(), now);
        if (const QString* refusal = std::get_if<QString>(&joined)) {
            // The form comes back with the name, class and test filled in, but the code has to be
            // typed again.
            form.code.clear();
            exchange.reply = html(join_page(lesson.test_names(), form, *refusal), MHD_HTTP_UNPROCESSABLE_CONTENT);
            return;
        }
        const std::string& fresh = std::get<std::string>(joined);
        // The cookie goes out only once the new attempt is stored, so the browser does not hold a
        // token the journal knows nothing about.
        if (!lesson.wait_stored(fresh, options_.store_wait)) {
            exchange.reply = message(MHD_HTTP_SERVICE_UNAVAILABLE, u"Подождите"_s,
                u"Журнал урока пока не отвечает. Попробуйте ещё раз через несколько секунд."_s);
            return;
        }
        // HttpOnly hides the token from scripts, and SameSite=Strict keeps the browser from
        // sending it with requests begun by another site. Without Max-Age it lasts for the browser
        // session.
        exchange.reply = see_other("/question",
            QByteArray(ATTEMPT_COOKIE) + '=' + QByteArray::fromStdString(fresh)
                + "; Path=/; HttpOnly; SameSite=Strict");
    } else if (url == "/question" && get) {
        const PupilView view = lesson.view(token, now);
        if (std::holds_alternative<NoAttempt>(view)) {
            exchange.reply = see_other("/");
            return;
        }
        // The page is held back until the last answer is stored, so the next question does not
        // appear before it. Waiting comes after the NoAttempt check, as there is nothing to wait
        // for without an attempt.
        if (!lesson.wait_stored(token, options_.store_wait)) {
            exchange.reply = message(MHD_HTTP_SERVICE_UNAVAILABLE, u"Ответ сохраняется"_s,
                u"Ваш ответ ещё сохраняется. Обновите страницу через несколько секунд."_s, u"Обновить"_s,
                u"/question"_s);
            return;
        }
        if (const auto* question = std::get_if<PupilQuestion>(&view))
            exchange.reply = html(question_page(*question));
        else
            exchange.reply = html(result_page(std::get<ResultView>(view)));
    } else if (url == "/answer" && post) {
        const auto fields = form_fields(exchange.request->body);
        const auto q = fields.find(u"q"_s);
        const auto choice = fields.find(u"choice"_s);
        const std::optional<std::size_t> number = q == fields.end() ? std::nullopt : small_number(q->second);
        std::optional<std::size_t> shown;
        // A missing choice is allowed and means no option was picked; an unreadable one is not.
        // "q=3&choice=1" passes 3 and 1, "q=3" passes 3 and nullopt, and "q=3&choice=x" is Invalid
        // without reaching the lesson.
        bool valid = number.has_value();
        if (choice != fields.end()) {
            shown = small_number(choice->second);
            valid = valid && shown.has_value();
        }
        const AnswerOutcome outcome = valid ? lesson.answer(token, *number, shown, now) : AnswerOutcome::Invalid;
        switch (outcome) {
        case AnswerOutcome::Accepted:
            if (!lesson.wait_stored(token, options_.store_wait)) {
                exchange.reply = message(MHD_HTTP_SERVICE_UNAVAILABLE, u"Ответ сохраняется"_s,
                    u"Ваш ответ принят и ещё сохраняется. Обновите страницу через несколько секунд."_s, u"Обновить"_s,
                    u"/question"_s);
                return;
            }
            exchange.reply = see_other("/question");
            break;
        // A form sent twice is no error for the pupil: the redirect shows where the attempt stands
        // now. No wait is needed here because /question waits itself.
        case AnswerOutcome::Repeated:
        case AnswerOutcome::Finished:
            exchange.reply = see_other("/question");
            break;
        case AnswerOutcome::Refused:
            exchange.reply = message(MHD_HTTP_CONFLICT, u"Ответ уже дан"_s,
                u"На этот вопрос вы уже ответили иначе: ответ изменить нельзя."_s, u"К текущему вопросу"_s,
                u"/question"_s);
            break;
        case AnswerOutcome::Invalid:
            exchange.reply = message(MHD_HTTP_BAD_REQUEST, u"Нет такого ответа"_s,
                u"Такого вопроса или варианта нет. Вернитесь к текущему вопросу."_s, u"К текущему вопросу"_s,
                u"/question"_s);
            break;
        case AnswerOutcome::NoAttempt:
            exchange.reply = see_other("/");
            break;
        }
    } else if (url == "/leave" && post) {
        // Only the browser forgets the token; the attempt in the lesson is untouched. The path has
        // to match the one set at joining, or the browser would keep the old cookie.
        exchange.reply = see_other("/", QByteArray(ATTEMPT_COOKIE) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict");
    } else if (url == "/picture" && get) {
        // A bad number, a question without a picture, text that does not decode and an unknown
        // image format all leave `format` null and end in the same 404.
        const std::optional<std::size_t> number = small_number(exchange.argument("q"));
        const std::optional<std::string> text = number ? lesson.picture(token, *number) : std::nullopt;
        QByteArray bytes;
        const char* format = nullptr;
        if (text) {
            try {
                bytes = base64_decode(*text);
                format = picture_format(bytes);
            } catch (const AppError&) {
                format = nullptr;
            }
        }
        if (format == nullptr) {
            exchange.reply = message(MHD_HTTP_NOT_FOUND, u"Нет рисунка"_s, u"Такого рисунка нет."_s);
            return;
        }
        // The type comes from the decoded bytes, so a format of "png" is sent as "image/png". It
        // has to be right, as the nosniff header keeps the browser from working it out.
        exchange.reply = { MHD_HTTP_OK, std::move(bytes), QByteArray("image/") + format, {}, {} };
    } else {
        // A known path with the wrong method ends here too: GET /join is a 404, not a 405.
        exchange.reply = message(MHD_HTTP_NOT_FOUND, u"Нет такой страницы"_s, u"Такой страницы на уроке нет."_s,
            u"На первую страницу"_s, u"/"_s);
    }
}

// The JSON counterpart of the pages, using the same Lesson calls and the token already checked by
// handle(). Errors are JSON with a status the pupil's program can act on. HEAD does not count as
// GET here.
void LessonServer::handle_api(Exchange& exchange, const std::string& token)
{
    Lesson& lesson = *lesson_;
    const std::string& url = exchange.url;
    const bool get = exchange.method == "GET";
    const bool post = exchange.method == "POST";
    const auto now = this->now();
    // Only the program posts JSON: a page of another site cannot, without
    // asking first, which this server never allows.
    QJsonObject body;
    if (post) {
        // A prefix test, so "application/json; charset=utf-8" passes too. The types an HTML form
        // can send do not.
        if (!exchange.header(MHD_HTTP_HEADER_CONTENT_TYPE).starts_with("application/json")) {
            exchange.reply = json_error(MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, u"Запрос должен быть в JSON."_s);
            return;
        }
        QJsonParseError error {};
        const QJsonDocument document
            = QJsonDocument::fromJson(QByteArray::fromStdString(exchange.request->body), &error);
        // An empty body is a parse error, and valid JSON such as "[1]" is refused because the
        // fields are looked up by name.
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            exchange.reply = json_error(MHD_HTTP_BAD_REQUEST, u"Запрос не разобран."_s);
            return;
        }
        body = document.object();
    }
    // The view after a change, once the journal holds it.
    const auto stored_view = [&](const std::string& of) -> std::optional<QByteArray> {
        // On a timeout this sets the 503 reply itself and returns nullopt, so a caller with
        // nothing to add can just leave.
        if (!lesson.wait_stored(of, options_.store_wait)) {
            exchange.reply = json_error(
                MHD_HTTP_SERVICE_UNAVAILABLE, u"Ответ принят и ещё сохраняется на компьютере учителя. Повторяю…"_s);
            return std::nullopt;
        }
        return view_json(lesson.view(of, now));
    };
    // A missing key or a value that is not a string gives an empty string: a numeric "code": 5
    // reads as "".
    const auto text = [&](const char* key) { return body.value(QLatin1StringView(key)).toString(); };

    if (url == "/api/lesson" && post) {
        // The names of the tests are given only for a right code. A refusal is 410 once the lesson
        // has ended, so the program can tell that from a wrong code, which is 403.
        if (const std::optional<QString> refusal = lesson.check_code(text("code"), exchange.client(), now)) {
            exchange.reply = json_error(lesson.ended() ? MHD_HTTP_GONE : MHD_HTTP_FORBIDDEN, *refusal);
            return;
        }
        exchange.reply
            = json(QJsonDocument(QJsonObject { { u"tests"_s, QJsonArray::fromStringList(lesson.test_names()) } })
                       .toJson(QJsonDocument::Compact));
    } else if (url == "/api/join" && post) {
        const QJsonValue test = body.value(u"test"_s);
        // Anything but a whole number becomes -1: a missing test, "2" as a string, or 2.5, for
        // which toInt returns its default.
        JoinForm form { text("code"), text("name"), text("class"), test.isDouble() ? test.toInt(-1) : -1 };
        // Checked apart from join() so that a refused code gets 403 or 410, while a fault in the
        // other fields gets 422.
        if (const std::optional<QString> refusal = lesson.check_code(form.code, exchange.client(), now)) {
            exchange.reply = json_error(lesson.ended() ? MHD_HTTP_GONE : MHD_HTTP_FORBIDDEN, *refusal);
            return;
        }
        const auto joined = lesson.join(form, exchange.client(), now);
        if (const QString* refusal = std::get_if<QString>(&joined)) {
            exchange.reply = json_error(MHD_HTTP_UNPROCESSABLE_CONTENT, *refusal);
            return;
        }
        const std::string& fresh = std::get<std::string>(joined);
        // The token goes back even when the journal is slow: the pupil's
        // program asks for the view again with it.
        const std::optional<QByteArray> view = stored_view(fresh);
        // view_json returns text, so the view is parsed again to be nested as an object and not as
        // a quoted string. On a timeout this reply replaces the one stored_view set, keeping the
        // 503 but adding the token.
        QJsonObject reply { { u"token"_s, QString::fromStdString(fresh) } };
        if (view)
            reply.insert(u"view"_s, QJsonDocument::fromJson(*view).object());
        exchange.reply = json(
            QJsonDocument(reply).toJson(QJsonDocument::Compact), view ? MHD_HTTP_OK : MHD_HTTP_SERVICE_UNAVAILABLE);
    } else if (url == "/api/view" && get) {
        // Checked before stored_view, so an unknown token gets 404 at once.
        if (std::holds_alternative<NoAttempt>(lesson.view(token, now))) {
            exchange.reply = json_error(MHD_HTTP_NOT_FOUND, u"Попытка не найдена на компьютере учителя."_s);
            return;
        }
        if (const std::optional<QByteArray> view = stored_view(token))
            exchange.reply = json(*view);
    } else if (url == "/api/answer" && post) {
        const QJsonValue q = body.value(u"q"_s);
        const QJsonValue choice = body.value(u"choice"_s);
        // JSON numbers are doubles, so 3 and 3.0 both give 3, while 3.5, -1, 100000 and the string
        // "3" give nullopt. The range is tested before the cast because converting a double that
        // does not fit is undefined.
        const auto whole = [](const QJsonValue& value) -> std::optional<std::size_t> {
            const double number = value.toDouble(-1);
            return value.isDouble() && number >= 0 && number < 100000 && number == double(std::size_t(number))
                ? std::optional<std::size_t>(std::size_t(number))
                : std::nullopt;
        };
        const std::optional<std::size_t> number = whole(q);
        const std::optional<std::size_t> shown = whole(choice);
        // "choice": null means no option was picked and must be written out. A missing key is
        // undefined rather than null and makes the request invalid, unlike in the form of /answer,
        // where the field may be left out.
        const bool valid = number && (choice.isNull() || shown);
        const AnswerOutcome outcome = valid ? lesson.answer(token, *number, choice.isNull() ? std::nullopt : shown, now)
                                            : AnswerOutcome::Invalid;
        switch (outcome) {
        // All three answer with the current view, so a program that got a 503 can send the same
        // answer again and still receive the next question.
        case AnswerOutcome::Accepted:
        case AnswerOutcome::Repeated:
        case AnswerOutcome::Finished:
            if (const std::optional<QByteArray> view = stored_view(token))
                exchange.reply = json(*view);
            break;
        case AnswerOutcome::Refused:
            exchange.reply
                = json_error(MHD_HTTP_CONFLICT, u"На этот вопрос вы уже ответили иначе: ответ изменить нельзя."_s);
            break;
        case AnswerOutcome::Invalid:
            exchange.reply = json_error(MHD_HTTP_BAD_REQUEST, u"Такого вопроса или варианта нет."_s);
            break;
        case AnswerOutcome::NoAttempt:
            exchange.reply = json_error(MHD_HTTP_NOT_FOUND, u"Попытка не найдена на компьютере учителя."_s);
            break;
        }
    } else {
        // Reached by unknown paths and by known ones with another method, such as GET /api/join.
        exchange.reply = json_error(MHD_HTTP_NOT_FOUND, u"Такого запроса сервер урока не знает."_s);
    }
}
