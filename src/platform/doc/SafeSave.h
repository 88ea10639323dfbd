#pragma once

#include "platform/doc/DocumentError.h"

#include <QString>

#include <functional>

namespace vmk::platform {

// Writes a file so that a failure at any step leaves whatever was at targetPath byte for byte as it was:
// write writes the new contents to a fresh temporary file in the same folder, which is flushed to disk,
// checked by verify (when given), given the original's owner, group and permissions and renamed over the
// target in one step. On failure the temporary file is removed.
// The temporary file is ".vmk-<16 hex digits>.tmp" beside the target, created exclusively and never
// through a link. write and verify are handed a path that reaches that file through the descriptor the
// save holds ("/proc/self/fd/N"), so nobody who may change the folder can put another file under them;
// the rename happens only while the folder's entry is still that file.
// A symbolic link at targetPath is kept and the file it points to is replaced, when the link is the
// user's own or sits in a folder only the user can change; someone else's link in a folder others can
// write to is refused with an error, never followed.
// When the rename would hand the file to another owner, or to a group the user cannot give back (a file
// shared with a group, saved by another member), the new bytes are written into the existing file
// instead, once a full copy of it is among the kept originals (unless targetKept says one already is).
// prepare (when given) runs first, on the calling thread, once the folder has proved writable; the rest
// (write, flush, verify, replace) runs inside `run` when given, which must return once it has ended, e.g.
// after running it on a worker. beforeReplace (when given) runs last of all, just before the rename, on
// the same thread as the rest: an error from it (e.g. another program changed the target while the copy
// was written) keeps the target as it is.
// Temporary files of saves killed midway, an hour old or more, are removed from the folder first.
struct SafeSaveSteps {
    std::function<MaybeError(const QString& temporaryPath)> write;
    std::function<MaybeError(const QString& temporaryPath)> verify;   // optional
    std::function<MaybeError()> prepare;                               // optional
    std::function<void(const std::function<void()>& rest)> run;        // optional
    std::function<MaybeError()> beforeReplace;                         // optional
    bool targetKept = false; // the target as it is now was just copied to the kept originals
};
MaybeError safeSaveFile(const QString& targetPath, const SafeSaveSteps& steps);

// Removes the temporary files of saves in targetPath's folder that never finished (the process was
// killed): this user's regular files of exactly the temporary name pattern (or the longer one earlier
// versions gave the saves of targetPath), an hour old or more. Anything else stays.
void removeStaleSaveFiles(const QString& targetPath);

// Writes bytes to path, flushing them to disk; the error names the file.
MaybeError writeBytesToFile(const QString& path, const QByteArray& bytes);

} // namespace vmk::platform
