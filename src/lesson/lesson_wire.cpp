/*
 * Translates pupil views to compact JSON and back, so that server and pupil program agree on one
 * form. Writing picks the object's fields by the variant's alternative and names it in "kind";
 * reading looks at "kind" first and then demands the fields of that alternative. Readers treat the
 * text as foreign: a missing field, a wrong type or a number out of range ends in one AppError.
 * Keys that are not known are ignored. Error replies have a separate, lenient reader that answers
 * with an empty text instead of throwing.
 */
#include "lesson/lesson_wire.h"

#include "storage/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Counts and places on a page stay far below this; a larger number is not a view's.
constexpr double LARGEST_COUNT = 1e6;
// A century in milliseconds: more time left than any limit gives.
constexpr double LARGEST_LEFT_MS = 100.0 * 365 * 24 * 3600 * 1000;

// `what` goes into the technical message and the pupil sees one fixed text. Being noreturn, it
// lets callers go on as if the check had passed, and lets view_from_json end without a return.
[[noreturn]] void malformed(const char* what)
{
    throw AppError(std::string("not a lesson view: ") + what,
        u"Компьютер учителя прислал ответ, который программа не понимает. Обновите программу на обоих компьютерах."_s);
}

QJsonObject object_of(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        malformed("not a JSON object");
    return document.object();
}

// A missing key yields an undefined value, which is no string, so absent and mistyped fields are
// refused alike. bool_field works the same way.
QString text_field(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isString())
        malformed(key);
    return value.toString();
}

bool bool_field(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    if (!value.isBool())
        malformed(key);
    return value.toBool();
}

std::size_t count_field(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    const double number = value.toDouble(-1);
    // JSON has one number type, so whole numbers are checked by hand: 3 passes, 2.5 differs from
    // its floor and is refused. The bounds also keep the cast to size_t defined.
    if (!value.isDouble() || number < 0 || number > LARGEST_COUNT || number != std::floor(number))
        malformed(key);
    return std::size_t(number);
}

// An item without a correct answer gets "correct": null, which review_from turns back into an
// empty optional.
QJsonObject review_json(const ReviewItem& item)
{
    return QJsonObject { { u"question"_s, QString::fromStdString(item.question) },
        { u"chosen"_s, QString::fromStdString(item.chosen) }, { u"right"_s, item.right },
        { u"correct"_s, item.correct ? QJsonValue(QString::fromStdString(*item.correct)) : QJsonValue() } };
}

ReviewItem review_from(const QJsonValue& value)
{
    if (!value.isObject())
        malformed("review");
    const QJsonObject object = value.toObject();
    ReviewItem item { text_field(object, "question").toStdString(), text_field(object, "chosen").toStdString(),
        bool_field(object, "right"), std::nullopt };
    // Null and a missing key both mean that the correct answer is not shown; a value of another
    // type is an error.
    const QJsonValue correct = object.value(u"correct"_s);
    if (correct.isString())
        item.correct = correct.toString().toStdString();
    else if (!correct.isNull() && !correct.isUndefined())
        malformed("correct");
    return item;
}

} // namespace

QByteArray view_json(const PupilView& view)
{
    QJsonObject object;
    if (const auto* question = std::get_if<PupilQuestion>(&view)) {
        // Counts go out as double, JSON's own number, which holds whole numbers of this size
        // exactly.
        object = { { u"kind"_s, u"question"_s }, { u"test"_s, question->test },
            { u"number"_s, double(question->number) }, { u"count"_s, double(question->count) },
            { u"text"_s, question->text }, { u"picture"_s, question->picture },
            { u"options"_s, QJsonArray::fromStringList(question->options) } };
        if (question->left) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*question->left).count();
            // Time already run out is sent as 0, because view_from_json refuses a negative
            // "left_ms".
            object.insert(u"left_ms"_s, double(std::max<std::int64_t>(0, ms)));
        } else {
            object.insert(u"left_ms"_s, QJsonValue());
        }
    } else if (const auto* result = std::get_if<ResultView>(&view)) {
        QJsonArray review;
        for (const ReviewItem& item : result->review)
            review.append(review_json(item));
        object = { { u"kind"_s, u"result"_s }, { u"test"_s, result->test }, { u"result"_s, result->result },
            { u"abandoned"_s, result->abandoned }, { u"review"_s, review } };
    } else {
        object = { { u"kind"_s, u"none"_s } };
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

PupilView view_from_json(const QByteArray& json)
{
    const QJsonObject object = object_of(json);
    const QString kind = text_field(object, "kind");
    if (kind == u"none"_s)
        return NoAttempt {};
    if (kind == u"question"_s) {
        PupilQuestion question { .test = text_field(object, "test"),
            .number = count_field(object, "number"),
            .count = count_field(object, "count"),
            .text = text_field(object, "text"),
            .picture = bool_field(object, "picture"),
            .options = {},
            .left = std::nullopt };
        // Numbers run from 1 to `count`, so a question with a count of 0 is refused here too.
        if (question.number == 0 || question.number > question.count)
            malformed("number");
        const QJsonValue options = object.value(u"options"_s);
        if (!options.isArray())
            malformed("options");
        for (const QJsonValue& option : options.toArray()) {
            if (!option.isString())
                malformed("options");
            question.options << option.toString();
        }
        const QJsonValue left = object.value(u"left_ms"_s);
        // No limit arrives as null or as a missing key and leaves `left` empty, which differs from
        // 0, a limit that has run out.
        if (left.isDouble()) {
            const double ms = left.toDouble();
            if (ms < 0 || ms > LARGEST_LEFT_MS)
                malformed("left_ms");
            // The cast drops a fraction: 1500.7 becomes 1500 ms. The bound checked above, about
            // 3.15e12 ms, keeps the value well inside 64 bits, even when counted in nanoseconds
            // (3.15e18 against a limit of 9.22e18).
            question.left = std::chrono::milliseconds(std::int64_t(ms));
        } else if (!left.isNull() && !left.isUndefined()) {
            malformed("left_ms");
        }
        return question;
    }
    if (kind == u"result"_s) {
        ResultView result { .test = text_field(object, "test"),
            .result = text_field(object, "result"),
            .review = {},
            .abandoned = bool_field(object, "abandoned") };
        const QJsonValue review = object.value(u"review"_s);
        if (!review.isArray())
            malformed("review");
        for (const QJsonValue& item : review.toArray())
            result.review.push_back(review_from(item));
        return result;
    }
    malformed("kind");
}

QByteArray error_json(const QString& text)
{
    return QJsonDocument(QJsonObject { { u"error"_s, text } }).toJson(QJsonDocument::Compact);
}

// Does not throw, since it reads replies that may not be JSON at all, such as an HTML error page.
// An "error" that is not a string also gives an empty text.
QString error_from_json(const QByteArray& json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    return document.object().value(u"error"_s).toString();
}
