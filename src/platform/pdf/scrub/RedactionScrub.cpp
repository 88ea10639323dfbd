/*
 * Searches the document's text outside the page contents for the given words, and records their
 * removal as ObjectEdits without changing the document. The places searched are document
 * information, XMP packets, the outline, annotations, form fields and the structure tree; the
 * values of emptied form fields count as words too. Scrubber::start records the edits it can make
 * at once and fills a last-in-first-out work stack. Each step pops items until the stack is empty
 * or a deadline passes, so a scrub can be spread over several calls. Sets of seen object numbers
 * keep shared or cyclic objects from being handled twice; RedactionScrub owns the Scrubber and
 * shares its edits.
 */
#include "platform/pdf/scrub/RedactionScrub.h"
#include "platform/pdf/scrub/ObjectEdits.h"
#include "platform/pdf/scrub/Scrubber.h"
#include "platform/pdf/scrub/ScrubWords.h"

#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/ClearMetadata.h"
#include "platform/pdf/document/State.h"

#include <QDeadlineTimer>
#include <QStringDecoder>

#include <cstring>

namespace vmk::pdf {

using namespace detail;

namespace detail {

Scrubber::~Scrubber()
{
    // Items left on the stack when a scrub is abandoned still hold the reference queue took for
    // them.
    for (const Work& w : m_work)
        pdf_drop_obj(ctx(), w.obj);
}

void Scrubber::start(QStringList words, const std::vector<AnnotationPtr>& emptiedWidgets,
                     const std::vector<AnnotationPtr>& dropped)
{
    fz_context* c = ctx();
    // Dropped annotations lose their text-carrying keys whether or not they contain a word.
    for (const AnnotationPtr& annotation : dropped)
        strip(c, annotation->state().ref.obj);
    // A value that lay under a mark is as secret as the page's text there.
    QStringList values;
    for (const AnnotationPtr& widget : emptiedWidgets)
        emptyField(c, widget->state().ref.obj, values);
    for (const QString& value : values)
        words += splitWords(value);
    // Duplicates go before the pattern is built; an empty list ends the scrub here, after the
    // strip and emptyField edits are already recorded, so step has nothing to do and returns true.
    words.removeDuplicates();
    if (words.isEmpty())
        return;
    // Built once; every clean below matches against this pattern.
    m_pattern = wordPattern(words);
    documentInformation(c);
    metadata(c);
    catalogPlaces(c);
    // Last in, first out: the outline first, the structure tree last.
    guarded(c, [&] {
        pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, m_doc), PDF_NAME(Root));
        // Pushed first so it is popped last.
        queue(c, Work::Kind::structure, pdf_dict_getp(c, root, "StructTreeRoot/K"), 0);
        queue(c, Work::Kind::fields, pdf_dict_getp(c, root, "AcroForm/Fields"), 0);
        // Pages are pushed from the last to the first, so page 0 is popped first; a page item
        // carries its index in `depth` and no object.
        for (int i = pdf_count_pages(c, m_doc) - 1; i >= 0; --i)
            m_work.push_back(Work{Work::Kind::page, nullptr, i});
        // Pushed last so it is handled first.
        queue(c, Work::Kind::outline, pdf_dict_getp(c, root, "Outlines/First"), 0);
    });
}

bool Scrubber::step(const QDeadlineTimer& deadline)
{
    fz_context* c = ctx();
    while (!m_work.empty()) {
        // Checked before each item, so an item always runs to the end; an expired deadline returns
        // false with work left, and calling again resumes from the stack.
        if (deadline.hasExpired())
            return false;
        // Copied and popped before handling, because the handler may push onto m_work and
        // invalidate a reference to its back.
        const Work w = m_work.back();
        m_work.pop_back();
        switch (w.kind) {
        case Work::Kind::outline: outline(c, w.obj, w.depth); break;
        case Work::Kind::page: annotations(c, w.depth); break;
        case Work::Kind::fields: formFields(c, w.obj, w.depth); break;
        case Work::Kind::structure: structureElement(c, w.obj, w.depth); break;
        }
        // Releases the reference queue took; anything the handler queued holds its own.
        pdf_drop_obj(c, w.obj);
    }
    return true;
}


// Returns whether the text string at dict/key changed; records the cleaned value (or the removal).
bool Scrubber::cleanText(fz_context* c, pdf_obj* root, const char* path, pdf_obj* dict, const char* key, bool xml,
                         const QString& whenEmpty)
{
    pdf_obj* value = nullptr;
    guarded(c, [&] { value = pdf_dict_gets(c, dict, key); });
    // Only string values are cleaned; a missing key or a value of another type reports no change.
    if (!pdf_is_string(c, value))
        return false;
    const QString text = textOf(c, value);
    // `xml` selects rich-text handling (as for /RC) instead of plain-text matching.
    QString cleaned = xml ? removeMatchesFromXml(text, m_pattern) : removeMatches(text, m_pattern, true);
    if (cleaned == text)
        return false;
    if (!xml && !hasWord(cleaned))
        cleaned = whenEmpty;
    // The change is reported only as far as guarded reports the edit as recorded.
    return guarded(c, [&] {
        m_edits.set(c, root, path, key, cleaned.isEmpty() ? nullptr : newText(c, cleaned));
    });
}

void Scrubber::documentInformation(fz_context* c)
{
    pdf_obj* trailer = nullptr;
    pdf_obj* info = nullptr;
    QList<QByteArray> keys;
    // Only the names of string-valued keys are gathered here; each is cleaned afterwards with its
    // own guard, so one failing key does not stop the rest.
    guarded(c, [&] {
        trailer = pdf_trailer(c, m_doc);
        info = pdf_dict_get(c, trailer, PDF_NAME(Info));
        for (int i = 0, n = pdf_dict_len(c, info); i < n; ++i)
            if (pdf_is_string(c, pdf_dict_get_val(c, info, i)))
                keys.append(QByteArray(pdf_to_name(c, pdf_dict_get_key(c, info, i))));
    });
    const bool indirect = pdf_is_indirect(c, info);
    for (const QByteArray& key : keys) {
        // An indirect Info dictionary is edited through its own reference with an empty path; an
        // inline one is reached from the trailer by the path "Info".
        if (cleanText(c, indirect ? info : trailer, indirect ? "" : "Info", pdf_resolve_indirect(c, info),
                      key.constData(), false))
            ++m_counts.documentInformation;
    }
}

void Scrubber::metadata(fz_context* c)
{
    pdf_obj* catalog = nullptr;
    pdf_obj* stream = nullptr;
    fz_buffer* data = nullptr;
    guarded(c, [&] {
        catalog = pdf_dict_get(c, pdf_trailer(c, m_doc), PDF_NAME(Root));
        stream = pdf_dict_get(c, catalog, PDF_NAME(Metadata));
    });
    // A catalog with no /Metadata needs nothing.
    if (!stream)
        return;
    guarded(c, [&] {
        // Only an indirect stream is loaded; an inline or non-stream value leaves `data` null,
        // counts as unreadable and is removed.
        if (pdf_is_stream(c, stream) && pdf_is_indirect(c, stream))
            data = detail::loadStreamAsStored(c, m_doc, stream);
    });
    QString xml;
    bool readable = data != nullptr;
    if (data) {
        unsigned char* bytes = nullptr;
        const size_t size = fz_buffer_storage(c, data, &bytes);
        QStringDecoder utf8(QStringDecoder::Utf8);
        xml = utf8(QByteArrayView(bytes, qsizetype(size)));
        // Bytes that are not valid UTF-8, or that hold a NUL character, make the packet
        // unreadable.
        readable = !utf8.hasError() && !xml.contains(QChar(0));
        fz_drop_buffer(c, data);
    }
    if (!readable) {
        // Metadata that cannot be read cannot be checked for the words: it leaves the document.
        guarded(c, [&] {
            const bool indirect = pdf_is_indirect(c, catalog);
            // The key is removed through the catalog's reference when it is indirect, otherwise
            // through the trailer with the path "Root".
            m_edits.set(c, indirect ? catalog : pdf_trailer(c, m_doc), indirect ? "" : "Root", "Metadata", nullptr);
            ++m_counts.metadata;
        });
        return;
    }
    const QString cleaned = removeMatchesFromXml(xml, m_pattern);
    if (cleaned == xml)
        return;
    const QByteArray utf8 = cleaned.toUtf8();
    guarded(c, [&] {
        fz_buffer* buffer = fz_new_buffer_from_copied_data(c, reinterpret_cast<const unsigned char*>(utf8.constData()),
                                                            size_t(utf8.size()));
        // The record takes its own reference to the stream and owns the new bytes;
        // ObjectEdits::exchange swaps them in.
        m_edits.streams.push_back({pdf_keep_obj(c, stream), buffer});
        ++m_counts.metadata;
    });
}

// One outline entry; its next sibling and first child are queued.
void Scrubber::outline(fz_context* c, pdf_obj* item, int depth)
{
    const int num = pdf_to_num(c, item);
    // Only indirect items are handled, each once: m_seenOutline stops a loop among /Next and
    // /First links.
    if (!pdf_is_indirect(c, item) || m_seenOutline.contains(num))
        return;
    m_seenOutline.insert(num);
    pdf_obj* dict = pdf_resolve_indirect(c, item);
    // A title left without a word is replaced by redactedTitle() rather than removed.
    if (cleanText(c, item, "", dict, "Title", false, redactedTitle()))
        ++m_counts.outlineTitles;
    const Place here{item, {}};
    // `led` gathers whether any destination or action of the item was changed, for one count per
    // item.
    bool led = replaceNamedDestination(c, here, dict, "Dest");
    pdf_obj* action = pdf_dict_get(c, dict, PDF_NAME(A));
    if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo))) {
        led = replaceNamedDestination(c, here.below(c, action, "A"), pdf_resolve_indirect(c, action), "D") || led;
    } else if (action && reachCarries(c, action)) {
        guarded(c, [&] { m_edits.set(c, item, "", "A", nullptr); });
        led = true;
    }
    if (led)
        ++m_counts.otherTexts;
    guarded(c, [&] {
        // /Next keeps the depth and /First adds one, so kMaxDepth limits nesting, not the number
        // of siblings; /First is pushed last, so children are handled before the next sibling.
        queue(c, Work::Kind::outline, pdf_dict_get(c, item, PDF_NAME(Next)), depth);
        queue(c, Work::Kind::outline, pdf_dict_get(c, item, PDF_NAME(First)), depth + 1);
    });
}

// The annotations of one page, and what the page keeps for the application that made it.
void Scrubber::annotations(fz_context* c, int page)
{
    pdf_obj* annots = nullptr;
    pdf_obj* withMetadata = nullptr; // the page, held, when it has an XMP packet of its own
    pdf_obj* resources = nullptr;
    guarded(c, [&] {
        // An index at or past the current page count leaves `annots` and `resources` null, so the
        // rest of the page does nothing.
        if (page >= pdf_count_pages(c, m_doc))
            return;
        pdf_obj* pageObj = pdf_lookup_page_obj(c, m_doc, page);
        annots = pdf_dict_get(c, pageObj, PDF_NAME(Annots));
        resources = pdf_dict_get_inheritable(c, pageObj, PDF_NAME(Resources));
        // An inline page dictionary cannot be edited by reference: its annotations and XObjects
        // are still handled, but /PieceInfo and its /Metadata are not.
        if (!pdf_is_indirect(c, pageObj))
            return;
        // /PieceInfo is removed whether or not it contains a word.
        if (pdf_dict_gets(c, pageObj, "PieceInfo")) {
            m_edits.set(c, pageObj, "", "PieceInfo", nullptr);
            ++m_counts.dropped;
        }
        if (pdf_is_stream(c, pdf_dict_get(c, pageObj, PDF_NAME(Metadata))))
            withMetadata = pdf_keep_obj(c, pageObj);
    });
    // The page's own XMP packet: gone when it holds a word, or cannot be read.
    if (withMetadata) {
        if (streamCarries(c, pdf_dict_get(c, withMetadata, PDF_NAME(Metadata)), false)) {
            guarded(c, [&] { m_edits.set(c, withMetadata, "", "Metadata", nullptr); });
            ++m_counts.metadata;
        }
        pdf_drop_obj(c, withMetadata);
    }
    xobjectMetadata(c, resources, 0);
    for (int k = 0, n = pdf_array_len(c, annots); k < n; ++k) {
        pdf_obj* annot = pdf_array_get(c, annots, k);
        // Only indirect annotations can be edited by reference.
        if (!pdf_is_indirect(c, annot))
            continue;
        pdf_obj* dict = pdf_resolve_indirect(c, annot);
        const bool widget = pdf_name_eq(c, pdf_dict_get(c, dict, PDF_NAME(Subtype)), PDF_NAME(Widget));
        bool changed = cleanText(c, annot, "", dict, "Contents", false);
        // A widget's /T is its field's name, not text shown to anyone.
        if (!widget) {
            // Each cleanText call comes before `|| changed`, so every key is cleaned even after an
            // earlier one changed.
            changed = cleanText(c, annot, "", dict, "T", false) || changed;
            changed = cleanText(c, annot, "", dict, "Subj", false) || changed;
            changed = cleanText(c, annot, "", dict, "RC", true) || changed;
        }
        if (changed)
            ++m_counts.annotationTexts;
        if (annotationPlaces(c, page, annot, dict, widget))
            ++m_counts.otherTexts;
    }
}

void Scrubber::strip(fz_context* c, pdf_obj* annotation)
{
    // Each listed key present on a dropped annotation is removed, with no check for the words.
    static const char* const kCarriers[] = {"Contents", "RC", "T", "Subj", "NM", "A", "Dest", "AP", "AA", "FS"};
    guarded(c, [&] {
        pdf_obj* dict = pdf_resolve_indirect(c, annotation);
        // An inline or non-dictionary annotation is skipped.
        if (!pdf_is_indirect(c, annotation) || !pdf_is_dict(c, dict))
            return;
        // A form widget keeps its field's wiring: its field is emptied instead.
        if (pdf_name_eq(c, pdf_dict_get(c, dict, PDF_NAME(Subtype)), PDF_NAME(Widget)))
            return;
        for (const char* key : kCarriers)
            if (pdf_dict_gets(c, dict, key))
                m_edits.set(c, annotation, "", key, nullptr);
    });
}

// Structure elements: a tree of dictionaries under /K (arrays, dictionaries, or marked-content numbers).
// The XMP packets of the pictures and forms a page draws, and of those its forms draw in turn: gone when
// they hold a word or cannot be read, as the page's own.
void Scrubber::xobjectMetadata(fz_context* c, pdf_obj* resources, int depth)
{
    pdf_obj* xobjects = nullptr;
    guarded(c, [&] { xobjects = pdf_dict_get(c, resources, PDF_NAME(XObject)); });
    // The depth test sits in the loop condition, so a resource dictionary nested deeper than
    // kMaxDepth is not searched at all.
    for (int i = 0, n = pdf_dict_len(c, xobjects); i < n && depth <= kMaxDepth; ++i) {
        pdf_obj* xobject = pdf_dict_get_val(c, xobjects, i);
        // Each XObject is handled once across all pages, which also ends a loop of forms that draw
        // one another.
        if (!pdf_is_indirect(c, xobject) || m_seenXObjects.contains(pdf_to_num(c, xobject)))
            continue;
        m_seenXObjects.insert(pdf_to_num(c, xobject));
        pdf_obj* metadata = nullptr;
        pdf_obj* inner = nullptr;
        guarded(c, [&] {
            metadata = pdf_dict_get(c, xobject, PDF_NAME(Metadata));
            if (pdf_name_eq(c, pdf_dict_get(c, xobject, PDF_NAME(Subtype)), PDF_NAME(Form)))
                inner = pdf_dict_get(c, xobject, PDF_NAME(Resources));
        });
        // The count rises only when the removal was recorded.
        if (pdf_is_stream(c, metadata) && streamCarries(c, metadata, false)
            && guarded(c, [&] { m_edits.set(c, xobject, "", "Metadata", nullptr); }))
            ++m_counts.metadata;
        if (inner)
            xobjectMetadata(c, inner, depth + 1);
    }
}

void Scrubber::structureElement(fz_context* c, pdf_obj* node, int depth)
{
    // An array expands into its elements, pushed in reverse so the first one is popped first;
    // arrays are not marked seen, so only the depth bound limits them.
    if (pdf_is_array(c, node)) {
        guarded(c, [&] {
            for (int i = pdf_array_len(c, node) - 1; i >= 0; --i)
                queue(c, Work::Kind::structure, pdf_array_get(c, node, i), depth + 1);
        });
        return;
    }
    // Numbers, inline dictionaries and already seen elements are skipped.
    if (!pdf_is_indirect(c, node) || !pdf_is_dict(c, node) || m_seenStructure.contains(pdf_to_num(c, node)))
        return;
    m_seenStructure.insert(pdf_to_num(c, node));
    pdf_obj* dict = pdf_resolve_indirect(c, node);
    // Marked-content and object references lead to pages and annotations, which are cleaned elsewhere.
    pdf_obj* type = pdf_dict_get(c, dict, PDF_NAME(Type));
    // A node with no /Type, or /Type StructElem, is an element; any other type stops here and its
    // /K is not followed.
    const bool element = !type || strcmp(pdf_to_name(c, type), "StructElem") == 0;
    if (!element)
        return;
    bool changed = false;
    for (const char* key : {"Alt", "ActualText", "E", "T"})
        changed = cleanText(c, node, "", dict, key, false) || changed;
    if (changed)
        ++m_counts.structureTexts;
    // /K goes one level deeper, whether it is a dictionary, an array or a number.
    guarded(c, [&] { queue(c, Work::Kind::structure, pdf_dict_get(c, dict, PDF_NAME(K)), depth + 1); });
}

// The field that holds a widget's value: the widget itself when it is merged with its field, else the
// nearest ancestor with a name.
pdf_obj* Scrubber::fieldOf(fz_context* c, pdf_obj* widget)
{
    pdf_obj* node = widget;
    for (int depth = 0; depth < kMaxDepth && node; ++depth) {
        // The walk stops at the first node with a /T, or at one with no /Parent; a chain longer
        // than kMaxDepth falls back to the widget itself.
        if (pdf_dict_get(c, node, PDF_NAME(T)) || !pdf_dict_get(c, node, PDF_NAME(Parent)))
            return node;
        node = pdf_dict_get(c, node, PDF_NAME(Parent));
    }
    return widget;
}

// The widgets of a field: itself when merged, and its kids that are widgets without names.
std::vector<pdf_obj*> Scrubber::widgetsOf(fz_context* c, pdf_obj* field)
{
    std::vector<pdf_obj*> widgets;
    if (pdf_name_eq(c, pdf_dict_get(c, field, PDF_NAME(Subtype)), PDF_NAME(Widget)))
        widgets.push_back(field);
    pdf_obj* kids = pdf_dict_get(c, field, PDF_NAME(Kids));
    for (int i = 0, n = pdf_array_len(c, kids); i < n; ++i) {
        pdf_obj* kid = pdf_array_get(c, kids, i);
        // A kid with a /T is a field of its own, not one of this field's widgets.
        if (pdf_is_indirect(c, kid) && !pdf_dict_get(c, kid, PDF_NAME(T))
            && pdf_name_eq(c, pdf_dict_get(c, kid, PDF_NAME(Subtype)), PDF_NAME(Widget)))
            widgets.push_back(kid);
    }
    return widgets;
}

void Scrubber::emptyField(fz_context* c, pdf_obj* widget, QStringList& values)
{
    pdf_obj* value = nullptr;
    guarded(c, [&] {
        // /V is read with inheritance, so a value set on an ancestor is collected as well.
        value = pdf_dict_get_inheritable(c, fieldOf(c, widget), PDF_NAME(V));
    });
    if (pdf_is_string(c, value))
        values.append(textOf(c, value));
    for (int i = 0, n = pdf_is_array(c, value) ? pdf_array_len(c, value) : 0; i < n; ++i)
        values.append(textOf(c, pdf_array_get(c, value, i)));
    guarded(c, [&] {
        pdf_obj* field = fieldOf(c, widget);
        // Each indirect field is emptied once; m_emptiedFields also keeps formFields from cleaning
        // it again.
        if (!pdf_is_indirect(c, field) || m_emptiedFields.contains(pdf_to_num(c, field)))
            return;
        m_emptiedFields.insert(pdf_to_num(c, field));
        const bool button = pdf_name_eq(c, pdf_dict_get_inheritable(c, field, PDF_NAME(FT)), PDF_NAME(Btn));
        const bool hadValue = pdf_dict_get(c, field, PDF_NAME(V)) != nullptr;
        // A button is switched off: /V becomes /Off only if the field had its own /V, and each
        // widget that has an /AS shows /Off.
        if (button) {
            m_edits.set(c, field, "", "V", hadValue ? PDF_NAME(Off) : nullptr);
            for (pdf_obj* w : widgetsOf(c, field))
                if (pdf_dict_get(c, w, PDF_NAME(AS)))
                    m_edits.set(c, w, "", "AS", PDF_NAME(Off));
        } else {
            // A text or choice field loses its value, default and rich value, and its widgets lose
            // the appearances that showed them.
            m_edits.set(c, field, "", "V", nullptr);
            m_edits.set(c, field, "", "DV", nullptr);
            m_edits.set(c, field, "", "RV", nullptr);
            for (pdf_obj* w : widgetsOf(c, field))
                m_edits.set(c, w, "", "AP", nullptr);
        }
        // Counted once per emptied field.
        ++m_counts.fieldValues;
    });
}

// Cleans a choice field's list of selected values; returns whether it changed.
bool Scrubber::cleanValueArray(fz_context* c, pdf_obj* field, pdf_obj* array)
{
    QStringList values;
    for (int i = 0, n = pdf_array_len(c, array); i < n; ++i)
        values.append(textOf(c, pdf_array_get(c, array, i)));
    QStringList cleaned;
    // Each entry left without a word after removing matches is dropped, so the array can shrink or
    // become empty.
    for (const QString& v : values) {
        const QString clean = removeMatches(v, m_pattern, true);
        if (hasWord(clean))
            cleaned.append(clean);
    }
    // An unchanged list, same entries in the same order, records nothing.
    if (cleaned == values)
        return false;
    return guarded(c, [&] {
        // The new array is built inside the guard; set takes over the reference to it.
        pdf_obj* out = pdf_new_array(c, m_doc, int(cleaned.size()));
        for (const QString& v : cleaned)
            pdf_array_push_drop(c, out, newText(c, v));
        m_edits.set(c, field, "", "V", out);
    });
}

// One level of the form's field tree; the kids' lists are queued.
void Scrubber::formFields(fz_context* c, pdf_obj* fields, int depth)
{
    for (int i = 0, n = pdf_array_len(c, fields); i < n; ++i) {
        pdf_obj* field = pdf_array_get(c, fields, i);
        const int num = pdf_to_num(c, field);
        // Only indirect fields are handled, each once, so a field listed twice or reached again
        // through /Kids is skipped.
        if (!pdf_is_indirect(c, field) || m_seenFields.contains(num))
            continue;
        m_seenFields.insert(num);
        pdf_obj* dict = pdf_resolve_indirect(c, field);
        // A field emptied in start already has its values removed.
        if (!m_emptiedFields.contains(num)) {
            bool changed = false;
            pdf_obj* value = pdf_dict_get(c, dict, PDF_NAME(V));
            if (pdf_is_array(c, value))
                changed = cleanValueArray(c, field, value);
            else
                changed = cleanText(c, field, "", dict, "V", false);
            // /RV is cleaned as rich text.
            changed = cleanText(c, field, "", dict, "RV", true) || changed;
            // A change to /DV alone is counted but needs no new appearance, since the appearances
            // show /V.
            const bool defaultChanged = cleanText(c, field, "", dict, "DV", false);
            if (changed) {
                ++m_counts.fieldValues;
                // The appearances show the old value; readers draw them anew from the cleaned one.
                guarded(c, [&] {
                    for (pdf_obj* w : widgetsOf(c, field))
                        m_edits.set(c, w, "", "AP", nullptr);
                    needAppearances(c);
                });
            } else if (defaultChanged) {
                ++m_counts.fieldValues;
            }
        }
        // An emptied field too keeps no word in its tooltip or choices.
        if (fieldPlaces(c, field, dict)) {
            guarded(c, [&] {
                for (pdf_obj* w : widgetsOf(c, field))
                    m_edits.set(c, w, "", "AP", nullptr);
                needAppearances(c);
            });
        }
        // The kids' array is queued one level deeper and handled on a later pop.
        guarded(c, [&] { queue(c, Work::Kind::fields, pdf_dict_get(c, dict, PDF_NAME(Kids)), depth + 1); });
    }
}

// Throws MuPDF errors.
void Scrubber::needAppearances(fz_context* c)
{
    pdf_obj* root = pdf_dict_get(c, pdf_trailer(c, m_doc), PDF_NAME(Root));
    pdf_obj* form = pdf_dict_get(c, root, PDF_NAME(AcroForm));
    // An indirect /AcroForm is edited through its own reference, an inline one through the catalog
    // with the path "AcroForm"; anything else gets no flag.
    if (pdf_is_indirect(c, form))
        m_edits.set(c, form, "", "NeedAppearances", PDF_TRUE);
    else if (pdf_is_dict(c, form))
        m_edits.set(c, root, "AcroForm", "NeedAppearances", PDF_TRUE);
}

// Throws MuPDF errors.
void Scrubber::queue(fz_context* c, Work::Kind kind, pdf_obj* obj, int depth)
{
    // A null object or one past kMaxDepth is not queued; a queued object holds its own reference,
    // which step releases after handling it.
    if (obj && depth <= kMaxDepth)
        m_work.push_back(Work{kind, pdf_keep_obj(c, obj), depth});
}

} // namespace detail

struct RedactionScrub::Impl {
    // Shared, so the caller can keep the edits after the scrub is destroyed; the Scrubber records
    // into their Impl.
    std::shared_ptr<ObjectEdits> edits = std::make_shared<ObjectEdits>();
    std::unique_ptr<Scrubber> scrubber;
};

RedactionScrub::RedactionScrub(const Document& document, const QStringList& words,
                               const std::vector<AnnotationPtr>& emptiedWidgets,
                               const std::vector<AnnotationPtr>& droppedAnnotations)
    : d(std::make_unique<Impl>())
{
    pdf_document* doc = document.state().doc;
    // The edits hold their own reference to the document, released when their Impl is destroyed.
    d->edits->impl().doc = pdf_keep_document(ctx(), doc);
    d->scrubber = std::make_unique<Scrubber>(document, doc, d->edits->impl());
    // Only this document's annotations: handles of another cannot be edited here.
    auto ours = [doc](const std::vector<AnnotationPtr>& annotations) {
        std::vector<AnnotationPtr> kept;
        for (const AnnotationPtr& a : annotations)
            if (a && a->state().ref.doc == doc)
                kept.push_back(a);
        return kept;
    };
    d->scrubber->start(words, ours(emptiedWidgets), ours(droppedAnnotations));
}

RedactionScrub::~RedactionScrub() = default;

bool RedactionScrub::step(const QDeadlineTimer& deadline) { return d->scrubber->step(deadline); }

std::shared_ptr<ObjectEdits> RedactionScrub::edits() const { return d->edits; }

ScrubCounts RedactionScrub::counts() const { return d->scrubber->counts(); }

// Runs a whole scrub at once on the calling thread and returns its edits; `counts` may be null.
std::shared_ptr<ObjectEdits> prepareRedactionScrub(const Document& document, const QStringList& words,
                                                  const std::vector<AnnotationPtr>& emptiedWidgets,
                                                  const std::vector<AnnotationPtr>& droppedAnnotations,
                                                  ScrubCounts* counts)
{
    RedactionScrub scrub(document, words, emptiedWidgets, droppedAnnotations);
    // A deadline that never expires lets step work until the stack is empty.
    scrub.step(QDeadlineTimer(QDeadlineTimer::Forever));
    if (counts)
        *counts = scrub.counts();
    return scrub.edits();
}

} // namespace vmk::pdf
