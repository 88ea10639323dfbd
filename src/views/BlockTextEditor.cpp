#include "views/BlockTextEditor.h"

#include "core/pdfium/EditTextRules.h"
#include "core/pdfium/FontMatching.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vmk::views {

QFont blockEditorFont(const core::EditableTextBlock& block, double scale, const QStringList& families)
{
    const bool bold = core::editrules::wantsBold(block.baseFontName, block.fontWeight);
    const bool italic = core::editrules::wantsItalic(block.baseFontName, block.fontFlags);
    const platform::Font matched =
        core::fontmatching::matchSystemFont(block.baseFontName, block.fontSize, bold, italic, block.fontFlags);
    const double size = std::max(block.fontSize * scale, 1.0);
    QFont font = matched.isValid() ? matched.toQFont(size) : QFont();
    if (!matched.isValid())
        font.setPixelSize(std::max(1, int(std::lround(size))));
    // The matched face may be regular when the installed family has no bold or italic face.
    if (bold && !font.bold())
        font.setBold(true);
    if (italic && !font.italic())
        font.setItalic(true);
    if (!families.isEmpty()) {
        // The block's own face by its family; a style name of the installed match would not be its.
        font.setStyleName(QString());
        font.setFamilies(families);
    }
    return font;
}

namespace {

// A line's width set in the font without wrapping, by design metrics as the editor's document sets it.
double designWidth(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1.0e7);
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

} // namespace

bool isSingleLineBlock(const core::EditableTextBlock& block)
{
    return block.lineCount == 1 && !block.text.contains(QLatin1Char('\n'));
}

BlockTextEditor::BlockTextEditor(const core::EditableTextBlock& block, double scale, const QColor& background,
                                 const QColor& accent, QWidget* parent, const BlockLook& look)
    : QTextEdit(parent)
    , m_singleLine(isSingleLineBlock(block))
    , m_justified(look.justified && !m_singleLine)
{
    setAcceptRichText(false);
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(m_singleLine ? QTextEdit::NoWrap : QTextEdit::WidgetWidth);
    document()->setDocumentMargin(kInset);
    // Advances as designed, scaled to the page's size and zoom: hinted ones round each glyph to whole pixels,
    // and a line of them no longer ends where the page's does.
    document()->setUseDesignMetrics(true);
    m_accent = accent;
    setBackground(background);

    const QFont font = blockEditorFont(block, scale, look.families);
    setFont(font);
    document()->setDefaultFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, block.color);
    palette.setColor(QPalette::Highlight, accent);
    setPalette(palette);
    setTextColor(block.color);

    // Alignment and, for several lines, the page's own line spacing over the whole text.
    Qt::Alignment alignment = Qt::AlignLeft;
    if (m_justified)
        alignment = Qt::AlignJustify;
    else if (block.alignment == core::EditableTextBlock::Alignment::center)
        alignment = Qt::AlignHCenter;
    else if (block.alignment == core::EditableTextBlock::Alignment::right)
        alignment = Qt::AlignRight;
    QTextBlockFormat format;
    format.setAlignment(alignment);
    if (block.lineCount >= 2 && block.lineHeight > 0)
        format.setLineHeight(block.lineHeight * scale, QTextBlockFormat::FixedHeight);
    QTextCharFormat chars;
    chars.setFont(font);
    chars.setForeground(block.color);
    showPageLines(block);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(format);
    all.mergeCharFormat(chars);
    // A paragraph's indented first line starts where the page's does.
    const double indent = m_singleLine || alignment == Qt::AlignHCenter || alignment == Qt::AlignRight
        ? 0.0
        : block.firstLineIndent * scale;
    if (indent > 0) {
        QTextBlockFormat first;
        first.setTextIndent(indent);
        QTextCursor(document()).mergeBlockFormat(first);
    }
    m_measure = block.bounds.width() * scale;
    spreadPageLines(font, m_measure, indent);
    // Nothing below the last line but its descent: more would hide the ascenders of the line below. (Set once
    // the text is: setting it gives the document a new root frame.)
    QTextFrameFormat root = document()->rootFrame()->frameFormat();
    root.setBottomMargin(0);
    document()->rootFrame()->setFrameFormat(root);
    setCurrentCharFormat(chars);
    document()->clearUndoRedoStacks();

    // The caret at the end, nothing selected.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
    connect(this, &QTextEdit::textChanged, this, &BlockTextEditor::fitToText);
}

void BlockTextEditor::showPageLines(const core::EditableTextBlock& block)
{
    const QString& text = block.text;
    bool usable = !m_singleLine && block.lines.size() >= 2;
    for (qsizetype i = 0; usable && i < block.lines.size(); ++i) {
        const auto& line = block.lines[i];
        const qsizetype previousEnd = i ? block.lines[i - 1].start + block.lines[i - 1].length : 0;
        usable = line.start >= previousEnd && line.length >= 0 && line.start + line.length <= text.size();
    }
    if (!usable) {
        setPlainText(text);
        return;
    }
    QString shown = text.left(block.lines.first().start);
    for (qsizetype i = 0; i < block.lines.size(); ++i) {
        const auto& line = block.lines[i];
        shown += text.mid(line.start, line.length);
        const qsizetype end = line.start + line.length;
        const qsizetype next = i + 1 < block.lines.size() ? block.lines[i + 1].start : text.size();
        const QString between = text.mid(end, next - end);
        if (i + 1 == block.lines.size() || between.contains(QLatin1Char('\n')) || !between.trimmed().isEmpty()) {
            shown += between;
            continue;
        }
        shown += QChar::LineSeparator;
        m_separators.append(between);
    }
    setPlainText(shown);
    // Every line shown as the page breaks it, those the author ended too (a table's cells, a list): the
    // editor's face may run a little wider than the page's, and a wrap of its own would show a break the
    // page does not have.
    setLineWrapMode(QTextEdit::NoWrap);
}

void BlockTextEditor::spreadPageLines(const QFont& font, double width, double firstIndent)
{
    // A justified paragraph's lines, each but a paragraph's last, set to its width by their spaces.
    if (!m_justified || m_separators.isEmpty() || width <= 0)
        return;
    const QString raw = document()->toRawText();
    const double space = designWidth(QStringLiteral("a a"), font) - designWidth(QStringLiteral("aa"), font);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        if (i < raw.size() && raw[i] != QChar::LineSeparator && raw[i] != QChar::ParagraphSeparator)
            continue;
        const bool broken = i < raw.size() && raw[i] == QChar::LineSeparator;
        const QString line = raw.mid(start, i - start);
        const int spaces = int(line.count(QLatin1Char(' ')));
        const double extra = width - (start == 0 ? firstIndent : 0.0) - designWidth(line, font);
        // Spaces narrowed too, within reason: a page may set a line tighter than the face's own spaces.
        if (broken && spaces > 0 && extra > -0.6 * space * spaces && extra < width / 2) {
            QTextCursor c(document());
            c.setPosition(int(start));
            c.setPosition(int(i), QTextCursor::KeepAnchor);
            QTextCharFormat spread;
            spread.setFontWordSpacing(extra / spaces);
            c.mergeCharFormat(spread);
        }
        start = i + 1;
    }
}

QString BlockTextEditor::editedText() const
{
    const QString raw = document()->toRawText();
    QString out;
    out.reserve(raw.size());
    qsizetype breaks = 0;
    for (const QChar c : raw) {
        if (c == QChar::LineSeparator)
            out += breaks < m_separators.size() ? m_separators[breaks++] : QStringLiteral("\n");
        else if (c == QChar::ParagraphSeparator)
            out += QLatin1Char('\n');
        else
            out += c;
    }
    return out;
}

int BlockTextEditor::pageBreaksKept() const
{
    return int(document()->toRawText().count(QChar::LineSeparator));
}

void BlockTextEditor::reflowFrom(int position)
{
    const QString raw = document()->toRawText();
    qsizetype lineStart = std::clamp<qsizetype>(position, 0, raw.size());
    while (lineStart > 0 && raw[lineStart - 1] != QChar::LineSeparator && raw[lineStart - 1] != QChar::ParagraphSeparator)
        --lineStart;
    if (raw.indexOf(QChar::LineSeparator, lineStart) < 0)
        return;
    QTextCursor c(document());
    c.beginEditBlock(); // inside the typing's own block: one undo step with it
    qsizetype ordinal = raw.count(QChar::LineSeparator);
    for (qsizetype i = raw.size() - 1; i >= lineStart; --i) {
        if (raw[i] != QChar::LineSeparator)
            continue;
        --ordinal;
        c.setPosition(int(i));
        c.setPosition(int(i) + 1, QTextCursor::KeepAnchor);
        c.insertText(m_separators.value(ordinal));
    }
    c.setPosition(int(lineStart));
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextCharFormat plain;
    plain.setFontWordSpacing(0);
    c.mergeCharFormat(plain);
    c.endEditBlock();
    wrapAtMeasure();
}

void BlockTextEditor::wrapAtMeasure()
{
    // At the block's own width, as the page will break the lines, not the frame's, which its border narrows.
    if (m_measure <= 0) {
        setLineWrapMode(QTextEdit::WidgetWidth);
        return;
    }
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(int(std::ceil(m_measure + 2 * kInset)));
}

void BlockTextEditor::setBackground(const QColor& background)
{
    m_background = background;
    setStyleSheet(QStringLiteral("QTextEdit { background: %1; border: %3px solid %2; border-radius: 3px; }")
                      .arg(background.name(QColor::HexArgb), m_accent.name(QColor::HexArgb))
                      .arg(kBorder));
}

double BlockTextEditor::ascenderHeight() const
{
    return std::max(0.0, -QFontMetricsF(document()->defaultFont()).tightBoundingRect(QStringLiteral("Hbdfhkl")).top());
}

void BlockTextEditor::placeFirstBaseline(double depth)
{
    ensurePolished(); // the border's width comes from the style sheet
    QTextDocument* doc = document();
    doc->documentLayout()->documentSize(); // lays the text out
    const QTextLayout* layout = doc->firstBlock().layout();
    if (!layout || layout->lineCount() == 0)
        return;
    const QTextLine line = layout->lineAt(0);
    const double now = contentsRect().top() + layout->position().y() + line.y() + line.ascent();
    // Only the top margin moves: it may go below zero, the empty room above the face's letters then lying
    // outside the frame rather than over the line above.
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setTopMargin(root.topMargin() + depth - now);
    doc->rootFrame()->setFrameFormat(root);
}

void BlockTextEditor::fitToText()
{
    QTextDocument* doc = document();
    if (m_singleLine)
        doc->setTextWidth(-1);
    const QSizeF used = doc->size(); // includes the inset on both sides
    QRect frame = geometry();
    const int top = frame.top();
    const int height = std::max(frame.height(), int(std::ceil(used.height())) + 2 * kBorder);
    int width = frame.width();
    if (m_singleLine || lineWrapMode() == QTextEdit::NoWrap)
        width = std::max(width, int(std::ceil(doc->idealWidth() + 2 * kInset + 4)) + 2);
    frame = QRect(frame.left(), top, width, height);
    setGeometry(frame);
}

void BlockTextEditor::keyPressEvent(QKeyEvent* event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        emit cancelRequested();
        return;
    }
    if (isReturn && ((event->modifiers() & Qt::ControlModifier) || m_singleLine)) {
        event->accept();
        emit commitRequested();
        return;
    }
    if (isReturn && (event->modifiers() & Qt::ShiftModifier)) {
        // A new paragraph, as Return makes: a line break of the editor's own would read as one of the page's.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text());
        keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    // Typing (not undoing) changes a line: from that line on the page's breaks give way to wrapping.
    typing(!event->matches(QKeySequence::Undo) && !event->matches(QKeySequence::Redo),
           [&] { QTextEdit::keyPressEvent(event); });
}

void BlockTextEditor::insertFromMimeData(const QMimeData* source)
{
    typing(true, [&] { QTextEdit::insertFromMimeData(source); });
}

void BlockTextEditor::typing(bool changesText, const std::function<void()>& apply)
{
    // A change lands at the caret (or its selection); a key such as Backspace reaches one character before.
    const QString before = document()->toRawText();
    qsizetype lineStart = std::clamp<qsizetype>(textCursor().selectionStart() - 1, 0, before.size());
    while (lineStart > 0 && before[lineStart - 1] != QChar::LineSeparator && before[lineStart - 1] != QChar::ParagraphSeparator)
        --lineStart;
    // With page breaks ahead of the caret's line, the change and the reflow it brings are one undo step.
    const bool breaksAhead = changesText && before.indexOf(QChar::LineSeparator, lineStart) >= 0;
    QTextCursor group(document());
    if (breaksAhead)
        group.beginEditBlock();
    apply();
    if (breaksAhead && document()->toRawText() != before)
        reflowFrom(int(lineStart));
    if (breaksAhead)
        group.endEditBlock();
    fitToText();
}

void BlockTextEditor::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit editingEnded();
}

} // namespace vmk::views
