/*
 * Turns an error's kind and file name into the sentence shown to the user, with the name in curly
 * quotes; any kind other than locked or restricted reads as unreadable.
 */
#include "core/PDFOpsError.h"

namespace vmk::core {

QString PDFOpsError::message() const
{
    const QString quoted = QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
    if (kind == Kind::locked)
        return quoted + QStringLiteral(" is password-protected. Open it first to unlock it.");
    if (kind == Kind::restricted)
        return quoted + QStringLiteral(" is restricted by its owner, and its pages can\u2019t take the restrictions "
                                       "along. Open it and remove its password with the owner password first.");
    return quoted + QStringLiteral(" isn\u2019t a PDF we can read.");
}

} // namespace vmk::core
