/*
 * Finds and reads the exchange tests' sample files and lets GoogleTest print a Question in
 * readable form when a comparison fails.
 */
#pragma once

#include "exchange/exchange.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

inline QString fixture(const char* name) { return QStringLiteral(EXCHANGE_FIXTURES "/") + QString::fromUtf8(name); }

inline std::string fixture_bytes(const char* name)
{
    QFile file(fixture(name));
    /* EXPECT, since ASSERT cannot be used in a function that returns a value; after a failed open
       the caller gets an empty string. */
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll().toStdString();
}

inline void PrintTo(const Question& q, std::ostream* os)
{
    *os << "{\"" << q.question << "\" [";
    for (const std::string& a : q.answers)
        *os << '"' << a << "\" ";
    *os << "] correct " << q.correct << " points " << q.points << (q.image ? " picture" : "") << "}";
}
