#include "platform/doc/SafeSave.h"

#include "platform/doc/KeptOriginals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vmk::platform {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("vmk::platform::SafeSave", text); }

DocumentError writeError(const QString& targetPath, int err)
{
    const QString name = QFileInfo(targetPath).fileName();
    if (err == EACCES || err == EPERM || err == EROFS) {
        return {DocumentError::FileWriteNoPermission,
                tr("The file “%1” couldn’t be saved because you don’t have permission.").arg(name),
                tr("Try saving a copy to a different folder.")};
    }
    if (err == ENOSPC || err == EDQUOT) {
        return {DocumentError::FileWriteUnknown,
                tr("The file “%1” couldn’t be saved because there isn’t enough space.").arg(name),
                tr("Free some space or save a copy to a different disk.")};
    }
    return {DocumentError::FileWriteUnknown, tr("The file “%1” couldn’t be saved.").arg(name),
            tr("Try saving a copy to a different folder.")};
}

DocumentError changedError(const QString& targetPath)
{
    return {DocumentError::FileWriteUnknown,
            tr("The file “%1” couldn’t be saved because something else changed it or its folder meanwhile.")
                .arg(QFileInfo(targetPath).fileName()),
            tr("Try saving again, or save a copy to a different folder.")};
}

DocumentError foreignLinkError(const QString& targetPath)
{
    return {DocumentError::FileWriteNoPermission,
            tr("“%1” is a link someone else made in a folder others can change, so nothing was saved through it.")
                .arg(QFileInfo(targetPath).fileName()),
            tr("Save under a different name, or ask the link’s owner to remove it.")};
}

DocumentError notKeptError(const QString& targetPath)
{
    return {DocumentError::FileWriteUnknown,
            tr("The file “%1” couldn’t be saved because a copy of it as it was couldn’t be kept first.")
                .arg(QFileInfo(targetPath).fileName()),
            tr("Try saving a copy to a different folder.")};
}

// An open file descriptor, closed when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int f) : fd(f) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
bool sameContentStamp(const struct stat& a, const struct stat& b)
{
    return sameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec
        && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Someone other than the user may add, remove or swap entries in a folder of these permissions.
bool writableByOthers(const struct stat& folder)
{
    return folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Where a save lands: the folder, held open so that every later step names the same one, and the entry in
// it (as it was when the save began, when there was one).
struct Landing {
    Descriptor folder;
    QString folderPath;
    QByteArray name;
    bool exists = false;
    struct stat original {};
    bool shared = false;
    QString path() const { return QDir(folderPath).filePath(QFile::decodeName(name)); }
};

// Follows links at the target, only the user's own or those in folders only the user can change: each
// link is read through a descriptor of its own, so what is judged is what is followed.
MaybeError findLanding(const QString& targetPath, Landing* landing)
{
    const QFileInfo info(QFileInfo(targetPath).absoluteFilePath());
    QString folderPath = info.absolutePath();
    QByteArray name = QFile::encodeName(info.fileName());
    Descriptor folder(::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat {};
    for (int hops = 0;; ++hops) {
        if (folder.fd < 0 || ::fstat(folder.fd, &folderStat) != 0)
            return writeError(targetPath, errno);
        Descriptor entry(::openat(folder.fd, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.fd < 0) {
            if (errno != ENOENT)
                return writeError(targetPath, errno);
            break;
        }
        struct stat st {};
        if (::fstat(entry.fd, &st) != 0)
            return writeError(targetPath, errno);
        if (!S_ISLNK(st.st_mode)) {
            landing->exists = true;
            landing->original = st;
            break;
        }
        if (st.st_uid != ::geteuid() && writableByOthers(folderStat))
            return foreignLinkError(targetPath);
        char buffer[PATH_MAX];
        const ssize_t n = ::readlinkat(entry.fd, "", buffer, sizeof buffer);
        if (hops >= 40 || n <= 0 || n >= ssize_t(sizeof buffer))
            return writeError(targetPath, n < 0 ? errno : ELOOP);
        const QByteArray link(buffer, n);
        const qsizetype slash = link.lastIndexOf('/');
        name = link.mid(slash + 1);
        if (slash >= 0) {
            const QByteArray part = slash == 0 ? QByteArray("/") : link.left(slash);
            folderPath = QDir::cleanPath(QDir(folderPath).absoluteFilePath(QFile::decodeName(part)));
            folder = Descriptor(::openat(folder.fd, part.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
    }
    // The kernel's name for the folder, should a link's ".." have led elsewhere than the text says.
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(folder.fd)).constData(), buffer, sizeof buffer);
    if (n > 0 && n < ssize_t(sizeof buffer) && buffer[0] == '/')
        folderPath = QFile::decodeName(QByteArray(buffer, n));
    landing->folder = std::move(folder);
    landing->folderPath = folderPath;
    landing->name = name;
    landing->shared = writableByOthers(folderStat);
    return std::nullopt;
}

// A save that has not finished within this long is taken for one whose process was killed.
constexpr qint64 kStaleSaveSeconds = 3600;

// Short and of fixed length, so that any name the folder allows can be saved, and saying nothing of the
// document to others who can list the folder.
QByteArray temporaryName()
{
    return ".vmk-" + QByteArray::number(QRandomGenerator::system()->generate64() | (quint64(1) << 63), 16) + ".tmp";
}

bool isTemporaryName(const QString& name, const QString& targetName)
{
    static const QRegularExpression ours(QStringLiteral("^\\.vmk-[0-9a-f]{16}\\.tmp$"));
    if (ours.match(name).hasMatch())
        return true;
    // The name earlier versions gave: the document's own name inside it.
    const QRegularExpression earlier(QStringLiteral("^\\.%1\\.vmk-[0-9a-f]{8}\\.tmp$")
                                         .arg(QRegularExpression::escape(targetName)));
    return earlier.match(name).hasMatch();
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Copies the whole of `from` over `to` from its start and cuts `to` to that length.
bool copyWhole(int from, int to)
{
    struct stat st {};
    if (::fstat(from, &st) != 0)
        return false;
    loff_t in = 0;
    loff_t out = 0;
    while (in < st.st_size) {
        const ssize_t n = ::copy_file_range(from, &in, to, &out, size_t(st.st_size - in), 0);
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            return false;
        // No kernel copy between these two: through a buffer.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        while (in < st.st_size) {
            const ssize_t got = ::pread(from, buffer.data(), size_t(std::min<qint64>(buffer.size(), st.st_size - in)), in);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::pwrite(to, buffer.constData() + done, size_t(got - done), out);
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    return false;
                done += put;
                out += put;
            }
            in += got;
        }
    }
    return ::ftruncate(to, st.st_size) == 0 && ::fsync(to) == 0;
}

// One save, from its temporary file to the target replaced (or written in place).
class Save {
public:
    Save(const QString& targetPath, Landing& landing, const SafeSaveSteps& steps)
        : m_targetPath(targetPath), m_landing(landing), m_steps(steps)
    {
    }
    ~Save() { removeTemporary(); }

    // On the calling thread: the temporary file, the owner it can have, and the original kept when the
    // new bytes must go into it.
    MaybeError begin()
    {
        m_temporary = temporaryName();
        // Creating the file exclusively proves the folder is writable before any work is done, and that
        // nothing of anyone else's is in the way.
        m_file = Descriptor(::openat(m_landing.folder.fd, m_temporary.constData(),
                                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (m_file.fd < 0 || ::fstat(m_file.fd, &m_made) != 0)
            return writeError(m_targetPath, errno);
        m_created = true;
        const QString throughDescriptor = QStringLiteral("/proc/self/fd/%1").arg(m_file.fd);
        struct stat reached {};
        if (::stat(QFile::encodeName(throughDescriptor).constData(), &reached) == 0 && sameFile(reached, m_made))
            m_writePath = throughDescriptor;
        else if (!m_landing.shared)
            m_writePath = QDir(m_landing.folderPath).filePath(QFile::decodeName(m_temporary));
        else
            return writeError(m_targetPath, ENOTSUP);

        const struct stat& original = m_landing.original;
        m_mode = newFileMode();
        if (m_landing.exists && S_ISREG(original.st_mode)) {
            m_mode = original.st_mode & 07777;
            const uid_t owner = original.st_uid == m_made.st_uid ? uid_t(-1) : original.st_uid;
            const gid_t group = original.st_gid == m_made.st_gid ? gid_t(-1) : original.st_gid;
            if ((owner != uid_t(-1) || group != gid_t(-1)) && ::fchown(m_file.fd, owner, group) != 0)
                return openInPlace();
        }
        return std::nullopt;
    }

    // The file as it is, among the kept originals and flushed to disk, before anything is written into it.
    MaybeError keepOriginal()
    {
        if (!m_inPlace)
            return std::nullopt;
        if (m_steps.targetKept) {
            const QList<KeptOriginals::Version> versions = KeptOriginals::versionsOf(m_landing.path());
            m_keptPath = versions.isEmpty() ? QString() : versions.first().keptPath;
        }
        if (m_keptPath.isEmpty()) {
            const std::optional<KeptOriginals::Version> kept = KeptOriginals::keep(m_landing.path());
            struct stat now {};
            if (!kept || ::fstat(m_target.fd, &now) != 0 || !sameContentStamp(now, m_targetBefore) || kept->size != now.st_size)
                return notKeptError(m_targetPath);
            m_keptPath = kept->keptPath;
        }
        const Descriptor copy(::open(QFile::encodeName(m_keptPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (copy.fd < 0 || ::fsync(copy.fd) != 0)
            return notKeptError(m_targetPath);
        return std::nullopt;
    }

    // Possibly on a worker: write, flush and check the copy, then put it in place.
    MaybeError finish()
    {
        if (MaybeError error = m_steps.write(m_writePath))
            return error;
        if (::fsync(m_file.fd) != 0)
            return writeError(m_targetPath, errno);
        if (m_steps.verify) {
            if (MaybeError error = m_steps.verify(m_writePath))
                return error;
        }
        if (!m_inPlace && ::fchmod(m_file.fd, m_mode) != 0)
            return writeError(m_targetPath, errno);
        if (m_steps.beforeReplace) {
            if (MaybeError error = m_steps.beforeReplace())
                return error;
        }
        return m_inPlace ? writeInPlace() : replace();
    }

private:
    // The target stays the file it is, with its owner and group: it is written over through a descriptor.
    MaybeError openInPlace()
    {
        m_inPlace = true;
        m_target = Descriptor(::openat(m_landing.folder.fd, m_landing.name.constData(),
                                       O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (m_target.fd < 0)
            return errno == ELOOP ? changedError(m_targetPath) : writeError(m_targetPath, errno);
        if (::fstat(m_target.fd, &m_targetBefore) != 0 || !S_ISREG(m_targetBefore.st_mode)
            || !sameFile(m_targetBefore, m_landing.original))
            return changedError(m_targetPath);
        return std::nullopt;
    }

    bool stillAt(const QByteArray& name, const struct stat& file) const
    {
        struct stat entry {};
        return ::fstatat(m_landing.folder.fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(entry, file);
    }

    MaybeError replace()
    {
        if (!stillAt(m_temporary, m_made))
            return changedError(m_targetPath);
        if (::renameat(m_landing.folder.fd, m_temporary.constData(), m_landing.folder.fd, m_landing.name.constData()) != 0)
            return writeError(m_targetPath, errno);
        m_created = false;
        // Make the rename itself durable.
        ::fsync(m_landing.folder.fd);
        if (!stillAt(m_landing.name, m_made))
            return changedError(m_targetPath);
        return std::nullopt;
    }

    MaybeError writeInPlace()
    {
        struct stat now {};
        if (::fstat(m_target.fd, &now) != 0 || !sameContentStamp(now, m_targetBefore) || !stillAt(m_landing.name, now))
            return changedError(m_targetPath);
        if (copyWhole(m_file.fd, m_target.fd))
            return std::nullopt;
        const int err = errno;
        // The kept copy goes back where it came from; failing that, the message says where it is.
        DocumentError error = writeError(m_targetPath, err);
        const Descriptor copy(::open(QFile::encodeName(m_keptPath).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (copy.fd < 0 || !copyWhole(copy.fd, m_target.fd))
            error.recoverySuggestion = tr("The file as it was is kept at “%1”.").arg(m_keptPath);
        return error;
    }

    // Only while the entry is still the file this save made: nobody else's file is removed.
    void removeTemporary()
    {
        if (m_created && stillAt(m_temporary, m_made))
            ::unlinkat(m_landing.folder.fd, m_temporary.constData(), 0);
    }

    const QString& m_targetPath;
    Landing& m_landing;
    const SafeSaveSteps& m_steps;
    QByteArray m_temporary;
    Descriptor m_file;
    struct stat m_made {};
    bool m_created = false;
    QString m_writePath;
    QString m_keptPath;
    mode_t m_mode = 0600;
    bool m_inPlace = false;
    Descriptor m_target;
    struct stat m_targetBefore {};
};

void removeStaleIn(const Landing& landing)
{
    const QDir folder(landing.folderPath);
    const QString targetName = QFile::decodeName(landing.name);
    const qint64 cutoff = QDateTime::currentSecsSinceEpoch() - kStaleSaveSeconds;
    const QStringList names = folder.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isTemporaryName(name, targetName))
            continue;
        const QByteArray encoded = QFile::encodeName(name);
        struct stat st {};
        if (::fstatat(landing.folder.fd, encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || st.st_nlink != 1 || st.st_mtime > cutoff)
            continue;
        ::unlinkat(landing.folder.fd, encoded.constData(), 0);
    }
}

} // namespace

MaybeError writeBytesToFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return writeError(path, errno);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            return writeError(path, err);
        }
        written += n;
    }
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return writeError(path, err);
    }
    if (::close(fd) != 0)
        return writeError(path, errno);
    return std::nullopt;
}

void removeStaleSaveFiles(const QString& targetPath)
{
    Landing landing;
    if (!findLanding(targetPath, &landing))
        removeStaleIn(landing);
}

MaybeError safeSaveFile(const QString& targetPath, const SafeSaveSteps& steps)
{
    Landing landing;
    if (MaybeError error = findLanding(targetPath, &landing))
        return error;
    if (landing.exists && S_ISDIR(landing.original.st_mode))
        return writeError(targetPath, EISDIR);
    removeStaleIn(landing);

    Save save(targetPath, landing, steps);
    if (MaybeError error = save.begin())
        return error;
    if (steps.prepare) {
        if (MaybeError error = steps.prepare())
            return error;
    }
    if (!steps.write)
        return writeError(targetPath, EINVAL);
    if (MaybeError error = save.keepOriginal())
        return error;
    if (!steps.run)
        return save.finish();
    MaybeError result;
    steps.run([&] { result = save.finish(); });
    return result;
}

} // namespace vmk::platform
