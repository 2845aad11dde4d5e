// tarvo-release: the publisher's signing key and the checks of a release store. For whoever
// publishes releases of a site (publishing itself is `tarvo-appserver publish FOLDER`, which
// puts the release where the server serves it). Every failure is one line on stderr and a
// non-zero exit. The private key is read from the file named and never printed.
#include "ConsoleStreams.h"
#include "ReleaseStore.h"
#include "SigningKey.h"
#include "VerifyingKey.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>


using namespace Tarvo::Release;

using Tarvo::consoleErr;
using Tarvo::consoleOut;

namespace {

int fail(const QString &message)
{
    consoleErr() << message << "\n";
    return 1;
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
        "Tarvo 版本发布工具\n\n"
        "命令：\n"
        "  keygen  FILE     生成发布用的私钥文件 FILE（只有所有者可读），并输出它的公钥：\n"
        "                   即程序文件夹中 ReleaseKey.pub 的内容（构建时用 -DTARVO_RELEASE_PUBLIC_KEY，\n"
        "                   已安装的工作站用 tarvo-admin release-key 设置）\n"
        "  public-key       输出 --private-key 对应的公钥（ReleaseKey.pub 的内容）\n"
        "  verify           按 --public-key 校验 --store 中的版本（--version，缺省为全部）\n"
        "  list             列出 --store 中的版本\n\n"
        "发布新版本用 tarvo-appserver publish 文件夹 --version 版本号。"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("keygen | public-key | verify | list"));
    parser.addOptions({
        {QStringLiteral("private-key"),
         QStringLiteral("发布者的私钥文件（PEM）"),
         QStringLiteral("file")},
        {QStringLiteral("public-key"),
         QStringLiteral("公钥（base64，同 ReleaseKey.pub 的内容）"),
         QStringLiteral("key")},
        {QStringLiteral("store"),
         QStringLiteral("发布目录（应用服务器配置中指定的文件夹）"),
         QStringLiteral("folder")},
        {QStringLiteral("version"),
         QStringLiteral("版本号，四段数字，如 1.0.0.2"),
         QStringLiteral("version")},
    });
    parser.process(app);

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usage(parser, QStringLiteral("请给出一个命令。"));
    const QString command = positional.first();
    // The text of the key file, ReleaseKey.pub: `public-key > FOLDER/ReleaseKey.pub` makes one.
    const auto keyFileText = [](const QByteArray &raw) {
        return QString::fromLatin1(VerifyingKey::fromRaw(raw)->toFileText());
    };

    if (command == QLatin1String("keygen")) {
        if (positional.size() != 2)
            return usage(parser, QStringLiteral("keygen 需要私钥文件名。"));
        Tarvo::Result<SigningKey> key = SigningKey::generate();
        if (!key)
            return fail(key.error());
        if (Tarvo::Result<> written = key->writePemFile(positional.at(1)); !written)
            return fail(written.error());
        consoleOut() << keyFileText(key->publicKey());
        return 0;
    }

    if (command == QLatin1String("public-key")) {
        if (!parser.isSet(QStringLiteral("private-key")))
            return usage(parser, QStringLiteral("请用 --private-key 给出私钥文件。"));
        Tarvo::Result<SigningKey> key
            = SigningKey::fromPemFile(parser.value(QStringLiteral("private-key")));
        if (!key)
            return fail(key.error());
        consoleOut() << keyFileText(key->publicKey());
        return 0;
    }

    if (!parser.isSet(QStringLiteral("store")))
        return usage(parser, QStringLiteral("请用 --store 给出发布目录。"));
    ReleaseStore store(parser.value(QStringLiteral("store")));

    if (command == QLatin1String("list")) {
        for (const TVersion &version : store.versions())
            consoleOut() << version.toString() << "\n";
        return 0;
    }

    if (command == QLatin1String("verify")) {
        Tarvo::Result<VerifyingKey> key
            = VerifyingKey::fromBase64(parser.value(QStringLiteral("public-key")));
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
                consoleOut() << QStringLiteral("%1：签名和 %2 个文件都正确。\n")
                                    .arg(version.toString(), QString::number(checked->files().size()));
            } else {
                ++failures;
                consoleErr() << version.toString() << QStringLiteral("：") << checked.error().message
                      << "\n";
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
