#pragma once

// Names and limits of the channel protocol, shared by the client, the server and the notice
// port. docs/channel.md describes every message; keep the two in step.

#include <QLatin1StringView>
#include <QtGlobal>

namespace Tarvo::Channel::Protocol {

constexpr int Version = 2;

// Frame limits: a frame is a 4-byte big-endian payload length and the payload.
constexpr qint64 HeaderSize = 4;
constexpr qint64 SignOnFrameLimit = 16 * 1024;         // before sign-on, and on the notice port
constexpr qint64 DefaultFrameLimit = 16 * 1024 * 1024; // after sign-on, configurable

constexpr int ClientIdSize = 16;
// The secret a session's notice listener presents; random, issued in "signed-on".
constexpr int NoticeTokenSize = 32;
// The secret that lets a short connection of the workstation's stop its session's request
// ("cancel"); random, issued in "signed-on".
constexpr int CancelKeySize = 32;
constexpr int DefaultPort = 8095;

// Time-outs (milliseconds).
constexpr int ConnectTimeout = 5000;
constexpr int DefaultSignOnTimeout = 10000;
constexpr int DefaultIdleTimeout = 10 * 60 * 1000;
constexpr int DefaultRequestTimeout = 120 * 1000;
// Within the workstation's request time-out, so that it hears why its request failed.
constexpr int DefaultStatementTimeout = 100 * 1000;

// Releases of the workstation program: the most one release-chunk request may ask for.
constexpr qint64 MaxReleaseChunk = 1024 * 1024;

// Paging of query results.
constexpr int DefaultPageRows = 5000;
constexpr qint64 DefaultPageBytes = 1024 * 1024;

// Field names.
inline constexpr QLatin1StringView Type("type");
inline constexpr QLatin1StringView Id("id");

// Message types.
namespace Msg {
// workstation → server
inline constexpr QLatin1StringView SignOn("sign-on");
inline constexpr QLatin1StringView Proof("proof");
inline constexpr QLatin1StringView ListAccountSets("list-account-sets");
inline constexpr QLatin1StringView SelectAccountSet("select-account-set");
inline constexpr QLatin1StringView OpenCursor("open-cursor");
inline constexpr QLatin1StringView Fetch("fetch");
inline constexpr QLatin1StringView CloseCursor("close-cursor");
inline constexpr QLatin1StringView Scalar("scalar");
inline constexpr QLatin1StringView Execute("execute");
inline constexpr QLatin1StringView ServerTime("server-time");
inline constexpr QLatin1StringView PostNotice("post-notice");
inline constexpr QLatin1StringView Ping("ping");
inline constexpr QLatin1StringView NewestRelease("newest-release");
inline constexpr QLatin1StringView ReleaseChunk("release-chunk");
inline constexpr QLatin1StringView Workstation("workstation");
inline constexpr QLatin1StringView ListSessions("list-sessions");
// the first and only frame of a connection of its own
inline constexpr QLatin1StringView Cancel("cancel");
// server → workstation
inline constexpr QLatin1StringView Challenge("challenge");
inline constexpr QLatin1StringView SignedOn("signed-on");
inline constexpr QLatin1StringView AccountSets("account-sets");
inline constexpr QLatin1StringView Page("page");
inline constexpr QLatin1StringView Value("value");
inline constexpr QLatin1StringView Time("time");
inline constexpr QLatin1StringView Done("done");
inline constexpr QLatin1StringView Pong("pong");
inline constexpr QLatin1StringView Release("release");
inline constexpr QLatin1StringView Chunk("chunk");
inline constexpr QLatin1StringView Sessions("sessions");
inline constexpr QLatin1StringView Cancelled("cancelled");
inline constexpr QLatin1StringView Error("error");
// notice port
inline constexpr QLatin1StringView Listen("listen");
inline constexpr QLatin1StringView Listening("listening");
inline constexpr QLatin1StringView Bill("bill");
} // namespace Msg

// Error codes; those marked fatal are followed by the server closing the connection.
namespace Error {
inline constexpr QLatin1StringView Malformed("malformed");                    // fatal
inline constexpr QLatin1StringView FrameTooLarge("frame-too-large");          // fatal
inline constexpr QLatin1StringView OutOfState("out-of-state");                // fatal
inline constexpr QLatin1StringView UnsupportedVersion("unsupported-version"); // fatal
inline constexpr QLatin1StringView SignOnRefused("sign-on-refused");          // fatal
inline constexpr QLatin1StringView Throttled("throttled");                    // fatal
inline constexpr QLatin1StringView SignOnTimeout("sign-on-timeout");          // fatal
inline constexpr QLatin1StringView IdleTimeout("idle-timeout");               // fatal
inline constexpr QLatin1StringView Overloaded("overloaded");                  // fatal
inline constexpr QLatin1StringView OrganisationFull("organisation-full");     // fatal
inline constexpr QLatin1StringView
    Shutdown("shutdown"); // fatal without id; with id: request not run
inline constexpr QLatin1StringView UnknownClient("unknown-client"); // fatal (notice port)
inline constexpr QLatin1StringView SessionEnded("session-ended");   // fatal (notice port)
inline constexpr QLatin1StringView TlsRequired("tls-required");     // fatal: a plain peer on TLS
inline constexpr QLatin1StringView Failed("failed");                // the handler's reason
inline constexpr QLatin1StringView UnknownCursor("unknown-cursor");
inline constexpr QLatin1StringView TooManyCursors("too-many-cursors");
inline constexpr QLatin1StringView RowTooLarge("row-too-large");
inline constexpr QLatin1StringView StatementTimeout("statement-timeout");
inline constexpr QLatin1StringView Cancelled("cancelled"); // the workstation cancelled the request
} // namespace Error

} // namespace Tarvo::Channel::Protocol
