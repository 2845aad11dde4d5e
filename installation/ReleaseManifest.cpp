#include "ReleaseManifest.h"

#include "InstalledRelease.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace Tarvo::Release {

namespace {
const QString kFormat = QStringLiteral("format");
const QString kProduct = QStringLiteral("product");
const QString kVersion = QStringLiteral("version");
const QString kFiles = QStringLiteral("files");
const QString kPath = QStringLiteral("path");
const QString kSize = QStringLiteral("size");
const QString kSha256 = QStringLiteral("sha256");
const QString kExecutable = QStringLiteral("executable");
const QString kProductName = QStringLiteral("Tarvo");

// Sizes travel as JSON numbers, which hold whole numbers exactly up to 2^53.
constexpr qint64 MaxSize = qint64(1) << 53;
constexpr qsizetype MaxPathLength = 240;

bool isLowerHex(const QString &text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
              || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

QString invalid(const QString &why)
{
    return QStringLiteral("升级包的清单格式不正确：%1。").arg(why);
}

} // namespace

ReleaseManifest::ReleaseManifest(TVersion version, QList<ReleaseFile> files)
    : m_version(std::move(version))
    , m_files(std::move(files))
{}

const ReleaseFile *ReleaseManifest::file(const QString &path) const
{
    for (const ReleaseFile &file : m_files) {
        if (file.path == path)
            return &file;
    }
    return nullptr;
}

qint64 ReleaseManifest::totalSize() const
{
    qint64 total = 0;
    for (const ReleaseFile &file : m_files)
        total += file.size;
    return total;
}

QByteArray ReleaseManifest::toJson() const
{
    QJsonArray files;
    for (const ReleaseFile &file : m_files) {
        files.append(QJsonObject{{kPath, file.path},
                                 {kSize, double(file.size)},
                                 {kSha256, QString::fromLatin1(file.sha256.toHex())},
                                 {kExecutable, file.executable}});
    }
    const QJsonObject root{{kFormat, Format},
                           {kProduct, kProductName},
                           {kVersion, m_version.toString()},
                           {kFiles, files}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Result<ReleaseManifest> ReleaseManifest::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failure(invalid(QStringLiteral("不是 JSON 对象")));
    const QJsonObject root = document.object();
    const QSet<QString> rootKeys{kFormat, kProduct, kVersion, kFiles};
    for (const QString &key : root.keys()) {
        if (!rootKeys.contains(key))
            return failure(invalid(QStringLiteral("未知的字段“%1”").arg(key)));
    }
    if (root.value(kFormat) != QJsonValue(Format))
        return failure(invalid(QStringLiteral("不支持的格式版本")));
    if (root.value(kProduct) != QJsonValue(kProductName))
        return failure(invalid(QStringLiteral("不是本系统的升级包")));
    const TVersion version(root.value(kVersion).toString());
    if (!root.value(kVersion).isString() || !version.isValid()
        || version.toString() != root.value(kVersion).toString())
        return failure(invalid(QStringLiteral("版本号应为四段数字，如 1.0.0.2")));
    if (!root.value(kFiles).isArray())
        return failure(invalid(QStringLiteral("缺少文件列表")));

    QList<ReleaseFile> files;
    QSet<QString> seen;
    const QSet<QString> fileKeys{kPath, kSize, kSha256, kExecutable};
    for (const QJsonValue &value : root.value(kFiles).toArray()) {
        if (!value.isObject())
            return failure(invalid(QStringLiteral("文件项不是对象")));
        const QJsonObject entry = value.toObject();
        for (const QString &key : entry.keys()) {
            if (!fileKeys.contains(key))
                return failure(invalid(QStringLiteral("文件项有未知的字段“%1”").arg(key)));
        }
        ReleaseFile file;
        file.path = entry.value(kPath).toString();
        if (const QString problem = pathProblem(file.path); !problem.isEmpty())
            return failure(invalid(problem));
        if (seen.contains(file.path.toLower()))
            return failure(invalid(QStringLiteral("文件“%1”出现了两次").arg(file.path)));
        seen.insert(file.path.toLower());

        const double size = entry.value(kSize).toDouble(-1);
        if (!entry.value(kSize).isDouble() || size < 0 || size > double(MaxSize)
            || size != double(qint64(size)))
            return failure(invalid(QStringLiteral("文件“%1”的大小不正确").arg(file.path)));
        file.size = qint64(size);

        const QString hash = entry.value(kSha256).toString();
        if (hash.size() != 64 || !isLowerHex(hash))
            return failure(invalid(QStringLiteral("文件“%1”的校验值不正确").arg(file.path)));
        file.sha256 = QByteArray::fromHex(hash.toLatin1());

        if (!entry.value(kExecutable).isBool())
            return failure(invalid(QStringLiteral("文件“%1”缺少可执行标记").arg(file.path)));
        file.executable = entry.value(kExecutable).toBool();
        files.append(file);
    }
    if (files.isEmpty())
        return failure(invalid(QStringLiteral("文件列表是空的")));
    return ReleaseManifest(version, files);
}

const QStringList &ReleaseManifest::reservedNames()
{
    static const QStringList names{
        QStringLiteral("Tarvo.ini"),
        QStringLiteral("Modules.ini"),
        QStringLiteral("Data"),
        QStringLiteral("Profile"),
        InstalledRelease::manifestFileName(),
        InstalledRelease::signatureFileName(),
        InstalledRelease::versionFileName(),
    };
    return names;
}

QString ReleaseManifest::pathProblem(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("文件路径为空");
    if (path.size() > MaxPathLength)
        return QStringLiteral("文件路径“%1…”过长").arg(path.left(40));
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return QStringLiteral("文件路径“%1”含有不允许的字符").arg(path);
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // Windows drops trailing blanks and dots, so "a." and "a" would be one file there.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.endsWith(QLatin1Char(' ')) || part.endsWith(QLatin1Char('.')))
            return QStringLiteral("文件路径“%1”不是程序文件夹里的相对路径").arg(path);
    }
    for (const QString &reserved : reservedNames()) {
        if (parts.first().compare(reserved, Qt::CaseInsensitive) == 0)
            return QStringLiteral("“%1”属于站点或安装记录，不能由升级包改动").arg(path);
    }
    return {};
}

} // namespace Tarvo::Release
