#pragma once

#include <QString>

namespace vmk::core {

// Why a file cannot be combined or inserted; carries the file name (last path component).
struct PDFOpsError {
    // restricted: encrypted with owner restrictions the opener does not hold the owner's rights to; its
    // pages would leave them behind.
    enum class Kind { unreadable, locked, restricted };

    Kind kind = Kind::unreadable;
    QString name;

    static PDFOpsError unreadable(const QString& name) { return {Kind::unreadable, name}; }
    static PDFOpsError locked(const QString& name) { return {Kind::locked, name}; }
    static PDFOpsError restricted(const QString& name) { return {Kind::restricted, name}; }

    // The text shown to the user.
    QString message() const;

    friend bool operator==(const PDFOpsError&, const PDFOpsError&) = default;
};

} // namespace vmk::core
