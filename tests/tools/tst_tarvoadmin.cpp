// The administration tool as an administrator runs it: a real process on a temporary
// installation, read back through the catalogue and the login's own user query.
#include "AccountSetFixture.h"

#include "CatalogueStatements.h"
#include "EmbeddedConnection.h"
#include "PasswordEncoding.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "StringCodec.h"
#include "UserStatements.h"

#include <QSettings>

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
    void reencodeRewritesEarlierCodes();
    void releaseKey();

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

// A site whose passwords an earlier version stored: every user's FSID, the catalogue's FPassWord
// and ConStr in the earlier form. reencode rewrites them all, and everyone still signs in with
// the password they had.
void tst_TarvoAdmin::reencodeRewritesEarlierCodes()
{
    for (const auto &[name, database, password] :
         {std::tuple{"Sales", "sales", "s3cret"}, std::tuple{"Purchase", "purchase", "pw2"}}) {
        const Result created = admin({QStringLiteral("create"),
                                      QStringLiteral("--name"),
                                      QLatin1String(name),
                                      QStringLiteral("--database"),
                                      QLatin1String(database),
                                      QStringLiteral("--admin-password"),
                                      QLatin1String(password)});
        QVERIFY2(created.code == 0, qPrintable(created.err));
    }
    QCOMPARE(admin({QStringLiteral("add-user"),
                    QStringLiteral("--account"),
                    QStringLiteral("Sales"),
                    QStringLiteral("--number"),
                    QStringLiteral("0002"),
                    QStringLiteral("--user-password"),
                    QStringLiteral("pw1")})
                 .code,
             0);
    const QString conStr = QStringLiteral("User=sa;PassWord=db;Host=(local);IsWinNT=False");

    AccountSetFixture::initializeAt(m_appDir->path());
    const StringCodec codec(Global().GetConfiguration().siteKey());
    const QString dataFolder = Global().GetConfiguration().dataFolder();
    // Users' passwords, then what the catalogue keeps: Sales' login password fits the present
    // form within varchar(50), Purchase's (30 bytes) does not.
    const QList<std::tuple<QString, int, QString>> users{
        {QStringLiteral("sales"), 3, QStringLiteral("s3cret")},
        {QStringLiteral("sales"), 4, QStringLiteral("pw1")},
        {QStringLiteral("purchase"), 3, QStringLiteral("pw2")}};
    const QString longLogin(30, QLatin1Char('L'));
    {
        for (const auto &[database, userId, password] : users) {
            Database::EmbeddedConnection db(dataFolder);
            Database::ConnectionSettings settings;
            settings.database = database;
            QVERIFY(db.open(settings));
            QVERIFY(db.execute(
                QStringLiteral("UPDATE T_SYS_User SET FSID = %1 WHERE FUserID = %2")
                    .arg(Sql::quoted(codec.encodeLegacy(password)), QString::number(userId))));
        }
        Database::EmbeddedConnection master(dataFolder);
        QVERIFY(master.open({}));
        QVERIFY(master.execute(
            QStringLiteral("UPDATE T_SYS_AccountList SET FPassWord = %1 WHERE FName = 'Sales'")
                .arg(Sql::quoted(codec.encodeLegacy(QStringLiteral("db-pass"))))));
        QVERIFY(master.execute(
            QStringLiteral("UPDATE T_SYS_AccountList SET FPassWord = %1 WHERE FName = 'Purchase'")
                .arg(Sql::quoted(codec.encodeLegacy(longLogin)))));
    }
    ZQApplication::Finalize();
    QSettings(m_appDir->filePath(QStringLiteral("Tarvo.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("ConStr"), codec.encodeLegacy(conStr));

    const auto storedCodes = [&] {
        QStringList codes;
        for (const QString &database : {QStringLiteral("sales"), QStringLiteral("purchase")}) {
            Database::EmbeddedConnection db(dataFolder);
            Database::ConnectionSettings settings;
            settings.database = database;
            if (!db.open(settings))
                return QStringList{QStringLiteral("cannot open ") + database};
            const auto rows = db.query(Sql::Users::storedPasswordsQuery());
            for (int i = 0; rows && i < rows->rowCount(); ++i)
                codes << database + QLatin1Char(' ') + rows->value(i, 0).toString()
                             + QLatin1Char('=') + rows->value(i, 1).toString();
        }
        Database::EmbeddedConnection master(dataFolder);
        const auto catalogue
            = master.open({}) ? master.query(Sql::catalogueListQuery()) : Tarvo::Result<DataSet>();
        for (int i = 0; catalogue && i < catalogue->rowCount(); ++i)
            codes << catalogue->value(i, catalogue->columnIndex(QStringLiteral("FName"))).toString()
                         + QLatin1Char('=')
                         + catalogue->value(i, catalogue->columnIndex(QStringLiteral("FPassWord")))
                               .toString();
        return codes;
    };

    const Result rewritten = admin({QStringLiteral("reencode")});
    // Purchase's login password stays as it was, and is named.
    QCOMPARE(rewritten.code, 1);
    QVERIFY2(rewritten.out.contains(
                 QStringLiteral("已检查 2 个账套：改写了 3 个用户密码、1 "
                                "个账套目录中的数据库登录密码和 Tarvo.ini 的 ConStr")),
             qPrintable(rewritten.out));
    QVERIFY2(rewritten.err.contains(QStringLiteral("Purchase"))
                 && !rewritten.err.contains(QStringLiteral("Sales")),
             qPrintable(rewritten.err));
    const QStringList after = storedCodes();
    for (const QString &entry : after) {
        const QString code = entry.section(QLatin1Char('='), 1);
        const bool keptOld = entry.startsWith(QStringLiteral("Purchase="));
        QVERIFY2(StringCodec::formOf(code)
                     == (code.isEmpty() ? StringCodec::Form::Empty
                         : keptOld      ? StringCodec::Form::Legacy
                                        : StringCodec::Form::Current),
                 qPrintable(entry));
    }

    // The same passwords as before, found by the login's own query in the present form.
    AccountSetFixture::initializeAt(m_appDir->path());
    QCOMPARE(Global().GetConfiguration().GetConStr(), conStr);
    for (const auto &[database, userId, password] : users) {
        auto access = AccountSetFixture::connectTo(database);
        DataSet rows;
        access->OpenDataSet(
            rows,
            Sql::userQuery(userId == 3 ? QStringLiteral("0001") : QStringLiteral("0002"),
                           EncodeString(password)));
        QVERIFY2(rows.rowCount() == 1, qPrintable(database + QLatin1Char(' ') + password));
        access->SetConnected(false);
    }
    {
        Database::EmbeddedConnection master(dataFolder);
        QVERIFY(master.open({}));
        const auto sales = master.query(
            Sql::Catalogue::findQuery(QStringLiteral("FName"), QStringLiteral("Sales")));
        QVERIFY(sales && sales->rowCount() == 1);
        QCOMPARE(DecodeString(sales->fieldByName(QStringLiteral("FPassWord")).toString()),
                 QStringLiteral("db-pass"));
    }
    ZQApplication::Finalize();

    // Again: nothing left to rewrite, nothing changed.
    const Result again = admin({QStringLiteral("reencode")});
    QVERIFY2(
        again.out.contains(QStringLiteral("改写了 0 个用户密码、0 个账套目录中的数据库登录密码。")),
        qPrintable(again.out));
    QCOMPARE(storedCodes(), after);
}

void tst_TarvoAdmin::releaseKey()
{
    const QString program = m_appDir->filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    const QString keyFile = program + QStringLiteral("/ReleaseKey.pub");
    const auto keyAdmin = [&](const QStringList &arguments) {
        return admin(
            QStringList{QStringLiteral("release-key"), QStringLiteral("--program-dir"), program}
            + arguments);
    };
    const auto installed = [&] {
        QFile file(keyFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    const QString other = QString::fromLatin1(QByteArray(32, 'o').toBase64());

    QCOMPARE(keyAdmin({}).code, 1); // none yet
    QCOMPARE(keyAdmin({QStringLiteral("--public-key"), QStringLiteral("not a key")}).code, 1);
    QVERIFY(!QFileInfo::exists(keyFile));

    const Result set = keyAdmin({QStringLiteral("--public-key"), key});
    QVERIFY2(set.code == 0, qPrintable(set.err));
    QCOMPARE(installed(), key.toLatin1() + '\n');
    QCOMPARE(keyAdmin({QStringLiteral("--public-key"), key}).code, 0);
    const Result shown = keyAdmin({});
    QCOMPARE(shown.code, 0);
    QVERIFY2(shown.out.contains(key), qPrintable(shown.out));

    // Another key only comes in a signed release.
    const Result replaced = keyAdmin({QStringLiteral("--public-key"), other});
    QCOMPARE(replaced.code, 1);
    QVERIFY2(replaced.err.contains(QStringLiteral("ReleaseKey.pub")), qPrintable(replaced.err));
    QCOMPARE(installed(), key.toLatin1() + '\n');

    // The key an earlier version read from Tarvo.ini: shown as unused, taken over on request.
    QVERIFY(QFile::remove(keyFile));
    QSettings(m_appDir->filePath(QStringLiteral("Tarvo.ini")), QSettings::IniFormat)
        .setValue(QStringLiteral("Release/PublicKey"), other);
    const Result unused = keyAdmin({});
    QCOMPARE(unused.code, 1);
    QVERIFY2(unused.out.contains(other) && unused.out.contains(QStringLiteral("不再使用")),
             qPrintable(unused.out));
    QVERIFY(!QFileInfo::exists(keyFile));
    const Result migrated = keyAdmin({QStringLiteral("--from-configuration")});
    QVERIFY2(migrated.code == 0, qPrintable(migrated.err));
    QCOMPARE(installed(), other.toLatin1() + '\n');
}

QTEST_GUILESS_MAIN(tst_TarvoAdmin)
#include "tst_tarvoadmin.moc"
