#include "LogTestSupport.h"

#include <QCoreApplication>
#include <QLocale>

int RunLogCoreTests(int argc, char **argv);
int RunLogConfigTests(int argc, char **argv);
int RunLogFilesTests(int argc, char **argv);

// The date texts in the expected file contents are those of the en_US locale.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    RegisterAllLogClasses();
    int failures = 0;
    failures += RunLogCoreTests(argc, argv);
    failures += RunLogConfigTests(argc, argv);
    failures += RunLogFilesTests(argc, argv);
    return failures;
}
