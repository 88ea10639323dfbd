/*
 * Recognised lines become invisible text runs laid out in displayed-page units and handed to the
 * rebuild. Snapshots leave interpreting a page to whoever draws it. The annotation filters share
 * one hit test against the dropping rectangles, which counts an annotation's bounds plus a box
 * around each group of four quadrilateral points. Drawing to an exact pixel size takes the larger
 * of the two axis scales so that both sides are covered, then keeps the pixel rectangle from the
 * top left.
 */
#include "core/PageRebuild.h"

#include "core/SystemAnnotations.h"

#include "platform/ocr/RecognizerPool.h"
#include "platform/ocr/TextRecognizer.h"
#include "platform/pdf/document/Annotation.h"

#include <algorithm>

namespace vmk::core::PDFOps {

namespace {

// Fraction of a line's thickness (box height, or width when the line is turned) used as its font
// size.
constexpr double kFontSizeOfBoxHeight = 0.86;
// How many font descents the baseline is moved along the glyphs' up direction from the box's
// starting corner.
constexpr double kBaselineDescents = 0.6;

// Whether the annotation reaches into any of the rectangles: by its bounds, or by the quadrilaterals a
// markup is drawn along, which another program may have left outside the bounds.
bool touches(const pdf::Annotation& annotation, const QList<QRectF>& rects)
{
    // No rectangles means nothing is touched, and the areas need not be built.
    if (rects.isEmpty())
        return false;
    QList<QRectF> areas = {annotation.bounds()};
    const QList<QPointF> quads = annotation.quadrilateralPoints();
    const QPointF origin = annotation.bounds().topLeft();
    // Points come in groups of four, and a trailing group of fewer than four is ignored; each
    // group becomes its axis-aligned bounding box, shifted by the bounds' top-left corner, so the
    // points are read as relative to it.
    for (qsizetype i = 0; i + 3 < quads.size(); i += 4) {
        const auto [left, right] = std::minmax({quads[i].x(), quads[i + 1].x(), quads[i + 2].x(), quads[i + 3].x()});
        const auto [bottom, top] = std::minmax({quads[i].y(), quads[i + 1].y(), quads[i + 2].y(), quads[i + 3].y()});
        areas.append(QRectF(QPointF(left, bottom) + origin, QPointF(right, top) + origin));
    }
    return std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) {
        return std::any_of(areas.begin(), areas.end(), [&](const QRectF& a) { return r.intersects(a); });
    });
}

} // namespace

namespace {

double fillingScale(const QSizeF& display, const QSize& pixels)
{
    // Pixels per point on each axis, and the larger wins: a 612×792 page into 1224×1500 pixels
    // gives max(2.0, 1.894) = 2.0, so the width fills exactly while the height overflows and is
    // cut.
    return std::max(pixels.width() / display.width(), pixels.height() / display.height());
}

bool drawable(const QSizeF& display, const QSize& pixels)
{
    // A zero or negative display side would divide by zero in fillingScale, and the comparisons
    // also turn away NaN sizes; an empty pixel size has nothing to draw.
    return display.width() > 0 && display.height() > 0 && !pixels.isEmpty();
}

} // namespace

pdf::DrawResult drawAtSize(const pdf::PageCapture& capture, const QSizeF& display, const QSize& pixels,
                           const pdf::RecordBudget& budget)
{
    if (!drawable(display, pixels))
        return {};
    // The tile starts at the origin, so the top-left part of the scaled page is kept.
    return capture.draw(fillingScale(display, pixels), QRect(QPoint(0, 0), pixels), budget);
}

pdf::DrawResult PageSnapshot::drawAtSize(const QSize& pixels, const pdf::RecordBudget& budget) const
{
    if (!drawable(displaySize, pixels))
        return {};
    const double scale = fillingScale(displaySize, pixels);
    const QRect tile(QPoint(0, 0), pixels);
    // An interpreted snapshot is preferred, the raw capture is drawn only without one, and with
    // neither the result is empty.
    if (ref)
        return ref->render(scale, tile, budget);
    if (capture)
        return capture->draw(scale, tile, budget);
    return {};
}

pdf::DrawResult PageSnapshot::draw(double scale, const pdf::RecordBudget& budget) const
{
    // No tile rectangle is given here, unlike drawAtSize's exact-size tile.
    if (ref)
        return ref->render(scale, QRect(), budget);
    if (capture)
        return capture->draw(scale, QRect(), budget);
    return {};
}

Expected<QList<RecognizedLine>, QString> recognizeText(const QImage& image)
{
    // Starting an engine costs far more than a sparse page: engines are borrowed from the process's pool,
    // which also keeps their number within the memory there is.
    const platform::RecognizerLease recognizer;
    // An engine that cannot start fails the call before the image is looked at, so even a null
    // image reports the engine's error.
    if (!recognizer->isAvailable())
        return recognizer->errorString();
    // A null image gives no lines rather than an error.
    if (image.isNull())
        return QList<RecognizedLine>{};
    const platform::RecognitionResult result = recognizer->recognize(image);
    if (!result.ok())
        return result.error;
    QList<RecognizedLine> lines;
    // Lines that trim to nothing are dropped, and the turn is passed on unchanged.
    for (const platform::RecognizedTextLine& line : result.lines) {
        const QString text = line.text.trimmed();
        if (!text.isEmpty())
            lines.append({text, line.box, line.clockwiseTurn});
    }
    return lines;
}

QList<pdf::InvisibleTextRun> layoutInvisibleText(const QList<RecognizedLine>& lines, const QSizeF& scale)
{
    QList<pdf::InvisibleTextRun> runs;
    for (const RecognizedLine& line : lines) {
        // Normalised boxes scaled into display units: with scale 612×792, the box (0.1, 0.5, 0.5,
        // 0.02) becomes (61.2, 396, 306, 15.84).
        const QRectF box(scale.width() * line.box.x(), scale.height() * line.box.y(),
                         scale.width() * line.box.width(), scale.height() * line.box.height());
        // The test is negated so that NaN sizes are skipped too.
        if (!(box.width() > 1.0 && box.height() > 1.0))
            continue;
        // Normalises any turn to 0, 90, 180 or 270, dividing toward zero first: -90 gives (-1 % 4
        // + 4) % 4 = 3, so 270; 450 gives 90; 45 gives 0.
        const int turn = ((line.clockwiseTurn / 90) % 4 + 4) % 4 * 90;
        // Length along the reading direction and thickness across it.
        const bool across = turn == 90 || turn == 270;
        const double length = across ? box.height() : box.width();
        const double thickness = across ? box.width() : box.height();
        // A 15.84-high box gives 15.84 × 0.86 ≈ 13.62 points; the max keeps tiny boxes at 1 point.
        const double size = std::max(thickness * kFontSizeOfBoxHeight, 1.0);
        // Helvetica widths are in thousandths of the font size.
        const double naturalWidth = pdf::helveticaWidth(line.text) * size / 1000.0;
        if (!(naturalWidth > 0))
            continue;
        // The box corner where the turned line starts, and the glyphs' up direction (y up; turned clockwise).
        const double lift = kBaselineDescents * pdf::helveticaDescent() * size;
        QPointF start;
        QPointF up;
        // In this y-up space QRectF's top() is the lower edge: unturned text starts at (left,
        // top), the visual lower left, and its glyphs rise along +y.
        switch (turn) {
        case 90: start = QPointF(box.left(), box.bottom()); up = QPointF(1, 0); break;
        case 180: start = QPointF(box.right(), box.bottom()); up = QPointF(0, -1); break;
        case 270: start = QPointF(box.right(), box.top()); up = QPointF(-1, 0); break;
        default: start = box.topLeft(); up = QPointF(0, 1); break;
        }
        pdf::InvisibleTextRun run;
        run.text = line.text;
        run.fontSize = size;
        run.origin = start + lift * up;
        // Stretches the run to the box's length: a natural width of 200 in a box 306 long gives a
        // horizontal scale of 1.53.
        run.horizontalScale = length / naturalWidth;
        run.clockwiseTurn = turn;
        runs.append(run);
    }
    return runs;
}

pdf::PagePtr rebuildPage(const pdf::Page& source, const PageBase& base, const QList<RecognizedLine>& lines)
{
    // Lines are scaled by the displayed size, so their normalised boxes land on the displayed
    // page.
    const QList<pdf::InvisibleTextRun> runs = layoutInvisibleText(lines, source.displaySize());
    pdf::Result<pdf::PagePtr> rebuilt = pdf::makeRebuiltPage(source, base, runs);
    // A failed rebuild shows only as a null page; its error is not passed on.
    return rebuilt ? rebuilt.value() : nullptr;
}

void moveAnnotations(pdf::Page& from, pdf::Page& to, const QList<QRectF>& dropping)
{
    for (const pdf::AnnotationPtr& annotation : from.annotations()) {
        // The hit test runs before the annotation is taken off `from`. Every listed annotation is
        // removed, but only those that are neither dropped nor redaction marks are added to `to`.
        const bool dropped = touches(*annotation, dropping);
        from.removeAnnotation(annotation);
        if (!dropped && !isRedactionMark(*annotation))
            to.addAnnotation(annotation);
    }
}

QList<pdf::AnnotationPtr> annotationsKept(const pdf::Page& page, const QList<QRectF>& dropping)
{
    QList<pdf::AnnotationPtr> kept;
    for (const pdf::AnnotationPtr& annotation : page.annotations()) {
        // The redaction check comes first, so a widget that is also a redaction mark is still left
        // out.
        if (isRedactionMark(*annotation))
            continue;
        if (annotation->isWidget() || !touches(*annotation, dropping))
            kept.append(annotation);
    }
    return kept;
}

QStringList wordsUnder(const pdf::Page& page, const QList<QRectF>& rects)
{
    // No rectangles means the page's text layout is never read.
    return rects.isEmpty() ? QStringList() : wordsUnder(page.textLayout(), rects);
}

QStringList wordsUnder(const pdf::TextLayout& chars, const QList<QRectF>& rects)
{
    QStringList words;
    if (rects.isEmpty())
        return words;
    QString word;
    bool covered = false;
    // Closes the current word: it is kept only if a character of it was covered, it is at least
    // two UTF-16 units long and it is not listed yet; either way the state starts over.
    auto finish = [&] {
        if (covered && word.size() >= 2 && !words.contains(word))
            words.append(word);
        word.clear();
        covered = false;
    };
    int line = -1;
    for (int i = 0; i < chars.size(); ++i) {
        const QStringView text = chars.characterText(i);
        const bool letter = !text.isEmpty() && text.at(0).isLetterOrNumber();
        if (!letter || chars.line(i) != line)
            finish();
        line = chars.line(i);
        if (!letter)
            continue;
        word += text;
        // Coverage is decided by the character's centre, so a rectangle that clips only its edge
        // does not count.
        const QPointF centre = chars.bounds(i).center();
        covered = covered || std::any_of(rects.begin(), rects.end(), [&](const QRectF& r) { return r.contains(centre); });
    }
    // Closes the last word, which no later character would.
    finish();
    return words;
}

std::vector<pdf::AnnotationPtr> widgetsUnder(const pdf::Page& page, const QList<QRectF>& rects)
{
    std::vector<pdf::AnnotationPtr> widgets;
    // Only widgets are tested; other annotations are left out whatever they touch.
    for (const pdf::AnnotationPtr& annotation : page.annotations())
        if (annotation->isWidget() && touches(*annotation, rects))
            widgets.push_back(annotation);
    return widgets;
}

std::optional<PageSnapshot> snapshot(const pdf::Page& page)
{
    // Interpreting the page is left to whoever draws it, on a worker and within a budget.
    std::shared_ptr<pdf::PageCapture> copy = pdf::PageCapture::take(page, false);
    if (!copy)
        return std::nullopt;
    // The snapshot starts without an interpreted ref, so drawing it falls back to the capture.
    return PageSnapshot{nullptr, page.cropBox(), page.displayTransform(), page.displaySize(), std::move(copy)};
}

} // namespace vmk::core::PDFOps
