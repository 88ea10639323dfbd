/*
 * Checks a password against a PDF's encryption, and copies that encryption and the file identifier
 * onto a document that has none. checkPassword tests the password on a throwaway document, so the
 * source itself is never authenticated. adoptEncryption uses it before grafting the dictionary
 * into the target.
 */
#include "platform/pdf/document/EncryptionCopy.h"

namespace vmk::pdf::detail {

namespace {

pdf_obj* encryptionOf(fz_context* c, pdf_document* doc)
{
    return pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Encrypt));
}

pdf_obj* identifierOf(fz_context* c, pdf_document* doc)
{
    return pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(ID));
}

} // namespace

int checkPassword(fz_context* c, pdf_document* doc, const QByteArray& utf8)
{
    // An unencrypted document gives 0 without any test.
    if (!doc->crypt)
        return 0;
    // The probe gets a crypt built from the source's /Encrypt and /ID, so authenticating it
    // changes nothing in doc.
    pdf_document* probe = pdf_create_document(c);
    int result = 0;
    fz_try(c)
    {
        probe->crypt = pdf_new_crypt(c, encryptionOf(c, doc), identifierOf(c, doc));
        result = pdf_authenticate_password(c, probe, utf8.constData());
    }
    fz_always(c) pdf_drop_document(c, probe);
    fz_catch(c) fz_rethrow(c);
    return result;
}

bool adoptEncryption(fz_context* c, pdf_document* to, pdf_document* from, const QByteArray& password)
{
    // A plain source or an already encrypted target is refused.
    if (!from->crypt || to->crypt)
        return false;
    if (!(checkPassword(c, from, password) & 6))
        return false;
    pdf_obj* dictionary = pdf_graft_object(c, to, pdf_resolve_indirect(c, encryptionOf(c, from)));
    // Stored as a new indirect object, so the trailer refers to it by reference.
    pdf_obj* reference = pdf_add_object_drop(c, to, dictionary);
    // Only now: the first object added to a document read from a file starts a new section of its
    // cross-reference table, with a trailer of its own.
    pdf_obj* trailer = pdf_trailer(c, to);
    pdf_dict_put_drop(c, trailer, PDF_NAME(Encrypt), reference);
    pdf_dict_put_drop(c, trailer, PDF_NAME(ID), pdf_graft_object(c, to, identifierOf(c, from)));
    // Built from the target's own trailer entries just put there, then authenticated with the same
    // password.
    to->crypt = pdf_new_crypt(c, encryptionOf(c, to), identifierOf(c, to));
    return pdf_authenticate_password(c, to, password.constData()) != 0;
}

} // namespace vmk::pdf::detail
