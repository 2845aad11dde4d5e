#include "StringCodec.h"
#include "ZQConfiguration.h"
#include "ZQCustomConfiguration.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Tarvo::StringCodec;

class tst_Configuration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void defaults();
    void valuesKeptAcrossRuns();
    void conStrNeverInTheClear();
    void generalSectionAsAdministratorsWriteIt();
    void handEditedConStr_data();
    void handEditedConStr();
    void customStoreCreatesFolder();
    void valuesWrittenTogetherOnlyWhenChanged_data();
    void valuesWrittenTogetherOnlyWhenChanged();
    void crashMidWriteLeavesWholeFile();
    void interruptedSaveIsClearedUp();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Configuration::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void tst_Configuration::defaults()
{
    TZQConfiguration configuration(m_dir->filePath(QStringLiteral("Tarvo.ini")));
    QCOMPARE(configuration.GetConnectMode(), 1001);
    QCOMPARE(configuration.GetVersion(), QStringLiteral(TARVO_TEST_CLIENT_VERSION));
    QCOMPARE(configuration.engineType(), QStringLiteral("embedded"));
    QCOMPARE(configuration.dataFolder(), m_dir->filePath(QStringLiteral("Data")));
    QVERIFY(configuration.GetUserPort() > 0);
    QVERIFY(configuration.GetPatchPort() > 0);
    QVERIFY(!configuration.channelTls());
    QCOMPARE(configuration.channelCaFile(), QString());
}

void tst_Configuration::valuesKeptAcrossRuns()
{
    const QString file = m_dir->filePath(QStringLiteral("Tarvo.ini"));
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue(QStringLiteral("General/ConnectMode"), 1002);
        ini.setValue(QStringLiteral("General/Version"), QStringLiteral("2.0.0.0"));
        ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral(" SQLServer "));
        ini.setValue(QStringLiteral("Engine/DataFolder"), QStringLiteral("../shared-data"));
        ini.setValue(QStringLiteral("Channel/Tls"), QStringLiteral("True"));
        ini.setValue(QStringLiteral("Channel/CaFile"), QStringLiteral("certs/site-ca.pem"));
    }
    {
        TZQConfiguration configuration(file);
        configuration.ensureSiteKey();
        configuration.SetConStr(QStringLiteral("User=sa;PassWord=p;w=d;Host=(local);IsWinNT=False"));
    }
    TZQConfiguration configuration(file);
    QCOMPARE(configuration.GetConnectMode(), 1002);
    QCOMPARE(configuration.GetVersion(), QStringLiteral("2.0.0.0"));
    QCOMPARE(configuration.engineType(), QStringLiteral("sqlserver"));
    QCOMPARE(configuration.dataFolder(), QDir::cleanPath(m_dir->path() + QStringLiteral("/../shared-data")));
    // The authority's file is found beside the configuration when given relative.
    QVERIFY(configuration.channelTls());
    QCOMPARE(configuration.channelCaFile(), m_dir->filePath(QStringLiteral("certs/site-ca.pem")));
    QCOMPARE(configuration.GetConStr(), QStringLiteral("User=sa;PassWord=p;w=d;Host=(local);IsWinNT=False"));
}

void tst_Configuration::conStrNeverInTheClear()
{
    const QString file = m_dir->filePath(QStringLiteral("Tarvo.ini"));
    TZQConfiguration configuration(file);
    configuration.ensureSiteKey();
    configuration.SetConStr(QStringLiteral("User=sa;PassWord=TopSecret9;Host=db1"));
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(!bytes.contains("TopSecret9"));
    QVERIFY(!bytes.contains("PassWord"));
}

namespace {
void writeFile(const QString &fileName, const QString &text)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}
} // namespace

// The keys of [General] as the installed file has them and an administrator edits them.
void tst_Configuration::generalSectionAsAdministratorsWriteIt()
{
    const QString file = m_dir->filePath(QStringLiteral("Tarvo.ini"));
    writeFile(file, QStringLiteral("[General]\nConnectMode=1002\nVersion=2.0.0.0\nUserPort=9000\nPatchPort=9001\n"));
    TZQConfiguration configuration(file);
    QCOMPARE(configuration.GetConnectMode(), 1002);
    QCOMPARE(configuration.GetVersion(), QStringLiteral("2.0.0.0"));
    QCOMPARE(configuration.GetUserPort(), 9000);
    QCOMPARE(configuration.GetPatchPort(), 9001);

    // A value the program writes lands in the same section, once.
    configuration.ensureSiteKey();
    configuration.SetConStr(QStringLiteral("User=sa;PassWord=;Host=(local)"));
    QSettings ini(file, QSettings::IniFormat);
    QVERIFY(ini.contains(QStringLiteral("ConStr")));
    QVERIFY(!ini.contains(QStringLiteral("General/ConStr")));
    QCOMPARE(TZQConfiguration(file).GetConnectMode(), 1002);
}

void tst_Configuration::handEditedConStr_data()
{
    QTest::addColumn<QString>("lines"); // the file as an administrator wrote it
    QTest::addColumn<bool>("withSiteKey"); // a workstation of an existing site, or the first one
    QTest::addColumn<QString>("expected");
    const QString settings = QStringLiteral("User=sa;PassWord=Top,Secret;9;Host=srv1;IsWinNT=False");
    QTest::newRow("plain in [General]") << QStringLiteral("[General]\nConStr=") + settings << true << settings;
    QTest::newRow("first start") << QStringLiteral("[General]\nConStr=") + settings << false << settings;
    QTest::newRow("blanks around") << QStringLiteral("[General]\nConStr = ") + settings + QStringLiteral("  ") << true
                                   << settings;
    QTest::newRow("in quotes") << QStringLiteral("[General]\nConStr=\"") + settings + QStringLiteral("\"") << true
                               << settings;
    QTest::newRow("where earlier versions wrote it")
        << QStringLiteral("[%General]\nConStr=") + settings << true << settings;
    // QSettings reads these lines as [General] too; ConStr was read cut at its first ";".
    QTest::newRow("before the first section") << QStringLiteral("ConStr=") + settings << true << settings;
    QTest::newRow("[general] in lower case")
        << QStringLiteral("[general]\nConStr=") + settings << true << settings;
    QTest::newRow("lines ending in CR")
        << QStringLiteral("[Engine]\rType=embedded\r[General]\rConStr=") + settings << true << settings;
    QTest::newRow("quoted, then more after a comma")
        << QStringLiteral("[General]\nConStr=\"User=sa;PassWord=Top\",Secret") << true
        << QStringLiteral("User=sa;PassWord=Top,Secret");
    QTest::newRow("a header with text after it")
        << QStringLiteral("[General] ; hand-edited\nConStr=") + settings << true << settings;
    QTest::newRow("channel string")
        << QStringLiteral("[General]\nConnectMode=1002\nConStr=Host=10.0.0.5;Port=8090;Organ=总部;OrganPass=TopSecret9")
        << true << QStringLiteral("Host=10.0.0.5;Port=8090;Organ=总部;OrganPass=TopSecret9");
}

void tst_Configuration::handEditedConStr()
{
    QFETCH(QString, lines);
    QFETCH(bool, withSiteKey);
    QFETCH(QString, expected);
    const QString file = m_dir->filePath(QStringLiteral("Tarvo.ini"));
    const QByteArray siteKey = StringCodec::generateSiteKey();
    writeFile(file, lines + QStringLiteral("\n[Engine]\nType=embedded\n")
                        + (withSiteKey ? QStringLiteral("[Security]\nSiteKey=") + QString::fromLatin1(siteKey) + QLatin1Char('\n')
                                       : QString()));
    {
        TZQConfiguration configuration(file);
        QCOMPARE(configuration.GetConStr(), expected);
        // The next write of the file, whatever it is for, stores it encoded.
        if (withSiteKey)
            configuration.SetNodeValue(QStringLiteral("Engine/Type"), QStringLiteral("embedded"));
        else
            configuration.ensureSiteKey();
        QCOMPARE(configuration.GetConStr(), expected);
    }
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY2(!bytes.contains("TopSecret") && !bytes.contains("Top,Secret"), bytes.constData());
    QVERIFY(!bytes.contains("PassWord"));
    TZQConfiguration configuration(file);
    QCOMPARE(configuration.GetConStr(), expected);
    if (withSiteKey)
        QCOMPARE(configuration.siteKey(), siteKey);
}

void tst_Configuration::customStoreCreatesFolder()
{
    const QString file = m_dir->filePath(QStringLiteral("Profile/Account.dat"));
    {
        TZQCustomConfiguration store(file);
        QCOMPARE(store.GetNodeValue(QStringLiteral("User")), QString());
        store.SetNodeValue(QStringLiteral("User"), QStringLiteral(" 0002 "));
        store.SetNodeValue(QStringLiteral("Account"), QStringLiteral("销售|销售"));
    }
    QVERIFY(QFile::exists(file));
    TZQCustomConfiguration store(file);
    QCOMPARE(store.GetNodeValue(QStringLiteral("User")), QStringLiteral(" 0002 "));
    QCOMPARE(store.GetNodeValue(QStringLiteral("Account")), QStringLiteral("销售|销售"));
}

void tst_Configuration::valuesWrittenTogetherOnlyWhenChanged_data()
{
    QTest::addColumn<QString>("storedUser"); // a null text: no file yet
    QTest::addColumn<bool>("changedElsewhere");
    QTest::addColumn<bool>("written");

    QTest::newRow("no file yet") << QString() << false << true;
    QTest::newRow("both already stored") << QStringLiteral(" 0002 ") << false << false;
    QTest::newRow("the user differs") << QStringLiteral("0001") << false << true;
    // Another process stored another user after this one last read the file: the values
    // compared are the disk's, not what this process remembers of it.
    QTest::newRow("changed by another store") << QStringLiteral(" 0002 ") << true << true;
}

void tst_Configuration::valuesWrittenTogetherOnlyWhenChanged()
{
    QFETCH(QString, storedUser);
    QFETCH(bool, changedElsewhere);
    QFETCH(bool, written);
    const QString file = m_dir->filePath(QStringLiteral("Profile/Account.dat"));
    const QString user = QStringLiteral(" 0002 ");
    const QString account = QStringLiteral("销售|销售");
    // A write replaces the file, so a new inode tells that it happened.
    const auto inode = [&file] {
        struct stat status
        {
        };
        return ::stat(QFile::encodeName(file).constData(), &status) == 0 ? status.st_ino : 0;
    };

    TZQCustomConfiguration store(file);
    if (!storedUser.isNull())
        store.SetNodeValues(
            {{QStringLiteral("User"), storedUser}, {QStringLiteral("Account"), account}});
    if (changedElsewhere) {
        // As another process would: past this process's cache of the file.
        QFile other(file);
        QVERIFY(other.open(QIODevice::ReadWrite));
        const QByteArray changed = other.readAll().replace("0002", "00003");
        QVERIFY(other.seek(0) && other.write(changed) == changed.size());
        other.close();
    }
    const auto before = inode();

    store.SetNodeValues({{QStringLiteral("User"), user}, {QStringLiteral("Account"), account}});

    QCOMPARE(inode() != before, written);
    TZQCustomConfiguration reread(file);
    QCOMPARE(reread.GetNodeValue(QStringLiteral("User")), user);
    QCOMPARE(reread.GetNodeValue(QStringLiteral("Account")), account);
}

// A writer killed at random moments while it rewrites a large value: whatever is on disk
// afterwards must be one whole version, never a mix or a truncated file.
void tst_Configuration::crashMidWriteLeavesWholeFile()
{
    const QString file = m_dir->filePath(QStringLiteral("Profile/Account.dat"));
    const int valueSize = 2 * 1024 * 1024;
    {
        TZQCustomConfiguration store(file);
        store.SetNodeValue(QStringLiteral("Value"), QString(valueSize, QLatin1Char('a')));
        store.SetNodeValue(QStringLiteral("Check"), QStringLiteral("a"));
    }

    for (int round = 0; round < 25; ++round) {
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            TZQCustomConfiguration store(file);
            for (int i = 0;; ++i) {
                const QChar mark = QLatin1Char(char('b' + i % 20));
                // One write holds both keys, so a whole file always has them agree.
                store.SetNodeValue(QStringLiteral("Value"), QString(valueSize, mark) + QString(mark));
                store.SetNodeValue(QStringLiteral("Value"), QString(valueSize, mark));
                store.SetNodeValue(QStringLiteral("Check"), QString(mark));
                store.SetNodeValue(QStringLiteral("Value"), QString(valueSize, mark));
            }
        }
        QTest::qSleep(5 + (round * 7) % 60);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        QSettings ini(file, QSettings::IniFormat);
        QCOMPARE(ini.status(), QSettings::NoError);
        const QString value = ini.value(QStringLiteral("Value")).toString();
        const QString check = ini.value(QStringLiteral("Check")).toString();
        QCOMPARE(check.size(), 1);
        QVERIFY2(value.size() == valueSize || value.size() == valueSize + 1,
                 qPrintable(QStringLiteral("round %1: value of %2 characters").arg(round).arg(value.size())));
        QVERIFY2(value.count(value.at(0)) == value.size(), "value mixes two writes");
    }
}

// What a save killed at the worst moment leaves: QSettings' lock file, still empty (its owner
// died before writing its process id into it), and the new contents under QSaveFile's
// temporary name. The next save goes ahead at once instead of waiting 30 s for the lock to age,
// and takes the temporary away; a file of the administrator's beside it stays.
void tst_Configuration::interruptedSaveIsClearedUp()
{
    const QString file = m_dir->filePath(QStringLiteral("Profile/Account.dat"));
    TZQCustomConfiguration store(file);
    store.SetNodeValue(QStringLiteral("User"), QStringLiteral("0001"));
    // Writes `bytes` to `name`, last modified `secondsAgo` seconds ago.
    const auto write = [](const QString &name, const QByteArray &bytes, int secondsAgo) {
        QFile f(name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush()
               && f.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo),
                                QFileDevice::FileModificationTime);
    };
    const QString backup = file + QStringLiteral(".backup"); // the administrator's copy
    QVERIFY(write(backup, "[General]\nUser=0009\n", 2 * 24 * 3600));
    QVERIFY(write(file + QStringLiteral(".lock"), QByteArray(), 2));
    const QString temporary = file + QStringLiteral(".qWrTzA");
    QVERIFY(write(temporary, "[General]\nUser=0002\n", 1));

    QElapsedTimer took;
    took.start();
    store.SetNodeValue(QStringLiteral("User"), QStringLiteral("0003"));
    QVERIFY2(took.elapsed() < 10000,
             qPrintable(QStringLiteral("the save waited %1 ms").arg(took.elapsed())));
    QCOMPARE(TZQCustomConfiguration(file).GetNodeValue(QStringLiteral("User")),
             QStringLiteral("0003"));
    QVERIFY(!QFile::exists(temporary));
    QVERIFY(!QFile::exists(file + QStringLiteral(".lock")));
    QVERIFY(QFile::exists(backup));
}

QTEST_GUILESS_MAIN(tst_Configuration)
#include "tst_configuration.moc"
