#pragma once

#include "student/review.h"
#include "student/time_limit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

// What a pupil is shown of a lesson run, as values, and its JSON form: the
// lesson server's pages for browsers and its routes for the program's own
// pupil mode show the same views, so both hold the same rules. Nothing a view
// holds before the run ends tells which option is correct.
//
// The program's routes (all JSON, UTF-8; the attempt's token travels as the
// browsers' does, in the cookie ATTEMPT_COOKIE):
//   POST /api/lesson  {"code"}                           -> {"tests": [names]}
//   POST /api/join    {"code","name","class","test"}     -> {"token", "view"}
//   GET  /api/view                                       -> view
//   POST /api/answer  {"q": number from 1, "choice": place shown from 0 or null} -> view
//   GET  /picture?q=number                               -> the current question's picture
// A refusal is {"error": Russian text} with the status: 400 a malformed
// request or no such question or option, 403 a wrong code, 404 no such
// attempt, 409 another answer to a question answered already, 410 the lesson is
// over, 422 a refused name, class or test, 503 the journal has not taken the
// change yet (the same request again later is safe: answers count once).

// The cookie that carries an attempt's token, from browsers and the program alike.
inline constexpr const char* ATTEMPT_COOKIE = "urok";

// The page of a question being answered.
struct PupilQuestion {
    QString test;
    std::size_t number = 0; // from 1
    std::size_t count = 0;
    QString text;
    bool picture = false;
    QStringList options; // in the order shown
    std::optional<RunClock::duration> left;
};

// The page after the run: the result box's text and the review its test allows.
struct ResultView {
    QString test;
    QString result;
    std::vector<ReviewItem> review;
    bool abandoned = false; // the lesson ended before the pupil finished
};

// No attempt has that token (or none was given).
struct NoAttempt { };

using PupilView = std::variant<NoAttempt, PupilQuestion, ResultView>;

// The JSON object of a view: {"kind": "question"|"result"|"none", …}; the time
// left in whole milliseconds as "left_ms" (null: no limit).
QByteArray view_json(const PupilView& view);

// The view a JSON text holds. Throws AppError when it is not one (malformed,
// a field of the wrong type, a number out of range).
PupilView view_from_json(const QByteArray& json);

// {"error": text}, and the text of one; an empty text when `json` holds none.
QByteArray error_json(const QString& text);
QString error_from_json(const QByteArray& json);
