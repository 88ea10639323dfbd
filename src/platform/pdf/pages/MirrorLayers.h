#pragma once

#include "platform/pdf/pages/RecordingCopy.h"

namespace vmk::pdf::detail {

// Gives a mirror the layer states of the document its pages come from: each optional content group the
// document lists is listed in the mirror too (copied with `copier`, as the page's own references to it
// are), hidden there when the document's default configuration hides it. Without them the engine shows
// every layer of a copied page, the hidden ones too. Throws MuPDF errors.
void mirrorLayerStates(fz_context* c, PageObjectCopier& copier, pdf_document* from, pdf_document* to);

} // namespace vmk::pdf::detail
