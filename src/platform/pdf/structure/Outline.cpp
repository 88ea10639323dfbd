// Reading and writing the document outline (/Outlines), with destinations in page space.

#include "platform/pdf/document/Document.h"
#include "platform/pdf/structure/OutlineSplice.h"
#include "platform/pdf/document/Page.h"
#include "platform/pdf/engine/PdfLog.h"
#include "platform/pdf/document/EntryEdits.h"
#include "platform/pdf/document/State.h"
#include "platform/pdf/structure/StructureCopy.h"

#include <QSet>

namespace vmk::pdf {

using namespace detail;

namespace {

// Bounds how deep readChildren follows nested outline items.
constexpr int kMaxDepth = 64;

} // namespace

// Accepts a destination in any of the forms the code handles: an action dictionary (its D), a name
// or string looked up as a named destination (which may come back as a dictionary with its own D),
// or an explicit array [page kind args...]. The result is a page and a point in that page's space.
std::optional<Destination> detail::resolveDestination(fz_context* c, const Document& document, pdf_obj* dest)
{
    pdf_document* doc = document.state().doc;
    pdf_obj* array = nullptr;
    int index = -1;
    double values[4] = {0, 0, 0, 0};
    bool present[4] = {false, false, false, false};
    QString kind;
    const char* kindName = nullptr;
    const bool ok = guarded(c, [&] {
        array = dest;
        if (pdf_is_dict(c, array))
            array = pdf_dict_get(c, array, PDF_NAME(D));
        if (pdf_is_name(c, array) || pdf_is_string(c, array))
            array = lookupDestination(c, doc, array);
        if (pdf_is_dict(c, array))
            array = pdf_dict_get(c, array, PDF_NAME(D));
        if (!pdf_is_array(c, array))
            return;
        pdf_obj* target = pdf_array_get(c, array, 0);
        // An integer target is taken as a page index directly; a page dictionary is looked up, and
        // a page not found leaves index negative.
        if (pdf_is_int(c, target))
            index = pdf_to_int(c, target);
        else if (pdf_is_dict(c, target))
            index = pdf_lookup_page_number(c, doc, target);
        kindName = pdf_to_name(c, pdf_array_get(c, array, 1));
        for (int i = 0; i < 4; ++i) {
            pdf_obj* v = pdf_array_get(c, array, 2 + i);
            present[i] = pdf_is_number(c, v);
            // present tells a missing or null argument apart from a real 0, since pdf_to_real
            // gives 0 for both.
            values[i] = pdf_to_real(c, v);
        }
    });
    // A failed read, an unknown page, or a page the document does not return gives no destination.
    if (!ok || index < 0)
        return std::nullopt;
    PagePtr page = document.page(index);
    if (!page)
        return std::nullopt;
    kind = QString::fromLatin1(kindName ? kindName : "");
    const QRectF crop = page->cropBox();
    // The point defaults to the crop box's left() and bottom(); Fit and FitB keep this default.
    QPointF point(crop.left(), crop.bottom());
    // Example: [p /XYZ null 700 0] gives (crop.left(), 700); [p /FitH 500] gives (crop.left(),
    // 500); [p /FitR 10 20 200 300] gives (10, 300), the larger of its two y values.
    if (kind == QLatin1String("XYZ")) {
        point = QPointF(present[0] ? values[0] : crop.left(), present[1] ? values[1] : crop.bottom());
    } else if (kind == QLatin1String("FitH") || kind == QLatin1String("FitBH")) {
        if (present[0])
            point.setY(values[0]);
    } else if (kind == QLatin1String("FitV") || kind == QLatin1String("FitBV")) {
        if (present[0])
            point.setX(values[0]);
    } else if (kind == QLatin1String("FitR")) {
        point = QPointF(values[0], qMax(values[1], values[3]));
    }
    return Destination{page, point};
}

namespace {

// Follows the First/Next chain under parent, filling into.children in order and recursing for each
// item's own children. seen is shared across the whole outline, so an item reached a second time
// anywhere ends its chain; a direct item has number 0 and also ends it.
void readChildren(fz_context* c, const Document& document, pdf_obj* parent, OutlineItem& into, QSet<int>& seen, int depth)
{
    if (depth > kMaxDepth)
        return;
    pdf_obj* item = nullptr;
    guarded(c, [&] { item = pdf_dict_get(c, parent, PDF_NAME(First)); });
    while (item) {
        const int num = pdf_to_num(c, item);
        if (num <= 0 || seen.contains(num))
            break; // malformed outlines may loop
        seen.insert(num);
        OutlineItem child;
        pdf_obj* title = nullptr;
        pdf_obj* dest = nullptr;
        int count = 0;
        guarded(c, [&] {
            title = pdf_dict_get(c, item, PDF_NAME(Title));
            // Dest wins; otherwise only a GoTo action's D is used, so other action types give an
            // item with no destination.
            dest = pdf_dict_get(c, item, PDF_NAME(Dest));
            if (!dest) {
                pdf_obj* action = pdf_dict_get(c, item, PDF_NAME(A));
                if (pdf_name_eq(c, pdf_dict_get(c, action, PDF_NAME(S)), PDF_NAME(GoTo)))
                    dest = pdf_dict_get(c, action, PDF_NAME(D));
            }
            count = pdf_dict_get_int(c, item, PDF_NAME(Count));
        });
        child.label = textOf(c, title);
        if (dest)
            child.destination = resolveDestination(c, document, dest);
        // A positive Count marks an open item; a negative or missing one, a closed item.
        child.isOpen = count > 0;
        readChildren(c, document, item, child, seen, depth + 1);
        into.children.append(child);
        pdf_obj* next = nullptr;
        guarded(c, [&] { next = pdf_dict_get(c, item, PDF_NAME(Next)); });
        item = next;
    }
}

// The outline prepared for writing, so that no Qt object is made while MuPDF may longjmp.
struct PlainItem {
    QByteArray title;
    // -1 means no destination; writeChildren writes no Dest for it.
    int pageIndex = -1;
    double x = 0, y = 0;
    bool open = false;
    std::vector<PlainItem> children;
};

// Converts the whole tree up front, so writeChildren needs only plain values and the page order.
PlainItem prepare(const Document& document, const OutlineItem& item)
{
    PlainItem plain;
    plain.title = item.label.toUtf8();
    if (item.destination && item.destination->page) {
        plain.pageIndex = document.indexOf(item.destination->page);
        plain.x = item.destination->point.x();
        plain.y = item.destination->point.y();
    }
    plain.open = item.isOpen;
    for (const OutlineItem& child : item.children)
        plain.children.push_back(prepare(document, child));
    return plain;
}

// Number of entries visible below an item, as /Count wants it for open items.
int visibleCount(const PlainItem& item)
{
    // Example: children A (open, with two leaves) and B (closed, with three) give 1 + 2 + 1 = 4.
    int count = 0;
    for (const PlainItem& child : item.children) {
        ++count;
        if (child.open)
            count += visibleCount(child);
    }
    return count;
}

// Writes the children of `item` under `parentRef`; throws MuPDF errors (call inside guarded()).
// The chain's /First and /Last go into `ends` when given, else into the parent.
void writeChildren(fz_context* c, pdf_document* doc, pdf_obj* parentRef, const PlainItem& item,
                   const std::vector<pdf_obj*>& pageObjs, pdf_obj* ends = nullptr)
{
    pdf_obj* previous = nullptr;
    // With ends given, First and Last are written into that scratch dictionary instead, while each
    // item's Parent still names parentRef.
    pdf_obj* parent = ends ? ends : pdf_resolve_indirect(c, parentRef);
    for (const PlainItem& child : item.children) {
        // Each item is a new indirect object; ref is the caller's reference and is held until the
        // next item replaces it as previous.
        pdf_obj* ref = pdf_add_new_dict(c, doc, 6);
        pdf_obj* dict = pdf_resolve_indirect(c, ref);
        pdf_dict_put_text_string(c, dict, PDF_NAME(Title), child.title.constData());
        pdf_dict_put(c, dict, PDF_NAME(Parent), parentRef);
        if (child.pageIndex >= 0 && size_t(child.pageIndex) < pageObjs.size()) {
            pdf_obj* dest = pdf_dict_put_array(c, dict, PDF_NAME(Dest), 5);
            pdf_array_push(c, dest, pageObjs[size_t(child.pageIndex)]);
            pdf_array_push(c, dest, PDF_NAME(XYZ));
            pdf_array_push_real(c, dest, child.x);
            pdf_array_push_real(c, dest, child.y);
            // A null zoom in an XYZ destination keeps the viewer's current zoom.
            pdf_array_push(c, dest, PDF_NULL);
        }
        if (!child.children.empty()) {
            // An open item counts all of its visible descendants; a closed one stores minus its
            // number of direct children.
            const int count = child.open ? visibleCount(child) : -int(child.children.size());
            pdf_dict_put_int(c, dict, PDF_NAME(Count), count);
            writeChildren(c, doc, ref, child, pageObjs);
        }
        if (previous) {
            pdf_dict_put(c, pdf_resolve_indirect(c, previous), PDF_NAME(Next), ref);
            pdf_dict_put(c, dict, PDF_NAME(Prev), previous);
        } else {
            pdf_dict_put(c, parent, PDF_NAME(First), ref);
        }
        // Last is rewritten for every item, so it ends on the final one; First is set only for the
        // first.
        pdf_dict_put(c, parent, PDF_NAME(Last), ref);
        pdf_drop_obj(c, previous);
        previous = ref;
    }
    pdf_drop_obj(c, previous);
}

} // namespace

std::optional<OutlineItem> Document::outline() const
{
    // A locked document has no readable outline; a missing or non-dictionary Outlines gives none
    // as well.
    if (m_state->locked)
        return std::nullopt;
    fz_context* c = ctx();
    pdf_obj* outlines = nullptr;
    pdf_document* doc = m_state->doc;
    guarded(c, [&] { outlines = pdf_dict_getp(c, pdf_trailer(c, doc), "Root/Outlines"); });
    if (!pdf_is_dict(c, outlines))
        return std::nullopt;
    OutlineItem root;
    // The returned root stands for Outlines itself and is marked open; its children are the
    // top-level entries.
    root.isOpen = true;
    QSet<int> seen;
    readChildren(c, *this, outlines, root, seen, 0);
    return root;
}

namespace {

// One entry per page, in page order, so pageIndex indexes it directly; a missing page holds
// PDF_NULL to keep the positions aligned.
std::vector<pdf_obj*> pageObjects(const Document& document)
{
    std::vector<pdf_obj*> objects;
    for (const PagePtr& page : document.pages())
        objects.push_back(page ? page->state().ref.obj : PDF_NULL);
    return objects;
}

} // namespace

// A nullopt root removes Outlines from the catalog. Any other root builds a whole new Outlines
// tree and puts it in place of the old one; nothing of the old tree is edited.
void Document::setOutline(const std::optional<OutlineItem>& root)
{
    if (m_state->locked)
        return;
    fz_context* c = ctx();
    pdf_document* doc = m_state->doc;
    const std::vector<pdf_obj*> pageObjs = pageObjects(*this);
    const PlainItem plain = root ? prepare(*this, *root) : PlainItem();
    const bool remove = !root.has_value();
    guarded(c, [&] {
        pdf_obj* catalog = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
        if (remove) {
            pdf_dict_del(c, catalog, PDF_NAME(Outlines));
            return;
        }
        pdf_obj* outlines = pdf_add_new_dict(c, doc, 4);
        fz_try(c)
        {
            pdf_dict_put(c, pdf_resolve_indirect(c, outlines), PDF_NAME(Type), PDF_NAME(Outlines));
            writeChildren(c, doc, outlines, plain, pageObjs);
            pdf_dict_put_int(c, pdf_resolve_indirect(c, outlines), PDF_NAME(Count), visibleCount(plain));
            pdf_dict_put(c, catalog, PDF_NAME(Outlines), outlines);
        }
        // The catalog holds its own reference once the tree is put in it, so the creation
        // reference is dropped whether or not writing succeeded.
        fz_always(c) { pdf_drop_obj(c, outlines); }
        fz_catch(c) { fz_rethrow(c); }
    });
}

struct OutlineSplice::Impl {
    pdf_document* doc = nullptr;
    EntryEdits journal;

    ~Impl()
    {
        // The journal is cleared before the document reference it edits is dropped.
        journal.clear(ctx());
        dropDocument(ctx(), doc);
    }
};

OutlineSplice::OutlineSplice() : d(std::make_unique<Impl>()) {}

OutlineSplice::~OutlineSplice() = default;

// Splices entries into the top-level chain of the outline at position. The new items are linked
// into their neighbours, while existing objects are changed only through the splice's journal, and
// the splice holds a reference to the document. Returns null for no entries, a locked document, or
// a failure.
std::shared_ptr<OutlineSplice> OutlineSplice::insert(Document& document, const QList<OutlineItem>& entries, int position)
{
    if (entries.isEmpty() || document.isLocked())
        return nullptr;
    fz_context* c = ctx();
    pdf_document* doc = document.state().doc;
    const std::vector<pdf_obj*> pageObjs = pageObjects(document);
    PlainItem plain;
    for (const OutlineItem& entry : entries)
        plain.children.push_back(prepare(document, entry));
    std::shared_ptr<OutlineSplice> splice(new OutlineSplice);
    splice->d->doc = pdf_keep_document(c, doc);
    EntryEdits& journal = splice->d->journal;
    QString error;
    // Made out here: a longjmp out of the guarded body would skip their destructors.
    std::vector<pdf_obj*> items;
    QSet<int> seen;
    const bool ok = guarded(c, [&] {
        pdf_obj* catalog = pdf_dict_get(c, pdf_trailer(c, doc), PDF_NAME(Root));
        // With no Outlines dictionary, a new one is made and put into the catalog through the
        // journal.
        if (!pdf_is_dict(c, pdf_dict_get(c, catalog, PDF_NAME(Outlines)))) {
            pdf_obj* made = pdf_add_new_dict(c, doc, 4);
            fz_try(c)
            {
                pdf_dict_put(c, pdf_resolve_indirect(c, made), PDF_NAME(Type), PDF_NAME(Outlines));
                journal.put(c, catalog, PDF_NAME(Outlines), made);
            }
            fz_always(c) { pdf_drop_obj(c, made); }
            fz_catch(c) { fz_rethrow(c); }
        }
        pdf_obj* outlines = pdf_dict_get(c, catalog, PDF_NAME(Outlines));
        // Collects the existing top-level items in order, stopping at a direct item or at one
        // already seen.
        for (pdf_obj* item = pdf_dict_get(c, outlines, PDF_NAME(First)); pdf_is_indirect(c, item);
             item = pdf_dict_get(c, item, PDF_NAME(Next))) {
            if (seen.contains(pdf_to_num(c, item)))
                break; // malformed outlines may loop
            seen.insert(pdf_to_num(c, item));
            items.push_back(item);
        }
        // Example: with three items, position -5 inserts at the front and 99 appends after the
        // third.
        const size_t at = size_t(qBound(0, position, int(items.size())));
        // A scratch dictionary receives the new chain's First and Last, so that writeChildren
        // leaves Outlines' own First and Last to the journal.
        pdf_obj* ends = pdf_new_dict(c, doc, 2);
        pdf_obj* count = nullptr;
        fz_var(count);
        fz_try(c)
        {
            writeChildren(c, doc, outlines, plain, pageObjs, ends);
            pdf_obj* first = pdf_dict_get(c, ends, PDF_NAME(First));
            pdf_obj* last = pdf_dict_get(c, ends, PDF_NAME(Last));
            if (at > 0) {
                // The new first item is set directly, as it is a new object; the existing
                // neighbour's Next goes through the journal.
                pdf_dict_put(c, first, PDF_NAME(Prev), items[at - 1]);
                journal.put(c, items[at - 1], PDF_NAME(Next), first);
            } else {
                journal.put(c, outlines, PDF_NAME(First), first);
            }
            if (at < items.size()) {
                pdf_dict_put(c, last, PDF_NAME(Next), items[at]);
                journal.put(c, items[at], PDF_NAME(Prev), last);
            } else {
                journal.put(c, outlines, PDF_NAME(Last), last);
            }
            // A stored Count that is zero or negative is replaced by the number of top-level
            // items. Example: three items with no Count, plus two closed new entries, give 3 + 2 =
            // 5.
            int visible = pdf_dict_get_int(c, outlines, PDF_NAME(Count));
            if (visible <= 0)
                visible = int(items.size());
            count = pdf_new_int(c, visible + visibleCount(plain));
            journal.put(c, outlines, PDF_NAME(Count), count);
        }
        fz_always(c)
        {
            pdf_drop_obj(c, count);
            pdf_drop_obj(c, ends);
        }
        fz_catch(c) { fz_rethrow(c); }
    }, &error);
    // On failure, the journal's exchange() is run on the puts already recorded before null is
    // returned.
    if (!ok) {
        guarded(c, [&] { journal.exchange(c); });
        qCWarning(lcVmkPdf) << "The outline entries could not be added:" << error;
        return nullptr;
    }
    return splice;
}

void OutlineSplice::exchange()
{
    fz_context* c = ctx();
    // Any failure of the exchange is caught by guarded and not reported.
    guarded(c, [&] { d->journal.exchange(c); });
}

} // namespace vmk::pdf
