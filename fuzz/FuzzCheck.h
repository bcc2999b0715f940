#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>

// Stops the fuzzer with a readable message when a property of the code under test fails, so
// that libFuzzer keeps the input that broke it.
inline void FuzzCheck(bool condition, const char *what, const QString &detail = QString())
{
    if (condition)
        return;
    std::fprintf(stderr, "Property failed: %s %s\n", what, qPrintable(detail));
    std::abort();
}
