// Owner rights and the carrying of one document's encryption over to another.

#include "platform/pdf/document/Document.h"

#include "platform/pdf/document/EncryptionCopy.h"
#include "platform/pdf/document/State.h"
#include "platform/services/Secrets.h"

namespace vmk::pdf {

using namespace detail;

namespace {

// The bit of checkPassword's result that hasOwnerRights and provideOwnerPassword test for the
// owner password having matched.
constexpr int kOwnerPassword = 4;

} // namespace

bool Document::hasOwnerRights() const
{
    // openedByOwner short-circuits the check, so rights granted by provideOwnerPassword or
    // duplicate hold without asking the engine again.
    if (!isEncrypted() || m_state->openedByOwner)
        return true;
    // A locked document has no readable encryption to test a password against.
    if (m_state->locked)
        return false;
    int result = 0;
    // Trying an empty password detects an empty owner password; a failure inside guarded leaves
    // result at 0, which means no rights.
    guarded(ctx(), [&] { result = checkPassword(ctx(), m_state->doc, QByteArray()); });
    return (result & kOwnerPassword) != 0;
}

bool Document::provideOwnerPassword(const QString& password)
{
    if (!isEncrypted())
        return true;
    if (m_state->locked)
        return false;
    int result = 0;
    // An engine failure counts as a refusal and leaves openedByOwner unchanged.
    if (!guarded(ctx(), [&] { result = checkPassword(ctx(), m_state->doc, password.toUtf8()); }))
        return false;
    if (!(result & kOwnerPassword))
        return false;
    // Remembered so that later hasOwnerRights calls answer true at once.
    m_state->openedByOwner = true;
    return true;
}

Status Document::adoptEncryptionOf(const Document& source)
{
    if (!source.isEncrypted() || source.isLocked())
        return Status::failure(QStringLiteral("The source is not an unlocked encrypted document."));
    if (isEncrypted() || m_state->locked)
        return Status::failure(QStringLiteral("The document is encrypted already."));
    // Its unchanged streams would be copied from the plain bytes and read back as if encrypted.
    if (m_state->source || m_state->fill)
        return Status::failure(QStringLiteral("The document was read from a file; only one made in memory takes on encryption."));
    bool adopted = false;
    QString error;
    if (!guarded(ctx(), [&] { adopted = adoptEncryption(ctx(), m_state->doc, source.state().doc, source.state().password); }, &error))
        return Status::failure(error);
    if (!adopted)
        return Status::failure(QStringLiteral("The source's password does not open its encryption."));
    // Taken from the source, since this document was never opened with a password of its own.
    m_state->openedByOwner = source.hasOwnerRights();
    return {};
}

Result<DocumentPtr> Document::duplicate() const
{
    // Keeping the existing encryption means the copy may come back locked, so it is unlocked
    // below.
    const Result<QByteArray> bytes = dataRepresentation(WriteOptions::keepExisting());
    if (!bytes)
        return Result<DocumentPtr>::failure(bytes.error());
    Result<DocumentPtr> copy = fromData(*bytes);
    if (!copy || !copy.value())
        return copy;
    Document& made = *copy.value();
    if (made.isLocked()) {
        // The stored password becomes text only for this unlock and is handed to platform::wipe
        // right after.
        QString password = QString::fromUtf8(m_state->password);
        const bool unlocked = made.unlock(password).has_value();
        platform::wipe(password);
        if (!unlocked)
            return Result<DocumentPtr>::failure(QStringLiteral("The copy does not open with the document's password."));
    }
    // Otherwise a copy unlocked with the user password would lack the owner's rights this one
    // holds.
    made.m_state->openedByOwner = hasOwnerRights();
    return copy;
}

} // namespace vmk::pdf
