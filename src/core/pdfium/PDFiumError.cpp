/*
 * Turns each PDFiumError kind into the sentence the user sees, and supplies the fixed reasons a
 * text block is refused in-place editing. Only the unavailable, loadFailed and pageFailed kinds
 * put the error's own fields into the text, and notEditable shows its text unchanged.
 */
#include "core/pdfium/PDFiumError.h"

namespace vmk::core {

QString PDFiumError::message() const
{
    switch (kind) {
    case Kind::unavailable:
        // The loader's message is set verbatim inside the parentheses, and an empty one leaves
        // "()".
        return QStringLiteral("The editing engine couldn\u2019t start (") + text + QStringLiteral(").");
    case Kind::loadFailed:
        // The code is PDFium's last-error number, printed in decimal.
        return QStringLiteral("This PDF couldn\u2019t be opened for editing (error %1).").arg(code);
    case Kind::pageFailed:
        // The index is widened to qint64 before adding one, so index 0 reads "Page 1" and an index
        // of INT_MAX cannot overflow.
        return QStringLiteral("Page %1 couldn\u2019t be opened for editing.").arg(qint64(pageIndex) + 1);
    case Kind::notEditable:
        return text;
    case Kind::saveFailed:
        return QStringLiteral("The edit couldn\u2019t be saved.");
    case Kind::fontFailed:
        return QStringLiteral("No usable font was found for this text.");
    case Kind::wouldDamage:
        return QStringLiteral("This edit would also have changed other parts of the page, so it wasn\u2019t made. "
                              "The page is as it was.");
    case Kind::cancelled:
        return QStringLiteral("Stopped.");
    }
    // Reached only when kind holds a value outside the enumerators, which yields an empty message.
    return {};
}

namespace EditRefusal {

// Each reason is a fixed sentence, and a notEditable error carrying one is shown exactly as
// written.
QString font()
{
    return QStringLiteral(
        "This text uses a font that can\u2019t be edited. You can redact it and add a text box instead.");
}

QString geometry()
{
    return QStringLiteral("Rotated or vertical text can\u2019t be edited in place yet. You can redact it and add "
                          "a text box instead.");
}

QString recognizedText()
{
    return QStringLiteral("This is recognized (OCR) text behind a scan. Use a text box to add new text.");
}

QString script()
{
    return QStringLiteral("Right-to-left text can\u2019t be edited in place yet. You can redact it and add a text "
                          "box instead.");
}

QString generic() { return QStringLiteral("This text can\u2019t be edited."); }

QString cellTooNarrow()
{
    return QStringLiteral("The new text doesn\u2019t fit in its table cell. Shorten it, or edit one line at a time.");
}

QString paragraphFull()
{
    return QStringLiteral("The new text needs more lines than the paragraph has room for above the text below "
                          "it. Shorten it, or make room first.");
}

} // namespace EditRefusal

} // namespace vmk::core
