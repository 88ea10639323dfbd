#include "platform/doc/KeptOriginals.h"

#include "platform/services/RegularFile.h"
#include "platform/services/TempFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vmk::platform {

namespace {

QString g_folder;
const QString kRecordSuffix = QStringLiteral(".kept.json");

QString samePath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

bool writeRecord(const QString& recordPath, const KeptOriginals::Version& version)
{
    QJsonObject object;
    object.insert(QStringLiteral("original"), version.originalPath);
    object.insert(QStringLiteral("kept"), version.keptAt.toUTC().toString(Qt::ISODateWithMs));
    // Strings: an inode may not fit the double a JSON number is read into.
    if (version.device != 0 || version.inode != 0) {
        object.insert(QStringLiteral("device"), QString::number(version.device));
        object.insert(QStringLiteral("inode"), QString::number(version.inode));
    }
    if (!version.contentSha256.isEmpty())
        object.insert(QStringLiteral("sha256"), QString::fromLatin1(version.contentSha256));
    if (!version.keptSha256.isEmpty())
        object.insert(QStringLiteral("keptSha256"), QString::fromLatin1(version.keptSha256));
    QSaveFile file(recordPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

// Every kept copy with its record, in no particular order.
QList<std::pair<QString, KeptOriginals::Version>> allVersions()
{
    QList<std::pair<QString, KeptOriginals::Version>> out;
    const QDir dir(KeptOriginals::folder());
    for (const QFileInfo& record : dir.entryInfoList({QStringLiteral("*") + kRecordSuffix}, QDir::Files)) {
        QFile file(record.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        KeptOriginals::Version version;
        version.keptPath = record.absoluteFilePath().chopped(kRecordSuffix.size());
        version.originalPath = object.value(QStringLiteral("original")).toString();
        version.keptAt = QDateTime::fromString(object.value(QStringLiteral("kept")).toString(), Qt::ISODateWithMs);
        version.device = object.value(QStringLiteral("device")).toString().toULongLong();
        version.inode = object.value(QStringLiteral("inode")).toString().toULongLong();
        version.contentSha256 = object.value(QStringLiteral("sha256")).toString().toLatin1();
        version.keptSha256 = object.value(QStringLiteral("keptSha256")).toString().toLatin1();
        const QFileInfo kept(version.keptPath);
        if (!kept.exists() || version.originalPath.isEmpty() || !version.keptAt.isValid())
            continue;
        version.size = kept.size();
        out.append({record.absoluteFilePath(), version});
    }
    return out;
}

// The original's name as the kept copy carries it after the stamp and id: with the record's suffix and
// the ".XXXXXX" of the temporary file the record is written through, the whole must fit the longest name
// a folder allows. A longer one keeps its beginning and its extension,
// with "…" between; the id keeps such names apart, and the record holds the full path.
QString fittingName(const QString& name)
{
    constexpr qsizetype kNameMax = 255;
    constexpr qsizetype kPrefix = 25; // "yyyyMMdd-HHmmss-<8 hex> "
    constexpr qsizetype kSaveFileTemporary = 7; // QSaveFile writes "<record>.XXXXXX" first
    const qsizetype room = kNameMax - kPrefix - kRecordSuffix.size() - kSaveFileTemporary;
    if (QFile::encodeName(name).size() <= room)
        return name;
    const QString ellipsis = QStringLiteral("…");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString start = name.left(name.size() - extension.size());
    const qsizetype tail = QFile::encodeName(ellipsis + extension).size();
    while (!start.isEmpty() && QFile::encodeName(start).size() + tail > room) {
        start.chop(1);
        if (!start.isEmpty() && start.back().isHighSurrogate())
            start.chop(1);
    }
    return start + ellipsis + extension;
}

void removeVersion(const QString& recordPath, const KeptOriginals::Version& version)
{
    QFile::remove(version.keptPath);
    QFile::remove(recordPath);
}

bool sameFile(const KeptOriginals::Version& version, const KeptOriginals::File& file)
{
    return file.identified() && version.device == file.device && version.inode == file.inode;
}

// A copy is this file's to remove, or to follow to the file a save put in its place, when it was kept
// from the same file or under the same name.
bool ownedBy(const KeptOriginals::Version& version, const KeptOriginals::File& file)
{
    return version.originalPath == file.path || sameFile(version, file);
}

// The digest of the file at path, remembered for the file as it is (menus ask for the kept copies of a
// renamed file over and over).
QByteArray currentDigestOf(const QString& path)
{
    static std::mutex mutex;
    static QString lastPath;
    static struct stat lastStat {};
    static QByteArray lastDigest;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    const auto same = [&] {
        return lastPath == path && st.st_dev == lastStat.st_dev && st.st_ino == lastStat.st_ino
               && st.st_size == lastStat.st_size && st.st_mtim.tv_sec == lastStat.st_mtim.tv_sec
               && st.st_mtim.tv_nsec == lastStat.st_mtim.tv_nsec;
    };
    {
        const std::lock_guard lock(mutex);
        if (same())
            return lastDigest;
    }
    const QByteArray digest = KeptOriginals::digestOf(path);
    const std::lock_guard lock(mutex);
    lastPath = path;
    lastStat = st;
    lastDigest = digest;
    return digest;
}

} // namespace

QString KeptOriginals::folder()
{
    if (!g_folder.isEmpty())
        return g_folder;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("Originals"));
}

void KeptOriginals::setFolder(const QString& folder) { g_folder = folder; }

std::optional<KeptOriginals::Version> KeptOriginals::keep(const QString& originalPath)
{
    const QFileInfo source(originalPath);
    if (!source.isFile() || !makePrivateFolder(folder()))
        return std::nullopt;
    Version version;
    version.originalPath = samePath(originalPath);
    version.keptAt = QDateTime::currentDateTimeUtc();
    // The name shows what it is to someone looking in the folder; the id keeps names apart.
    const QString stamp = version.keptAt.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    version.keptPath = QDir(folder()).filePath(QStringLiteral("%1-%2 %3").arg(stamp, id, fittingName(source.fileName())));
    if (!createExclusiveFile(version.keptPath))
        return std::nullopt;
    // Read as a document is: a pipe put at the path since it was looked at doesn't hold up the save.
    const RegularFileRead in = readRegularFile(originalPath);
    QFile out(version.keptPath);
    bool ok = in.ok() && out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(in.data) == in.data.size();
    ok = ok && out.flush();
    out.close();
    const File file = fileAt(originalPath);
    version.device = file.device;
    version.inode = file.inode;
    version.contentSha256 = QCryptographicHash::hash(in.data, QCryptographicHash::Sha256).toHex();
    version.keptSha256 = version.contentSha256;
    if (!ok || !writeRecord(version.keptPath + kRecordSuffix, version)) {
        QFile::remove(version.keptPath);
        return std::nullopt;
    }
    version.size = QFileInfo(version.keptPath).size();
    prune();
    return version;
}

KeptOriginals::File KeptOriginals::fileAt(const QString& path)
{
    File file;
    file.path = samePath(path);
    struct stat st {};
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        file.device = quint64(st.st_dev);
        file.inode = quint64(st.st_ino);
    }
    return file;
}

QList<KeptOriginals::Version> KeptOriginals::versionsOf(const QString& path)
{
    const File file = fileAt(path);
    QList<Version> out;
    QByteArray digest; // read once, and only for a file that was renamed since
    for (const auto& entry : allVersions()) {
        const Version& version = entry.second;
        const bool sameName = version.originalPath == file.path;
        const bool same = sameFile(version, file);
        // A record that knows only the name goes by the name. Otherwise the file and its name both agree, or
        // one of them and the content: a renamed file (not another one on a reused inode), or one another
        // program put back under the name as it was.
        bool mine = (version.device == 0 && version.inode == 0) ? sameName : same && sameName;
        if (!mine && (same || sameName) && !version.contentSha256.isEmpty()) {
            if (digest.isEmpty())
                digest = currentDigestOf(file.path);
            mine = !digest.isEmpty() && digest == version.contentSha256;
        }
        if (mine)
            out.append(version);
    }
    std::sort(out.begin(), out.end(), [](const Version& a, const Version& b) { return a.keptAt > b.keptAt; });
    return out;
}

bool KeptOriginals::hasVersionsOf(const File& file)
{
    const auto versions = allVersions();
    return std::any_of(versions.begin(), versions.end(), [&](const auto& entry) { return ownedBy(entry.second, file); });
}

int KeptOriginals::forget(const File& file, const QByteArray& heldSha256)
{
    int removed = 0;
    for (const auto& [record, version] : allVersions()) {
        // A record that knows only the name has no digest of its copy: the copy is read.
        const auto holds = [&, &version = version] {
            return version.keptSha256.isEmpty() ? digestOf(version.keptPath) == heldSha256
                                                : version.keptSha256 == heldSha256;
        };
        if (!ownedBy(version, file) && (heldSha256.isEmpty() || !holds()))
            continue;
        removeVersion(record, version);
        removed += QFileInfo::exists(version.keptPath) ? 0 : 1;
    }
    return removed;
}

void KeptOriginals::followMove(const File& from, const QString& to)
{
    const File moved = fileAt(to);
    for (auto [record, version] : allVersions()) {
        if (!ownedBy(version, from))
            continue;
        version.originalPath = moved.path;
        // A move to another disk is a copy: a new inode, the same content.
        if (moved.identified()) {
            version.device = moved.device;
            version.inode = moved.inode;
        }
        writeRecord(record, version);
    }
}

void KeptOriginals::followReplacement(const File& replaced, const QString& path, const QByteArray& contentSha256)
{
    const File now = fileAt(path);
    for (auto [record, version] : allVersions()) {
        if (!ownedBy(version, replaced))
            continue;
        version.originalPath = now.path;
        version.device = now.device;
        version.inode = now.inode;
        version.contentSha256 = contentSha256;
        writeRecord(record, version);
    }
}

QByteArray KeptOriginals::digestOf(const QString& path)
{
    // Opened without waiting for a writer and looked at before reading: only a regular file is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0;
        if (n <= 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
    ::close(fd);
    return ok ? hash.result().toHex() : QByteArray();
}

void KeptOriginals::prune(int maxAgeDays, qint64 maxTotalBytes)
{
    auto versions = allVersions();
    std::sort(versions.begin(), versions.end(),
              [](const auto& a, const auto& b) { return a.second.keptAt > b.second.keptAt; });
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-maxAgeDays);
    qint64 total = 0;
    for (qsizetype i = 0; i < versions.size(); ++i) {
        const auto& [record, version] = versions[i];
        total += version.size;
        const bool newest = i == 0;
        if (!newest && (version.keptAt < oldest || total > maxTotalBytes))
            removeVersion(record, version);
    }
}

} // namespace vmk::platform
