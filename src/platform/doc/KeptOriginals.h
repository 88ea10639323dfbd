#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace vmk::platform {

// Files as they were when a document was opened, kept in the application's data folder before the first
// time a change is written over them, so the user can go back even after changes were saved in place.
// Each kept file sits in a private folder (0700) as a private copy (0600) next to a small record of where
// it came from. Kept files older than kMaxAgeDays go, and the oldest go first while all together exceed
// kMaxTotalBytes (the newest one always stays).
//
// A kept copy belongs to a file, not to a name: its record holds the file's device and inode and a digest
// of the file's content, and follows the file through renames, moves and the application's own saves
// (each of which puts a new inode in place); it also holds the digest of the copy itself. Records written
// before that knew only the name; they are matched by name until the application next saves that file,
// which gives them its identity.
class KeptOriginals {
public:
    static constexpr int kMaxAgeDays = 30;
    static constexpr qint64 kMaxTotalBytes = qint64(512) * 1024 * 1024;

    // A file as the application last saw it: its name and, when known, which file it is.
    struct File {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
        bool identified() const { return device != 0 || inode != 0; }
    };
    // The file at path now (without an identity when nothing is there).
    static File fileAt(const QString& path);

    struct Version {
        QString keptPath;      // the copy
        QString originalPath;  // the file it was copied from, by the name it was last seen under
        QDateTime keptAt;
        qint64 size = 0;
        // Which file it belongs to, and the digest (SHA-256, hex) of that file's content as last seen;
        // all empty for a record that knows only the name.
        quint64 device = 0;
        quint64 inode = 0;
        QByteArray contentSha256;
        // The digest of the copy itself; empty in a record that knows only the name.
        QByteArray keptSha256;
    };

    // "Originals" in the application's data folder, unless a test pointed it elsewhere.
    static QString folder();
    static void setFolder(const QString& folder);

    // Copies originalPath as it is now; nothing when it could not be copied.
    static std::optional<Version> keep(const QString& originalPath);
    // The kept copies of the file at path, newest first: those of the same file under the same name, and
    // those where only the file or only the name agrees but the content is still as last seen (a file
    // renamed since, not another on a reused inode). Records that know only the name go by the name.
    static QList<Version> versionsOf(const QString& path);
    // Whether any kept copy belongs to the file or was kept under its name.
    static bool hasVersionsOf(const File& file);
    // Removes every kept copy of the file, with its record: those of the same file under whatever name,
    // those kept under its name, and, given the digest of content the file held, every copy holding just
    // that (kept from another name of it, say). Only copies this folder's records name go. Answers how many
    // went.
    static int forget(const File& file, const QByteArray& heldSha256 = {});
    static int forget(const QString& path) { return forget(fileAt(path)); }
    // The records follow a file that was renamed or moved (from is the file before the move).
    static void followMove(const File& from, const QString& to);
    // A save put a new file at path in place of `replaced` (the file there before, if any); contentSha256
    // is the digest of what it wrote. The copies of the replaced file follow the new one.
    static void followReplacement(const File& replaced, const QString& path, const QByteArray& contentSha256);
    // Applies the age and size bounds.
    static void prune(int maxAgeDays = kMaxAgeDays, qint64 maxTotalBytes = kMaxTotalBytes);

    // SHA-256 (hex) of a regular file's content; empty when it cannot be read.
    static QByteArray digestOf(const QString& path);
};

} // namespace vmk::platform
