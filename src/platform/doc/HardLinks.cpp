/*
 * Identifies a file by device and inode and finds the other hard-link names it had. linkedFileAt()
 * records the file before a save replaces it; otherNamesOf() then looks in its folder for names
 * that still lead to that inode.
 */
#include "platform/doc/HardLinks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vmk::platform {

LinkedFile linkedFileAt(const QString& path)
{
    LinkedFile file;
    file.path = QFileInfo(path).absoluteFilePath();
    struct stat st {};
    // A missing path, a failed stat or a non-regular file leaves links at 0, so hasOtherNames() is
    // false.
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        file.device = quint64(st.st_dev);
        file.inode = quint64(st.st_ino);
        file.links = quint64(st.st_nlink);
    }
    return file;
}

OtherNames otherNamesOf(const LinkedFile& file)
{
    OtherNames names;
    if (!file.hasOtherNames())
        return names;
    // The link count included the name the save replaced; with links 3, count is 2. found may hold
    // fewer than count.
    names.count = int(file.links - 1);
    // Only the file's own folder is looked through: finding every name of a file means reading the whole disk.
    const QDir folder = QFileInfo(file.path).dir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QString path = folder.filePath(name);
        struct stat st {};
        // lstat keeps symlinks out. The new file at file.path has another inode, so it is not
        // matched.
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
            && quint64(st.st_dev) == file.device && quint64(st.st_ino) == file.inode)
            names.found << path;
    }
    return names;
}

} // namespace vmk::platform
