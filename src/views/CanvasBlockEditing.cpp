// The page canvas's block text editor: a text view laid over a paragraph of the page in Edit mode.

#include "views/PDFCanvasView.h"

#include "core/pdfium/PDFEditSession.h"
#include "editor/BlockFace.h"
#include "editor/Editor.h"
#include "platform/pdf/document/Document.h"
#include "views/BackgroundSampling.h"
#include "views/BlockTextEditor.h"
#include "views/TurnedEditorHost.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vmk::views {

namespace {

// Where the block editor goes: how far the page's text is turned on screen (clockwise, in quarter turns), the
// view point of the editor's top left corner (in the text's own orientation), its upright size, and how far
// below that corner the block's first baseline lies. The frame stands 3 px out from the block at its sides, but
// above and below only its border: more would hide the descenders of the line above or the ascenders of the
// line below, which at a small zoom lie only a pixel or two away.
struct Placement {
    int degrees = 0;
    QPointF anchor;
    QSizeF size;
    double baseline = 0;
};

Placement placementOf(const pdfview::PDFView& view, const core::EditableTextBlock& block, int page, double ascender)
{
    const QRectF& bounds = block.bounds;
    // Page space runs upward: the first line begins at the block's left, highest edge.
    const QPointF origin = view.convertPointFromPage(QPointF(bounds.left(), bounds.bottom()), page);
    const QPointF along = view.convertPointFromPage(QPointF(bounds.right(), bounds.bottom()), page) - origin;
    const QPointF down = view.convertPointFromPage(QPointF(bounds.left(), bounds.top()), page) - origin;
    Placement p;
    p.degrees = (int(std::lround(std::atan2(along.y(), along.x()) * 2 / M_PI)) % 4 + 4) % 4 * 90;
    const double length = std::hypot(along.x(), along.y()), depth = std::hypot(down.x(), down.y());
    const QPointF unitAlong = length > 0 ? along / length : QPointF(1, 0);
    const QPointF unitDown = depth > 0 ? down / depth : QPointF(-unitAlong.y(), unitAlong.x());
    const QPointF firstBaseline = view.convertPointFromPage(QPointF(bounds.left(), block.firstBaseline), page);
    const double baseline = std::clamp(QPointF::dotProduct(firstBaseline - origin, unitDown), 0.0, depth);
    // The block's box is its letters' ink; the editor's face may reach higher, or the first line lack tall letters.
    const double head = std::max(0.0, ascender - baseline) + BlockTextEditor::kBorder;
    p.anchor = origin - 3 * unitAlong - head * unitDown;
    p.size = QSizeF(length + 6, head + depth + BlockTextEditor::kBorder);
    p.baseline = head + baseline;
    return p;
}

} // namespace

void PDFCanvasView::beginBlockEditing(const core::EditableTextBlock& block, int pageIndex)
{
    const pdf::DocumentPtr doc = PDFView::document();
    if (!editor() || !doc || pageIndex < 0 || pageIndex >= doc->pageCount())
        return;
    endBlockSession(true);
    if (!editor() || !PDFView::document())
        return;
    const double scale = PDFView::scaleFactor();
    const QColor accent = palette().color(QPalette::Highlight);
    Placement place = placementOf(*this, block, pageIndex, 0);
    // The block's own face where its program loads, and whether the page justifies it; both are read
    // from the edit session, which lives on this thread.
    BlockLook look;
    if (const core::PDFEditSession* session = editor()->editSession()) {
        look.families = blockface::blockFaces(session, block).families;
        look.justified = blockface::isJustified(*session, block);
    }
    // White until the page's own colour is known: sampling draws the page, on a worker.
    auto* view = new BlockTextEditor(block, scale, Qt::white, accent, place.degrees ? nullptr : viewport(), look);
    if (!m_backgroundSampler)
        m_backgroundSampler = new BackgroundSampler(this);
    m_backgroundSampler->request(doc->page(pageIndex), block.bounds, [view = QPointer<BlockTextEditor>(view)](const QColor& colour) {
        if (view)
            view->setBackground(colour);
    });
    place = placementOf(*this, block, pageIndex, view->ascenderHeight());
    const QFontMetricsF metrics(view->document()->defaultFont());
    const double height = std::max(place.size.height(), place.baseline + metrics.descent() + BlockTextEditor::kBorder);
    QWidget* frame = view;
    if (place.degrees == 0) {
        // On whole pixels, the nearest: the text below moves with the frame's corner.
        const QPoint corner = place.anchor.toPoint();
        place.baseline += place.anchor.y() - corner.y();
        view->setGeometry(QRect(corner, QSize(int(std::ceil(place.size.width())), int(std::ceil(height)))));
    } else {
        view->setGeometry(QRectF(QPointF(), QSizeF(place.size.width(), height)).toAlignedRect());
        auto* host = new TurnedEditorHost(view, place.degrees, viewport());
        host->placeAt(place.anchor);
        frame = host;
    }
    view->placeFirstBaseline(place.baseline);

    connect(view, &BlockTextEditor::commitRequested, this, [this] {
        endBlockSession(true);
        setFocus(Qt::OtherFocusReason);
    });
    connect(view, &BlockTextEditor::cancelRequested, this, [this] {
        endBlockSession(false);
        setFocus(Qt::OtherFocusReason);
    });
    connect(view, &BlockTextEditor::editingEnded, this, [this] { endBlockSession(true); });

    m_blockSession = BlockSession{block, pageIndex, view, view->isSingleLine(), frame};
    editor()->setRetypingBlock(true);
    frame->show();
    if (auto* host = qobject_cast<TurnedEditorHost*>(frame))
        host->focusEditor();
    else
        view->setFocus(Qt::OtherFocusReason);
    fitBlockTextView();
    redrawOverlay();
}

void PDFCanvasView::fitBlockTextView()
{
    if (m_blockSession && m_blockSession->view)
        m_blockSession->view->fitToText();
}

void PDFCanvasView::positionBlockTextView()
{
    if (!m_blockSession || !m_blockSession->view || !editor())
        return;
    const pdf::DocumentPtr doc = PDFView::document();
    if (!doc || m_blockSession->page >= doc->pageCount())
        return;
    const QPointF anchor =
        placementOf(*this, m_blockSession->block, m_blockSession->page, m_blockSession->view->ascenderHeight()).anchor;
    // The editor's first line stays on the block's; its size stays what typing made it.
    if (auto* host = qobject_cast<TurnedEditorHost*>(m_blockSession->frame.data()))
        host->placeAt(anchor);
    else
        m_blockSession->view->move(anchor.toPoint());
}

void PDFCanvasView::endBlockSession(bool commit)
{
    if (!m_blockSession)
        return;
    // Cleared first: removing the view takes its focus away, which would end the session a second time.
    const BlockSession session = *m_blockSession;
    m_blockSession.reset();
    QString text;
    if (BlockTextEditor* view = session.view) {
        text = view->editedText();
        view->disconnect(this);
        view->hide();
        view->deleteLater();
    }
    // The host turning the editor goes with it (the editor was its scene's).
    if (session.frame && session.frame != session.view) {
        session.frame->hide();
        session.frame->deleteLater();
    }
    if (Editor* e = editor())
        e->setRetypingBlock(false);
    redrawOverlay();
    if (commit && session.view) {
        if (Editor* e = editor())
            e->commitTextEdit(session.block, session.page, text);
    }
}

} // namespace vmk::views
