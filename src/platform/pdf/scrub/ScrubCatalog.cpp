// What a document keeps beside its pages: scripts, named destinations, embedded files, page labels,
// layers, XFA forms and private application data.

#include "platform/pdf/scrub/Scrubber.h"
#include "platform/pdf/scrub/ScrubWords.h"

#include "platform/pdf/document/State.h"

#include <algorithm>
#include <utility>

namespace vmk::pdf::detail {

namespace {

// Whether an action, or one it leads on to, runs a script.
bool runsScript(fz_context* c, pdf_obj* action, int depth = 0)
{
    // Past kMaxDepth links, the chain counts as running no script; the bound also ends recursion
    // when a Next leads back to an action already on the path.
    if (depth > kMaxDepth)
        return false;
    // A Next entry may hold one action or an array of them; any element that runs a script, or
    // leads on to one, makes the whole chain count.
    if (pdf_is_array(c, action)) {
        for (int i = 0, n = pdf_array_len(c, action); i < n; ++i)
            if (runsScript(c, pdf_array_get(c, action, i), depth + 1))
                return true;
        return false;
    }
    if (!pdf_is_dict(c, action))
        return false;
    // A JavaScript action is known by its /S type alone; any other type is followed through its
    // Next, and a missing Next ends the search with false.
    if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(JavaScript)))
        return true;
    return runsScript(c, pdf_dict_get(c, action, PDF_NAME(Next)), depth + 1);
}

} // namespace

// Root is read in a guarded step, so a damaged trailer leaves root null and the catalog untouched.
// Each helper gets the same catalog Place; the XFA and PieceInfo removals come after all of them.
void Scrubber::catalogPlaces(fz_context* c)
{
    pdf_obj* trailer = nullptr;
    pdf_obj* root = nullptr;
    guarded(c, [&] {
        trailer = pdf_trailer(c, m_doc);
        root = pdf_dict_get(c, trailer, PDF_NAME(Root));
    });
    if (!pdf_is_dict(c, root))
        return;
    // Edits are recorded below an indirect object. An indirect Root is its own place with an empty
    // path; a Root written straight into the trailer is reached as the trailer's "Root" key.
    const Place catalog = pdf_is_indirect(c, root) ? Place{root, {}} : Place{trailer, "Root"};
    scripts(c, catalog, root);
    namedDestinations(c, catalog, root);
    embeddedFiles(c, catalog, root);
    pageLabels(c, catalog, root);
    layers(c, catalog, root);
    threads(c, root);
    // An XFA form holds its own copy of the fields and their values, in a form only an XFA reader draws;
    // private data is the application's own. Neither can be checked for the words: both go.
    // Places are made outside the guarded steps: the engine's errors jump past destructors.
    pdf_obj* form = nullptr;
    bool xfa = false;
    guarded(c, [&] {
        form = pdf_dict_get(c, root, PDF_NAME(AcroForm));
        // Any value under XFA marks the form as XFA; with no AcroForm, form stays null and so does
        // this lookup.
        xfa = pdf_dict_get(c, form, PDF_NAME(XFA)) != nullptr;
    });
    if (xfa) {
        // The AcroForm object itself when it is indirect, otherwise the path "AcroForm" below the
        // catalog's place.
        const Place at = catalog.below(c, form, "AcroForm");
        guarded(c, [&] {
            // Only the XFA entry goes; the rest of the AcroForm dictionary stays.
            m_edits.set(c, at.root, at.path.constData(), "XFA", nullptr);
            ++m_counts.dropped;
        });
    }
    guarded(c, [&] {
        if (pdf_dict_gets(c, root, "PieceInfo")) {
            m_edits.set(c, catalog.root, catalog.path.constData(), "PieceInfo", nullptr);
            ++m_counts.dropped;
        }
    });
}

// The document-level JavaScript name tree and the catalog's additional actions go outright. The
// OpenAction is kept, repointed or dropped, depending on what it runs and what it reaches.
void Scrubber::scripts(fz_context* c, const Place& catalog, pdf_obj* root)
{
    // A script can spell a word in ways no search finds: the document's scripts go, whatever they hold.
    pdf_obj* open = nullptr;
    pdf_obj* names = nullptr;
    bool javaScript = false;
    guarded(c, [&] {
        names = pdf_dict_get(c, root, PDF_NAME(Names));
        javaScript = pdf_dict_get(c, names, PDF_NAME(JavaScript)) != nullptr;
    });
    // The JavaScript tree goes in one edit, as a key of the Names dictionary's place; none of its
    // entries is examined.
    if (javaScript) {
        const Place at = catalog.below(c, names, "Names");
        guarded(c, [&] {
            m_edits.set(c, at.root, at.path.constData(), "JavaScript", nullptr);
            ++m_counts.dropped;
        });
    }
    guarded(c, [&] {
        if (pdf_dict_get(c, root, PDF_NAME(AA))) {
            m_edits.set(c, catalog.root, catalog.path.constData(), "AA", nullptr);
            ++m_counts.dropped;
        }
        open = pdf_dict_gets(c, root, "OpenAction");
    });
    // An OpenAction that is not a dictionary, such as an explicit destination array, or that is
    // absent, is left as it stands.
    if (!pdf_is_dict(c, open))
        return;
    bool script = false;
    bool goTo = false;
    guarded(c, [&] {
        script = runsScript(c, open);
        goTo = pdf_name_eq(c, pdf_dict_get(c, open, PDF_NAME(S)), PDF_NAME(GoTo));
    });
    // A plain GoTo keeps its place: only its D goes to replaceNamedDestination, which reports a
    // change when the destination was named with a word. A GoTo whose Next chain runs a script
    // falls to the branch below.
    if (goTo && !script) {
        if (replaceNamedDestination(c, catalog.below(c, open, "OpenAction"), pdf_resolve_indirect(c, open), "D"))
            ++m_counts.otherTexts;
    } else if (script || reachCarries(c, open)) {
        guarded(c, [&] { m_edits.set(c, catalog.root, catalog.path.constData(), "OpenAction", nullptr); });
        // One count per removal: dropped for a script, otherTexts for a word in what the action
        // reaches.
        ++(script ? m_counts.dropped : m_counts.otherTexts);
    }
}

// Each node's Names array is read as key/value pairs, with a trailing odd element ignored, and
// drop is asked once per pair before anything changes. When it takes any out, an array of the kept
// pairs replaces Names at where. Then the indirect kids are walked, each as the root of its own
// Place, and their counts and end keys are folded into this node's.
Scrubber::TreeLeft Scrubber::filterNameTree(fz_context* c, pdf_obj* node, const Place& where, int depth,
                                            const std::function<bool(pdf_obj*, pdf_obj*)>& drop)
{
    TreeLeft left;
    if (depth > kMaxDepth || !pdf_is_dict(c, node))
        return left;
    pdf_obj* names = nullptr;
    pdf_obj* kids = nullptr;
    pdf_obj* limits = nullptr;
    guarded(c, [&] {
        names = pdf_resolve_indirect(c, pdf_dict_get(c, node, PDF_NAME(Names)));
        kids = pdf_resolve_indirect(c, pdf_dict_get(c, node, PDF_NAME(Kids)));
        limits = pdf_dict_get(c, node, PDF_NAME(Limits));
    });
    std::vector<int> dropped;
    for (int i = 0, n = pdf_array_len(c, names); i + 1 < n; i += 2)
        if (drop(pdf_array_get(c, names, i), pdf_array_get(c, names, i + 1)))
            dropped.push_back(i);
    guarded(c, [&] {
        pdf_obj* keptNames = names;
        if (!dropped.empty()) {
            keptNames = pdf_new_array(c, m_doc, pdf_array_len(c, names));
            // The new array is handed to the edits first and filled afterwards, keeping the
            // original order of the pairs.
            m_edits.set(c, where.root, where.path.constData(), "Names", keptNames);
            for (int i = 0, n = pdf_array_len(c, names); i + 1 < n; i += 2) {
                if (std::find(dropped.begin(), dropped.end(), i) != dropped.end())
                    continue;
                pdf_array_push(c, keptNames, pdf_array_get(c, names, i));
                pdf_array_push(c, keptNames, pdf_array_get(c, names, i + 1));
            }
        }
        // Example: Names [(a) 1 (b) 2 (c) 3] with (c) dropped keeps [(a) 1 (b) 2]; n is 4, so
        // pairs is 2, first is (a) and last is (b), read at n-2 because keys sit at even indexes.
        const int n = pdf_array_len(c, keptNames);
        left.pairs = n / 2;
        if (n >= 2) {
            left.first = pdf_array_get(c, keptNames, 0);
            left.last = pdf_array_get(c, keptNames, n - 2);
        }
    });
    for (int i = 0, n = pdf_array_len(c, kids); i < n; ++i) {
        pdf_obj* kid = pdf_array_get(c, kids, i);
        if (!pdf_is_indirect(c, kid))
            continue;
        const TreeLeft below = filterNameTree(c, kid, Place{kid, {}}, depth + 1, drop);
        if (below.pairs == 0)
            continue;
        left.pairs += below.pairs;
        // The first key comes from this node's own pairs when it has any, otherwise from the first
        // kid with pairs left; the last comes from the last kid with pairs left.
        left.first = left.first ? left.first : below.first;
        left.last = below.last;
    }
    // The limits name the first and last keys: they follow what is left.
    if (pdf_is_array(c, limits) && left.pairs > 0
        && (pdf_objcmp(c, pdf_array_get(c, limits, 0), left.first)
            || pdf_objcmp(c, pdf_array_get(c, limits, 1), left.last))) {
        guarded(c, [&] {
            pdf_obj* fresh = pdf_new_array(c, m_doc, 2);
            m_edits.set(c, where.root, where.path.constData(), "Limits", fresh);
            pdf_array_push(c, fresh, left.first);
            pdf_array_push(c, fresh, left.last);
        });
    } else if (pdf_is_array(c, limits) && left.pairs == 0 && (carries(c, pdf_array_get(c, limits, 0))
                                                             || carries(c, pdf_array_get(c, limits, 1)))) {
        // A node left with no pairs keeps its Limits, unless either end names a word; then the
        // entry goes rather than being rebuilt.
        guarded(c, [&] { m_edits.set(c, where.root, where.path.constData(), "Limits", nullptr); });
    }
    return left;
}

// Names are held in two places: the older Dests dictionary, whose keys are the names, and the
// Dests name tree under Names. In both, only the name is judged, and each name taken out adds one
// to otherTexts.
void Scrubber::namedDestinations(fz_context* c, const Place& catalog, pdf_obj* root)
{
    // Named with a word: the name goes, and what led to it leads straight to its place (see
    // replaceNamedDestination).
    pdf_obj* dests = nullptr;
    pdf_obj* names = nullptr;
    guarded(c, [&] {
        dests = pdf_dict_get(c, root, PDF_NAME(Dests));
        names = pdf_dict_get(c, root, PDF_NAME(Names));
    });
    // Keys are copied out by spelling before any edit, then each is removed as a key of the Dests
    // dictionary's place.
    QList<QByteArray> keys;
    for (int i = 0, n = pdf_dict_len(c, dests); i < n; ++i)
        if (carries(c, pdf_dict_get_key(c, dests, i)))
            keys.append(QByteArray(pdf_to_name(c, pdf_dict_get_key(c, dests, i))));
    if (!keys.isEmpty()) {
        const Place at = catalog.below(c, dests, "Dests");
        for (const QByteArray& key : keys)
            guarded(c, [&] { m_edits.set(c, at.root, at.path.constData(), key.constData(), nullptr); });
        m_counts.otherTexts += int(keys.size());
    }
    pdf_obj* tree = pdf_dict_get(c, names, PDF_NAME(Dests));
    if (!tree)
        return;
    const Place at = catalog.below(c, names, "Names").below(c, tree, "Dests");
    // The predicate counts as it decides; the returned TreeLeft is not used here.
    filterNameTree(c, pdf_resolve_indirect(c, tree), at, 0, [&](pdf_obj* key, pdf_obj*) {
        const bool named = carries(c, key);
        m_counts.otherTexts += named ? 1 : 0;
        return named;
    });
}

// Each pair of the EmbeddedFiles tree is judged by its key and by fileCarries on its value, the
// file specification; each file taken out adds one to attachments.
void Scrubber::embeddedFiles(fz_context* c, const Place& catalog, pdf_obj* root)
{
    // A file that names, describes or holds a word cannot be rewritten here: it leaves the document.
    pdf_obj* names = nullptr;
    pdf_obj* tree = nullptr;
    guarded(c, [&] {
        names = pdf_dict_get(c, root, PDF_NAME(Names));
        tree = pdf_dict_get(c, names, PDF_NAME(EmbeddedFiles));
    });
    if (!tree)
        return;
    const Place at = catalog.below(c, names, "Names").below(c, tree, "EmbeddedFiles");
    filterNameTree(c, pdf_resolve_indirect(c, tree), at, 0, [&](pdf_obj* key, pdf_obj* file) {
        const bool holds = carries(c, key) || fileCarries(c, file);
        m_counts.attachments += holds ? 1 : 0;
        return holds;
    });
}

// Walks a number tree whose Nums array holds index/label pairs, with the labels at odd positions.
// A label stored as an indirect object is cleaned in place through cleanText on its P entry. A
// label written directly inside Nums has no place of its own, so Nums is copied and the copy is
// patched. Only the prefix P changes.
void Scrubber::cleanPageLabels(fz_context* c, pdf_obj* node, const Place& where, int depth)
{
    if (depth > kMaxDepth || !pdf_is_dict(c, node))
        return;
    pdf_obj* nums = nullptr;
    pdf_obj* kids = nullptr;
    guarded(c, [&] {
        nums = pdf_dict_get(c, node, PDF_NAME(Nums));
        kids = pdf_resolve_indirect(c, pdf_dict_get(c, node, PDF_NAME(Kids)));
    });
    // The prefixes of the labels: a label left without one keeps its numbering.
    QList<std::pair<int, QByteArray>> direct; // index in Nums, cleaned prefix (empty: none)
    for (int i = 1, n = pdf_array_len(c, nums); i < n; i += 2) {
        pdf_obj* label = pdf_array_get(c, nums, i);
        pdf_obj* dict = pdf_resolve_indirect(c, label);
        if (pdf_is_indirect(c, label)) {
            if (cleanText(c, label, "", dict, "P", false))
                ++m_counts.otherTexts;
            continue;
        }
        // Example: a direct label with P (Secret-) and the word Secret cleans to "-", which holds
        // no letter or digit, so the recorded prefix is empty and P is deleted below.
        const QString prefix = textOf(c, pdf_dict_get(c, dict, PDF_NAME(P)));
        const QString cleaned = removeMatches(prefix, m_pattern, true);
        if (cleaned != prefix)
            direct.append({i, hasWord(cleaned) ? cleaned.toUtf8() : QByteArray()});
    }
    if (!direct.isEmpty()) {
        // Labels written in the list itself: the list is written anew.
        guarded(c, [&] {
            // A deep copy keeps every pair at its original index, so the recorded indexes point at
            // the same labels in the copy.
            pdf_obj* fresh = pdf_deep_copy_obj(c, pdf_resolve_indirect(c, nums));
            m_edits.set(c, where.root, where.path.constData(), "Nums", fresh);
            for (const auto& [index, prefix] : std::as_const(direct)) {
                pdf_obj* label = pdf_array_get(c, fresh, index);
                if (prefix.isEmpty())
                    pdf_dict_del(c, label, PDF_NAME(P));
                else
                    pdf_dict_put_drop(c, label, PDF_NAME(P), pdf_new_text_string(c, prefix.constData()));
            }
        });
        m_counts.otherTexts += int(direct.size());
    }
    for (int i = 0, n = pdf_array_len(c, kids); i < n; ++i) {
        pdf_obj* kid = pdf_array_get(c, kids, i);
        if (pdf_is_indirect(c, kid))
            cleanPageLabels(c, pdf_resolve_indirect(c, kid), Place{kid, {}}, depth + 1);
    }
}

void Scrubber::pageLabels(fz_context* c, const Place& catalog, pdf_obj* root)
{
    pdf_obj* labels = nullptr;
    guarded(c, [&] { labels = pdf_dict_gets(c, root, "PageLabels"); });
    // The label tree's root is its own place when indirect, otherwise the path "PageLabels" below
    // the catalog.
    if (labels)
        cleanPageLabels(c, pdf_resolve_indirect(c, labels), catalog.below(c, labels, "PageLabels"), 0);
}

// Layer names are cleaned in OCGs, where the layers are defined, and in each configuration (the
// default D and those in Configs): its Name, its Creator and the labels in its Order. A layer name
// emptied by the words becomes redactedTitle().
void Scrubber::layers(fz_context* c, const Place& catalog, pdf_obj* root)
{
    pdf_obj* properties = nullptr;
    pdf_obj* groups = nullptr;
    pdf_obj* defaults = nullptr;
    pdf_obj* configs = nullptr;
    guarded(c, [&] {
        properties = pdf_dict_get(c, root, PDF_NAME(OCProperties));
        groups = pdf_resolve_indirect(c, pdf_dict_get(c, properties, PDF_NAME(OCGs)));
        defaults = pdf_dict_get(c, properties, PDF_NAME(D));
        configs = pdf_resolve_indirect(c, pdf_dict_get(c, properties, PDF_NAME(Configs)));
    });
    if (!properties)
        return;
    // A layer keeps its place in the lists, under what is left of its name.
    for (int i = 0, n = pdf_array_len(c, groups); i < n; ++i) {
        pdf_obj* group = pdf_array_get(c, groups, i);
        // Only indirect groups are cleaned, each as the root of its own place.
        if (pdf_is_indirect(c, group)
            && cleanText(c, group, "", pdf_resolve_indirect(c, group), "Name", false, redactedTitle()))
            ++m_counts.otherTexts;
    }
    const Place props = catalog.below(c, properties, "OCProperties");
    std::vector<std::pair<pdf_obj*, Place>> all;
    // D may be written inline or as a reference, so its place goes through below(); entries of
    // Configs are taken only when indirect.
    if (pdf_is_dict(c, defaults))
        all.emplace_back(pdf_resolve_indirect(c, defaults), props.below(c, defaults, "D"));
    for (int i = 0, n = pdf_array_len(c, configs); i < n; ++i) {
        pdf_obj* config = pdf_array_get(c, configs, i);
        if (pdf_is_indirect(c, config))
            all.emplace_back(pdf_resolve_indirect(c, config), Place{config, {}});
    }
    for (const auto& [config, at] : all) {
        for (const char* key : {"Name", "Creator"})
            if (cleanText(c, at.root, at.path.constData(), config, key, false))
                ++m_counts.otherTexts;
        pdf_obj* order = nullptr;
        guarded(c, [&] { order = pdf_resolve_indirect(c, pdf_dict_gets(c, config, "Order")); });
        pdf_obj* cleaned = pdf_is_array(c, order) ? cleanedOrder(c, order, 0) : nullptr;
        // std::exchange hands the array to the edits and leaves the local null, so the drop that
        // follows never releases what the edits received.
        if (cleaned && guarded(c, [&] { m_edits.set(c, at.root, at.path.constData(), "Order", std::exchange(cleaned, nullptr)); }))
            ++m_counts.otherTexts;
        pdf_drop_obj(c, cleaned);
    }
}

// Builds a copy the size of the list, pushing for each item either its replacement or a new
// reference to the item. Nested arrays are cleaned by recursion, strings are cleaned as labels,
// and layer references are kept. The copy is returned only when something changed; past kMaxDepth,
// or on an engine failure, the result is null.
pdf_obj* Scrubber::cleanedOrder(fz_context* c, pdf_obj* order, int depth)
{
    const int n = pdf_array_len(c, order);
    pdf_obj* copy = nullptr;
    if (depth > kMaxDepth || !guarded(c, [&] { copy = pdf_new_array(c, m_doc, n); }))
        return nullptr;
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(c, order, i);
        pdf_obj* next = nullptr; // what takes the item's place, when it changes
        if (pdf_is_array(c, item)) {
            // A nested list that comes back null, because nothing in it changed or it could not be
            // copied, stays as the original item.
            next = cleanedOrder(c, pdf_resolve_indirect(c, item), depth + 1);
        } else if (pdf_is_string(c, item)) {
            const QString text = textOf(c, item);
            QString label = removeMatches(text, m_pattern, true);
            if (label != text) {
                // Example: (Secret layers) with the word Secret becomes (layers); (Secret) alone
                // leaves no letter or digit and becomes redactedTitle().
                const QByteArray utf8 = (hasWord(label) ? label : redactedTitle()).toUtf8();
                guarded(c, [&] { next = pdf_new_text_string(c, utf8.constData()); });
            }
        }
        changed = changed || next;
        // Each push takes over the reference it is given, either a fresh replacement or one more
        // reference to the unchanged item. When a push fails, the partial copy is dropped and the
        // caller keeps the original.
        if (!guarded(c, [&] { pdf_array_push_drop(c, copy, next ? next : pdf_keep_obj(c, item)); })) {
            pdf_drop_obj(c, copy);
            return nullptr;
        }
    }
    if (!changed) {
        pdf_drop_obj(c, copy);
        return nullptr;
    }
    return copy;
}

// Each string entry of an indirect thread's information dictionary is cleaned through cleanText,
// whatever its key; at most the first 4096 threads are looked at.
void Scrubber::threads(fz_context* c, pdf_obj* root)
{
    // An article thread's information dictionary: its title, author, subject and keywords.
    pdf_obj* threads = nullptr;
    guarded(c, [&] { threads = pdf_resolve_indirect(c, pdf_dict_gets(c, root, "Threads")); });
    for (int i = 0, n = pdf_array_len(c, threads); i < n && i < 4096; ++i) {
        pdf_obj* thread = pdf_array_get(c, threads, i);
        pdf_obj* info = pdf_dict_get(c, thread, PDF_NAME(I));
        if (!pdf_is_indirect(c, thread) || !pdf_is_dict(c, info))
            continue;
        const Place at = Place{thread, {}}.below(c, info, "I");
        QList<QByteArray> keys;
        // Keys are chosen by the type of their value and copied by spelling before any edit is
        // made.
        for (int k = 0, m = pdf_dict_len(c, info); k < m; ++k)
            if (pdf_is_string(c, pdf_dict_get_val(c, info, k)))
                keys.append(QByteArray(pdf_to_name(c, pdf_dict_get_key(c, info, k))));
        for (const QByteArray& key : keys)
            if (cleanText(c, at.root, at.path.constData(), pdf_resolve_indirect(c, info), key.constData(), false))
                ++m_counts.otherTexts;
    }
}

} // namespace vmk::pdf::detail
