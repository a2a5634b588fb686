/*
 * Runs one lesson in memory for many threads at once, with a single mutex guarding the pupils, the
 * wrong codes and the flags. Joining draws a run and hands out a token, of which only a hash stays
 * here as the pupil's key. Each later change of a run raises that pupil's version number; a writer
 * thread collects the versions that are ahead, saves them and reports back, which releases the
 * requests waiting for them. The same data can be written out as JSON and rebuilt by replaying the
 * given answers. Private helpers that touch shared state expect the caller to hold the mutex.
 */
#include "lesson/lesson.h"

#include "journal/pupil_entry.h"
#include "journal/run_attempt.h"
#include "storage/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// 16 bytes become 32 hex digits, the length is_token insists on.
constexpr int TOKEN_BYTES = 16;
// In characters; join cuts a longer browser name to this, since the text comes from the request
// and goes into the attempt and the kept state.
constexpr qsizetype MAX_BROWSER_TEXT = 200;

// Must run before anything draws random bytes or hashes. The static local makes sodium_init run
// once even when several lessons are built at the same time.
void start_sodium()
{
    static const int started = sodium_init();
    // sodium_init gives 1 when the library was set up already, so only a negative result is a
    // failure.
    if (started < 0)
        throw std::runtime_error("libsodium cannot start");
}

std::string random_token()
{
    unsigned char bytes[TOKEN_BYTES];
    randombytes_buf(bytes, sizeof bytes);
    // sodium_bin2hex also writes a terminating zero, hence 33 chars for 32 digits; the returned
    // string leaves the zero out.
    char hex[TOKEN_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return std::string(hex, TOKEN_BYTES * 2);
}

// Draws each digit separately and keeps the code as text, so leading zeros survive: 0, 4, 2, 0, 0,
// 7 gives "042007". randombytes_uniform makes the ten digits equally likely.
QString random_code()
{
    QString code;
    for (int i = 0; i < LESSON_CODE_DIGITS; ++i)
        code += QChar(u'0' + int(randombytes_uniform(10)));
    return code;
}

DrawEngine seeded_engine()
{
    std::uint64_t seed = 0;
    randombytes_buf(&seed, sizeof seed);
    return DrawEngine(seed);
}

QString utf8(const std::string& text) { return QString::fromStdString(text); }

// What the lesson keeps of a token: a hash, so that its kept state does not
// hand out the pupils' attempts.
std::string key_of(const std::string& token)
{
    // 16 bytes of hash give 32 lowercase hex digits, the same shape as a token, which is why
    // restored can check a kept key with is_token. No hash key is used, so a token gives the same
    // result after a restart.
    unsigned char hash[16];
    crypto_generichash(
        hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return std::string(hex, sizeof hash * 2);
}

// Ends restored with an AppError: `what` names the damaged part in the technical message, and the
// Russian text stays the same for each cause.
[[noreturn]] void bad_state(const char* what)
{
    throw AppError(std::string("the kept lesson cannot be taken up again: ") + what,
        u"Сохранённое состояние урока повреждено: урок нельзя продолжить."_s);
}

} // namespace

QString status_text(PupilStatus status)
{
    switch (status) {
    case PupilStatus::Answering:
        return u"отвечает"_s;
    case PupilStatus::Finished:
        return u"закончил"_s;
    case PupilStatus::Abandoned:
        return u"прервал"_s;
    case PupilStatus::Lost:
        return u"нет связи"_s;
    }
    // Reached only by a value outside the enum; the text is then empty.
    return {};
}

// Accepts lowercase digits alone, as sodium_bin2hex writes them. It checks the form only: whether
// a pupil has the token is for find to tell.
bool is_token(const std::string& text)
{
    return text.size() == TOKEN_BYTES * 2 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// One pupil's attempt with its storing state. A version counts as pending while it is above both
// `stored` and `taken`; it starts at 1 against 0 and 0, so a new attempt is pending at once.
struct Lesson::Pupil {
    std::string key; // key_of the token
    QString attempt_id;
    PupilEntry entry;
    std::size_t test = 0;
    Client client;
    RunSession session;
    // The start is kept on two clocks: the computer's for the journal and the kept state, and
    // RunClock for measuring within this process.
    QDateTime started_wall;
    RunClock::time_point started;
    RunClock::time_point last_change;
    RunClock::time_point last_seen;
    // The answers the pupil gave (a time-out answers the rest with nothing).
    std::size_t given = 0;
    // The newest version of the attempt, the one being stored (none: 0), and
    // the newest one the journal holds.
    std::uint64_t version = 1;
    // Set back to 0 by each report, so that a version that failed to be stored becomes pending
    // again.
    std::uint64_t taken = 0;
    std::uint64_t stored = 0;
};

Lesson::Lesson(std::vector<Lab> tests, QString id, std::optional<std::uint64_t> seed)
    : tests_(std::move(tests))
    , id_(std::move(id))
{
    if (tests_.empty())
        throw std::invalid_argument("a lesson needs a test");
    // Has to come before random_code and seeded_engine, which both use libsodium.
    start_sodium();
    code_ = random_code();
    engine_ = seed ? DrawEngine(*seed) : seeded_engine();
}

Lesson::~Lesson() = default;

QStringList Lesson::test_names() const
{
    QStringList names;
    for (const Lab& lab : tests_)
        names << utf8(lab.name);
    return names;
}

Lesson::Pupil* Lesson::find(const std::string& token) { return find_key(key_of(token)); }

const Lesson::Pupil* Lesson::find(const std::string& token) const { return find_key(key_of(token)); }

// by_key_ holds places in pupils_. They stay right because pupils are only ever appended, and the
// pointers stay valid as the vector grows because each Pupil is allocated on its own.
Lesson::Pupil* Lesson::find_key(const std::string& key)
{
    const auto found = by_key_.find(key);
    return found == by_key_.end() ? nullptr : pupils_[found->second].get();
}

const Lesson::Pupil* Lesson::find_key(const std::string& key) const
{
    const auto found = by_key_.find(key);
    return found == by_key_.end() ? nullptr : pupils_[found->second].get();
}

// To be called with the mutex held after each change of a run that the journal must see. A change
// made without it would neither be stored nor be waited for.
void Lesson::changed(Pupil& pupil, RunClock::time_point now)
{
    pupil.last_change = now;
    // Raising the version is what makes the attempt pending for take_unstored and what makes
    // wait_stored wait.
    ++pupil.version;
    unstored_.notify_all();
}

// Makes a new version only when the session reports that it ended the run just now, so repeated
// calls on a finished run store nothing again.
void Lesson::time_out_if_due(Pupil& pupil, RunClock::time_point now)
{
    if (pupil.session.time_out_if_due(now))
        changed(pupil, now);
}

std::optional<QString> Lesson::check_code(const QString& code, const Client& client, RunClock::time_point now)
{
    std::lock_guard lock(mutex_);
    // The work is in a variant that does not lock, because join calls it while holding the mutex,
    // and a std::mutex must not be locked twice by one thread.
    return check_code_locked(code, client, now);
}

std::optional<QString> Lesson::check_code_locked(const QString& code, const Client& client, RunClock::time_point now)
{
    if (ended_)
        return u"Урок уже закончился."_s;
    auto& wrong = wrong_codes_[client.address];
    // Keeps a sliding minute: a wrong code entered at 10:00:05 stops counting at 10:01:05.
    std::erase_if(wrong, [&](RunClock::time_point at) { return now - at >= std::chrono::minutes(1); });
    // With 10 wrong codes in the list even the right code is refused. Such a refusal is not added
    // to the list, so trying again does not lengthen the wait.
    if (wrong.size() >= std::size_t(WRONG_CODES_PER_MINUTE))
        return u"Слишком много неверных кодов. Подождите минуту и попробуйте снова."_s;
    if (code.trimmed() != code_) {
        wrong.push_back(now);
        return u"Неверный код урока. Проверьте шесть цифр на экране учителя."_s;
    }
    // The lookup above creates an entry for an address it has not seen; this takes it out again
    // when there is nothing to remember. `wrong` is a dangling reference afterwards.
    if (wrong.empty())
        wrong_codes_.erase(client.address);
    return std::nullopt;
}

std::variant<std::string, QString> Lesson::join(const JoinForm& form, const Client& client, RunClock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (std::optional<QString> refusal = check_code_locked(form.code, client, now))
        return *refusal;
    // Trimmed before the check, so that the entry judged is exactly the entry kept.
    const PupilEntry entry = trimmed({ form.name, form.class_name });
    if (const QString problem = pupil_entry_problem(entry); !problem.isEmpty())
        return problem;
    // The negative case must be tested first: cast to std::size_t, -1 would be a huge number.
    if (form.test < 0 || std::size_t(form.test) >= tests_.size())
        return u"Выберите тест."_s;
    const Lab& lab = tests_[std::size_t(form.test)];
    if (lab.questions.empty())
        return u"В этом тесте нет вопросов. Выберите другой."_s;

    std::string token = random_token();
    // engine_ is shared by all the draws of the lesson, so the session has to be built under the
    // mutex. With a fixed seed the draws therefore depend on the order of joining.
    auto pupil = std::make_unique<Pupil>(Pupil {
        .key = key_of(token),
        .attempt_id = new_attempt_id(),
        .entry = entry,
        .test = std::size_t(form.test),
        .client = { client.address, client.browser.left(MAX_BROWSER_TEXT) },
        .session = RunSession(lab, engine_, now),
        .started_wall = QDateTime::currentDateTimeUtc(),
        .started = now,
        .last_change = now,
        .last_seen = now,
    });
    // The size before push_back is the place the pupil is about to get: 0 for the first one. The
    // key is read here because the pointer is moved away on the next line.
    by_key_.emplace(pupil->key, pupils_.size());
    pupils_.push_back(std::move(pupil));
    unstored_.notify_all();
    // The caller gets the one copy of the token itself; it cannot be worked out again from the
    // key.
    return token;
}

PupilView Lesson::view(const std::string& token, RunClock::time_point now)
{
    std::lock_guard lock(mutex_);
    Pupil* pupil = find(token);
    if (pupil == nullptr)
        return NoAttempt {};
    pupil->last_seen = now;
    // Done before the run is read, so a page asked for after the deadline shows the result and not
    // a question that takes no more answers.
    time_out_if_due(*pupil, now);
    const Run& run = pupil->session.run();
    const QString test = utf8(tests_[pupil->test].name);
    if (!run.finished()) {
        const AskedQuestion& asked = run.current();
        PupilQuestion view { .test = test,
            .number = run.current_index() + 1,
            .count = run.asked().size(),
            .text = utf8(asked.question.question),
            .picture = asked.question.image.has_value(),
            .options = {},
            .left = pupil->session.time_left(now) };
        // shown_order lists stored option numbers by place on the page: {2, 0, 1} shows answers[2]
        // first. The page sends back places, which answer translates again.
        for (std::size_t stored : asked.shown_order)
            view.options << utf8(asked.question.answers[stored]);
        return view;
    }
    // An abandoned run gets neither a result nor a review.
    if (run.state() == Run::State::Abandoned)
        return ResultView { .test = test, .result = {}, .review = {}, .abandoned = true };
    return ResultView { .test = test, .result = utf8(run.result_text()), .review = review_of(run), .abandoned = false };
}

AnswerOutcome Lesson::answer(
    const std::string& token, std::size_t number, std::optional<std::size_t> shown, RunClock::time_point now)
{
    std::lock_guard lock(mutex_);
    Pupil* pupil = find(token);
    if (pupil == nullptr)
        return AnswerOutcome::NoAttempt;
    pupil->last_seen = now;
    // An answer that arrives after the deadline finds the run finished and does not count.
    time_out_if_due(*pupil, now);
    const Run& run = pupil->session.run();
    const auto& asked = run.asked();
    // Questions are numbered from 1, so 0 is refused before `number - 1` could wrap around.
    if (number == 0 || number > asked.size())
        return AnswerOutcome::Invalid;
    const AskedQuestion& question = asked[number - 1];
    if (shown && *shown >= question.shown_order.size())
        return AnswerOutcome::Invalid;
    // Tested before the finished state, so that resending the last answer still counts as a
    // repeat. `given` leaves out questions closed by a time-out: with 4 answers given of 10,
    // sending question 4 again gives Repeated or Refused, but question 5 gives Finished.
    if (question.answered && number <= pupil->given) {
        // `chosen` holds the stored option number, so the place shown is translated first. Two
        // empty optionals are equal, so sending "nothing chosen" twice is also a repeat.
        const std::optional<std::size_t> stored
            = shown ? std::optional(question.shown_order[*shown]) : std::optional<std::size_t>();
        return stored == question.chosen ? AnswerOutcome::Repeated : AnswerOutcome::Refused;
    }
    if (run.finished())
        return AnswerOutcome::Finished;
    // What remains here is a question further ahead; questions are answered strictly in turn.
    if (number != run.current_index() + 1)
        return AnswerOutcome::Invalid;
    pupil->session.answer(shown, now);
    // Must rise with each answer passed to the session: state_locked writes out this many answers
    // and restored replays them.
    ++pupil->given;
    changed(*pupil, now);
    return AnswerOutcome::Accepted;
}

std::optional<std::string> Lesson::picture(const std::string& token, std::size_t number) const
{
    std::lock_guard lock(mutex_);
    const Pupil* pupil = find(token);
    if (pupil == nullptr)
        return std::nullopt;
    const Run& run = pupil->session.run();
    // Pictures of earlier and later questions are not given. The finished test comes first, so
    // that current() is asked only of a running run.
    if (run.finished() || number != run.current_index() + 1 || !run.current().question.image)
        return std::nullopt;
    return std::string(run.current().question.image->view());
}

// Needed for pupils who send nothing more: view and answer notice a passed deadline only when a
// request comes.
void Lesson::time_out_due(RunClock::time_point now)
{
    std::lock_guard lock(mutex_);
    for (auto& pupil : pupils_)
        time_out_if_due(*pupil, now);
}

void Lesson::end(RunClock::time_point now)
{
    std::lock_guard lock(mutex_);
    // Set under the same lock that join holds, so a join either comes before this and has its run
    // ended below, or is refused.
    ended_ = true;
    for (auto& pupil : pupils_) {
        // Comes before the abandoning, so that a run whose time is already up ends as timed out
        // and not as broken off.
        time_out_if_due(*pupil, now);
        if (!pupil->session.run().finished()) {
            pupil->session.abandon();
            changed(*pupil, now);
        }
    }
}

bool Lesson::ended() const
{
    std::lock_guard lock(mutex_);
    return ended_;
}

LessonSnapshot Lesson::snapshot(RunClock::time_point now) const
{
    std::lock_guard lock(mutex_);
    LessonSnapshot snapshot;
    snapshot.ended = ended_;
    struct Tally {
        std::size_t answered = 0;
        std::size_t right = 0;
    };
    // One tally per question of each test, in stored order, since pupils may be asked the
    // questions in different orders.
    std::vector<std::vector<Tally>> tallies(tests_.size());
    for (std::size_t t = 0; t < tests_.size(); ++t)
        tallies[t].resize(tests_[t].questions.size());
    for (const auto& pupil : pupils_) {
        const Run& run = pupil->session.run();
        PupilRow row { .pupil = pupil->entry.name,
            .class_name = pupil->entry.class_name,
            .test = utf8(tests_[pupil->test].name),
            .number = run.finished() ? run.current_index() : run.current_index() + 1,
            .count = run.asked().size(),
            .right = 0,
            .left = std::nullopt,
            .status = PupilStatus::Answering,
            .grade = std::nullopt };
        for (const AskedQuestion& asked : run.asked()) {
            if (!asked.answered)
                continue;
            const bool right = is_correct(asked.question, asked.chosen);
            row.right += right ? 1 : 0;
            // `position` is the question's place in the test, not in this pupil's run, so the
            // answers of different pupils to one question add up.
            Tally& tally = tallies[pupil->test][asked.position];
            ++tally.answered;
            tally.right += right ? 1 : 0;
        }
        switch (run.state()) {
        case Run::State::Running:
            ++snapshot.answering;
            row.left = pupil->session.time_left(now);
            // Lost is worked out for each snapshot and kept nowhere: silence of exactly 90 seconds
            // counts as lost, and the next view or answer from the pupil undoes it.
            row.status = now - pupil->last_seen >= LOST_AFTER ? PupilStatus::Lost : PupilStatus::Answering;
            break;
        case Run::State::Completed:
            row.status = PupilStatus::Finished;
            row.grade = run.grade();
            break;
        case Run::State::Abandoned:
            row.status = PupilStatus::Abandoned;
            break;
        }
        snapshot.pupils.push_back(std::move(row));
    }
    for (std::size_t t = 0; t < tests_.size(); ++t) {
        TestShares shares { .test = utf8(tests_[t].name), .right = {} };
        // 3 right of 4 answered gives 75.0; a question without answers gives none, which also
        // avoids dividing by zero.
        for (const Tally& tally : tallies[t])
            shares.right.push_back(tally.answered == 0
                    ? std::nullopt
                    : std::optional(100.0 * double(tally.right) / double(tally.answered)));
        snapshot.tests.push_back(std::move(shares));
    }
    return snapshot;
}

Attempt Lesson::attempt_of(const Pupil& pupil) const
{
    // The end time is the wall-clock start plus the RunClock time up to the last change, so the
    // computer's clock is read only once, at joining.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(pupil.last_change - pupil.started);
    Attempt attempt = attempt_of_run(pupil.session.run(), pupil.entry.name, pupil.entry.class_name,
        utf8(tests_[pupil.test].name), pupil.started_wall, pupil.started_wall.addMSecs(elapsed.count()));
    // Each version of an attempt carries the same id, so later versions can be recognised as the
    // same attempt.
    attempt.id = pupil.attempt_id;
    attempt.computer = pupil.client.address;
    attempt.system_user = pupil.client.browser;
    attempt.lesson = id_;
    // An unfinished run is handed over too, marked as such, so the answers given so far are kept.
    attempt.in_progress = !pupil.session.run().finished();
    return attempt;
}

std::vector<UnstoredAttempt> Lesson::take_unstored(std::chrono::milliseconds wait, QByteArray* state)
{
    std::unique_lock lock(mutex_);
    const auto pending = [this] {
        return waking_ || std::any_of(pupils_.begin(), pupils_.end(), [](const auto& pupil) {
            return pupil->version > pupil->stored && pupil->version > pupil->taken;
        });
    };
    // The mutex is released during the wait. The call may end with an empty result, after `wait`
    // has passed or after wake_all.
    unstored_.wait_for(lock, wait, pending);
    std::vector<UnstoredAttempt> result;
    for (const auto& pupil : pupils_) {
        if (pupil->version > pupil->stored && pupil->version > pupil->taken) {
            // Marks the version as handed out, so another call does not give it again before the
            // report. A newer one still goes out: with 3 taken, a change to 4 is pending at once.
            pupil->taken = pupil->version;
            result.push_back({ pupil->key, pupil->version, attempt_of(*pupil) });
        }
    }
    // Built under the same lock as the list, so the state matches the versions in it. With nothing
    // to store, `*state` is left as it was.
    if (state != nullptr && !result.empty())
        *state = state_locked();
    return result;
}

void Lesson::stored(const std::vector<UnstoredAttempt>& attempts, bool kept)
{
    {
        std::lock_guard lock(mutex_);
        for (const UnstoredAttempt& attempt : attempts) {
            Pupil* pupil = find_key(attempt.key);
            if (pupil == nullptr)
                continue;
            // The maximum keeps a late report of an older version from lowering the number.
            if (kept)
                pupil->stored = std::max(pupil->stored, attempt.version);
            // Cleared after success and failure alike. After a failure the version is again above
            // both numbers, and the next take_unstored returns it.
            pupil->taken = 0;
        }
    }
    // Sent after the lock is released, so that woken threads do not run straight into a held
    // mutex. Each waiter checks its own version again.
    stored_changed_.notify_all();
}

// An unknown token returns true at once, since there is nothing to wait for.
bool Lesson::wait_stored(const std::string& token, std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    Pupil* pupil = find(token);
    if (pupil == nullptr)
        return true;
    // Fixed on entry, so changes made during the wait do not prolong it.
    const std::uint64_t version = pupil->version;
    // The wait also ends well when waking_ is set, so the version is compared once more: being
    // woken for the stop does not count as stored.
    return stored_changed_.wait_for(lock, wait, [&] { return waking_ || pupil->stored >= version; })
        && pupil->stored >= version;
}

bool Lesson::all_stored() const
{
    std::lock_guard lock(mutex_);
    return std::all_of(
        pupils_.begin(), pupils_.end(), [](const auto& pupil) { return pupil->stored >= pupil->version; });
}

void Lesson::wake_all()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a thread between testing its condition and falling asleep cannot
        // miss it. Nothing sets it back, so later waits return without delay.
        waking_ = true;
    }
    unstored_.notify_all();
    stored_changed_.notify_all();
}

QByteArray Lesson::state_json() const
{
    std::lock_guard lock(mutex_);
    return state_locked();
}

// Keeps the drawn questions and option orders themselves, so a restart needs no random engine. The
// version numbers are left out, and a restored attempt starts again as pending.
QByteArray Lesson::state_locked() const
{
    QJsonArray pupils;
    for (const auto& pupil : pupils_) {
        const Run& run = pupil->session.run();
        QJsonArray positions;
        QJsonArray orders;
        QJsonArray answers;
        for (const AskedQuestion& asked : run.asked()) {
            positions.append(double(asked.position));
            QJsonArray order;
            for (std::size_t stored : asked.shown_order)
                order.append(double(stored));
            orders.append(order);
        }
        // The answers the pupil gave, as the places shown: what a replay passes to Run::answer.
        for (std::size_t q = 0; q < pupil->given; ++q) {
            const AskedQuestion& asked = run.asked()[q];
            // Turns the stored option number back into a place: with the order {2, 0, 1}, the
            // chosen option 0 is written as 1. A question answered with nothing chosen is written
            // as null.
            const auto place
                = std::find(asked.shown_order.begin(), asked.shown_order.end(), asked.chosen.value_or(~0u));
            answers.append(asked.chosen && place != asked.shown_order.end()
                    ? QJsonValue(double(place - asked.shown_order.begin()))
                    : QJsonValue());
        }
        pupils.append(QJsonObject {
            { u"key"_s, QString::fromStdString(pupil->key) },
            { u"attempt"_s, pupil->attempt_id },
            { u"name"_s, pupil->entry.name },
            { u"class"_s, pupil->entry.class_name },
            { u"test"_s, double(pupil->test) },
            { u"address"_s, pupil->client.address },
            { u"browser"_s, pupil->client.browser },
            { u"started"_s, double(pupil->started_wall.toMSecsSinceEpoch()) },
            { u"elapsed_ms"_s,
                double(std::chrono::duration_cast<std::chrono::milliseconds>(pupil->last_change - pupil->started)
                           .count()) },
            { u"positions"_s, positions },
            { u"orders"_s, orders },
            { u"answers"_s, answers },
            { u"timed_out"_s, run.timed_out() },
            { u"abandoned"_s, run.state() == Run::State::Abandoned },
        });
    }
    return QJsonDocument(QJsonObject { { u"ended"_s, ended_ }, { u"pupils"_s, pupils } })
        .toJson(QJsonDocument::Compact);
}

std::shared_ptr<Lesson> Lesson::restored(std::vector<Lab> tests, QString id, QString code, const QByteArray& state,
    RunClock::time_point now, const QDateTime& wall_now)
{
    auto lesson = std::make_shared<Lesson>(std::move(tests), std::move(id));
    // Replaces the random code the constructor made, so pupils can go on using the code they know.
    lesson->code_ = std::move(code);
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(state, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        bad_state("not a JSON object");
    const QJsonObject root = document.object();
    lesson->ended_ = root.value(u"ended"_s).toBool();
    // Takes a JSON number only if it is a whole one from 0 to below - 1; with 3 tests, 2 passes
    // while 3, -1, 2.5 and a string are refused. A missing field is refused too.
    const auto whole = [](const QJsonValue& value, std::size_t below, const char* what) {
        const double number = value.toDouble(-1);
        if (!value.isDouble() || number < 0 || number >= double(below) || number != std::floor(number))
            bad_state(what);
        return std::size_t(number);
    };
    const auto numbers = [&](const QJsonValue& value, std::size_t below, const char* what) {
        std::vector<std::size_t> result;
        if (!value.isArray())
            bad_state(what);
        for (const QJsonValue& item : value.toArray())
            result.push_back(whole(item, below, what));
        return result;
    };
    for (const QJsonValue& value : root.value(u"pupils"_s).toArray()) {
        const QJsonObject kept = value.toObject();
        const std::size_t test = whole(kept.value(u"test"_s), lesson->tests_.size(), "test");
        const Lab& lab = lesson->tests_[test];
        const QString key = kept.value(u"key"_s).toString();
        // Two pupils with one key would leave the second out of by_key_, so a repeated key counts
        // as damage.
        if (!is_token(key.toStdString()) || lesson->by_key_.contains(key.toStdString()))
            bad_state("key");
        std::vector<std::vector<std::size_t>> orders;
        for (const QJsonValue& order : kept.value(u"orders"_s).toArray())
            orders.push_back(numbers(order, 1000000, "orders"));
        try {
            Run run = Run::restored(lab.questions,
                numbers(kept.value(u"positions"_s), lab.questions.size(), "positions"), orders, lab.settings);
            // Replayed in order from the first question, which rebuilds the run's index and score
            // instead of trusting kept totals.
            const QJsonArray answers = kept.value(u"answers"_s).toArray();
            for (const QJsonValue& answer : answers)
                run.answer(answer.isNull() ? std::nullopt : std::optional(whole(answer, 1000000, "answers")));
            // Only after the replay, because ending the run first would leave no question open for
            // the kept answers.
            if (kept.value(u"timed_out"_s).toBool())
                run.time_out();
            if (kept.value(u"abandoned"_s).toBool())
                run.abandon();
            const QDateTime started_wall
                = QDateTime::fromMSecsSinceEpoch(std::int64_t(kept.value(u"started"_s).toDouble()), QTimeZone::utc());
            // The clock may have been set back meanwhile: then no time has passed.
            const auto since = std::chrono::milliseconds(std::max<qint64>(0, started_wall.msecsTo(wall_now)));
            // Moves the start back on RunClock: a run begun at 10:00 and taken up at 10:25 starts
            // 25 minutes before `now`, so 5 minutes of a 30-minute limit are left.
            const RunClock::time_point started = now - since;
            std::optional<RunClock::time_point> deadline;
            if (lab.settings.minutes > 0)
                deadline = run_deadline(started, lab.settings.minutes);
            const auto elapsed = std::chrono::milliseconds(std::int64_t(kept.value(u"elapsed_ms"_s).toDouble()));
            // `version`, `taken` and `stored` keep their defaults, which makes the attempt pending
            // again. last_seen is `now`, so a pupil has the full LOST_AFTER to come back before
            // showing as lost.
            auto pupil = std::make_unique<Pupil>(Pupil {
                .key = key.toStdString(),
                .attempt_id = kept.value(u"attempt"_s).toString(),
                .entry = { kept.value(u"name"_s).toString(), kept.value(u"class"_s).toString() },
                .test = test,
                .client = { kept.value(u"address"_s).toString(), kept.value(u"browser"_s).toString() },
                .session = RunSession(std::move(run), deadline),
                .started_wall = started_wall,
                .started = started,
                .last_change = started + std::max(elapsed, std::chrono::milliseconds(0)),
                .last_seen = now,
                .given = std::size_t(answers.size()),
            });
            lesson->by_key_.emplace(pupil->key, lesson->pupils_.size());
            lesson->pupils_.push_back(std::move(pupil));
        } catch (const std::invalid_argument&) {
            // This type and std::out_of_range are caught before std::logic_error, their base
            // class, which would otherwise take them both.
            bad_state("run");
        } catch (const std::out_of_range&) {
            bad_state("answers");
        } catch (const std::logic_error&) {
            bad_state("answers");
        }
    }
    return lesson;
}
