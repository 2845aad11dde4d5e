#pragma once

#include "Result.h"

#include <QTest>

// Verifies that `expression`, a Tarvo::Result, succeeded, naming its reason when it did not.
#define QVERIFY_RESULT(expression)                                                                  \
    do {                                                                                           \
        const auto result_ = (expression);                                                         \
        QVERIFY2(result_.has_value(), qPrintable(Tarvo::errorOf(result_)));                        \
    } while (false)

// Verifies that `expression` succeeded and assigns its value to `target`.
#define QVERIFY_ASSIGN(target, expression)                                                          \
    do {                                                                                           \
        auto result_ = (expression);                                                               \
        QVERIFY2(result_.has_value(), qPrintable(Tarvo::errorOf(result_)));                        \
        target = std::move(*result_);                                                              \
    } while (false)
