/*
 * Works out from the settings where a lesson is served and journalled, and keeps a list of lessons
 * that have begun but not ended. Each entry joins a lesson's id and its bank's path, and lives in
 * the settings, so it outlasts a program that stops. At the next start the list is split by
 * whether a lesson still has its state on disk: those that do can be offered to the teacher, the
 * rest have their attempts closed in the journal. A lesson leaves the list last, after its journal
 * work, so a failure before that leaves it to be tried again.
 */
#include "lesson/lesson_setup.h"

#include "journal/journal_db.h"
#include "journal/spool.h"
#include "lesson/lesson_state.h"
#include "storage/error.h"
#include "storage/settings.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString OPEN_LESSONS = u"lesson/open"_s;

// A value of blanks alone trims to empty, so callers treat it like a setting that is not there.
QString text_setting(const QString& key)
{
    const auto setting = settings::value(key);
    return setting ? setting->toString().trimmed() : QString();
}

bool is_private(const QHostAddress& address)
{
    const quint32 ip = address.toIPv4Address();
    return (ip >> 24) == 10 || (ip >> 20) == (172u << 4 | 1u) || (ip >> 16) == (192u << 8 | 168u);
}

// Noted lessons: "id|bank path" per entry.
QStringList open_lessons()
{
    try {
        const auto setting = settings::value(OPEN_LESSONS);
        // toStringList turns a lone text into a list of one, the form in which a single entry is
        // stored.
        return setting ? setting->toStringList() : QStringList();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lesson: open lessons unknown: %s\n", error.what());
    }
    return {};
}

void set_open_lessons(const QStringList& lessons)
{
    try {
        if (lessons.isEmpty())
            settings::remove(OPEN_LESSONS);
        else
            // The settings file keeps a list of one as its one text, and gives
            // the text back: written so, it reads back as written.
            settings::set_value(OPEN_LESSONS, lessons.size() == 1 ? QVariant(lessons.front()) : QVariant(lessons));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lesson: open lessons not noted: %s\n", error.what());
    }
}

} // namespace

QString lesson_address()
{
    const QString chosen = text_setting(u"lesson/address"_s);
    if (!chosen.isEmpty()) {
        // A host name such as "localhost" parses to a null address and is refused. An IPv6 address
        // passes, as the limit to IPv4 applies to the search below and not to a chosen address.
        if (QHostAddress(chosen).isNull())
            throw AppError("setting lesson/address is no IP address: " + chosen.toStdString(),
                u"Неверная настройка lesson/address («%1»): нужен IP-адрес этого компьютера"_s.arg(chosen));
        return chosen;
    }
    // Holds the first IPv4 address that is not private, in case the whole search finds no private
    // one.
    QString any;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback())
                continue;
            if (is_private(ip))
                return ip.toString();
            if (any.isEmpty())
                any = ip.toString();
        }
    }
    return any.isEmpty() ? u"127.0.0.1"_s : any;
}

quint16 lesson_port()
{
    const QString text = text_setting(u"lesson/port"_s);
    if (text.isEmpty())
        return 8080;
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    // Text such as "80a" clears `ok`. The range check also makes the narrowing to quint16 below
    // lossless.
    if (!ok || port < 0 || port > 65535)
        throw AppError("setting lesson/port is not 0..65535: " + text.toStdString(),
            u"Неверная настройка lesson/port («%1»): нужен номер порта от 1 до 65535"_s.arg(text));
    return quint16(port);
}

ServerOptions lesson_server_options()
{
    ServerOptions options;
    options.address = lesson_address();
    options.port = lesson_port();
    return options;
}

LessonJournal lesson_journal_for_bank(const std::string& bank_path)
{
    LessonJournal journal;
    journal.spool_folder = default_spool_folder();
    // With the journal off `config` stays empty, which is how close_open_lesson knows there is
    // nothing to deliver or close.
    if (journal_enabled())
        journal.config = journal_config_for_bank(bank_path);
    return journal;
}

void note_open_lesson(const QString& id, const std::string& bank_path)
{
    QStringList lessons = open_lessons();
    lessons << id + u"|"_s + QString::fromStdString(bank_path);
    set_open_lessons(lessons);
}

void forget_open_lesson(const QString& id)
{
    QStringList lessons = open_lessons();
    // The whole id before the first bar is compared, so forgetting "12" leaves "123|..." alone.
    // Entries noted twice under one id go together.
    lessons.removeIf([&](const QString& entry) { return entry.section(u'|', 0, 0) == id; });
    set_open_lessons(lessons);
}

namespace {

std::vector<OpenLesson> noted_lessons()
{
    std::vector<OpenLesson> lessons;
    // The split is at the first bar, so a path may hold bars itself: "a1|/x|y.db" gives the id
    // "a1" and the path "/x|y.db". An id must not hold one.
    for (const QString& entry : open_lessons())
        lessons.push_back({ entry.section(u'|', 0, 0), entry.section(u'|', 1).toStdString() });
    return lessons;
}

} // namespace

std::vector<OpenLesson> interrupted_lessons()
{
    std::vector<OpenLesson> lessons = noted_lessons();
    std::erase_if(lessons, [](const OpenLesson& lesson) { return !has_kept_lesson(lesson_state_folder(lesson.id)); });
    return lessons;
}

int close_open_lesson(const OpenLesson& lesson)
{
    int closed = 0;
    const LessonJournal journal = lesson_journal_for_bank(lesson.bank_path);
    if (journal.config) {
        // An exception from here on skips both forget calls below, so the lesson keeps its state
        // and its entry.
        JournalDb db(*journal.config);
        deliver_spool(db, journal.spool_folder);
        closed = db.close_lesson(lesson.id);
    }
    forget_kept_lesson(lesson_state_folder(lesson.id));
    forget_open_lesson(lesson.id);
    return closed;
}

int close_open_lessons()
{
    int closed = 0;
    // noted_lessons returns a list of its own, so close_open_lesson can rewrite the setting during
    // the loop.
    for (const OpenLesson& lesson : noted_lessons()) {
        if (has_kept_lesson(lesson_state_folder(lesson.id)))
            continue;
        // Caught per lesson, so one that fails does not keep the following ones from being closed.
        try {
            closed += close_open_lesson(lesson);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "lesson %s stays open for now: %s\n", qPrintable(lesson.id), error.what());
        }
    }
    return closed;
}
