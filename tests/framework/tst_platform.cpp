// The platform layer as the shell uses it: the restart script and its command line in both of
// their forms, and, on this system, text files in the system's encoding and processes started
// hidden.
#include "Platform.h"
#include "ZQException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using Tarvo::Platform;
using Tarvo::ZQException;

class tst_Platform : public QObject
{
    Q_OBJECT

private slots:
    void batchRestartScript_data();
    void batchRestartScript();
    void shellRestartScript_data();
    void shellRestartScript();
#ifndef Q_OS_WIN
    void systemTextFile_data();
    void systemTextFile();
    void systemTextFileRefused();
    void startHiddenRunsTheCommand();
    void shellOpenRunsAProgram_data();
    void shellOpenRunsAProgram();
#endif
};

void tst_Platform::batchRestartScript_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("shortPath"); // as the system gave it; empty: it gave none
    QTest::addColumn<QString>("firstLine");
    const QString withBlanks = QStringLiteral("C:\\Program Files\\Tarvo 管理\\Tarvo.exe");
    QTest::newRow("short path") << withBlanks << QStringLiteral("C:\\PROGRA~1\\TARVO~1\\Tarvo.exe")
                                << QStringLiteral("C:\\PROGRA~1\\TARVO~1\\Tarvo.exe");
    QTest::newRow("no short path") << withBlanks << QString()
                                   << QStringLiteral("\"C:\\Program Files\\Tarvo 管理\\Tarvo.exe\"");
    // A volume without short names gives the long path back, blanks and all.
    QTest::newRow("short path with blanks") << withBlanks << withBlanks
                                            << QStringLiteral("\"C:\\Program Files\\Tarvo 管理\\Tarvo.exe\"");
    QTest::newRow("path without blanks") << QStringLiteral("D:\\Tarvo\\Tarvo.exe") << QStringLiteral("D:\\Tarvo\\Tarvo.exe")
                                         << QStringLiteral("D:\\Tarvo\\Tarvo.exe");
}

void tst_Platform::batchRestartScript()
{
    QFETCH(QString, executable);
    QFETCH(QString, shortPath);
    QFETCH(QString, firstLine);
    QCOMPARE(Platform::batchRestartScript(executable, shortPath),
             QStringList({firstLine, QStringLiteral("cls"), QStringLiteral("exit")}));
    // The script itself is started by its quoted path, blanks or not.
    const QString script = executable.left(executable.lastIndexOf(QLatin1Char('\\'))) + QStringLiteral("\\$$a$$.bat");
    QCOMPARE(Platform::batchCommandLine(script), QLatin1Char('"') + script + QLatin1Char('"'));
}

void tst_Platform::shellRestartScript_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << QStringLiteral("/opt/tarvo/Tarvo") << QStringLiteral("'/opt/tarvo/Tarvo'");
    QTest::newRow("blanks") << QStringLiteral("/opt/Tarvo 管理/Tarvo") << QStringLiteral("'/opt/Tarvo 管理/Tarvo'");
    QTest::newRow("apostrophe") << QStringLiteral("/home/o'brien/Tarvo") << QStringLiteral("'/home/o'\\''brien/Tarvo'");
}

void tst_Platform::shellRestartScript()
{
    QFETCH(QString, executable);
    QFETCH(QString, quoted);
    QCOMPARE(Platform::shellRestartScript(executable),
             QStringList({quoted + QStringLiteral(" &"), QStringLiteral("clear"), QStringLiteral("exit")}));
    QCOMPARE(Platform::shellCommandLine(executable), QStringLiteral("/bin/sh ") + quoted);
}

#ifndef Q_OS_WIN

void tst_Platform::systemTextFile_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("restart script") << QStringList{QStringLiteral("'/opt/tarvo/Tarvo' &"), QStringLiteral("clear"),
                                                   QStringLiteral("exit")};
    QTest::newRow("Chinese line") << QStringList{QStringLiteral("# 测试"), QStringLiteral("exit")};
    QTest::newRow("empty line kept") << QStringList{QStringLiteral("clear"), QString(), QStringLiteral("exit")};
    QTest::newRow("no lines") << QStringList{};
}

void tst_Platform::systemTextFile()
{
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("$$a$$.bat"));
    {
        QFile longer(path); // an older, longer file is replaced whole
        QVERIFY(longer.open(QIODevice::WriteOnly));
        longer.write(QByteArray(1000, 'x'));
    }
    Platform::instance().writeSystemTextFile(path, lines);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString expected;
    for (const QString &line : std::as_const(lines))
        expected += line + QLatin1Char('\n');
    QCOMPARE(QStringDecoder(QStringDecoder::System)(file.readAll()), expected);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("$$a$$.bat")}); // no side files left
}

void tst_Platform::systemTextFileRefused()
{
    QTemporaryDir dir;
    // A folder where the file should go, and a folder that does not exist: refused with the
    // system's reason, the path named.
    for (const QString &path : {dir.path(), dir.filePath(QStringLiteral("missing/$$a$$.bat"))}) {
        try {
            Platform::instance().writeSystemTextFile(path, {QStringLiteral("exit")});
            QFAIL("the write must be refused");
        } catch (const ZQException &error) {
            QVERIFY2(error.message().contains(QDir::toNativeSeparators(path)), qPrintable(error.message()));
            QVERIFY2(!error.message().endsWith(QStringLiteral("：")), qPrintable(error.message()));
        }
    }
}

void tst_Platform::startHiddenRunsTheCommand()
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started marker"));
    const QString script = dir.filePath(QStringLiteral("write marker.sh"));
    Platform::instance().writeSystemTextFile(
        script, {QStringLiteral("echo started > '") + marker + QStringLiteral(".part'"),
                 QStringLiteral("mv '") + marker + QStringLiteral(".part' '") + marker + QLatin1Char('\'')});
    QVERIFY(Platform::instance().startHidden(Platform::shellCommandLine(script)));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("started\n"));
}

void tst_Platform::shellOpenRunsAProgram_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QByteArray>("seen"); // what the program wrote: its argument count and first argument
    QTest::newRow("without parameters") << QString() << QByteArray("0:\n");
    QTest::newRow("with a parameter") << QStringLiteral("--now") << QByteArray("1:--now\n");
}

// An executable file is run itself, detached, as the Windows shell runs a program.
void tst_Platform::shellOpenRunsAProgram()
{
    QFETCH(QString, parameters);
    QFETCH(QByteArray, seen);
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started marker"));
    const QString program = dir.filePath(QStringLiteral("upgrade program"));
    {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho \"$#:$1\" > '" + marker.toLocal8Bit() + ".part'\nmv '" + marker.toLocal8Bit()
                   + ".part' '" + marker.toLocal8Bit() + "'\n");
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(Platform::instance().shellOpen(program, parameters));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), seen);
}

#endif

QTEST_GUILESS_MAIN(tst_Platform)
#include "tst_platform.moc"
