// The block editor's display: the page's own line breaks until a line changes, a justified paragraph's lines
// spread to its width, and the text handed back with the block's own spaces.

#include "views/BlockTextEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace vmk;

namespace {

// Three lines as the page breaks them, in a block far wider than any of them.
core::EditableTextBlock threeLines(qreal width)
{
    core::EditableTextBlock block;
    block.text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota");
    block.lines = {{{}, 0, 16, 700}, {{}, 17, 18, 686}, {{}, 36, 14, 672}};
    block.lineCount = 3;
    block.lineHeight = 14;
    block.fontSize = 12;
    block.firstBaseline = 700;
    block.bounds = QRectF(72, 668, width, 44);
    block.baseFontName = QStringLiteral("Helvetica");
    return block;
}

// The lines the editor shows, as text (the page's break characters left out).
QStringList shownLines(views::BlockTextEditor& view)
{
    view.document()->documentLayout()->documentSize(); // lays the text out
    QStringList lines;
    for (QTextBlock b = view.document()->firstBlock(); b.isValid(); b = b.next())
        for (int i = 0; i < b.layout()->lineCount(); ++i) {
            const QTextLine line = b.layout()->lineAt(i);
            lines.append(b.text().mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
        }
    return lines;
}

} // namespace

TEST(BlockTextEditor, ThePagesLineBreaksHoldUntilALineChanges)
{
    const core::EditableTextBlock block = threeLines(400);
    views::BlockTextEditor view(block, 1.0, Qt::white, Qt::blue);
    view.resize(406, 60);
    EXPECT_EQ(shownLines(view), (QStringList{QStringLiteral("alpha beta gamma"), QStringLiteral("delta epsilon zeta"),
                                             QStringLiteral("eta theta iota")}));
    EXPECT_EQ(view.editedText(), block.text);

    // A letter typed into the second line: the first keeps its break, the rest wrap in the view.
    QTextCursor c = view.textCursor();
    c.setPosition(int(block.text.indexOf(QStringLiteral("delta")) + 5));
    view.setTextCursor(c);
    QTest::keyClicks(&view, QStringLiteral("s"));
    EXPECT_EQ(view.pageBreaksKept(), 1);
    EXPECT_EQ(shownLines(view).value(0), QStringLiteral("alpha beta gamma"));
    EXPECT_EQ(view.editedText(), QStringLiteral("alpha beta gamma deltas epsilon zeta eta theta iota"));

    // Undone in one step, breaks and all.
    QTest::keySequence(&view, QKeySequence::Undo);
    EXPECT_EQ(view.editedText(), block.text);
    EXPECT_EQ(view.pageBreaksKept(), 2);
}

TEST(BlockTextEditor, AJustifiedParagraphsLinesSpreadToItsWidth)
{
    views::BlockLook look;
    look.justified = true;
    // The block's width: its longest line set loosely.
    const QFont font = views::blockEditorFont(threeLines(0), 1.0);
    QTextLayout natural(QStringLiteral("delta epsilon zeta"), font);
    QTextOption design;
    design.setUseDesignMetrics(true);
    natural.setTextOption(design);
    natural.beginLayout();
    QTextLine line = natural.createLine();
    line.setLineWidth(1.0e7);
    const qreal width = line.naturalTextWidth() * 1.2;
    natural.endLayout();
    // With an indent, the first line starts where the page's does and still ends at the right edge.
    for (const qreal indent : {0.0, 12.0}) {
        core::EditableTextBlock paragraph = threeLines(width + indent);
        paragraph.firstLineIndent = indent;
        views::BlockTextEditor view(paragraph, 1.0, Qt::white, Qt::blue, nullptr, look);
        view.document()->documentLayout()->documentSize();
        const QTextBlock block = view.document()->firstBlock();
        EXPECT_EQ(block.blockFormat().alignment(), Qt::AlignJustify);
        ASSERT_EQ(block.layout()->lineCount(), 3);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(block.layout()->lineAt(i).x(), i ? 0 : indent, 0.5) << "line " << i;
            EXPECT_NEAR(block.layout()->lineAt(i).naturalTextWidth(), i ? width + indent : width, 1.0) << "line " << i;
        }
        EXPECT_LT(block.layout()->lineAt(2).naturalTextWidth(), width - 10); // the last line keeps its own length
    }
}

TEST(BlockTextEditor, LinesTheAuthorEndedStayWholeWhereTheEditorsFaceRunsWiderThanThePage)
{
    // A table's column: each cell a line of its own, the block as narrow as the page sets its widest cell.
    core::EditableTextBlock column = threeLines(56);
    column.text = QStringLiteral("Station\nOther come\nBy me");
    column.lines = {{{}, 0, 7, 700}, {{}, 8, 10, 686}, {{}, 19, 5, 672}};
    views::BlockTextEditor view(column, 1.0, Qt::white, Qt::blue);
    view.resize(62, 200);
    view.show();
    const QStringList cells{QStringLiteral("Station"), QStringLiteral("Other come"), QStringLiteral("By me")};
    EXPECT_EQ(shownLines(view).join(u'|'), cells.join(u'|'));

    QTextCursor c = view.textCursor();
    c.setPosition(int(column.text.indexOf(QStringLiteral("come")) + 4));
    view.setTextCursor(c);
    QTest::keyClicks(&view, QStringLiteral("s"));
    EXPECT_EQ(shownLines(view).value(1), QStringLiteral("Other comes"));
    EXPECT_EQ(view.editedText(), QStringLiteral("Station\nOther comes\nBy me"));
}
