// What annotations and fields carry beyond their texts: names, appearances, actions, files, captions,
// tooltips and choices.

#include "platform/pdf/scrub/Scrubber.h"
#include "platform/pdf/scrub/ScrubWords.h"

#include "platform/pdf/document/Annotation.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/document/State.h"

#include <algorithm>
#include <cstring>

namespace vmk::pdf::detail {

bool Scrubber::carries(fz_context* c, pdf_obj* obj)
{
    // Only a string or a name can carry a word; anything else, and any lookup that fails inside
    // guarded, leaves bytes null and the answer false. Strings are tested both as decoded text and
    // as raw bytes, so a match in either form counts, while a name is read as UTF-8 alone.
    const char* bytes = nullptr;
    size_t length = 0;
    bool name = false;
    guarded(c, [&] {
        obj = pdf_resolve_indirect(c, obj);
        if (pdf_is_string(c, obj)) {
            bytes = pdf_to_str_buf(c, obj);
            length = pdf_to_str_len(c, obj);
        } else if (pdf_is_name(c, obj)) {
            bytes = pdf_to_name(c, obj);
            length = strlen(bytes);
            name = true;
        }
    });
    if (!bytes)
        return false;
    if (name)
        return QString::fromUtf8(bytes, qsizetype(length)).contains(m_pattern);
    return textOf(c, obj).contains(m_pattern) || bytesCarry(QByteArray(bytes, qsizetype(length)), m_pattern);
}

bool Scrubber::streamCarries(fz_context* c, pdf_obj* stream, bool content)
{
    fz_buffer* data = nullptr;
    // A stream that cannot be loaded counts as carrying a word, so whatever holds it is removed
    // rather than kept unchecked.
    if (!guarded(c, [&] { data = pdf_load_stream(c, stream); }) || !data)
        return true;
    unsigned char* bytes = nullptr;
    const size_t size = fz_buffer_storage(c, data, &bytes);
    // fromRawData points into the loaded buffer without copying, so the buffer may only be dropped
    // after bytesCarry has returned.
    const bool found = bytesCarry(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), qsizetype(size)),
                                  m_pattern, content);
    fz_drop_buffer(c, data);
    return found;
}

bool Scrubber::reachCarries(fz_context* c, pdf_obj* obj)
{
    // Each top-level check starts with its own set of visited object numbers, so one check never
    // hides objects from another.
    QSet<int> seen;
    return reachCarries(c, obj, 0, seen);
}

bool Scrubber::reachCarries(fz_context* c, pdf_obj* obj, int depth, QSet<int>& seen)
{
    // Objects deeper than kMaxDepth are not looked at and count as carrying nothing; the seen set
    // of indirect object numbers stops reference cycles from looping.
    if (depth > kMaxDepth || !obj)
        return false;
    if (pdf_is_indirect(c, obj)) {
        if (seen.contains(pdf_to_num(c, obj)))
            return false;
        seen.insert(pdf_to_num(c, obj));
    }
    // Names are the format's own words (a word redacted from a page may well be one of them); what a
    // file, an action or a script says is in its strings and streams.
    if (pdf_is_string(c, obj))
        return carries(c, obj);
    // Anything that is neither a dictionary nor an array ends with a length of zero and false,
    // unless it is a stream whose data carries a word.
    bool dict = false;
    bool page = false;
    int length = 0;
    guarded(c, [&] {
        dict = pdf_is_dict(c, obj);
        length = dict ? pdf_dict_len(c, obj) : pdf_array_len(c, obj);
        pdf_obj* type = dict ? pdf_dict_get(c, obj, PDF_NAME(Type)) : nullptr;
        page = pdf_name_eq(c, type, PDF_NAME(Page)) || pdf_name_eq(c, type, PDF_NAME(Pages))
            || pdf_name_eq(c, type, PDF_NAME(Annot));
    });
    // Pages and annotations are looked at where they are, not from what points at them.
    if (page && depth > 0)
        return false;
    // A stream's data is checked first, and its dictionary entries are then walked like any other
    // dictionary's.
    if (pdf_is_stream(c, obj) && streamCarries(c, obj, false))
        return true;
    // Array elements have no key, so the kAcross skip applies only to dictionary entries; the
    // first value that carries a word ends the walk with true.
    for (int i = 0; i < length; ++i) {
        pdf_obj* key = nullptr;
        pdf_obj* value = nullptr;
        guarded(c, [&] {
            if (dict) {
                key = pdf_dict_get_key(c, obj, i);
                value = pdf_dict_get_val(c, obj, i);
            } else {
                value = pdf_array_get(c, obj, i);
            }
        });
        // The ways up and across to other objects of the page.
        static const char* const kAcross[] = {"P", "Parent", "Pg", "Popup", "IRT", "Length", "Filter"};
        if (key && std::any_of(std::begin(kAcross), std::end(kAcross),
                               [&](const char* k) { return strcmp(pdf_to_name(c, key), k) == 0; }))
            continue;
        if (reachCarries(c, value, depth + 1, seen))
            return true;
    }
    return false;
}

bool Scrubber::fileCarries(fz_context* c, pdf_obj* file)
{
    // An annotation with no /FS entry has no file to check and carries nothing.
    return file && reachCarries(c, file);
}

bool Scrubber::appearanceCarries(fz_context* c, pdf_obj* ap)
{
    // The normal, rollover and down appearances; each a form or a form per state.
    std::vector<pdf_obj*> forms;
    // Each of /N, /R and /D is either one form stream or a dictionary of form streams, one per
    // state; entries of any other kind add nothing.
    guarded(c, [&] {
        for (pdf_obj* kind : {PDF_NAME(N), PDF_NAME(R), PDF_NAME(D)}) {
            pdf_obj* entry = pdf_dict_get(c, ap, kind);
            if (pdf_is_stream(c, entry)) {
                forms.push_back(entry);
                continue;
            }
            for (int i = 0, n = pdf_dict_len(c, entry); i < n; ++i)
                if (pdf_is_stream(c, pdf_dict_get_val(c, entry, i)))
                    forms.push_back(pdf_dict_get_val(c, entry, i));
        }
    });
    // forms grows while it is walked: nested form XObjects are appended as they are found,
    // std::find keeps each form to one visit, and the 256 cap bounds the walk when forms draw many
    // others.
    for (size_t i = 0; i < forms.size() && i < 256; ++i) {
        if (streamCarries(c, forms[i], true))
            return true;
        // The forms this one draws.
        guarded(c, [&] {
            pdf_obj* xobjects = pdf_dict_getp(c, forms[i], "Resources/XObject");
            for (int k = 0, n = pdf_dict_len(c, xobjects); k < n; ++k) {
                pdf_obj* x = pdf_dict_get_val(c, xobjects, k);
                if (pdf_name_eq(c, pdf_dict_get(c, x, PDF_NAME(Subtype)), PDF_NAME(Form))
                    && std::find(forms.begin(), forms.end(), x) == forms.end())
                    forms.push_back(x);
            }
        });
    }
    return false;
}

void Scrubber::redrawLater(fz_context* c, int page, pdf_obj* annot)
{
    // A page index past the document's end, or a page with no handle, queues nothing.
    const PagePtr handle = page < m_document.pageCount() ? m_document.page(page) : nullptr;
    if (!handle)
        return;
    // Handles are matched to the raw object by object number, and every handle with that number is
    // queued in m_edits.redrawn.
    const int num = pdf_to_num(c, annot);
    for (const AnnotationPtr& a : handle->annotations())
        if (a->state().ref.num() == num)
            m_edits.redrawn.push_back(a);
}

bool Scrubber::replaceNamedDestination(fz_context* c, const Place& where, pdf_obj* dict, const char* key)
{
    pdf_obj* dest = nullptr;
    guarded(c, [&] { dest = pdf_dict_gets(c, dict, key); });
    // Only a destination given by a string or name that holds a word is replaced; an explicit
    // array destination is left alone.
    if (!(pdf_is_string(c, dest) || pdf_is_name(c, dest)) || !carries(c, dest))
        return false;
    // The result is true when the replacement was recorded and false when the lookup or the set
    // failed inside guarded.
    return guarded(c, [&] {
        pdf_obj* target = lookupDestination(c, m_doc, dest);
        // A named destination may resolve to a dictionary whose /D entry holds the place.
        if (pdf_is_dict(c, target))
            target = pdf_dict_get(c, target, PDF_NAME(D));
        // Leading nowhere rather than by the name, when the name stood for nothing.
        pdf_obj* place = pdf_is_array(c, target) ? pdf_copy_array(c, target) : nullptr;
        m_edits.set(c, where.root, where.path.constData(), key, place);
    });
}

bool Scrubber::annotationPlaces(fz_context* c, int page, pdf_obj* annot, pdf_obj* dict, bool widget)
{
    const Place here{annot, {}};
    // The annotation's /NM name is cleaned like any other text.
    bool changed = cleanText(c, annot, "", dict, "NM", false);

    pdf_obj* subtype = nullptr;
    pdf_obj* ap = nullptr;
    pdf_obj* action = nullptr;
    pdf_obj* more = nullptr;
    pdf_obj* file = nullptr;
    pdf_obj* captions = nullptr;
    guarded(c, [&] {
        subtype = pdf_dict_get(c, dict, PDF_NAME(Subtype));
        ap = pdf_dict_get(c, dict, PDF_NAME(AP));
        action = pdf_dict_get(c, dict, PDF_NAME(A));
        more = pdf_dict_get(c, dict, PDF_NAME(AA));
        file = pdf_dict_get(c, dict, PDF_NAME(FS));
        captions = pdf_dict_get(c, dict, PDF_NAME(MK));
    });

    // A file attachment whose file names, describes or holds a word keeps its place without the file.
    if (pdf_name_eq(c, subtype, PDF_NAME(FileAttachment)) && fileCarries(c, file)) {
        // The new file specification is recorded under /FS and then filled in with /Type and /F;
        // the original file specification is not referred to from /FS any more.
        guarded(c, [&] {
            pdf_obj* none = pdf_new_dict(c, m_doc, 2);
            m_edits.set(c, annot, "", "FS", none);
            pdf_dict_put(c, none, PDF_NAME(Type), PDF_NAME(Filespec));
            pdf_dict_put_text_string(c, none, PDF_NAME(F), "Redacted");
        });
        ++m_counts.attachments;
        changed = true;
    }

    bool redraw = false;
    // Button captions: the widget is drawn anew from what is left of them.
    if (widget && pdf_is_dict(c, captions)) {
        const Place mk = here.below(c, captions, "MK");
        // cleanText comes first in the expression so that every caption key is cleaned even after
        // an earlier one set redraw.
        for (const char* key : {"CA", "RC", "AC"})
            redraw = cleanText(c, mk.root, mk.path.constData(), pdf_resolve_indirect(c, captions), key, false) || redraw;
    }
    // An appearance that shows a word: readers draw the annotation from its cleaned texts instead.
    if (pdf_is_dict(c, ap) && (redraw || appearanceCarries(c, ap))) {
        // Removing /AP makes readers draw the annotation again. A widget leaves this to the form's
        // need-appearances setting, and any other annotation is queued through redrawLater.
        guarded(c, [&] { m_edits.set(c, annot, "", "AP", nullptr); });
        redraw = redraw || widget;
        changed = true;
        if (!widget)
            redrawLater(c, page, annot);
    }
    if (redraw)
        guarded(c, [&] { needAppearances(c); });

    // A link leading by a name keeps leading there; an address, script or file holding a word goes.
    changed = replaceNamedDestination(c, here, dict, "Dest") || changed;
    if (pdf_is_dict(c, action)) {
        // A GoTo action is rewritten in place through its /D entry, one level below /A. Any other
        // action kind is removed as a whole when anything it reaches carries a word.
        if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo))) {
            changed = replaceNamedDestination(c, here.below(c, action, "A"), pdf_resolve_indirect(c, action), "D")
                || changed;
        } else if (reachCarries(c, action)) {
            guarded(c, [&] { m_edits.set(c, annot, "", "A", nullptr); });
            changed = true;
        }
    }
    // Additional actions (/AA) are dropped together, not one trigger at a time.
    if (more && reachCarries(c, more)) {
        guarded(c, [&] { m_edits.set(c, annot, "", "AA", nullptr); });
        changed = true;
    }
    return changed;
}

bool Scrubber::fieldPlaces(fz_context* c, pdf_obj* field, pdf_obj* dict)
{
    // The tooltip (/TU) and the mapping name (/TM) are cleaned; the second call comes first in its
    // expression so it runs whatever the first returned.
    bool changed = cleanText(c, field, "", dict, "TU", false);
    changed = cleanText(c, field, "", dict, "TM", false) || changed;
    // Its scripts (format, keystroke, calculation) when they hold a word.
    pdf_obj* scripts = nullptr;
    guarded(c, [&] { scripts = pdf_dict_get(c, dict, PDF_NAME(AA)); });
    if (scripts && reachCarries(c, scripts)) {
        guarded(c, [&] { m_edits.set(c, field, "", "AA", nullptr); });
        changed = true;
    }

    // A choice field's options: each keeps what is left of its words, or leaves the list.
    pdf_obj* options = nullptr;
    guarded(c, [&] { options = pdf_resolve_indirect(c, pdf_dict_get(c, dict, PDF_NAME(Opt))); });
    // A missing or non-array /Opt gives a count of zero, so no option is kept or changed.
    const int count = pdf_array_len(c, options);
    // For a plain text entry exportedText stays empty; removeMatches leaves it empty, so only the
    // shown text decides whether that entry changes.
    struct Option {
        bool pair = false; // an exported value with the text shown, rather than the text alone
        QString shown;
        QString exportedText;
    };
    QList<Option> kept;
    bool optionsChanged = false;
    for (int i = 0; i < count; ++i) {
        pdf_obj* entry = pdf_array_get(c, options, i);
        Option option;
        if (pdf_is_array(c, entry)) {
            option.pair = true;
            option.exportedText = textOf(c, pdf_array_get(c, entry, 0));
            option.shown = textOf(c, pdf_array_get(c, entry, 1));
        } else {
            option.shown = textOf(c, entry);
        }
        const QString shown = removeMatches(option.shown, m_pattern, true);
        const QString exported = removeMatches(option.exportedText, m_pattern, true);
        // Entries without a match are kept exactly as read. A changed entry leaves the list when
        // its shown text, or a pair's exported text, has no word left. For example, with the word
        // "Smith", "Smith Jones" stays as its cleaned text, while "Smith" alone drops out.
        if (shown == option.shown && exported == option.exportedText) {
            kept.append(option);
            continue;
        }
        optionsChanged = true;
        if (!hasWord(shown) || (option.pair && !hasWord(exported)))
            continue;
        option.shown = shown;
        option.exportedText = exported;
        kept.append(option);
    }
    // The list is rebuilt only when some entry changed; an unchanged /Opt is not touched.
    if (optionsChanged) {
        QList<QByteArray> shownList, exportedList;
        for (const Option& o : kept) {
            shownList.append(o.shown.toUtf8());
            exportedList.append(o.exportedText.toUtf8());
        }
        const QList<QByteArray>& shownUtf8 = shownList;
        const QList<QByteArray>& exportedUtf8 = exportedList;
        const QList<Option>& choices = kept;
        guarded(c, [&] {
            // The new array replaces /Opt as a whole. Each pair is written with its exported text
            // first and its shown text second, the same order in which it was read.
            pdf_obj* list = pdf_new_array(c, m_doc, int(choices.size()));
            m_edits.set(c, field, "", "Opt", list);
            for (qsizetype i = 0; i < choices.size(); ++i) {
                if (!choices[i].pair) {
                    pdf_array_push_drop(c, list, pdf_new_text_string(c, shownUtf8[i].constData()));
                    continue;
                }
                pdf_obj* pair = pdf_array_push_array(c, list, 2);
                pdf_array_push_drop(c, pair, pdf_new_text_string(c, exportedUtf8[i].constData()));
                pdf_array_push_drop(c, pair, pdf_new_text_string(c, shownUtf8[i].constData()));
            }
            // The selected indices counted the old list.
            if (pdf_dict_get(c, dict, PDF_NAME(I)))
                m_edits.set(c, field, "", "I", nullptr);
        });
    }
    // A field counts once however many of its tooltip, mapping name, scripts and options changed.
    if (changed || optionsChanged)
        ++m_counts.otherTexts;
    // Only a change to the options is reported to the caller, while the count also covers the
    // other texts.
    return optionsChanged;
}

} // namespace vmk::pdf::detail
