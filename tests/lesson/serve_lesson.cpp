// Serves a lesson of the test fixture's tests on 127.0.0.1 until it is
// stopped: for the tests that kill the teacher's program mid-lesson, the
// browser test and looking at the pupils' pages by hand.
//   serve_lesson <journal folder> [port] [minutes]
// prints "<port> <code> <lesson id>" on one line once it serves. Started again
// on the same folder after it was killed, it takes the lesson up again (same
// code, same tokens; pass the same port for the pupils to find it).
#include "journal/spool.h"
#include "lesson/lesson_server.h"
#include "lesson/lesson_state.h"
#include "lesson_fixture.h"

#include <QCoreApplication>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>

int main(int argc, char** argv)
{
    // Every thread the server starts inherits the blocked signals, so that
    // SIGTERM reaches sigwait below and the lesson ends in order.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: serve_lesson <journal folder> [port] [minutes]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    ServerOptions options;
    options.port = quint16(argc > 2 ? std::atoi(argv[2]) : 0);
    options.connections_per_address = 0;
    const std::int64_t minutes = argc > 3 ? std::atoll(argv[3]) : 0;
    JournalConfig config;
    config.folder = folder;
    const QString kept = folder + QStringLiteral("/lesson");
    try {
        std::shared_ptr<Lesson> lesson;
        if (has_kept_lesson(kept)) {
            lesson = resume_lesson(kept);
        } else {
            lesson
                = std::make_shared<Lesson>(lesson_tests(minutes), QUuid::createUuid().toString(QUuid::WithoutBraces));
            keep_lesson(kept, *lesson);
        }
        LessonServer server(lesson, { config, folder + QStringLiteral("/spool"), kept }, options);
        std::printf("%d %s %s\n", int(server.port()), qPrintable(lesson->code()), qPrintable(lesson->id()));
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stop, &signal);
        if (server.end())
            forget_kept_lesson(kept);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "serve_lesson: %s\n", error.what());
        return 1;
    }
    return 0;
}
