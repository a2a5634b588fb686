#pragma once

#include "lesson/lesson.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The pages a pupil's browser gets, as UTF-8 HTML: plain forms that work
// without scripts, in Russian, every text escaped, styles and the one small
// script (the countdown) in files of their own so that the pages need nothing
// but their own origin (Content-Security-Policy: default-src 'self').

// `text` with the five characters HTML reads escaped.
QString html_escaped(const QString& text);

// The first page: the lesson code, «Фамилия и имя», «Класс» and, when the
// lesson has several, the test; `filled` is put back into the fields after a
// refusal, whose reason is `error`.
QByteArray join_page(const QStringList& tests, const JoinForm& filled, const QString& error);

// A question with its options and «Ответить»; `error` above the form.
QByteArray question_page(const PupilQuestion& view, const QString& error = {});

// The result box and the review the test allows; «Новый ученик» clears the
// device for the next pupil.
QByteArray result_page(const ResultView& view);

// A page that says one thing, with a link onward.
QByteArray message_page(const QString& title, const QString& text, const QString& link_text, const QString& link);

QByteArray style_sheet();
QByteArray timer_script();
