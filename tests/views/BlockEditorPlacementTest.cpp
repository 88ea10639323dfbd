// Where the block editor sits over the page: its first line on the block's first baseline at any zoom, also
// once the page has moved under it, and its frame clear of the lines above and below.

#include "CanvasTestSupport.h"

#include "core/pdfium/PDFEditSession.h"
#include "support/EditPdf.h"
#include "views/BlockTextEditor.h"
#include "views/TurnedEditorHost.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace vmk;
using namespace vmk::test;

namespace {

bool engineInBuild()
{
    return QFileInfo::exists(core::PDFEditSession::pdfiumLibraryPath());
}

// A heading, then a three-line paragraph set tight under it: the heading's descenders end three points above
// the paragraph's ascenders.
pdf::DocumentPtr paragraphDocument(int rotation)
{
    EditPageSpec page;
    page.rotation = rotation;
    page.lines = {{QStringLiteral("Quarterly report"), {72, 716}, 18},
                  {QStringLiteral("Sales rose in every region this year,"), {72, 700}, 12},
                  {QStringLiteral("led by the northern offices and by"), {72, 686}, 12},
                  {QStringLiteral("the new shop."), {72, 672}, 12}};
    return openPdf(makeEditPdf({page}));
}

// The canvas in Edit mode at a scale, the block editor open on the block under a page point.
struct OpenBlock : CanvasFixture {
    OpenBlock(int rotation, double scale, QPointF at) : CanvasFixture(paragraphDocument(rotation), scale)
    {
        editor->setMode(EditorMode::edit);
        click(at);
    }
    const views::PDFCanvasView::BlockSession& session() const { return *canvas->blockSession(); }
    QPointF pageInView(double x, double y) const { return canvas->convertPointFromPage(QPointF(x, y), 0); }

    // A point of the editor's text document in the canvas's viewport, through the turning host if there is one.
    QPointF inCanvas(QPointF documentPoint) const
    {
        views::BlockTextEditor* view = session().view;
        const QPointF inView =
            view->viewport()->mapTo(view, documentPoint - QPointF(0, view->verticalScrollBar()->value()));
        auto* host = qobject_cast<views::TurnedEditorHost*>(session().frame.data());
        if (!host)
            return view->mapTo(canvas->viewport(), inView);
        const QPointF scene = view->graphicsProxyWidget()->mapToScene(inView);
        return host->viewport()->mapTo(canvas->viewport(), host->viewportTransform().map(scene));
    }
};

} // namespace

TEST(BlockEditorPlacement, TheFirstLineSitsOnTheBlocksFirstBaselineAtAnyZoom)
{
    if (!engineInBuild())
        GTEST_SKIP() << "PDFium is not in this build";
    for (const int rotation : {0, 90})
        for (const double scale : {0.5, 1.0, 2.0})
            for (const QPointF at : {QPointF(100, 717), QPointF(100, 703)}) { // the heading, the paragraph
                SCOPED_TRACE(testing::Message() << "turned " << rotation << ", scale " << scale << ", at " << at.y());
                OpenBlock f(rotation, scale, at);
                ASSERT_TRUE(f.canvas->blockSession());
                const core::EditableTextBlock& block = f.session().block;
                EXPECT_EQ(block.lineCount, at.y() > 710 ? 1 : 3);
                // Opened; once the floating bar above the page has grown and pushed the page down; once the
                // window has widened at the same zoom and the page moved to its new middle.
                QPointF opened;
                for (const int step : {0, 1, 2}) {
                    if (step == 1)
                        f.canvas->setTopInset(30);
                    if (step == 2)
                        f.canvas->resize(f.canvas->size() + QSize(300, 0));
                    QTextDocument* document = f.session().view->document();
                    document->documentLayout()->documentSize();
                    const QTextLayout* layout = document->firstBlock().layout();
                    const QTextLine line = layout->lineAt(0);
                    const QPointF shown = f.inCanvas(layout->position() + QPointF(line.x(), line.y() + line.ascent()));
                    // Across the lines, the way the page's text runs down the screen: on the baseline.
                    const QPointF page = f.pageInView(block.bounds.left(), block.firstBaseline);
                    const QPointF down = f.pageInView(block.bounds.left(), block.firstBaseline - 1) - page;
                    EXPECT_NEAR(QPointF::dotProduct(shown - page, down / std::hypot(down.x(), down.y())), 0.0, 1.0)
                        << "step " << step;
                    // Along them: where it was against the page's text when opened.
                    if (step == 0)
                        opened = shown - page;
                    EXPECT_NEAR(std::hypot((shown - page - opened).x(), (shown - page - opened).y()), 0.0, 1.0)
                        << "step " << step;
                }
            }
}

TEST(BlockEditorPlacement, TheFrameCoversItsBlockButNotTheLinesAboveAndBelow)
{
    if (!engineInBuild())
        GTEST_SKIP() << "PDFium is not in this build";
    const int border = views::BlockTextEditor::kBorder;
    for (const double scale : {0.5, 1.0, 2.0}) {
        SCOPED_TRACE(scale);
        OpenBlock f(0, scale, QPointF(100, 703));
        ASSERT_TRUE(f.canvas->blockSession());
        const QRectF paragraph = f.session().block.bounds;
        const auto heading = f.editor->editTargetAt(0, QPointF(100, 717));
        ASSERT_TRUE(heading && heading->isText());
        const QRectF above = heading->block.bounds;
        // Page space runs upward: a box's bottom() is its top on screen.
        const QRect frame = f.session().frame->geometry();
        EXPECT_GE(frame.top(), f.pageInView(0, above.top()).y() - 0.5);
        EXPECT_LE(frame.top() + border, f.pageInView(0, paragraph.bottom()).y() + 0.5);

        f.click(QPointF(100, 717));
        ASSERT_TRUE(f.canvas->blockSession());
        const QRect headingFrame = f.session().frame->geometry();
        EXPECT_LE(headingFrame.bottom() + 1, f.pageInView(0, paragraph.bottom()).y() + 0.5);
        EXPECT_GE(headingFrame.bottom() + 1 - border, f.pageInView(0, above.top()).y() - 0.5);
    }
}
