/*
 * Copies document-level structure from the source document (m_from) into the target (m_to) for
 * pages that have been copied across, using MuPDF objects and an ObjectCopier to bring source
 * objects over. mergeFields appends field roots to the target's AcroForm /Fields. It renames
 * clashing titles and carries over the form's default appearance, resources, NeedAppearances and
 * SigFlags. copyNamedDestinations copies the named destinations that point at copied source pages
 * and merges them with the target's own into one flat name tree. It then rewrites links on the new
 * pages whose names had to change. lookupDestination resolves a name or string, checking the older
 * /Dests dictionary before the name tree.
 */
#include "platform/pdf/structure/StructureCopy.h"

#include <cstring>
#include <map>
#include <string>

namespace vmk::pdf::detail {

namespace {

pdf_obj* catalog(fz_context* c, pdf_document* doc)
{
    return pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
}

// Names and strings both become plain text keys, so /Intro and (Intro) map to the same entry;
// strings keep their exact bytes through the explicit length.
std::string textKey(fz_context* c, pdf_obj* obj)
{
    if (pdf_is_name(c, obj))
        return pdf_to_name(c, obj);
    return std::string(pdf_to_str_buf(c, obj), pdf_to_str_len(c, obj));
}

// Adds the entries of each sub-dictionary of `from` (Font, XObject, ...) that `into` lacks.
void mergeResources(fz_context* c, ObjectCopier& copier, pdf_document* to, pdf_obj* into, pdf_obj* from)
{
    // Categories that are not dictionaries, such as an array of procedure sets, are skipped.
    for (int i = 0, n = pdf_dict_len(c, from); i < n; ++i) {
        pdf_obj* key = pdf_dict_get_key(c, from, i);
        pdf_obj* category = pdf_dict_get_val(c, from, i);
        if (!pdf_is_dict(c, category))
            continue;
        pdf_obj* target = pdf_dict_get(c, into, key);
        if (!pdf_is_dict(c, target))
            target = pdf_dict_put_dict(c, into, key, pdf_dict_len(c, category));
        for (int j = 0, m = pdf_dict_len(c, category); j < m; ++j) {
            pdf_obj* name = pdf_dict_get_key(c, category, j);
            // An entry the target already has wins over the source's entry of the same name; only
            // missing names are copied in.
            if (!pdf_dict_get(c, target, name))
                pdf_dict_put_drop(c, target, name, copier.copy(c, pdf_dict_get_val(c, category, j)));
        }
    }
    (void)to;
}

// The name → destination entries of a document: its name tree, then the older /Dests dictionary.
void collectDestinations(fz_context* c, pdf_document* doc, pdf_obj* tree, std::map<std::string, pdf_obj*>& out)
{
    // emplace keeps the first value for a key, so when a name is in both the tree and /Dests, the
    // tree's entry is used.
    for (int i = 0, n = pdf_dict_len(c, tree); i < n; ++i)
        out.emplace(textKey(c, pdf_dict_get_key(c, tree, i)), pdf_dict_get_val(c, tree, i));
    pdf_obj* old = pdf_dict_get(c, catalog(c, doc), PDF_NAME(Dests));
    for (int i = 0, n = pdf_dict_len(c, old); i < n; ++i)
        out.emplace(textKey(c, pdf_dict_get_key(c, old, i)), pdf_dict_get_val(c, old, i));
}

// Returns the dictionary that holds the destination and sets *key to the entry inside it. This is
// /Dest on the link itself, or /D in a GoTo action; it returns null for any other action and
// leaves *key untouched.
pdf_obj* linkDestinationHolder(fz_context* c, pdf_obj* link, pdf_obj** key)
{
    if (pdf_dict_get(c, link, PDF_NAME(Dest))) {
        *key = PDF_NAME(Dest);
        return link;
    }
    pdf_obj* action = pdf_dict_get(c, link, PDF_NAME(A));
    if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo))) {
        *key = PDF_NAME(D);
        return action;
    }
    return nullptr;
}

} // namespace

pdf_obj* lookupDestination(fz_context* c, pdf_document* doc, pdf_obj* name)
{
    pdf_obj* old = pdf_dict_get(c, catalog(c, doc), PDF_NAME(Dests));
    if (pdf_is_dict(c, old)) {
        // A name is used as the key directly; a string is looked up through its text.
        pdf_obj* found = pdf_is_name(c, name) ? pdf_dict_get(c, old, name) : pdf_dict_gets(c, old, pdf_to_str_buf(c, name));
        if (found)
            return found;
    }
    // Name trees are keyed by strings, so a string goes straight to the tree.
    if (pdf_is_string(c, name))
        return pdf_lookup_name(c, doc, PDF_NAME(Dests), name);
    if (!pdf_is_name(c, name))
        return nullptr;
    // A name has to become a temporary string key before it can be looked up in the tree;
    // fz_always drops it whether or not the lookup throws.
    const char* text = pdf_to_name(c, name);
    pdf_obj* key = pdf_new_string(c, text, strlen(text));
    pdf_obj* found = nullptr;
    fz_try(c) { found = pdf_lookup_name(c, doc, PDF_NAME(Dests), key); }
    fz_always(c) { pdf_drop_obj(c, key); }
    fz_catch(c) { fz_rethrow(c); }
    return found;
}

void StructureCopy::mergeFields(fz_context* c, ObjectCopier& copier, const std::vector<pdf_obj*>& roots)
{
    // Nothing to merge, so the target's form is left as it is and no empty AcroForm is created.
    if (roots.empty())
        return;
    pdf_obj* sourceForm = pdf_dict_get(c, catalog(c, m_from), PDF_NAME(AcroForm));
    pdf_obj* root = catalog(c, m_to);
    pdf_obj* form = pdf_dict_get(c, root, PDF_NAME(AcroForm));
    if (!pdf_is_dict(c, form)) {
        form = pdf_add_new_dict(c, m_to, 4);
        pdf_dict_put_drop(c, root, PDF_NAME(AcroForm), form);
    }
    pdf_obj* fields = pdf_dict_get(c, form, PDF_NAME(Fields));
    if (!pdf_is_array(c, fields))
        fields = pdf_dict_put_array(c, form, PDF_NAME(Fields), int(roots.size()));

    std::set<std::string> taken;
    std::set<int> present;
    // Object numbers let an already-listed field be skipped, so merging the same roots twice adds
    // nothing. Titles collect the names that copies must avoid.
    for (int i = 0, n = pdf_array_len(c, fields); i < n; ++i) {
        pdf_obj* field = pdf_array_get(c, fields, i);
        present.insert(pdf_to_num(c, field));
        taken.insert(pdf_dict_get_text_string(c, field, PDF_NAME(T)));
    }
    pdf_obj* sourceAppearance = pdf_dict_get(c, sourceForm, PDF_NAME(DA));
    pdf_obj* targetAppearance = pdf_dict_get(c, form, PDF_NAME(DA));
    for (pdf_obj* field : roots) {
        if (present.count(pdf_to_num(c, field)))
            continue;
        const std::string name = pdf_dict_get_text_string(c, field, PDF_NAME(T));
        // Untitled fields are never renamed. With "Name" and "Name_2" already taken, the loop
        // tries _2 and then settles on "Name_3".
        if (!name.empty() && taken.count(name)) {
            std::string renamed;
            for (int n = 2;; ++n) {
                renamed = name + "_" + std::to_string(n);
                if (!taken.count(renamed))
                    break;
            }
            // The title is rewritten on the field object itself, so the qualified names of its
            // kids change along with it.
            pdf_dict_put_text_string(c, field, PDF_NAME(T), renamed.c_str());
            taken.insert(renamed);
        } else {
            taken.insert(name);
        }
        // A text or choice field that took its default appearance from its own form keeps it.
        pdf_obj* type = pdf_dict_get(c, field, PDF_NAME(FT));
        const bool variableText = pdf_name_eq(c, type, PDF_NAME(Tx)) || pdf_name_eq(c, type, PDF_NAME(Ch));
        // This is needed because the target form's /DA, which the field would otherwise inherit,
        // may name a different font.
        if (variableText && !pdf_dict_get(c, field, PDF_NAME(DA)) && pdf_is_string(c, sourceAppearance))
            pdf_dict_put_drop(c, field, PDF_NAME(DA), copier.copy(c, sourceAppearance));
        pdf_array_push(c, fields, field);
    }
    // The target form's own default appearance is kept when it has one.
    if (!targetAppearance && pdf_is_string(c, sourceAppearance))
        pdf_dict_put_drop(c, form, PDF_NAME(DA), copier.copy(c, sourceAppearance));
    if (pdf_obj* resources = pdf_dict_get(c, sourceForm, PDF_NAME(DR)); pdf_is_dict(c, resources)) {
        pdf_obj* into = pdf_dict_get(c, form, PDF_NAME(DR));
        if (!pdf_is_dict(c, into))
            into = pdf_dict_put_dict(c, form, PDF_NAME(DR), 2);
        mergeResources(c, copier, m_to, into, resources);
    }
    if (pdf_to_bool(c, pdf_dict_gets(c, sourceForm, "NeedAppearances")))
        pdf_dict_puts_drop(c, form, "NeedAppearances", PDF_TRUE);
    // Flags are ORed together; for example, source 3 and target 1 give 3.
    if (const int flags = pdf_dict_get_int(c, sourceForm, PDF_NAME(SigFlags)))
        pdf_dict_put_int(c, form, PDF_NAME(SigFlags), flags | pdf_dict_get_int(c, form, PDF_NAME(SigFlags)));
}

// sourcePages holds object numbers of the copied source pages, and newPages holds object numbers
// of their copies in the target.
void StructureCopy::copyNamedDestinations(fz_context* c, ObjectCopier& copier, const std::set<int>& sourcePages,
                                          const std::vector<int>& newPages)
{
    pdf_obj* sourceTree = nullptr;
    pdf_obj* targetTree = nullptr;
    pdf_obj* names = nullptr;
    std::map<std::string, pdf_obj*> wanted;
    std::map<std::string, pdf_obj*> merged;
    std::map<std::string, std::string> renamed;
    // fz_var keeps these pointers' latest values visible to fz_always after a longjmp, so they are
    // dropped exactly once.
    fz_var(sourceTree);
    fz_var(targetTree);
    fz_var(names);
    // Made out here: a longjmp out of fz_try would skip their destructors.
    std::map<std::string, pdf_obj*> sourceEntries, existing;
    std::string unique;
    fz_try(c)
    {
        // The loaded tree is a flat dictionary this function owns, so it is dropped in fz_always.
        sourceTree = pdf_load_name_tree(c, m_from, PDF_NAME(Dests));
        collectDestinations(c, m_from, sourceTree, sourceEntries);
        for (const auto& [name, value] : sourceEntries) {
            // A destination is either an explicit array or a dictionary whose /D holds one. Only
            // arrays whose first element is an indirect reference to a copied page are wanted.
            pdf_obj* array = pdf_is_dict(c, value) ? pdf_dict_get(c, value, PDF_NAME(D)) : value;
            pdf_obj* page = pdf_array_get(c, array, 0);
            if (pdf_is_array(c, array) && pdf_is_indirect(c, page) && sourcePages.count(pdf_to_num(c, page)))
                wanted.emplace(name, nullptr);
        }
        if (!wanted.empty()) {
            // Each copy is owned by `wanted` until it is moved into `merged`.
            for (auto& [name, copy] : wanted)
                copy = copier.copy(c, sourceEntries[name]);
            targetTree = pdf_load_name_tree(c, m_to, PDF_NAME(Dests));
            collectDestinations(c, m_to, targetTree, existing);
            // The extra reference makes `merged` own every value, so fz_always can drop all of
            // them alike.
            for (const auto& [name, value] : existing)
                merged.emplace(name, pdf_keep_obj(c, value));
            for (auto& [name, copy] : wanted) {
                unique = name;
                // The target's names are all in `merged` first, so they keep their names and only
                // copies are renamed. For example, "intro" taken gives "intro-2", and if that is
                // taken too, "intro-3". A renamed copy also blocks later copies.
                for (int n = 2; merged.count(unique); ++n)
                    unique = name + "-" + std::to_string(n);
                if (unique != name)
                    renamed.emplace(name, unique);
                merged.emplace(unique, copy);
                // Ownership has moved to `merged`; clearing it prevents a second drop in
                // fz_always.
                copy = nullptr;
            }
            // One flat leaf, keys in byte order as name trees require.
            names = pdf_new_array(c, m_to, int(merged.size() * 2));
            for (const auto& [name, value] : merged) {
                pdf_array_push_drop(c, names, pdf_new_string(c, name.data(), name.size()));
                pdf_array_push(c, names, value);
            }
            pdf_obj* root = catalog(c, m_to);
            pdf_obj* nameDict = pdf_dict_get(c, root, PDF_NAME(Names));
            if (!pdf_is_dict(c, nameDict))
                nameDict = pdf_dict_put_dict(c, root, PDF_NAME(Names), 1);
            // This replaces the whole existing /Dests tree, including any /Kids, with one holding
            // the merged leaf.
            pdf_obj* dests = pdf_dict_put_dict(c, nameDict, PDF_NAME(Dests), 1);
            pdf_dict_put(c, dests, PDF_NAME(Names), names);
            // The older dictionary's names now live in the tree.
            pdf_dict_del(c, root, PDF_NAME(Dests));

            // Only links on the new pages can name a renamed copy, since the target's own entries
            // kept their names.
            for (int num : newPages) {
                if (renamed.empty())
                    break;
                pdf_obj* page = pdf_new_indirect(c, m_to, num, 0);
                pdf_obj* annots = pdf_dict_get(c, page, PDF_NAME(Annots));
                pdf_drop_obj(c, page); // the document's object cache keeps the page itself
                for (int i = 0, n = pdf_array_len(c, annots); i < n; ++i) {
                    pdf_obj* key = nullptr;
                    pdf_obj* holder = linkDestinationHolder(c, pdf_array_get(c, annots, i), &key);
                    pdf_obj* dest = holder ? pdf_dict_get(c, holder, key) : nullptr;
                    // Explicit destination arrays refer to pages directly and need no rewriting.
                    if (!pdf_is_name(c, dest) && !pdf_is_string(c, dest))
                        continue;
                    auto found = renamed.find(textKey(c, dest));
                    if (found != renamed.end())
                        pdf_dict_put_drop(c, holder, key,
                                          pdf_new_string(c, found->second.data(), found->second.size()));
                }
            }
        }
    }
    fz_always(c)
    {
        for (auto& [name, copy] : wanted)
            pdf_drop_obj(c, copy);
        for (auto& [name, value] : merged)
            pdf_drop_obj(c, value);
        pdf_drop_obj(c, names);
        pdf_drop_obj(c, targetTree);
        pdf_drop_obj(c, sourceTree);
    }
    fz_catch(c) { fz_rethrow(c); }
}

} // namespace vmk::pdf::detail
