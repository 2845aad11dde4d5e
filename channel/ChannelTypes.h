#pragma once

// Plain values that travel over the channel. They hold no behaviour; the data-access layer maps
// them to its own types (a RowSet to a DataSet, an AccountSet to a TAccount).

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace Tarvo::Channel {

// One row of a result: one value per column. Null is a null QVariant; the other values are
// bool, qlonglong, double, QString, QByteArray or QDateTime.
using Row = QList<QVariant>;

struct RowSet
{
    QStringList columns;
    QList<Row> rows;
};

// One account set the server offers.
struct AccountSet
{
    int key = 0;
    QString number;
    QString name;

    friend bool operator==(const AccountSet &, const AccountSet &) = default;
};

// A bill announced to a user: bill type id, the bill's internal id and its number.
struct BillNotice
{
    int tranType = 0;
    int interId = 0;
    QString billNo;

    friend bool operator==(const BillNotice &, const BillNotice &) = default;
};

// A release of the workstation program as the server offers it: the manifest's exact bytes and
// the publisher's signature of them (empty when the release has none). The channel only carries
// them; the workstation checks them.
struct PublishedRelease
{
    QByteArray manifest;
    QByteArray signature;

    friend bool operator==(const PublishedRelease &, const PublishedRelease &) = default;
};

// How a list of batches runs.
enum class ExecuteMode {
    EachInOrder,    // in order, stopping at the first failure; earlier batches stay done
    OneTransaction, // all in one transaction, rolled back when one fails
};

// What the server knows of a signed-on session.
struct SessionInfo
{
    quint64 sessionId = 0;
    QByteArray clientId;
    QString organisation; // NFKC-normalised
    QHostAddress peer;
    std::optional<int> accountSet; // none until one is selected
    QString user;                  // the signed-in shell user's number; empty until one has
    QByteArray noticeToken;        // what the session's notice listener must present
};

} // namespace Tarvo::Channel
