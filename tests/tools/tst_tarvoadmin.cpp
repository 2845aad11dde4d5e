// The administration tool as an administrator runs it: a real process on a temporary
// installation, read back through the catalogue and the login's own user query.
#include "AccountSetFixture.h"

#include "EmbeddedConnection.h"
#include "ShellStatements.h"
#include "PasswordEncoding.h"

#include <QDirIterator>
#include <QProcess>

using Tarvo::DataSet;

using namespace Tarvo;

class tst_TarvoAdmin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createListAndSignIn();
    void addUser();
    void refusals_data();
    void refusals();
    void passwordFromStandardInput();

private:
    struct Result
    {
        int code;
        QString out;
        QString err;
    };
    Result admin(const QStringList &arguments, const QByteArray &input = {});
    int catalogueRows();
    QStringList databaseFiles();

    std::unique_ptr<QTemporaryDir> m_appDir;
};

void tst_TarvoAdmin::init()
{
    m_appDir = std::make_unique<QTemporaryDir>();
}

void tst_TarvoAdmin::cleanup()
{
    m_appDir.reset();
}

tst_TarvoAdmin::Result tst_TarvoAdmin::admin(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.start(QStringLiteral(APPDIR "tarvo-admin"),
                  QStringList{QStringLiteral("--app-dir"), m_appDir->path()} + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {-1, {}, QStringLiteral("timed out")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

int tst_TarvoAdmin::catalogueRows()
{
    Database::EmbeddedConnection master(m_appDir->filePath(QStringLiteral("Data")));
    if (!master.open({}))
        return -1;
    const Tarvo::Result<QVariant> count = master.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYS_AccountList"));
    return count ? count->toInt() : 0; // no catalogue yet
}

QStringList tst_TarvoAdmin::databaseFiles()
{
    QStringList files;
    QDirIterator it(m_appDir->path(), {QStringLiteral("*.db")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QFileInfo(it.next()).fileName();
    files.sort();
    return files;
}

void tst_TarvoAdmin::createListAndSignIn()
{
    const Result created = admin({QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("销售"),
                                  QStringLiteral("--number"), QStringLiteral("01"), QStringLiteral("--database"),
                                  QStringLiteral("sales"), QStringLiteral("--admin-password"), QStringLiteral("s3cret")});
    QVERIFY2(created.code == 0, qPrintable(created.err));
    QCOMPARE(databaseFiles(), QStringList({QStringLiteral("master.db"), QStringLiteral("sales.db")}));

    const Result listed = admin({QStringLiteral("list")});
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.out, QStringLiteral("1\t01\t销售\t(local)\tsales\tsa\n"));

    // The administrator signs in with the shell's own query, under the installation's key.
    AccountSetFixture::initializeAt(m_appDir->path());
    QString reason;
    auto access = AccountSetFixture::connectTo(QStringLiteral("sales"), &reason);
    QVERIFY2(access->GetConnected(), qPrintable(reason));
    DataSet rows;
    access->OpenDataSet(rows, Sql::userQuery(QStringLiteral("0001"), EncodeString(QStringLiteral("s3cret"))));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.fieldByName(QStringLiteral("FPrimarygroup")).toInt(), 1);
    QCOMPARE(rows.fieldByName(QStringLiteral("FPrimarygroupName")).toString(), QStringLiteral("系统管理员组"));
    QCOMPARE(access->GetValue(Sql::versionQuery()).toString(), Global().GetConfiguration().GetVersion());
    access.reset();
    ZQApplication::Finalize();
}

void tst_TarvoAdmin::addUser()
{
    QCOMPARE(admin({QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("Sales"),
                    QStringLiteral("--database"), QStringLiteral("sales")}).code, 0);
    const Result added = admin({QStringLiteral("add-user"), QStringLiteral("--account"), QStringLiteral("Sales"),
                                QStringLiteral("--number"), QStringLiteral("0002"), QStringLiteral("--user-name"),
                                QStringLiteral("O'Hara"), QStringLiteral("--user-password"), QStringLiteral("pw")});
    QVERIFY2(added.code == 0, qPrintable(added.err));
    const Result again = admin({QStringLiteral("add-user"), QStringLiteral("--account"), QStringLiteral("Sales"),
                                QStringLiteral("--number"), QStringLiteral("0002")});
    QCOMPARE(again.code, 1);
    QVERIFY2(again.err.contains(QStringLiteral("0002")), qPrintable(again.err));
    const Result noGroup = admin({QStringLiteral("add-user"), QStringLiteral("--account"), QStringLiteral("Sales"),
                                  QStringLiteral("--number"), QStringLiteral("0003"), QStringLiteral("--group"), QStringLiteral("7")});
    QCOMPARE(noGroup.code, 1);
    const Result noSet = admin({QStringLiteral("add-user"), QStringLiteral("--account"), QStringLiteral("Nowhere"),
                                QStringLiteral("--number"), QStringLiteral("0003")});
    QCOMPARE(noSet.code, 1);
    QVERIFY(noSet.err.contains(QStringLiteral("Nowhere")));

    AccountSetFixture::initializeAt(m_appDir->path());
    auto access = AccountSetFixture::connectTo(QStringLiteral("sales"));
    DataSet rows;
    access->OpenDataSet(rows, Sql::userQuery(QStringLiteral("0002"), EncodeString(QStringLiteral("pw"))));
    QCOMPARE(rows.rowCount(), 1);
    QCOMPARE(rows.fieldByName(QStringLiteral("FName")).toString(), QStringLiteral("O'Hara"));
    QCOMPARE(rows.fieldByName(QStringLiteral("FPrimarygroup")).toInt(), 2);
    access.reset();
    ZQApplication::Finalize();
}

void tst_TarvoAdmin::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mentions");
    QTest::addColumn<int>("code");

    const QString longPassword(40, QLatin1Char('p'));
    QTest::newRow("duplicate name") << QStringList{"create", "--name", "Sales", "--database", "other"} << "Sales" << 1;
    QTest::newRow("duplicate database") << QStringList{"create", "--name", "Other", "--database", "sales"} << "sales" << 1;
    QTest::newRow("password too long") << QStringList{"create", "--name", "Other", "--database", "other", "--login-password", longPassword} << "50" << 1;
    QTest::newRow("unreachable server") << QStringList{"create", "--name", "Other", "--database", "other", "--host", "db.example"} << "db.example" << 1;
    QTest::newRow("bad database name") << QStringList{"create", "--name", "Other", "--database", "../other"} << "../other" << 1;
    QTest::newRow("name with bar") << QStringList{"create", "--name", "A|B", "--database", "other"} << "|" << 1;
    QTest::newRow("missing database") << QStringList{"create", "--name", "Other"} << "--database" << 2;
    QTest::newRow("unknown command") << QStringList{"destroy"} << "destroy" << 2;
}

void tst_TarvoAdmin::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mentions);
    QFETCH(int, code);
    QCOMPARE(admin({QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("Sales"),
                    QStringLiteral("--database"), QStringLiteral("sales")}).code, 0);
    const QStringList filesBefore = databaseFiles();

    const Result refused = admin(arguments);
    QCOMPARE(refused.code, code);
    QVERIFY2(refused.err.contains(mentions), qPrintable(refused.err));
    // Nothing half-made: no new database file, no new catalogue row.
    QCOMPARE(databaseFiles(), filesBefore);
    QCOMPARE(catalogueRows(), 1);
}

void tst_TarvoAdmin::passwordFromStandardInput()
{
    const Result created = admin({QStringLiteral("create"), QStringLiteral("--name"), QStringLiteral("Sales"),
                                  QStringLiteral("--database"), QStringLiteral("sales"),
                                  QStringLiteral("--admin-password"), QStringLiteral("-")},
                                 QByteArrayLiteral("from stdin\n"));
    QVERIFY2(created.code == 0, qPrintable(created.err));
    AccountSetFixture::initializeAt(m_appDir->path());
    auto access = AccountSetFixture::connectTo(QStringLiteral("sales"));
    DataSet rows;
    access->OpenDataSet(rows, Sql::userQuery(QStringLiteral("0001"), EncodeString(QStringLiteral("from stdin"))));
    QCOMPARE(rows.rowCount(), 1);
    access.reset();
    ZQApplication::Finalize();
}

QTEST_GUILESS_MAIN(tst_TarvoAdmin)
#include "tst_tarvoadmin.moc"
