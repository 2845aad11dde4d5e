// Photographs the upgrader's window "系统升级" halfway through fetching a release: a throw-away
// installation at 1.0.0.1 and a release store holding 1.0.0.2, signed with a key made for the
// picture. Run under a display with a window manager (see CMakeLists.txt).
#include "QtChineseTexts.h"
#include "ReleaseStore.h"
#include "SigningKey.h"
#include "UpgradeRun.h"
#include "UpgradeWindow.h"
#include "VerifyingKey.h"
#include "ZQConfiguration.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace Tarvo::Release;

namespace {

bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The store, with a photograph of the window once about half of the release has arrived.
class PhotographingSource final : public ReleaseSource
{
public:
    PhotographingSource(const QString &storeFolder, QString picture)
        : m_store(storeFolder)
        , m_picture(std::move(picture))
    {}

    Tarvo::Result<std::optional<SignedManifest>> newestRelease() override
    {
        return m_store.newestRelease();
    }
    Tarvo::Result<QByteArray>
    readChunk(const QString &version, const QString &path, qint64 offset, qint64 length) override
    {
        m_chunks += 1;
        if (m_chunks == 14 && !m_taken) {
            m_taken = true;
            QTest::qWait(500); // let the window show the chunk before
            if (QWidget *window = QApplication::activeModalWidget()) {
                const QRect frame = window->frameGeometry();
                m_saved = window->screen()
                              ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                              .save(m_picture);
            }
        }
        return m_store.readChunk(version, path, offset, length);
    }
    bool saved() const { return m_saved; }

private:
    ReleaseStore m_store;
    QString m_picture;
    int m_chunks = 0;
    bool m_taken = false;
    bool m_saved = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const Tarvo::QtChineseTexts qtChineseTexts;
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    QTemporaryDir dir;
    const QString appFolder = dir.filePath(QStringLiteral("tarvo"));
    const QString build = dir.filePath(QStringLiteral("build-1.0.0.2"));
    Tarvo::Result<SigningKey> key = SigningKey::generate();
    if (!key)
        return 1;
    const QByteArray ini = "[General]\nConnectMode=1002\nVersion=1.0.0.1\n\n[Release]\nPublicKey="
                           + key->publicKey().toBase64() + "\n";
    bool written = writeFile(appFolder + QStringLiteral("/Tarvo.ini"), ini);
    const QList<std::pair<QString, qint64>> files{
        {QStringLiteral("Tarvo"), 900 * 1024},
        {QStringLiteral("libTarvoFramework.so"), 1200 * 1024},
        {QStringLiteral("ZQDB.BPL"), 1500 * 1024},
        {QStringLiteral("ZQCache.BPL"), 700 * 1024},
        {QStringLiteral("ZQBillCommon.BPL"), 600 * 1024},
        {QStringLiteral("ZQUpgrade.exe"), 300 * 1024},
    };
    for (const auto &[name, size] : files) {
        written = written
                  && writeFile(appFolder + QLatin1Char('/') + name, QByteArray(size / 2, '1'))
                  && writeFile(build + QLatin1Char('/') + name, QByteArray(size, '2'));
    }
    if (!written)
        return 1;
    const QString storeFolder = dir.filePath(QStringLiteral("store"));
    if (!ReleaseStore(storeFolder).publish(build, TVersion(QStringLiteral("1.0.0.2")), *key))
        return 1;

    PhotographingSource source(storeFolder, out.filePath(QStringLiteral("upgrader.png")));
    TZQConfiguration configuration(appFolder + QStringLiteral("/Tarvo.ini"));
    UpgradeRun run(appFolder, configuration, &source);
    Tarvo::Upgrader::UpgradeWindow window(run);
    window.exec();
    return source.saved() && configuration.GetVersion() == QLatin1String("1.0.0.2") ? 0 : 1;
}
