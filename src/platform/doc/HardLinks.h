#pragma once

#include <QString>
#include <QStringList>

namespace vmk::platform {

// A file that may have more than one name (hard links). A save puts a new file in place of the one at its
// path; the file's other names keep the old one, content and all.
struct LinkedFile {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    quint64 links = 0; // 0 when nothing was there
    bool hasOtherNames() const { return links > 1; }
};
LinkedFile linkedFileAt(const QString& path);

// The names a save left holding the old file: how many there are, and those found (absolute paths, those
// in the file's own folder; the others may be anywhere on the same disk).
struct OtherNames {
    int count = 0;
    QStringList found;
    bool isEmpty() const { return count == 0; }
};
// Once the save put its file at file.path: the names that still lead to the file that was there.
OtherNames otherNamesOf(const LinkedFile& file);

} // namespace vmk::platform
