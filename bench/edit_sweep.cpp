// A sweep of in-place text edits over real pages, kept to measure how faithful retyping is (not timed).
// On every page it makes, each from the page as it was: in its largest paragraph, a word changed into another
// of the same letters, a word given two letters the page never draws, a phrase of the paragraph's own words
// that makes its line 30% longer, and a word deleted; where the page has a table, one cell made longer with a
// new letter; where it has a centred or right-aligned line, one of its words said twice. Each edit is saved and
// the written file judged by other tools:
//   accepted (the engine and the application's own pixel guard) / the block's characters still drawn in its
//   own font wherever that font has them (the text objects read back, and pdffonts) and which characters a
//   stand-in drew / a justified paragraph still justified (each line but the last within 1 pt of the right
//   edge) / centred and right lines on their axis (0.5 pt, as set: first origin to last advance) / poppler's
//   pixels unchanged outside the edited paragraph and in its lines above the edit / pdftotext reading the
//   page as before but for the change, with its spaces (a table's rows as laid out) / qpdf --check and
//   poppler messages the edit brought / text objects naming a font the page's resources lack / on a table,
//   every other cell's pixels unchanged / where the paragraph gained lines and the content below it went
//   down, that content's pixels as before once shifted by the move (counted apart, and in "outside same").
// It prints one line per edit, then the figures per kind of edit and per producer against their goals.
//
// Usage: bench_edit_sweep [--jobs N] <list.txt|file.pdf...>
//   A list names one PDF a line: the file, a tab, the most pages to try (default 5), a tab, its producer;
//   relative paths are read from the list's folder. bench/edit_sweep_corpus.sh makes the usual corpus.
//   Without arguments, $VMK_EDIT_SWEEP_LIST is used, and nothing is run when it is not set either.
//   $VMK_EDIT_SWEEP_KEEP names a folder to keep every edited file in; $VMK_EDIT_SWEEP_KINDS (kind numbers,
//   "2,4": 0 same letters ... 4 table cell, 5 centred/right, 6 cell + a word) makes only those kinds of edit,
//   for a quicker look.

#include "edit_sweep/SweepChecks.h"
#include "edit_sweep/SweepPlan.h"
#include "edit_sweep/SweepReport.h"

#include "platform/services/HeapTrim.h"
#include "core/pdfium/EditFidelity.h"
#include "core/pdfium/PDFEditSession.h"
#include "platform/pdf/document/Document.h"
#include "platform/pdf/document/Page.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace vmk;
using namespace sweep;

namespace {

struct Item {
    QString path;
    int maxPages = 5;
    QString producer;
};

QList<Item> readItems(const QStringList& args)
{
    QList<Item> items;
    for (const QString& arg : args) {
        if (arg.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
            items.append({arg, 5, {}});
            continue;
        }
        QFile list(arg);
        if (!list.open(QIODevice::ReadOnly))
            continue;
        const QDir base = QFileInfo(arg).absoluteDir();
        for (const QByteArray& raw : list.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList parts = line.split(QLatin1Char('\t'));
            items.append({base.absoluteFilePath(parts[0]), parts.size() > 1 ? parts[1].toInt() : 5, parts.value(2)});
        }
    }
    for (Item& item : items)
        if (item.producer.isEmpty()) {
            const QString info = run(QStringLiteral("pdfinfo"), {item.path});
            for (const QString& l : info.split(QLatin1Char('\n')))
                if (l.startsWith(QStringLiteral("Producer:")))
                    item.producer = l.mid(9).trimmed().section(QLatin1Char(' '), 0, 0);
            if (item.producer.isEmpty())
                item.producer = QStringLiteral("unknown");
        }
    return items;
}

const core::EditableTextBlock* findBlock(const core::PageEditModel& model, const core::EditableTextBlock& wanted)
{
    for (const core::EditableTextBlock& b : model.blocks)
        if (b.text == wanted.text && std::fabs(b.bounds.x() - wanted.bounds.x()) < 0.01
            && std::fabs(b.bounds.y() - wanted.bounds.y()) < 0.01)
            return &b;
    return nullptr;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the page was before any edit, measured once.
struct PageBefore {
    ToolView view;
    QString pageText;
};

Record judge(const Item& item, const QByteArray& bytes, const pdf::DocumentPtr& original, int pageIndex,
             core::PDFEditSession& reading, const PageBefore& before, const Edit& edit, const QString& scratch)
{
    Record r;
    r.file = QFileInfo(item.path).fileName();
    r.producer = item.producer;
    r.page = pageIndex + 1;
    r.kind = edit.kind;
    const core::EditableTextBlock& planned = edit.block;
    auto session = core::PDFEditSession::open(bytes);
    auto model = session ? session.value()->model(pageIndex) : core::PDFiumResult<core::PageEditModel>(session.error());
    const core::EditableTextBlock* block = model ? findBlock(model.value(), planned) : nullptr;
    if (!block) {
        r.why = QStringLiteral("block not found again");
        return r;
    }
    const auto result = session.value()->replaceText(*block, edit.newText, pageIndex);
    if (!result) {
        r.why = result.error().message();
        return r;
    }
    const auto saved = session.value()->save();
    const auto edited = pdf::Document::fromData(saved ? saved.value() : QByteArray());
    if (!saved || !edited || !edited.value()) {
        r.why = QStringLiteral("save failed");
        return r;
    }
    const qreal size = planned.fontSize, margin = std::max(2.0, 0.3 * size);
    QList<QRectF> regions{planned.bounds.adjusted(-margin, -margin, margin, margin)};
    if (!result->newBounds.isNull())
        regions.append(result->newBounds.adjusted(-margin, -margin, margin, margin));
    // Content the edit moved down to make room: its old place and its new one (compared shifted below).
    const QRectF movedFrom = result->movedFrom.adjusted(-margin, -margin, margin, margin);
    const QRectF movedTo = movedFrom.translated(0, -result->movedDown);
    if (!result->movedFrom.isNull())
        regions.append(movedFrom.united(movedTo));
    const auto verdict = core::fidelity::comparePages(original->page(pageIndex), edited.value()->page(pageIndex), regions);
    if (!verdict.intact) {
        r.why = QStringLiteral("guard");
        return r;
    }
    r.accepted = true;
    const QString afterFile = scratch + QStringLiteral("-after.pdf");
    writeFile(afterFile, saved.value());
    const QString keep = qEnvironmentVariable("VMK_EDIT_SWEEP_KEEP");
    if (!keep.isEmpty())
        QFile::copy(afterFile, QDir(keep).filePath(QStringLiteral("%1-%2-%3.pdf").arg(r.file).arg(r.page).arg(int(edit.kind))));
    const ToolView after = toolView(afterFile, pageIndex, scratch + QStringLiteral("-b"));

    // Fonts: what the edited region draws in which font, read back through a fresh session.
    QRectF changed = planned.bounds;
    if (!result->newBounds.isNull())
        changed = changed.united(result->newBounds);
    const QRectF region = changed.adjusted(-margin, -margin, margin, margin);
    const QString own = baseFont(reading.fontInfo(planned.font).name);
    const DrawnRegion was = drawnRegion(reading, pageIndex, region, size);
    auto back = core::PDFEditSession::open(saved.value());
    DrawnRegion now;
    if (back)
        now = drawnRegion(*back.value(), pageIndex, region, size);
    const QSet<QChar> ownHas = planned.isEmbeddedFont ? pageCharacters(reading, pageIndex, own) : QSet<QChar>();
    r.ownFontKept = true;
    for (auto it = now.textByFont.cbegin(); it != now.textByFont.cend(); ++it) {
        if (it.key() == own || was.textByFont.contains(it.key()))
            continue;
        r.standInFonts.append(it.key());
        for (QChar c : it.value()) {
            if (c.isSpace())
                continue;
            if (!r.standInChars.contains(c))
                r.standInChars += c;
            if (!planned.isEmbeddedFont || ownHas.contains(c))
                r.ownFontKept = false;
        }
    }
    r.ownListed = after.fonts.contains(own) || !before.view.fonts.contains(own);
    for (const QString& f : after.fonts)
        if (!before.view.fonts.contains(f))
            r.newListedFonts.append(f);

    // Justified and aligned lines: the block's own lines before, the region's lines after (by ink).
    const QList<DrawnLine> linesBefore = blockLines(reading, pageIndex, planned);
    QList<qreal> rights;
    for (const DrawnLine& l : linesBefore)
        rights.append(l.right);
    r.wasJustified = !isCell(edit.kind) && edit.kind != Kind::axis && looksJustified(rights, planned.bounds.right());
    QList<DrawnLine> linesAfter;
    const QRectF written = (result->newBounds.isNull() ? planned.bounds : result->newBounds).adjusted(-2, -0.2 * size, 2, 0.2 * size);
    for (const DrawnLine& l : drawnRegion(*back.value(), pageIndex, written, size).lines)
        linesAfter.append(l);
    if (r.wasJustified) {
        r.stillJustified = !linesAfter.isEmpty();
        for (qsizetype i = 0; i + 1 < linesAfter.size(); ++i)
            r.stillJustified = r.stillJustified && std::fabs(linesAfter[i].right - planned.bounds.right()) <= 1;
    }
    // Only centred and right-aligned blocks keep an axis: a justified paragraph's last line ends short.
    r.hasAxis = (planned.alignment == core::EditableTextBlock::Alignment::center
                 || planned.alignment == core::EditableTextBlock::Alignment::right)
        && !isCell(edit.kind);
    if (r.hasAxis) {
        // The axis or edge the block's lines were set on, and where the lines are set now.
        const bool centred = planned.alignment == core::EditableTextBlock::Alignment::center;
        qreal axis = 0;
        for (const DrawnLine& l : linesBefore)
            axis = centred ? axis + (l.setLeft + l.setRight) / 2 / qreal(linesBefore.size()) : std::max(axis, l.setRight);
        r.onAxis = !linesAfter.isEmpty() && !linesBefore.isEmpty();
        for (const DrawnLine& l : linesAfter) {
            const qreal off = centred ? (l.setLeft + l.setRight) / 2 - axis : l.setRight - axis;
            r.axisOffset = std::max(r.axisOffset, std::fabs(off));
            r.onAxis = r.onAxis && std::fabs(off) <= 0.5;
        }
    }

    // Poppler's pixels: everything but the edited line and what follows it in the paragraph stays.
    qreal top = changed.bottom() + margin;
    if (edit.line > 0 && edit.line < planned.lines.size()) {
        const qreal be = planned.lines[edit.line].baseline, bp = planned.lines[edit.line - 1].baseline;
        top = ((be + 0.8 * size) + (bp - 0.25 * size)) / 2;
    }
    const QRectF excluded(changed.left() - margin, changed.top() - margin, changed.width() + 2 * margin,
                          top - (changed.top() - margin));
    const pdf::PagePtr page = original->page(pageIndex);
    QList<QRectF> notOutside{excluded};
    if (!result->movedFrom.isNull()) {
        // What moved is judged where it went: its pixels then must be those it had before.
        notOutside.append(movedFrom.united(movedTo));
        const QRect was = popplerPixels(page, {movedFrom}).value(0);
        // Each rectangle is rounded to whole pixels on its own: the move is found within a pixel of it.
        const QRect now = QRect(popplerPixels(page, {movedTo}).value(0).topLeft(), was.size());
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const int changed = core::fidelity::compareImages(before.view.pixels.copy(was), after.pixels.copy(now.translated(dx, dy)),
                                                                  {}, 24, 0).changedPixels;
                r.movedPixels = std::min(r.movedPixels.value_or(changed), changed);
            }
        r.movedArea = was.width() * was.height();
    }
    const auto outside = core::fidelity::compareImages(before.view.pixels, after.pixels, popplerPixels(page, notOutside), 24, 0);
    r.pixelsOutside = outside.changedPixels;
    if (isCell(edit.kind)) {
        r.cellsKept = true;
        for (const QRect& cell : popplerPixels(page, edit.otherCells)) {
            const auto c = core::fidelity::compareImages(before.view.pixels.copy(cell), after.pixels.copy(cell), {}, 24, 0);
            r.cellsKept = *r.cellsKept && c.changedPixels == 0;
        }
    }

    // Text, messages, resources.
    // A table's cell is read row by row (see ToolView::layoutText).
    const QString& textBefore = isCell(edit.kind) ? before.view.layoutText : before.view.text;
    const QString& textAfter = isCell(edit.kind) ? after.layoutText : after.text;
    r.textUnread = !textBefore.contains(edit.oldFragment);
    for (qsizetype at = textBefore.indexOf(edit.oldFragment); at >= 0 && !r.textOk; at = textBefore.indexOf(edit.oldFragment, at + 1))
        r.textOk = QString(textBefore).replace(at, edit.oldFragment.size(), edit.newFragment) == textAfter;
    for (const QString& m : after.messages)
        if (!before.view.messages.contains(m))
            r.messages.append(m);
    r.missingFontObjects = std::max(0, after.missingFontObjects - before.view.missingFontObjects);
    r.why = result->reusedOriginalFont ? QStringLiteral("own font") : QStringLiteral("stand-in ") + result->embeddedFontName.value_or(QString());
    QFile::remove(afterFile);
    return r;
}

void sweepFile(const Item& item, const QTemporaryDir& dir, const std::function<void(const Record&)>& report)
{
    QFile file(item.path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const auto original = pdf::Document::fromData(bytes);
    if (!original || !original.value() || original.value()->isLocked())
        return;
    auto reading = core::PDFEditSession::open(bytes);
    if (!reading)
        return;
    const QString stem = dir.filePath(QFileInfo(item.path).completeBaseName());
    const QString beforeFile = stem + QStringLiteral("-before.pdf");
    writeFile(beforeFile, bytes);
    const int pages = std::min(original.value()->pageCount(), item.maxPages);
    for (int p = 0; p < pages; ++p) {
        auto model = reading.value()->model(p);
        if (!model)
            continue;
        PageBefore before;
        before.view = toolView(beforeFile, p, stem + QStringLiteral("-a"));
        for (const QString& texts : drawnRegion(*reading.value(), p, QRectF(-1e6, -1e6, 2e6, 2e6), 10).textByFont)
            before.pageText += texts;
        if (qEnvironmentVariableIsSet("VMK_EDIT_SWEEP_BLOCKS")) // what the scan found, to see why an edit was not made
            for (const core::EditableTextBlock& b : model->blocks)
                std::fprintf(stderr, "block p%d %.1f,%.1f %.1fx%.1f lines %d base %.1f align %d %s %s\n", p + 1, b.bounds.x(),
                             b.bounds.y(), b.bounds.width(), b.bounds.height(), b.lineCount, b.firstBaseline, int(b.alignment),
                             b.isEditable ? "editable" : qPrintable(b.reason.value_or(QString())), qPrintable(b.text.left(50)));
        const core::PDFiumAPI* api = reading.value()->api();
        QList<Edit> edits = planEdits(model.value(), before.pageText, [api](const core::EditBlockLine& line) {
            QRectF r;
            for (core::FPDF_PAGEOBJECT o : line.objects) {
                float l = 0, b = 0, rt = 0, t = 0;
                if (api->FPDFPageObj_GetBounds(o, &l, &b, &rt, &t))
                    r = r.united(QRectF(l, b, rt - l, t - b));
            }
            return r;
        });
        if (edits.isEmpty()) {
            Record none;
            none.file = QFileInfo(item.path).fileName();
            none.producer = item.producer;
            none.page = p + 1;
            none.skipped = true;
            report(none);
        }
        const QStringList kinds = qEnvironmentVariable("VMK_EDIT_SWEEP_KINDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const Edit& e : edits)
            if (kinds.isEmpty() || kinds.contains(QString::number(int(e.kind))))
                report(judge(item, bytes, original.value(), p, *reading.value(), before, e, stem));
    }
    QFile::remove(beforeFile);
}

} // namespace

int main(int argc, char** argv)
{
    // Measured under the heap rules the application runs with.
    vmk::platform::tuneHeapForTheApplication();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int jobs = 1, part = -1;
    for (qsizetype i = 0; i + 1 < args.size();) {
        if (args[i] == QStringLiteral("--jobs")) {
            jobs = std::max(1, args[i + 1].toInt());
            args.remove(i, 2);
        } else if (args[i] == QStringLiteral("--part")) {
            part = args[i + 1].toInt();
            args.remove(i, 2);
        } else {
            ++i;
        }
    }
    if (args.isEmpty() && qEnvironmentVariableIsSet("VMK_EDIT_SWEEP_LIST"))
        args.append(qEnvironmentVariable("VMK_EDIT_SWEEP_LIST"));
    if (args.isEmpty()) {
        std::printf("edit sweep: no corpus (pass a list or set VMK_EDIT_SWEEP_LIST; see bench/edit_sweep_corpus.sh)\n");
        return 0;
    }
    const QList<Item> items = readItems(args);
    QList<Record> records;
    auto report = [&](const Record& r) {
        std::printf("%s\n", qPrintable(r.line()));
        std::fflush(stdout);
        records.append(r);
    };
    if (part >= 0 || jobs == 1) {
        // One part of the files (every jobs-th), or all of them.
        QTemporaryDir dir;
        for (qsizetype i = 0; i < items.size(); ++i)
            if (part < 0 || i % jobs == part)
                sweepFile(items[i], dir, report);
        if (part >= 0)
            return 0;
    } else {
        // Several processes, each a share of the files; the engine keeps global state, so not threads.
        QTemporaryDir outputs;
        QList<QProcess*> children;
        for (int j = 0; j < jobs; ++j) {
            auto* child = new QProcess(&app);
            child->setStandardOutputFile(outputs.filePath(QString::number(j)));
            child->setStandardErrorFile(QProcess::nullDevice());
            child->start(QCoreApplication::applicationFilePath(),
                         QStringList{QStringLiteral("--jobs"), QString::number(jobs), QStringLiteral("--part"), QString::number(j)} + args);
            children.append(child);
        }
        for (int j = 0; j < jobs; ++j) {
            children[j]->waitForFinished(-1);
            QFile out(outputs.filePath(QString::number(j)));
            if (out.open(QIODevice::ReadOnly))
                for (const QByteArray& line : out.readAll().split('\n'))
                    if (auto r = Record::parse(QString::fromUtf8(line)))
                        report(*r);
        }
    }
    printSummary(records);
    return 0;
}
