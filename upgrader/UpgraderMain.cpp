// ZQUpgrade.exe: upgrades the installation it lives in from the application server, then starts
// the program again. Takes no arguments.
#include "UpgraderProgram.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China),
                          QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);
    return Tarvo::Upgrader::UpgraderProgram(QCoreApplication::applicationDirPath()).exec();
}
