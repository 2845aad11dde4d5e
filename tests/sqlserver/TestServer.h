#pragma once

#include "ConnectionSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTest>

// The T-SQL server that the SQL Server tests and the sign-in benchmark run against, named by the
// environment:
//
//   TARVO_TEST_SQLSERVER      "host,port;login;password", e.g. "127.0.0.1,1433;sa;Sa_Bbf_1433".
//                             The password is everything after the second ";". The host must be
//                             a loopback address: tests talk to this machine only.
//   TARVO_TEST_SQLSERVER_LOG  optional: the server's statement log (the test server's
//                             "tds-server.sh log"). Checks of what went over the wire need it.
//
// Without TARVO_TEST_SQLSERVER the tests skip with a message saying so.
class TestServer
{
public:
    enum class Found { Yes, NotConfigured, Invalid };

    static Found fromEnvironment(TestServer *server, QString *reason)
    {
        const QString spec = qEnvironmentVariable("TARVO_TEST_SQLSERVER").trimmed();
        if (spec.isEmpty()) {
            *reason = QStringLiteral("TARVO_TEST_SQLSERVER is not set, so no T-SQL server is at hand: "
                                     "skipped (set it to \"host,port;login;password\", see tests/sqlserver)");
            return Found::NotConfigured;
        }
        const int first = spec.indexOf(QLatin1Char(';'));
        const int second = first < 0 ? -1 : spec.indexOf(QLatin1Char(';'), first + 1);
        if (second < 0) {
            *reason = QStringLiteral("TARVO_TEST_SQLSERVER must read \"host,port;login;password\"");
            return Found::Invalid;
        }
        server->m_host = spec.left(first).trimmed();
        server->m_login = spec.mid(first + 1, second - first - 1).trimmed();
        server->m_password = spec.mid(second + 1);
        const QString address = server->m_host.section(QLatin1Char(','), 0, 0).trimmed();
        const bool loopback = address == QLatin1String("localhost") || address == QLatin1String("::1")
                              || address.startsWith(QLatin1String("127."));
        if (!loopback) {
            *reason = QStringLiteral("TARVO_TEST_SQLSERVER names %1: the tests talk to loopback "
                                     "addresses only").arg(address);
            return Found::Invalid;
        }
        server->m_logPath = qEnvironmentVariable("TARVO_TEST_SQLSERVER_LOG").trimmed();
        return Found::Yes;
    }

    QString host() const { return m_host; }
    QString login() const { return m_login; }
    QString password() const { return m_password; }
    QString logPath() const { return m_logPath; }

    Tarvo::Database::ConnectionSettings settings(const QString &database = QStringLiteral("master")) const
    {
        Tarvo::Database::ConnectionSettings settings;
        settings.host = m_host;
        settings.user = m_login;
        settings.password = m_password;
        settings.database = database;
        return settings;
    }

    // The settings string of the login window and of an account set.
    QString settingsString(const QString &database = QStringLiteral("master")) const
    {
        return QStringLiteral("User=%1;PassWord=%2;Host=%3;IsWinNT=False;DataBase=%4")
            .arg(m_login, m_password, m_host, database);
    }

    // A name no earlier run used, so that a rerun starts clean: lower case, at most 40 characters.
    static QString uniqueName(const QString &prefix)
    {
        static int serial = 0;
        return QStringLiteral("%1_%2_%3_%4")
            .arg(prefix)
            .arg(QCoreApplication::applicationPid())
            .arg(QDateTime::currentMSecsSinceEpoch() % 100000000, 0, 36)
            .arg(++serial)
            .toLower()
            .left(40);
    }

private:
    QString m_host;
    QString m_login;
    QString m_password;
    QString m_logPath;
};

// In initTestCase(): skips the whole program when no server is configured, fails when the
// variable is malformed.
#define TARVO_REQUIRE_SQLSERVER(server)                                                      \
    do {                                                                                     \
        QString reason_;                                                                     \
        switch (TestServer::fromEnvironment(&(server), &reason_)) {                          \
        case TestServer::Found::Yes:                                                         \
            break;                                                                           \
        case TestServer::Found::NotConfigured:                                               \
            QSKIP(qPrintable(reason_));                                                      \
        case TestServer::Found::Invalid:                                                     \
            QFAIL(qPrintable(reason_));                                                      \
        }                                                                                    \
    } while (false)
