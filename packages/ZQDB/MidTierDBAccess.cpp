#include "MidTierDBAccess.h"

#include "ChannelClient.h"
#include "ChannelRowCursor.h"
#include "ChannelSettings.h"
#include "ShellStatements.h"
#include "SqlLiteral.h"
#include "ZQConfiguration.h"
#include "ZQException.h"

#include <QLoggingCategory>

using Tarvo::Channel::ChannelClient;
using Tarvo::Channel::ExecuteMode;
using Tarvo::Database::ChannelSettings;

namespace Tarvo::MidTier {

Q_LOGGING_CATEGORY(lcMidTier, "tarvo.dbaccess.midtier", QtWarningMsg)

namespace {
const QString kNotConnected = QStringLiteral("没有连接中间层服务器");
} // namespace

MidTierDBAccess::MidTierDBAccess(const TZQConfiguration &configuration)
    : m_configuration(configuration)
    , m_client(std::make_unique<ChannelClient>())
{}

MidTierDBAccess::~MidTierDBAccess() = default;

Tarvo::Result<> MidTierDBAccess::connect()
{
    const ChannelSettings channel = ChannelSettings::fromChannelString(m_channelString);
    const Tarvo::Result<quint16> port = channel.portNumber();
    if (!port)
        return Tarvo::failure(port.error());
    Tarvo::Channel::ClientSettings settings;
    settings.host = channel.host;
    settings.port = *port;
    settings.organisation = channel.organ;
    settings.pass = channel.organPass;
    settings.tls = m_configuration.channelTls();
    settings.caFile = m_configuration.channelCaFile();
    m_client->setSettings(settings);

    if (auto connected = m_client->connectToServer(); !connected) {
        qCWarning(lcMidTier).noquote() << "cannot sign on to" << channel.describe() << "-"
                                       << connected.error();
        switch (m_client->lastErrorKind()) {
        case ChannelClient::ErrorKind::SignOnRefused:
            return Tarvo::failure(
                QStringLiteral("中间层服务器 %1:%2 不接受组织机构“%3”或它的访问口令。"
                               "请在“高级选项”中检查组织机构和访问口令。")
                    .arg(channel.host, channel.port, channel.organ));
        default:
            break;
        }
        return Tarvo::failure(connected.error());
    }
    if (m_accountId) {
        if (auto selected = m_client->selectAccountSet(*m_accountId); !selected) {
            m_client->disconnectFromServer();
            return Tarvo::failure(selected.error());
        }
        // The user signs in on the new session as on the old one.
        if (!m_signInQuery.isEmpty()) {
            if (auto signedIn = m_client->query(m_signInQuery);
                !signedIn || signedIn->rows.isEmpty()) {
                m_client->disconnectFromServer();
                return Tarvo::failure(signedIn ? QStringLiteral("用户已不能登录该账套")
                                               : signedIn.error());
            }
            // Only informs the server's list of sessions: a refusal is no reason to fail.
            if (!m_workstation.isEmpty())
                m_client->setWorkstation(m_workstation);
        }
    }
    return {};
}

std::unique_ptr<IDBAccess> MidTierDBAccess::CreateSibling() const
{
    auto sibling = std::make_unique<MidTierDBAccess>(m_configuration);
    sibling->m_channelString = m_channelString;
    sibling->m_accountId = m_accountId;
    sibling->m_signInQuery = m_signInQuery;
    return sibling;
}

void MidTierDBAccess::CancelRunning()
{
    // The client is made with the layer and never replaced; its ticket is thread-safe.
    const std::optional<ChannelClient::CancelTicket> ticket = m_client->cancelTicket();
    if (!ticket)
        return; // nothing is being waited for (yet): the caller says it again
    if (const auto sent = ChannelClient::sendCancel(*ticket); !sent)
        qCWarning(lcMidTier).noquote() << "cannot cancel the request:" << sent.error();
}

Tarvo::Result<> MidTierDBAccess::ensureConnected()
{
    if (m_client->isConnected())
        return {};
    if (!m_open)
        return Tarvo::failure(kNotConnected);
    qCInfo(lcMidTier) << "connection to the application server was lost; connecting again";
    return connect();
}

void MidTierDBAccess::requireConnected()
{
    if (auto connected = ensureConnected(); !connected)
        throw ZQException(connected.error());
}

Tarvo::Result<> MidTierDBAccess::SetAccountID(int id)
{
    m_signInQuery.clear();
    if (!m_client->isConnected()) {
        m_accountId = id;
        return {};
    }
    if (auto selected = m_client->selectAccountSet(id); !selected)
        return Tarvo::failure(selected.error());
    m_accountId = id;
    return {};
}

bool MidTierDBAccess::GetConnected() const
{
    return m_client->isConnected();
}

Tarvo::Result<> MidTierDBAccess::SetConnected(bool connected)
{
    if (!connected) {
        m_open = false;
        m_accountId.reset();
        m_signInQuery.clear();
        m_workstation.clear();
        m_client->disconnectFromServer();
        return {};
    }
    if (m_client->isConnected())
        return {};
    auto opened = connect();
    m_open = bool(opened);
    return opened;
}

void MidTierDBAccess::SetConnectionString(const QString &text)
{
    m_channelString = text;
}

TZQChannel MidTierDBAccess::GetChannel() const
{
    // The host as configured, also before the first connection.
    const QString host = m_client->host().isEmpty()
                             ? ChannelSettings::fromChannelString(m_channelString).host
                             : m_client->host();
    return {host, m_client->clientId(), m_client->noticeToken()};
}

QDateTime MidTierDBAccess::GetDateTime()
{
    requireConnected();
    auto now = m_client->serverDateTime();
    if (!now)
        throw ZQException(now.error());
    return *now;
}

void MidTierDBAccess::OpenDataSet(DataSet &dataSet, const QString &sql)
{
    requireConnected();
    auto rows = m_client->query(sql);
    if (!rows)
        throw ZQException(rows.error());
    if (!rows->rows.isEmpty() && Tarvo::Sql::parseUserQuery(sql))
        m_signInQuery = sql;
    DataSet result;
    result.setColumns(rows->columns);
    for (Tarvo::Channel::Row &row : rows->rows)
        result.appendRow(std::move(row));
    dataSet = std::move(result);
}

std::unique_ptr<RowCursor> MidTierDBAccess::OpenCursor(const QString &sql)
{
    requireConnected();
    auto cursor = m_client->openCursor(sql, CursorPageRows);
    if (!cursor)
        throw ZQException(cursor.error());
    return std::make_unique<ChannelRowCursor>(std::move(*cursor), CursorPageRows);
}

Tarvo::Result<> MidTierDBAccess::SetWorkstation(const QString &computer)
{
    m_workstation = computer;
    if (auto connected = ensureConnected(); !connected)
        return connected;
    if (auto told = m_client->setWorkstation(computer); !told)
        return Tarvo::failure(told.error());
    return {};
}

Tarvo::Result<DataSet> MidTierDBAccess::ListSessions()
{
    if (auto connected = ensureConnected(); !connected)
        return Tarvo::failure(connected.error());
    auto sessions = m_client->listSessions();
    if (!sessions)
        return Tarvo::failure(sessions.error());
    DataSet result;
    result.setColumns(sessions->columns);
    for (Tarvo::Channel::Row &row : sessions->rows)
        result.appendRow(std::move(row));
    return result;
}

Tarvo::Result<> MidTierDBAccess::ExecuteBatch(const QStringList &batches)
{
    if (auto connected = ensureConnected(); !connected)
        return connected;
    return m_client->execute(batches, ExecuteMode::EachInOrder);
}

Tarvo::Result<> MidTierDBAccess::ExecuteInTransaction(const QStringList &batches)
{
    if (auto connected = ensureConnected(); !connected)
        return connected;
    return m_client->execute(batches, ExecuteMode::OneTransaction);
}

TAccounts MidTierDBAccess::GetAccounts()
{
    requireConnected();
    auto sets = m_client->listAccountSets();
    if (!sets)
        throw ZQException(sets.error());
    TAccounts accounts;
    accounts.reserve(sets->size());
    for (const Tarvo::Channel::AccountSet &set : std::as_const(*sets))
        accounts.append({set.key, TAccount{set.number, set.name}});
    return accounts;
}

QVariant MidTierDBAccess::GetValue(const QString &sql)
{
    requireConnected();
    auto value = m_client->scalar(sql);
    if (!value)
        throw ZQException(value.error());
    return *value;
}

QString MidTierDBAccess::dateLiteral(const QDate &date) const
{
    const QString engine = m_client->serverEngine();
    if (engine == QLatin1String("sqlserver"))
        return Tarvo::Sql::sqlServerDateLiteral(date);
    if (engine == QLatin1String("embedded"))
        return Tarvo::Sql::isoDateLiteral(date);
    if (engine.isEmpty())
        throw ZQException(kNotConnected + QStringLiteral("，无法确定服务器数据库的日期写法"));
    throw ZQException(QStringLiteral("中间层服务器的数据库引擎“%1”不被本客户端支持").arg(engine));
}

} // namespace Tarvo::MidTier
