/*
 * Copies the list of optional content groups from a source document into a mirror. Each group is
 * marked hidden there if the source's default configuration hides it. The mirror's layer lists are
 * created on the first call and only grow on later calls, so pages copied later add their groups
 * to the same lists. After any addition, the engine's cached layer state is rebuilt.
 */
#include "platform/pdf/pages/MirrorLayers.h"

namespace vmk::pdf::detail {

void mirrorLayerStates(fz_context* c, PageObjectCopier& copier, pdf_document* from, pdf_document* to)
{
    pdf_obj* properties = pdf_dict_getp(c, pdf_trailer(c, from), "Root/OCProperties");
    pdf_obj* groups = pdf_dict_get(c, properties, PDF_NAME(OCGs));
    if (!pdf_is_array(c, groups))
        return;
    // The default configuration as the engine reads it: the base state, then the groups turned on, then
    // those turned off.
    pdf_obj* config = pdf_dict_get(c, properties, PDF_NAME(D));
    const bool baseOff = pdf_name_eq(c, pdf_dict_get(c, config, PDF_NAME(BaseState)), PDF_NAME(OFF));
    pdf_obj* on = pdf_dict_get(c, config, PDF_NAME(ON));
    pdf_obj* off = pdf_dict_get(c, config, PDF_NAME(OFF));

    pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, to), PDF_NAME(Root));
    pdf_obj* mirrored = pdf_dict_get(c, root, PDF_NAME(OCProperties));
    // The first page copied into this mirror creates empty group and OFF lists, plus the source's
    // intent, for later calls to append to.
    if (!mirrored) {
        mirrored = pdf_dict_put_dict(c, root, PDF_NAME(OCProperties), 2);
        pdf_dict_put_array(c, mirrored, PDF_NAME(OCGs), 8);
        pdf_obj* defaults = pdf_dict_put_dict(c, mirrored, PDF_NAME(D), 2);
        pdf_dict_put_array(c, defaults, PDF_NAME(OFF), 8);
        if (pdf_obj* intent = pdf_dict_get(c, config, PDF_NAME(Intent)))
            pdf_dict_put_drop(c, defaults, PDF_NAME(Intent), copier.copy(c, intent));
    }
    pdf_obj* mirroredGroups = pdf_dict_get(c, mirrored, PDF_NAME(OCGs));
    pdf_obj* mirroredOff = pdf_dict_getp(c, mirrored, "D/OFF");
    bool changed = false;
    for (int i = 0, n = pdf_array_len(c, groups); i < n; ++i) {
        pdf_obj* group = pdf_array_get(c, groups, i);
        // Only groups held as indirect objects are mirrored.
        if (!pdf_is_indirect(c, group))
            continue;
        // For example, with BaseState OFF, a group listed in ON is shown. A group listed in both
        // ON and OFF is hidden, because OFF is checked last.
        bool hidden = baseOff;
        if (pdf_array_contains(c, on, group))
            hidden = false;
        if (pdf_array_contains(c, off, group))
            hidden = true;
        pdf_obj* copy = copier.copy(c, group);
        fz_var(hidden);
        fz_var(changed);
        fz_try(c)
        {
            // A group already mirrored by an earlier page keeps its first listing and hidden
            // state.
            if (!pdf_array_contains(c, mirroredGroups, copy)) {
                pdf_array_push(c, mirroredGroups, copy);
                if (hidden)
                    pdf_array_push(c, mirroredOff, copy);
                changed = true;
            }
        }
        // The copy's reference is the caller's, so it is dropped whether or not pushing it throws.
        fz_always(c) { pdf_drop_obj(c, copy); }
        fz_catch(c) { fz_rethrow(c); }
    }
    if (!changed)
        return;
    // The engine reads the configuration once and keeps it: it reads it again with the groups added.
    pdf_drop_ocg(c, to);
    to->ocg = nullptr;
    pdf_read_ocg(c, to);
}

} // namespace vmk::pdf::detail
