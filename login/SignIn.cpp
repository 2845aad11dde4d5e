#include "SignIn.h"

#include "AccountSettingsLoader.h"
#include "LoginLog.h"
#include "ZQAccountConfigure.h"

#include "DBAccess.h"
#include "DataSet.h"
#include "Global.h"
#include "PasswordEncoding.h"
#include "ShellStatements.h"
#include "StringCodec.h"
#include "UserStatements.h"
#include "Values.h"
#include "Version.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

namespace Tarvo::Login {

const QStringList SignIn::DirectPackages{QStringLiteral("ZQCacheMgr.BPL"), QStringLiteral("ZQBillCommon.BPL"),
                                         QStringLiteral("ZQBusinessMgr.BPL")};
const QStringList SignIn::MidTierPackages{QStringLiteral("ZQBusinessMgr.BPL"), QStringLiteral("ZQCacheMgr.BPL"),
                                          QStringLiteral("ZQBillCommon.BPL")};

SignIn::SignIn(TGlobal &global, DataSet &adsTemp)
    : m_global(global)
    , m_adsTemp(adsTemp)
{}

IDBAccess &SignIn::access() const
{
    const std::shared_ptr<IDBAccess> access = m_global.GetDBAccess();
    if (!access)
        throw ZQException(QStringLiteral("数据访问组件未加载，无法连接账套数据库。"));
    return *access;
}

void SignIn::loadPackage(const QString &fileName)
{
    m_global.Load(m_global.GetAppPath() + fileName);
}

bool SignIn::databaseVersionAccepted()
{
    const QVariant stored = access().GetValue(Tarvo::Sql::versionQuery());
    const QString databaseVersion = ZQVarIsNull(stored) ? QStringLiteral("1.0.0.1") : stored.toString();
    return !(TVersion(databaseVersion) > TVersion(m_global.GetConfiguration().GetVersion()));
}

bool SignIn::findUser(const QString &userNumber, const QString &password)
{
    access().OpenDataSet(m_adsTemp, Tarvo::Sql::userQuery(userNumber, EncodeString(password)));
    if (!m_adsTemp.isEmpty())
        return true;
    // A user whose FSID is still in the earlier form (until tarvo-admin reencode has run): the
    // same query once more with that form. It can only match such a row, since no code of the
    // present form is one of the earlier form.
    const QString legacy = Tarvo::encodeStringLegacy(password);
    if (legacy == EncodeString(password))
        return false; // the empty password: one code in both forms
    access().OpenDataSet(m_adsTemp, Tarvo::Sql::userQuery(userNumber, legacy));
    if (m_adsTemp.isEmpty())
        return false;
    qCInfo(lcLogin) << "user" << userNumber
                    << "signed in with a password stored in the earlier form";
    return true;
}

TZQUser SignIn::userFromRow(const DataSet &row)
{
    TZQUser user;
    user.Number = row.fieldByName(QStringLiteral("FNumber")).toString();
    user.Name = row.fieldByName(QStringLiteral("FName")).toString();
    user.UserID = row.fieldByName(QStringLiteral("FUserID")).toInt();
    user.PrimaryGroupName = row.fieldByName(QStringLiteral("FPrimarygroupName")).toString();
    user.PrimaryGroup = row.fieldByName(QStringLiteral("FPrimarygroup")).toInt();
    user.DeptID = row.fieldByName(QStringLiteral("FDeptID")).toInt();
    user.DeptName = row.fieldByName(QStringLiteral("FDeptName")).toString();
    user.SonID = row.fieldByName(QStringLiteral("FSonID")).toInt();
    user.SonNumber = row.fieldByName(QStringLiteral("FSonNumber")).toString();
    user.IsAdmin = user.PrimaryGroup == 1;
    user.OwnBillOnly = row.fieldByName(QStringLiteral("FOwnBillOnly")).toBool();
    return user;
}

SignIn::Outcome SignIn::run(const Attempt &attempt, TZQAccountConfiguration &profile,
                            const QStringList &packagesAfterSettings, const std::function<void()> &afterCache)
{
    if (!databaseVersionAccepted()) {
        qCInfo(lcLogin) << "sign-in refused: the account set's database is newer than this client";
        return Outcome::DatabaseNewer;
    }
    if (!findUser(attempt.userNumber, attempt.password)) {
        qCInfo(lcLogin) << "sign-in refused: no user" << attempt.userNumber << "with that password";
        return Outcome::UnknownUser;
    }

    m_global.GetUser() = userFromRow(m_adsTemp);
    profile.storeLogin(attempt.userNumber, attempt.accountText);
    m_global.GetAccount().Name = attempt.accountName;

    loadPackage(QStringLiteral("ZQCache.BPL"));
    if (afterCache)
        afterCache();
    AccountSettingsLoader::LoadGeneralSettings(access(), m_adsTemp);
    AccountSettingsLoader::LoadICSettings(access(), m_adsTemp);
    for (const QString &package : packagesAfterSettings)
        loadPackage(package);
    return Outcome::SignedIn;
}

namespace {
int legacyCodes(const DataSet &rows, const QString &column)
{
    const int index = rows.columnIndex(column);
    int count = 0;
    for (int row = 0; index >= 0 && row < rows.rowCount(); ++row)
        count
            += StringCodec::formOf(rows.value(row, index).toString()) == StringCodec::Form::Legacy;
    return count;
}
} // namespace

QString SignIn::legacyPasswordHint(const DataSet *catalogue)
{
    if (!m_global.GetUser().IsAdmin)
        return {};
    DataSet users;
    try {
        access().OpenDataSet(users, Sql::Users::storedPasswordsQuery());
    } catch (const ZQException &error) {
        qCWarning(lcLogin) << "could not look for passwords in the earlier form:"
                           << error.message();
        return {};
    }
    QStringList where;
    if (const int count = legacyCodes(users, QStringLiteral("FSID")); count > 0)
        where << QStringLiteral("本账套的 %1 个用户密码").arg(count);
    if (const int count = catalogue ? legacyCodes(*catalogue, QStringLiteral("FPassWord")) : 0;
        count > 0)
        where << QStringLiteral("账套目录中的 %1 个数据库登录密码").arg(count);
    if (where.isEmpty())
        return {};
    qCInfo(lcLogin) << "passwords in the earlier form remain:" << where;
    return QStringLiteral(
               "还有密码以旧的加密形式保存：%1。旧的形式能被读到它的人解开，"
               "请在程序文件夹中运行“tarvo-admin reencode”，把它们改写为新的形式（密码本身不变）。")
        .arg(where.join(QStringLiteral("，")));
}

} // namespace Tarvo::Login
