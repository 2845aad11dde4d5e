// Where a site's writable state lives: the folder that holds Tarvo.ini, looked for beside the
// program, then in the system's site folder, else the user's own folder.
#include "Global.h"
#include "SiteFolder.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_SiteFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void firstFolderWithConfiguration_data();
    void firstFolderWithConfiguration();
    void programFolderStaysClean();
    void configurationAndDataLiveInTheSite();

private:
    QString folder(const QString &name) const { return m_root->filePath(name); }
    bool writeConfiguration(const QString &folder) const;

    std::unique_ptr<QTemporaryDir> m_root;
};

void tst_SiteFolder::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    for (const char *name : {"app", "system"})
        QVERIFY(QDir(m_root->path()).mkdir(QLatin1String(name)));
}

bool tst_SiteFolder::writeConfiguration(const QString &folder) const
{
    QFile file(QDir(folder).filePath(QStringLiteral("Tarvo.ini")));
    return file.open(QIODevice::WriteOnly) && file.write("[General]\nConnectMode=1001\n") > 0;
}

void tst_SiteFolder::firstFolderWithConfiguration_data()
{
    QTest::addColumn<QStringList>("configured"); // folders that hold a Tarvo.ini
    QTest::addColumn<QString>("site");

    QTest::newRow("beside the program")
        << QStringList{QStringLiteral("app")} << QStringLiteral("app");
    QTest::newRow("beside the program before the system's")
        << QStringList{QStringLiteral("app"), QStringLiteral("system")} << QStringLiteral("app");
    QTest::newRow("the system's") << QStringList{QStringLiteral("system")}
                                  << QStringLiteral("system");
    QTest::newRow("none: the user's own") << QStringList() << QStringLiteral("user");
}

void tst_SiteFolder::firstFolderWithConfiguration()
{
    QFETCH(QStringList, configured);
    QFETCH(QString, site);

    for (const QString &name : configured)
        QVERIFY(writeConfiguration(folder(name)));
    const QString found = Tarvo::SiteFolder::locate(folder(QStringLiteral("app")),
                                                    folder(QStringLiteral("system")),
                                                    folder(QStringLiteral("user")));
    QCOMPARE(found, folder(site));
    QVERIFY(QFileInfo(found).isDir());
}

// A writable folder without Tarvo.ini (the build folder, a package manager's folder that root
// can write) never becomes a site, and a system folder without one is passed over.
void tst_SiteFolder::programFolderStaysClean()
{
    const QString app = folder(QStringLiteral("app"));
    QVERIFY(QFileInfo(app).isWritable());
    const QString site = Tarvo::SiteFolder::locate(
        app, folder(QStringLiteral("system")), folder(QStringLiteral("user")));
    QCOMPARE(site, folder(QStringLiteral("user")));
    ZQApplication::Initialize(app, site);
    QVERIFY(!Global().GetConfiguration().siteKey().isEmpty());
    ZQApplication::Finalize();
    QCOMPARE(QDir(app).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(
        QDir(folder(QStringLiteral("system"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList());
    QVERIFY(QFileInfo::exists(QDir(site).filePath(QStringLiteral("Tarvo.ini"))));
}

void tst_SiteFolder::configurationAndDataLiveInTheSite()
{
    const QString app = folder(QStringLiteral("app"));
    const QString site = folder(QStringLiteral("system"));
    ZQApplication::Initialize(app, site);
    QCOMPARE(Global().GetAppPath(), QDir::toNativeSeparators(app) + QDir::separator());
    QCOMPARE(Global().GetSitePath(), QDir::toNativeSeparators(site) + QDir::separator());
    QCOMPARE(Global().GetConfiguration().fileName(),
             QDir(site).filePath(QStringLiteral("Tarvo.ini")));
    QCOMPARE(Global().GetConfiguration().dataFolder(), QDir(site).filePath(QStringLiteral("Data")));
    ZQApplication::Finalize();

    // One folder for both when the program keeps its site beside itself.
    ZQApplication::Initialize(app);
    QCOMPARE(Global().GetSitePath(), Global().GetAppPath());
    ZQApplication::Finalize();
}

QTEST_GUILESS_MAIN(tst_SiteFolder)
#include "tst_sitefolder.moc"
