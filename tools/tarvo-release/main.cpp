// tarvo-release: makes the publisher's signing key, publishes a folder as a signed release into
// a release store, and checks stored releases. For whoever publishes releases of a site; the
// application server serves the store to the workstations' upgrader. Every failure is one line
// on stderr and a non-zero exit; a failed publish leaves the store as it was. The private key
// is read from the file named and never printed.
#include "ReleaseStore.h"
#include "SigningKey.h"
#include "VerifyingKey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

using namespace Tarvo::Release;

namespace {

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int fail(const QString &message)
{
    err() << message << "\n";
    return 1;
}

int usage(const QCommandLineParser &parser, const QString &message)
{
    err() << message << "\n\n" << parser.helpText();
    return 2;
}

int run(QCoreApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Tarvo 版本发布工具\n\n"
        "命令：\n"
        "  keygen  FILE     生成发布用的私钥文件 FILE（只有所有者可读），并输出各工作站\n"
        "                   Tarvo.ini 中 [Release] 一节要写的 PublicKey= 一行\n"
        "  public-key       输出 --private-key 对应的 PublicKey= 一行\n"
        "  publish FOLDER   把文件夹 FOLDER 中的程序文件作为 --version 版本签名后放入 --store\n"
        "  verify           按 --public-key 校验 --store 中的版本（--version，缺省为全部）\n"
        "  list             列出 --store 中的版本"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("keygen | public-key | publish | verify | list"));
    parser.addOptions({
        {QStringLiteral("private-key"), QStringLiteral("发布者的私钥文件（PEM）"), QStringLiteral("file")},
        {QStringLiteral("public-key"), QStringLiteral("公钥（base64，同 Tarvo.ini 的 [Release] PublicKey）"), QStringLiteral("key")},
        {QStringLiteral("store"), QStringLiteral("发布目录（应用服务器配置中指定的文件夹）"), QStringLiteral("folder")},
        {QStringLiteral("version"), QStringLiteral("版本号，四段数字，如 1.0.0.2"), QStringLiteral("version")},
    });
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usage(parser, QStringLiteral("请给出一个命令。"));
    const QString command = positional.first();
    const auto publicKeyLine = [](const QByteArray &raw) {
        return VerifyingKey::configurationKey().section(QLatin1Char('/'), 1) + QLatin1Char('=')
               + QString::fromLatin1(raw.toBase64());
    };

    if (command == QLatin1String("keygen")) {
        if (positional.size() != 2)
            return usage(parser, QStringLiteral("keygen 需要私钥文件名。"));
        Tarvo::Result<SigningKey> key = SigningKey::generate();
        if (!key)
            return fail(key.error());
        if (Tarvo::Result<> written = key->writePemFile(positional.at(1)); !written)
            return fail(written.error());
        out() << "[Release]\n" << publicKeyLine(key->publicKey()) << "\n";
        return 0;
    }

    if (command == QLatin1String("public-key") || command == QLatin1String("publish")) {
        if (!parser.isSet(QStringLiteral("private-key")))
            return usage(parser, QStringLiteral("请用 --private-key 给出私钥文件。"));
        Tarvo::Result<SigningKey> key = SigningKey::fromPemFile(parser.value(QStringLiteral("private-key")));
        if (!key)
            return fail(key.error());
        if (command == QLatin1String("public-key")) {
            out() << publicKeyLine(key->publicKey()) << "\n";
            return 0;
        }
        if (positional.size() != 2 || !parser.isSet(QStringLiteral("store"))
            || !parser.isSet(QStringLiteral("version")))
            return usage(parser, QStringLiteral("publish 需要 --store、--version 和要发布的文件夹。"));
        ReleaseStore store(parser.value(QStringLiteral("store")));
        const Tarvo::Result<ReleaseStore::Published> published
            = store.publish(positional.at(1), TVersion(parser.value(QStringLiteral("version"))), *key);
        if (!published)
            return fail(published.error());
        for (const QString &skipped : published->skipped)
            out() << QStringLiteral("未发布（属于站点）：%1\n").arg(skipped);
        out() << QStringLiteral("已发布版本 %1：%2 个文件，共 %3 字节。\n")
                     .arg(published->manifest.version().toString())
                     .arg(published->manifest.files().size())
                     .arg(published->manifest.totalSize());
        return 0;
    }

    if (!parser.isSet(QStringLiteral("store")))
        return usage(parser, QStringLiteral("请用 --store 给出发布目录。"));
    ReleaseStore store(parser.value(QStringLiteral("store")));

    if (command == QLatin1String("list")) {
        for (const TVersion &version : store.versions())
            out() << version.toString() << "\n";
        return 0;
    }

    if (command == QLatin1String("verify")) {
        Tarvo::Result<VerifyingKey> key = VerifyingKey::fromBase64(parser.value(QStringLiteral("public-key")));
        if (!key)
            return fail(key.error());
        QList<TVersion> versions = store.versions();
        if (parser.isSet(QStringLiteral("version")))
            versions = {TVersion(parser.value(QStringLiteral("version")))};
        if (versions.isEmpty())
            return fail(QStringLiteral("发布目录中没有版本。"));
        int failures = 0;
        for (const TVersion &version : versions) {
            const UpgradeResult<ReleaseManifest> checked = store.verify(version, *key);
            if (checked) {
                out() << QStringLiteral("%1：签名和 %2 个文件都正确。\n").arg(version.toString()).arg(checked->files().size());
            } else {
                ++failures;
                err() << version.toString() << QStringLiteral("：") << checked.error().message << "\n";
            }
        }
        return failures == 0 ? 0 : 1;
    }
    return usage(parser, QStringLiteral("未知的命令“%1”。").arg(command));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-release"));
    return run(app);
}
