/*
 * Page-set operations built on one copying path. carryPages transfers pages between documents,
 * maps each source page to its copy and rebuilds the source's outline over that map, so entries
 * follow only the copied pages. merge, combine, extractPages and insertPages all go through it;
 * merge and extractPages install the collected entries under a new open root, while insertPages
 * hands them to the caller. combine opens every file first and stops at the first one it cannot
 * use. reorder and crop change a document in place, and crop returns the crop boxes the pages had
 * before.
 */
#include "core/PDFOps.h"

#include "platform/pdf/structure/PageTransfer.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vmk::core::PDFOps {

namespace {

using PageMap = std::map<const pdf::Page*, pdf::PagePtr>;

// The outline entry re-pointed at the copies of its pages; entries into pages left behind go, unless
// entries below them stay.
std::optional<pdf::OutlineItem> carriedEntry(const pdf::OutlineItem& item, const PageMap& copies)
{
    // A fresh item: only the label, open state, surviving children and a re-pointed destination
    // are carried.
    pdf::OutlineItem carried;
    carried.label = item.label;
    carried.isOpen = item.isOpen;
    // Children are filtered first, depth first, so a parent whose page was left behind survives
    // while any descendant still points at a copy.
    for (const pdf::OutlineItem& child : item.children) {
        if (std::optional<pdf::OutlineItem> kept = carriedEntry(child, copies))
            carried.children.append(*kept);
    }
    if (item.destination) {
        // Looked up by the source page's address; a destination into a page not copied finds
        // nothing and stays unset.
        const auto found = copies.find(item.destination->page.get());
        if (found != copies.end())
            carried.destination = pdf::Destination{found->second, item.destination->point};
    }
    // Extracting page 2 from an entry for page 5 with children for pages 2 and 7 leaves it no
    // destination but one child, so it stays as a heading.
    if (!carried.destination && carried.children.isEmpty())
        return std::nullopt;
    return carried;
}

// Copies the pages with their structure into target at index; the source's outline entries into them
// are appended to `outline`. Returns the copies.
std::vector<pdf::PagePtr> carryPages(pdf::Document& target, const pdf::Document& source, const std::vector<int>& indices,
                                     int index, QList<pdf::OutlineItem>& outline)
{
    // A failed transfer gives no copies and adds no outline entries.
    pdf::Result<std::vector<pdf::PagePtr>> copies = pdf::transferPages(target, source, indices, index);
    if (!copies)
        return {};
    PageMap map;
    // The k-th index pairs with the k-th copy, bounded by both sizes; a source page the document
    // cannot return stays out of the map.
    for (size_t k = 0; k < indices.size() && k < copies->size(); ++k) {
        if (pdf::PagePtr page = source.page(indices[k]))
            map.emplace(page.get(), (*copies)[k]);
    }
    // Only the root's children are walked; the root itself is never carried.
    if (std::optional<pdf::OutlineItem> root = source.outline()) {
        for (const pdf::OutlineItem& entry : root->children) {
            if (std::optional<pdf::OutlineItem> kept = carriedEntry(entry, map))
                outline.append(*kept);
        }
    }
    return copies.value();
}

void setOutlineEntries(pdf::Document& document, const QList<pdf::OutlineItem>& entries)
{
    // With nothing carried, the document's outline is not touched.
    if (entries.isEmpty())
        return;
    pdf::OutlineItem root;
    root.isOpen = true;
    root.children = entries;
    document.setOutline(root);
}

std::vector<int> allIndices(const pdf::Document& document)
{
    // A negative page count gives an empty list rather than a huge size_t.
    std::vector<int> indices(size_t(std::max(document.pageCount(), 0)));
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = int(i);
    return indices;
}

} // namespace

std::vector<pdf::PagePtr> pages(const pdf::Document& document)
{
    std::vector<pdf::PagePtr> result;
    const int count = document.pageCount();
    result.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        // Pages the document cannot return are skipped, so the result may be shorter than
        // pageCount and its positions need not match page indices.
        if (pdf::PagePtr page = document.page(i))
            result.push_back(std::move(page));
    }
    return result;
}

pdf::DocumentPtr merge(const std::vector<pdf::DocumentPtr>& documents)
{
    pdf::DocumentPtr merged = pdf::Document::createEmpty();
    QList<pdf::OutlineItem> outline;
    bool first = true;
    for (const pdf::DocumentPtr& source : documents) {
        // Null and locked documents add nothing, and the attributes come from the first document
        // actually used, not the first in the list.
        if (!source || source->isLocked())
            continue;
        // Each document's pages go at the current end, so page order follows the list order.
        carryPages(*merged, *source, allIndices(*source), merged->pageCount(), outline);
        if (first)
            merged->setAttributes(source->attributes());
        first = false;
    }
    setOutlineEntries(*merged, outline);
    return merged;
}

Expected<pdf::DocumentPtr, PDFOpsError> combine(const QStringList& paths)
{
    std::vector<pdf::DocumentPtr> opened;
    opened.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        // Errors name only the file's last path component.
        const QString name = QFileInfo(path).fileName();
        auto document = pdf::Document::fromFile(path);
        // A failed open and a success holding a null document both count as unreadable.
        if (!document || !document.value())
            return PDFOpsError::unreadable(name);
        // Checks run as unreadable, locked, then restricted, and the first failing file ends the
        // call with nothing merged.
        if (document.value()->isLocked())
            return PDFOpsError::locked(name);
        // The combined document is a new one without encryption: the owner's password and restrictions
        // would be dropped, which only the owner may do.
        if (!document.value()->hasOwnerRights())
            return PDFOpsError::restricted(name);
        opened.push_back(document.value());
    }
    // Every document reaching merge is non-null and unlocked, so merge skips none of them.
    return merge(opened);
}

pdf::DocumentPtr extractPages(const QSet<int>& indices, const pdf::Document& document)
{
    // Sorting makes the copies follow document order whatever order the set iterates in.
    QList<int> sorted(indices.begin(), indices.end());
    std::sort(sorted.begin(), sorted.end());
    pdf::DocumentPtr extracted = pdf::Document::createEmpty();
    QList<pdf::OutlineItem> outline;
    carryPages(*extracted, document, std::vector<int>(sorted.begin(), sorted.end()), 0, outline);
    setOutlineEntries(*extracted, outline);
    // Attributes are set after the pages, taken from the source document.
    extracted->setAttributes(document.attributes());
    return extracted;
}

std::vector<pdf::PagePtr> insertPages(pdf::Document& target, const pdf::Document& source, int index,
                                      QList<pdf::OutlineItem>* outline)
{
    QList<pdf::OutlineItem> entries;
    std::vector<pdf::PagePtr> copies = carryPages(target, source, allIndices(source), index, entries);
    // A null outline pointer drops the carried entries; the copies are returned either way.
    if (outline)
        outline->append(entries);
    return copies;
}

int outlineInsertionPoint(const pdf::Document& document, int pageIndex)
{
    const std::optional<pdf::OutlineItem> root = document.outline();
    if (!root)
        return 0;
    const QList<pdf::OutlineItem>& entries = root->children;
    for (int i = 0; i < entries.size(); ++i) {
        const std::optional<pdf::Destination>& destination = entries[i].destination;
        // The first top-level entry pointing at pageIndex or later wins, and entries without a
        // destination are passed over: with entries at pages 0, 3 and 8 and pageIndex 5, the
        // result is 2.
        if (destination && document.indexOf(destination->page) >= pageIndex)
            return i;
    }
    // Without such an entry the insertion goes at the end; a document with no outline gives 0.
    return int(entries.size());
}

void reorder(pdf::Document& document, const std::vector<pdf::PagePtr>& order)
{
    const int count = document.pageCount();
    // Position i receives order[i] by swapping it in from wherever it is, so earlier positions are
    // never disturbed again. Pages A B C with order C A B: i=0 swaps 2 and 0, giving C B A; i=1
    // swaps 2 and 1, giving C A B. A page that is not found (negative index) is skipped.
    for (int i = 0; i < int(order.size()) && i < count; ++i) {
        const int j = document.indexOf(order[size_t(i)]);
        if (j >= 0 && j != i)
            document.exchangePages(j, i);
    }
}

QMap<int, QRectF> crop(pdf::Document& document, const QSet<int>& indices, const QRectF& rect)
{
    QList<int> sorted(indices.begin(), indices.end());
    std::sort(sorted.begin(), sorted.end());
    QMap<int, QRectF> previous;
    // Normalised so that a rectangle given in any direction has a positive width and height.
    const QRectF wanted = rect.normalized();
    for (int index : sorted) {
        // Out-of-range indices are skipped and leave no entry in the returned map.
        if (index < 0 || index >= document.pageCount())
            continue;
        pdf::PagePtr page = document.page(index);
        if (!page)
            continue;
        // The old box is recorded before the size check, so a page whose new box is rejected still
        // appears in the result, with its box unchanged.
        previous.insert(index, page->cropBox());
        // The crop is limited to the media box: a request that reaches past the page is cut back
        // to it.
        const QRectF box = wanted.intersected(page->mediaBox());
        // Anything under one point on a side is rejected, leaving that page's crop box as it was.
        if (box.isEmpty() || box.width() < 1.0 || box.height() < 1.0)
            continue;
        page->setCropBox(box);
    }
    return previous;
}

} // namespace vmk::core::PDFOps
