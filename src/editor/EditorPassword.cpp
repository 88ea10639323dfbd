#include "editor/Editor.h"

#include "core/VMKDocument.h"
#include "platform/doc/UndoManager.h"
#include "platform/pdf/document/Document.h"

namespace vmk {

bool Editor::isPasswordProtected() const
{
    if (!m_document || m_document->removesEncryption())
        return false;
    if (m_document->protection())
        return true;
    return m_document->pdf() && m_document->pdf()->isEncrypted();
}

void Editor::passwordProtect(const QString& userPassword, const std::optional<QString>& ownerPassword)
{
    if (!m_document)
        return;
    // New passwords are written with new permissions: without the owner's rights that would drop the
    // owner's password and restrictions, which only the owner may do.
    if (ownerPasswordNeeded()) {
        showToast(QStringLiteral("Changing the password needs the owner password. The password and its restrictions stay."),
                  QStringLiteral("lock.fill"), Toast::Style::info);
        return;
    }
    const std::optional<core::Protection> previous = m_document->protection();
    const bool previousRemoves = m_document->removesEncryption();
    m_document->setProtection(core::Protection{userPassword, ownerPassword});
    m_document->setRemovesEncryption(false);
    registerUndo(QStringLiteral("Password Protect"),
                 [this, previous, previousRemoves] { setProtection(previous, previousRemoves); });
    bumpDocumentVersion();
    showToast(QStringLiteral("Locked. Don\u2019t forget the password; nobody can recover it."), QStringLiteral("lock.fill"),
              Toast::Style::info);
}

bool Editor::ownerPasswordNeeded() const
{
    const pdf::DocumentPtr pdf = m_document ? m_document->pdf() : nullptr;
    return pdf && !pdf->hasOwnerRights();
}

bool Editor::provideOwnerPassword(const QString& password)
{
    const pdf::DocumentPtr pdf = m_document ? m_document->pdf() : nullptr;
    if (!pdf || pdf->isLocked())
        return false;
    if (pdf->provideOwnerPassword(password))
        return true;
    showToast(QStringLiteral("That isn\u2019t the owner password. The password and its restrictions stay."),
              QStringLiteral("lock.fill"), Toast::Style::info);
    return false;
}

void Editor::removePassword(const std::optional<QString>& ownerPassword)
{
    if (!m_document || !isPasswordProtected() || pdfDocument()->isLocked())
        return;
    if (ownerPasswordNeeded() && !ownerPassword) {
        showToast(QStringLiteral("Removing the password needs the owner password."), QStringLiteral("lock.fill"),
                  Toast::Style::info);
        return;
    }
    if (ownerPasswordNeeded() && !provideOwnerPassword(*ownerPassword))
        return;
    const std::optional<core::Protection> previous = m_document->protection();
    const bool previousRemoves = m_document->removesEncryption();
    m_document->setProtection(std::nullopt);
    m_document->setRemovesEncryption(true);
    registerUndo(QStringLiteral("Remove Password"),
                 [this, previous, previousRemoves] { setProtection(previous, previousRemoves); });
    bumpDocumentVersion();
    showToast(QStringLiteral("Password removed. Opens for anyone now."), QStringLiteral("lock.open.fill"),
              Toast::Style::info);
}

bool Editor::contentMayBeCopied()
{
    const pdf::DocumentPtr pdf = pdfDocument();
    if (!pdf || pdf->permits(pdf::Document::Permission::CopyContent))
        return true;
    showToast(QStringLiteral("The document’s owner doesn’t allow copying its content."), QStringLiteral("lock.fill"),
              Toast::Style::info);
    return false;
}

Editor* Editor::openDerivedDocument(UntitledDocumentMaker& maker, const pdf::DocumentPtr& derived, const QString& name)
{
    const std::optional<core::Protection> pending = m_document ? m_document->protection() : std::nullopt;
    const bool removing = m_document && m_document->removesEncryption();
    const pdf::DocumentPtr source = pdfDocument();
    // The file's own encryption goes along as it is: new passwords would mean new permissions, and only
    // the owner may drop the owner's password and restrictions.
    const bool keepsEncryption = !pending && !removing && source && source->isEncrypted();
    if (keepsEncryption && !derived->isEncrypted() && !derived->adoptEncryptionOf(*source)) {
        showToast(QStringLiteral("The new PDF couldn\u2019t keep this one\u2019s password and restrictions, so it "
                                 "wasn\u2019t made."),
                  QStringLiteral("exclamationmark.triangle.fill"), Toast::Style::info);
        return nullptr;
    }
    Editor* other = maker.newDocument(derived, name);
    if (!other)
        return nullptr;
    if (pending || removing) {
        // Pages of a protected document stay behind its password until the user removes it.
        other->setProtection(pending, removing);
    } else if (keepsEncryption && m_unlockedPassword) {
        // What opened this one opens the copy: its saves are checked, and its edits opened, with it.
        other->m_unlockedPassword = platform::ownedCopy(m_unlockedPassword);
        if (other->m_document)
            other->m_document->setUnlockPassword(m_unlockedPassword);
    }
    return other;
}

void Editor::setProtection(const std::optional<core::Protection>& protection, bool removesEncryption)
{
    // Registers nothing in turn: an undone protection or removal is not offered for redo.
    if (m_document) {
        m_document->setProtection(protection);
        m_document->setRemovesEncryption(removesEncryption);
    }
    bumpDocumentVersion();
}

} // namespace vmk
