#pragma once

#include "core/pdfium/EditModel.h"

#include <QFont>
#include <QStringList>
#include <QTextEdit>

#include <functional>

namespace vmk::views {

// How the page draws the block, beyond what the scan's block says.
struct BlockLook {
    // The block's own face first (its embedded program, loaded), then the faces drawing what it lacks.
    QStringList families;
    bool justified = false;
};

// The font a page's text block is retyped in: the families given, else the installed font matching the block's
// PDF font (bold from a weight of 600 or a heavy name, italic from the Italic flag or the name), at the
// block's size times scale.
QFont blockEditorFont(const core::EditableTextBlock& block, double scale, const QStringList& families = {});
// A block of one line without line breaks: Return commits and the text never wraps.
bool isSingleLineBlock(const core::EditableTextBlock& block);

// The plain text view laid exactly over a paragraph of the page while it is retyped, in the block's face,
// size and alignment. Until the user changes a line, the page's own line breaks hold (a justified paragraph's
// lines spread to its width); from the changed line on, the text wraps in the view. Its document keeps its
// own undo stack, so typing is undone inside it and never reaches the document's undo. Escape asks to drop
// the typing; Ctrl+Return, or Return in a one-line block, asks to commit; losing the focus to another widget
// ends the editing too.
class BlockTextEditor : public QTextEdit {
    Q_OBJECT
public:
    // Set up for the block at the canvas's scale, over the page colour sampled around it.
    BlockTextEditor(const core::EditableTextBlock& block, double scale, const QColor& background, const QColor& accent,
                    QWidget* parent = nullptr, const BlockLook& look = {});

    bool isSingleLine() const { return m_singleLine; }
    // The text as typed, for the page: the page's line breaks still shown read as what the block had there.
    QString editedText() const;
    // How many of the page's line breaks still hold (none once the first line was changed).
    int pageBreaksKept() const;
    // The page colour, once it is known (sampling it may take a moment on a slow page).
    void setBackground(const QColor& background);
    QColor background() const { return m_background; }
    static constexpr double kInset = 3;
    static constexpr int kBorder = 1;
    // How far the face's tallest ordinary letters reach above the baseline: the frame must not cut them.
    double ascenderHeight() const;
    // Moves the text up or down so that its first line's baseline lies `depth` below the frame's top edge,
    // wherever the face's own line ascent (or a stand-in face's, for a glyph the block's lacks) would put it.
    void placeFirstBaseline(double depth);
    // Grows (never shrinks) to show all of the text, keeping the top edge; only a one-line block, or lines
    // kept as the page breaks them, widen.
    void fitToText();

signals:
    void commitRequested();
    void cancelRequested();
    void editingEnded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void showPageLines(const core::EditableTextBlock& block);
    void spreadPageLines(const QFont& font, double width, double firstIndent);
    // Runs a change made by the user (changesText false: an undo or redo) and the reflow it brings.
    void typing(bool changesText, const std::function<void()>& apply);
    // The page's breaks from the line holding the position on give way to wrapping.
    void reflowFrom(int position);
    void wrapAtMeasure();

    bool m_singleLine = false;
    QColor m_background;
    QColor m_accent;
    bool m_justified = false;
    double m_measure = 0; // the block's width at the page's size and zoom: where its lines wrap once changed
    // What the block's text had at each of the page's line breaks, in order (a space, or nothing after a
    // hyphen); the breaks still shown are always the first ones.
    QStringList m_separators;
};

} // namespace vmk::views
