/*
 * Applies the recorded edits by swapping them with what the document holds. Each entry's or
 * stream's recorded value goes into the document, and the value it displaced is kept in the
 * record, so a second exchange puts the document back. Between the two loops, annotations in
 * `redrawn` are re-flagged for a new appearance according to whether an /AP /N is now present.
 */
#include "platform/pdf/scrub/ObjectEdits.h"

#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/ClearMetadata.h"
#include "platform/pdf/document/State.h"

namespace vmk::pdf {

using namespace detail;

ObjectEdits::ObjectEdits() : d(std::make_unique<Impl>()) {}

ObjectEdits::~ObjectEdits() = default;

bool ObjectEdits::isEmpty() const { return d->entries.empty() && d->streams.empty(); }

void ObjectEdits::exchange()
{
    fz_context* c = ctx();
    for (Impl::Entry& e : d->entries) {
        guarded(c, [&] {
            pdf_obj* dict = Impl::container(c, e);
            if (!pdf_is_dict(c, dict))
                return;
            // The old value is kept before the put or delete, so it survives to become the
            // record's value for the next exchange.
            pdf_obj* current = pdf_keep_obj(c, pdf_dict_get(c, dict, e.key));
            if (e.value)
                pdf_dict_put(c, dict, e.key, e.value);
            else
                pdf_dict_del(c, dict, e.key);
            pdf_drop_obj(c, e.value);
            e.value = current;
        });
    }
    for (const AnnotationPtr& a : d->redrawn) {
        bool lacking = false;
        guarded(c, [&] { lacking = !pdf_dict_getp(c, a->state().ref.obj, "AP/N"); });
        const QString kind = a->type();
        // Only an annotation left with no normal appearance is flagged, and only if its kind can
        // be synthesized or it is a stamp.
        a->state().needsAppearance = lacking && (isSynthesizable(kind) || kind == QLatin1String("Stamp"));
    }
    for (Impl::Stream& s : d->streams) {
        guarded(c, [&] {
            fz_buffer* current = detail::loadStreamAsStored(c, d->doc, s.ref);
            if (!current)
                return;
            fz_try(c) { pdf_update_stream(c, d->doc, s.ref, s.data, 0); }
            // If the update fails, the stream loaded from the document is released before
            // rethrowing, and the record keeps its own data unchanged.
            fz_catch(c)
            {
                fz_drop_buffer(c, current);
                fz_rethrow(c);
            }
            fz_drop_buffer(c, s.data);
            s.data = current;
        });
    }
}

} // namespace vmk::pdf
