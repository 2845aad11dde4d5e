// tarvo-admin: creates account sets, adds users and lists the catalogue, on the engine the
// framework configuration of its site names (the site of the program beside it, or --app-dir).
// For administrators and scripted set-up; every failure is one line on stderr and a non-zero
// exit, and leaves nothing half-made.
#include "AccountSetAdmin.h"
#include "ConnectionSettings.h"
#include "ConsoleStreams.h"
#include "InstalledRelease.h"
#include "SiteFolder.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>


using Tarvo::ZQException;

using namespace Tarvo::Database;

using Tarvo::consoleErr;
using Tarvo::consoleOut;

namespace {

// "-" reads the password from the next line of standard input, so that it stays off the
// command line where other users of the machine could see it.
QString password(const QCommandLineParser &parser, const QString &option)
{
    const QString value = parser.value(option);
    if (value != QLatin1String("-"))
        return value;
    return Tarvo::consoleIn().readLine();
}

int usage(const QCommandLineParser &parser, const QString &message)
{
    consoleErr() << message << "\n\n" << parser.helpText();
    return 2;
}

int run(QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tarvo 账套管理工具\n\n"
        "命令：\n"
        "  create    新建账套：--name --database [--number --company --admin-number "
        "--admin-password\n"
        "            --own-login 登录名]\n"
        "  add-user  增加用户：--account --number --user-name [--user-password --group]\n"
        "  list      列出账套目录\n\n"
        "密码写成 - 时从标准输入读取一行。"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("create | add-user | list"));
    const QList<QCommandLineOption> options{
        {QStringLiteral("app-dir"),
         QStringLiteral("站点文件夹，其中有 Tarvo.ini 和 Data（默认与本工具旁的程序所用的相同）。"),
         QStringLiteral("dir")},
        {QStringLiteral("host"),
         QStringLiteral("数据库服务器（默认 (local)）。"),
         QStringLiteral("host"),
         QStringLiteral("(local)")},
        {QStringLiteral("login"),
         QStringLiteral("服务器登录名（默认 sa）。"),
         QStringLiteral("login"),
         QStringLiteral("sa")},
        {QStringLiteral("login-password"),
         QStringLiteral("服务器登录密码。"),
         QStringLiteral("password")},
        {QStringLiteral("name"), QStringLiteral("账套名称。"), QStringLiteral("name")},
        {QStringLiteral("number"),
         QStringLiteral("账套编号或用户编号。"),
         QStringLiteral("number")},
        {QStringLiteral("database"),
         QStringLiteral("账套数据库名称。"),
         QStringLiteral("database")},
        {QStringLiteral("company"),
         QStringLiteral("公司名称（默认为账套名称）。"),
         QStringLiteral("company")},
        {QStringLiteral("admin-number"),
         QStringLiteral("管理员编号（默认 0001）。"),
         QStringLiteral("number"),
         QStringLiteral("0001")},
        {QStringLiteral("admin-password"),
         QStringLiteral("管理员密码。"),
         QStringLiteral("password")},
        {QStringLiteral("own-login"),
         QStringLiteral(
             "SQL Server：为账套建一个只拥有它自己的数据库的登录（密码随机），账套目录保存它。"),
         QStringLiteral("login")},
        {QStringLiteral("account"),
         QStringLiteral("账套名称（add-user）。"),
         QStringLiteral("name")},
        {QStringLiteral("user-name"),
         QStringLiteral("用户名称（add-user）。"),
         QStringLiteral("name")},
        {QStringLiteral("user-password"),
         QStringLiteral("用户密码（add-user）。"),
         QStringLiteral("password")},
        {QStringLiteral("group"),
         QStringLiteral("用户组编号（add-user，默认 2：普通用户组；1：系统管理员组）。"),
         QStringLiteral("id"),
         QStringLiteral("2")},
    };
    parser.addOptions(options);
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usage(parser, QStringLiteral("请给出一个命令。"));
    const QString command = positional.first();

    // The site the program beside this tool uses, unless a folder is named.
    const QString siteDir = parser.isSet(QStringLiteral("app-dir"))
                                ? parser.value(QStringLiteral("app-dir"))
                                : Tarvo::SiteFolder::locate(QCoreApplication::applicationDirPath());
    TZQConfiguration configuration(
        QDir(siteDir).filePath(Tarvo::SiteFolder::configurationFileName()));
    configuration.ensureSiteKey();
    // A new account set is stamped with the client's version: the installed release's, as the
    // program beside this tool reports it.
    Tarvo::Release::InstalledRelease::applyTo(configuration, QCoreApplication::applicationDirPath());

    ConnectionSettings master;
    master.host = parser.value(QStringLiteral("host"));
    master.user = parser.value(QStringLiteral("login"));
    master.password = password(parser, QStringLiteral("login-password"));
    AccountSetAdmin admin(configuration, master);

    if (command == QLatin1String("create")) {
        NewAccountSet set;
        set.name = parser.value(QStringLiteral("name"));
        set.number = parser.value(QStringLiteral("number"));
        set.database = parser.value(QStringLiteral("database"));
        set.companyName = parser.value(QStringLiteral("company"));
        set.server = master;
        set.adminNumber = parser.value(QStringLiteral("admin-number"));
        set.adminPassword = password(parser, QStringLiteral("admin-password"));
        set.ownLogin = parser.value(QStringLiteral("own-login"));
        if (set.name.isEmpty() || set.database.isEmpty())
            return usage(parser, QStringLiteral("create 需要 --name 和 --database。"));
        if (const auto created = admin.createAccountSet(set); !created) {
            consoleErr() << created.error() << "\n";
            return 1;
        }
        consoleOut() << QStringLiteral("已新建账套“%1”（数据库 %2），管理员编号 %3。\n").arg(set.name, set.database, set.adminNumber);
        if (!set.ownLogin.isEmpty())
            consoleOut() << QStringLiteral("账套使用它自己的登录 %1，只拥有数据库 %2。\n")
                                .arg(set.ownLogin, set.database);
        return 0;
    }
    if (command == QLatin1String("add-user")) {
        bool groupOk = false;
        const int group = parser.value(QStringLiteral("group")).toInt(&groupOk);
        const QString account = parser.value(QStringLiteral("account"));
        const QString number = parser.value(QStringLiteral("number"));
        if (account.isEmpty() || number.isEmpty() || !groupOk)
            return usage(parser, QStringLiteral("add-user 需要 --account、--number 和有效的 --group。"));
        const auto added = admin.addUser(account, number, parser.value(QStringLiteral("user-name")),
                                         password(parser, QStringLiteral("user-password")), group);
        if (!added) {
            consoleErr() << added.error() << "\n";
            return 1;
        }
        consoleOut() << QStringLiteral("已在账套“%1”中增加用户 %2。\n").arg(account, number);
        return 0;
    }
    if (command == QLatin1String("list")) {
        const auto rows = admin.listAccountSets();
        if (!rows) {
            consoleErr() << rows.error() << "\n";
            return 1;
        }
        for (int i = 0; i < rows->rowCount(); ++i) {
            QStringList fields;
            for (const char *column : {"FId", "FNumber", "FName", "FHost", "FDataBase", "FUser"})
                fields << rows->value(i, rows->columnIndex(QLatin1String(column))).toString();
            consoleOut() << fields.join(QLatin1Char('\t')) << "\n";
        }
        return 0;
    }
    return usage(parser, QStringLiteral("未知命令“%1”。").arg(command));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-admin"));
    int code = 1;
    try {
        code = run(app);
    } catch (const ZQException &error) {
        consoleErr() << error.message() << "\n";
    }
    consoleOut().flush();
    consoleErr().flush();
    return code;
}
