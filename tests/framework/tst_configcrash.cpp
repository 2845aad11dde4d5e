// The files that must survive a crash — the framework configuration Tarvo.ini and the login
// profile Profile/Account.dat — killed with SIGKILL at random moments while a process saves them
// through the real classes: after every kill the file reads back whole, exactly the old or the
// new one, and no temporary files pile up beside it.
//
// A helper forks a saver for each kill, so that a kill costs no program start-up. The delays
// come from a seeded generator; the seed is printed, and TARVO_CRASH_SEED=<seed>
// replays a run. TARVO_CRASH_KILLS=<n> sets the number of kills per file (default 500).
#include "ConfigSaveTexts.h"

#include "ZQAccountConfigure.h"
#include "ZQConfiguration.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the file holds as its class reads it: the value the child alternates.
QString storedValue(const QString &kind, const QString &file)
{
    if (kind == QLatin1String("config"))
        return TZQConfiguration(file).GetConStr();
    return TZQAccountConfiguration(file).Account();
}

// The next line of `process` that starts with `start`; empty when none came within `timeoutMs`.
QByteArray readLine(QProcess &process, const char *start, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (line.startsWith(start))
                return line;
        }
        if (process.state() != QProcess::Running)
            break;
        process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
    }
    return {};
}

} // namespace

class tst_ConfigCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedWhileSaving_data();
    void killedWhileSaving();

private:
    quint32 m_seed = 0;
    int m_kills = 500;
};

void tst_ConfigCrash::initTestCase()
{
    bool given = false;
    m_seed = qEnvironmentVariable("TARVO_CRASH_SEED").toUInt(&given);
    if (!given)
        m_seed = QRandomGenerator::global()->generate();
    bool counted = false;
    if (const int kills = qEnvironmentVariableIntValue("TARVO_CRASH_KILLS", &counted);
        counted && kills > 0)
        m_kills = kills;
    qInfo("seed %u (replay with TARVO_CRASH_SEED=%u), %d kills per file", m_seed, m_seed, m_kills);
}

void tst_ConfigCrash::killedWhileSaving_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("valueA");
    QTest::addColumn<QString>("valueB");
    QTest::newRow("Tarvo.ini") << "config"
                               << "Tarvo.ini" << ConfigSaveTexts::ConStrA
                               << ConfigSaveTexts::ConStrB;
    QTest::newRow("Profile/Account.dat")
        << "profile"
        << "Profile/Account.dat" << ConfigSaveTexts::AccountA << ConfigSaveTexts::AccountB;
}

void tst_ConfigCrash::killedWhileSaving()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, valueA);
    QFETCH(QString, valueB);

    // In memory where the machine has such a folder: a kill of the process leaves the same files
    // on any file system (what the disk holds after a power cut is not what this test shows),
    // and the disk's flushes, which colleagues' builds make slow, would stretch the run.
    const QString shared = QStringLiteral("/dev/shm");
    QTemporaryDir site(QFileInfo(shared).isWritable()
                           ? shared + QStringLiteral("/tst_configcrash-XXXXXX")
                           : QDir::tempPath() + QStringLiteral("/tst_configcrash-XXXXXX"));
    QVERIFY(site.isValid());
    const QString file = site.filePath(fileName);
    const QDir folder = QFileInfo(file).dir();
    const QString name = QFileInfo(file).fileName();
    // Besides the file: the child's two reference copies, and the lock file QSettings keeps
    // beside a file it writes (a killed writer's lock is taken over by the next one).
    const QStringList expected{name,
                               name + QStringLiteral(".a"),
                               name + QStringLiteral(".b"),
                               name + QStringLiteral(".lock")};

    QRandomGenerator random(m_seed ^ qHash(kind));
    QByteArray fileA;
    QByteArray fileB;
    int leftA = 0;
    int leftB = 0;
    int straysSeen = 0;
    int maxStrays = 0;
    qint64 killDelays = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    QProcess savers;
    savers.start(QStringLiteral(CONFIGSAVE_CHILD), {kind, file});
    QVERIFY(savers.waitForStarted(10000));
    int emptyLocks = 0;
    for (int kill = 0; kill < m_kills; ++kill) {
        const QByteArray where = QByteArrayLiteral("kill ") + QByteArray::number(kill);
        // A new saver opens the file as the next start of the program would; what an earlier
        // kill left must not hold it up (a lock file left empty would make QSettings wait 30 s
        // before taking it over).
        savers.write("RUN\n");
        const QByteArray saving = readLine(savers, "SAVING ", 20000);
        QVERIFY2(!saving.isEmpty(), where + ": no saver ran. " + savers.readAllStandardError());
        const pid_t saver = pid_t(saving.mid(7).trimmed().toInt());
        QVERIFY(saver > 0);
        const int delayUs = int(random.bounded(4000));
        killDelays += delayUs;
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        QCOMPARE(::kill(saver, SIGKILL), 0);
        const QByteArray ended = readLine(savers, "ENDED ", 10000);
        QCOMPARE(ended.trimmed(),
                 QByteArray("ENDED ") + QByteArray::number(saver) + ' '
                     + QByteArray::number(SIGKILL));
        const QFileInfo lock(file + QStringLiteral(".lock"));
        emptyLocks += lock.exists() && lock.size() == 0 ? 1 : 0;

        if (kill == 0) {
            fileA = contents(file + QStringLiteral(".a"));
            fileB = contents(file + QStringLiteral(".b"));
            QVERIFY(!fileA.isEmpty() && !fileB.isEmpty() && fileA != fileB);
        } else {
            // The same values make the same file on every run.
            QCOMPARE(contents(file + QStringLiteral(".a")), fileA);
            QCOMPARE(contents(file + QStringLiteral(".b")), fileB);
        }

        // The file is one of the two whole files, and reads back as its value.
        const QByteArray left = contents(file);
        const QString value = storedValue(kind, file);
        if (left == fileA && value == valueA) {
            ++leftA;
        } else if (left == fileB && value == valueB) {
            ++leftB;
        } else {
            QFAIL(qPrintable(QStringLiteral("%1 (seed %2, delay %3 µs): the file is neither whole "
                                            "file (%4 bytes, value of %5 characters)")
                                 .arg(QString::fromLatin1(where))
                                 .arg(m_seed)
                                 .arg(delayUs)
                                 .arg(left.size())
                                 .arg(value.size())));
        }

        QStringList strays = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &known : expected)
            strays.removeAll(known);
        straysSeen += strays.isEmpty() ? 0 : 1;
        maxStrays = std::max(maxStrays, int(strays.size()));
        // A temporary file a kill leaves goes with the next save: they never pile up.
        QVERIFY2(strays.size() <= 1,
                 qPrintable(QString::fromLatin1(where) + QStringLiteral(": ")
                            + strays.join(QLatin1String(", "))));
    }
    qInfo("%s: %d kills in %.1f s (mean delay after the first save %.1f ms): the old or new file "
          "every time (%d left the first value, %d the second); a temporary file after %d kills "
          "(at most %d at once, each gone with the next save), an empty lock file after %d",
          qPrintable(fileName),
          m_kills,
          elapsed.elapsed() / 1000.0,
          killDelays / 1000.0 / m_kills,
          leftA,
          leftB,
          straysSeen,
          maxStrays,
          emptyLocks);
    savers.closeWriteChannel();
    QVERIFY(savers.waitForFinished(10000));
    // Kills fell on both kinds of save, so each check above met both cases.
    QVERIFY(leftA > 0 && leftB > 0);

    // One more save, as the next start of the program makes: nothing of the kills is left.
    if (kind == QLatin1String("config"))
        TZQConfiguration(file).SetConStr(valueA);
    else
        TZQAccountConfiguration(file).setAccount(valueA);
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    left.removeAll(name + QStringLiteral(".a"));
    left.removeAll(name + QStringLiteral(".b"));
    QCOMPARE(left, QStringList{name});
    QCOMPARE(contents(file), fileA);
}

QTEST_GUILESS_MAIN(tst_ConfigCrash)
#include "tst_configcrash.moc"
