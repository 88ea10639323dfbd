/*
 * Builds and runs the window of one open document, with a sidebar, the page content and an
 * inspector in a splitter, plus a menu bar and a toolbar. The controller's constructor creates the
 * Editor first, then the DocumentWindow and its panes. It then places the window: centred,
 * replaced by a saved frame if there is one, then stepped aside from other visible document
 * windows. Finally it connects editor and document signals to subtitle updates and to
 * CommandRouter invalidation. DocumentWindow forwards close, activation, move and resize to the
 * controller, which writes frame and split state to user defaults under two shared keys. Closing
 * runs through windowShouldClose, then the DocumentController or closeWindow, then
 * windowWillClose.
 */
#include "app/DocumentWindowController.h"
#include "app/PaneFolding.h"
#include "app/WindowCascade.h"

#include "app/LaunchSwitches.h"
#include "app/LaunchTiming.h"
#include "app/MainMenu.h"

#include "chrome/CanvasRoot.h"
#include "chrome/FirstFrame.h"
#include "chrome/ModeSwitcher.h"
#include "core/VMKDocument.h"
#include "panels/CompressSheet.h"
#include "panels/InspectorView.h"
#include "panels/SheetHost.h"
#include "panels/SidebarView.h"
#include "panels/ToolPalette.h"
#include "views/PDFCanvasView.h"
#include "views/PageOrganizerView.h"
#include "views/PresentationWindow.h"
#include "platform/doc/DocumentController.h"
#include "platform/services/ReduceMotion.h"
#include "platform/services/TempFiles.h"
#include "platform/services/UserDefaults.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace vmk::app {

namespace {

// User-defaults key holding the content rectangle and maximised flag as text; when that text does
// not parse, restoreFrame hands the stored value to QWidget::restoreGeometry instead.
const QString kFrameKey = QStringLiteral("VellumarkDocumentWindow");
// Both the splitter's object name and the user-defaults key of a map with "sizes",
// "sidebarCollapsed" and "inspectorCollapsed"; every document window reads and writes the same
// map, so the last window to save sets what the next one restores.
const QString kSplitKey = QStringLiteral("VellumarkSplit");

QWidget* makePaneSlot(const char* name, int minWidth, int maxWidth)
{
    // The sidebar and inspector views are hosted here once they exist; until then the pane keeps its
    // place, limits and colour.
    auto* pane = new QWidget;
    // The object name ("sidebar" or "inspector") lets the pane be found by name in the widget
    // tree.
    pane->setObjectName(QLatin1String(name));
    pane->setMinimumWidth(minWidth);
    // A maxWidth of zero or less leaves Qt's default maximum, so such a pane can grow without
    // limit.
    if (maxWidth > 0)
        pane->setMaximumWidth(maxWidth);
    // Filling with the AlternateBase role keeps an empty pane painted distinctly from the canvas
    // beside it.
    pane->setAutoFillBackground(true);
    pane->setBackgroundRole(QPalette::AlternateBase);
    return pane;
}

} // namespace

DocumentWindow::DocumentWindow(DocumentWindowController* controller)
    : m_controller(controller)
{
    // The controller owns the window's lifetime and deletes it with deleteLater in its destructor;
    // closing only hides the window.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Accepting drops is what makes dragEnterEvent and dropEvent receive files at all.
    setAcceptDrops(true);
}

// Example: title "Report" and subtitle "Page 3 of 10" give "Report[*] — Page 3 of 10"; an empty
// subtitle gives just "Report[*]". The subtitle is also kept for subtitle().
void DocumentWindow::setTitleAndSubtitle(const QString& title, const QString& subtitle)
{
    m_subtitle = subtitle;
    // "[*]" is where the desktop shows the edited marker while the window is modified.
    const QString marked = title + QStringLiteral("[*]");
    setWindowTitle(subtitle.isEmpty() ? marked : marked + QStringLiteral(" — ") + subtitle);
}

void DocumentWindow::closeEvent(QCloseEvent* event)
{
    // A refusal keeps the window open. Once forgetController has run there is no one to ask, and
    // the close goes ahead.
    if (m_controller && !m_controller->windowShouldClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void DocumentWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Only gaining activation counts, not losing it, so menus and toolbar re-validate against the
    // window now in front.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_controller) {
        m_controller->updateSubtitle();
        CommandRouter::shared().invalidate();
    }
}

void DocumentWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // Every move is passed on; noteWindowFrameChanged decides whether it is saved.
    if (m_controller)
        m_controller->noteWindowFrameChanged();
}

void DocumentWindow::resizeEvent(QResizeEvent* event)
{
    // Every resize is passed on, as moves are, for noteWindowFrameChanged to filter.
    QMainWindow::resizeEvent(event);
    if (m_controller)
        m_controller->noteWindowFrameChanged();
}

// Order matters: the editor exists before the panes that take it, and the window before
// buildSplitView, which sets its central widget. Frame saving stays off until m_frameRestored is
// set at the end.
DocumentWindowController::DocumentWindowController(core::VMKDocument* document, Editor::CanvasFactory canvasFactory)
    : m_document(document)
{
    // Without a factory the editor gets the plain PDF canvas.
    if (!canvasFactory)
        canvasFactory = [] { return std::make_unique<views::PDFCanvasView>(); };
    m_editor = std::make_unique<Editor>(document, canvasFactory);

    m_window = new DocumentWindow(this);
    m_window->setMinimumSize(640, 420);
    // 1180 is also the width buildSplitView divides between its panes (240 for the sidebar, 940
    // for the content).
    m_window->resize(1180, 820);
    m_editor->setWindowController(this);

    m_window->setMenuBar(buildMainMenu(m_window));
    buildSplitView();
    buildToolbar();

    // Placed by the content's rectangle throughout, as the frame is saved: a window manager's border is
    // unknown until it has framed the window, and pos() is the frame's corner for a framed window but the
    // content's for one not yet shown, so comparing those put every new window on top of the last.
    const QRect area = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect();
    // Centred first; a frame saved earlier takes its place.
    if (!area.isEmpty())
        m_window->setGeometry(QRect(area.center() - QPoint(m_window->width() / 2, m_window->height() / 2),
                                    m_window->size()));
    // Runs after the centring so a saved frame overrides it; when nothing was saved, the centred
    // rectangle stays.
    restoreFrame();
    // Another window already standing there (the last one, whose frame was saved, or the one a document
    // was extracted from): step aside.
    QList<QPoint> taken;
    // Only other visible DocumentWindows count; their top-left corners are the places
    // cascadedOrigin is given as taken.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (qobject_cast<DocumentWindow*>(other) && other != m_window && other->isVisible())
            taken << other->geometry().topLeft();
    const QPoint origin = cascadedOrigin(m_window->geometry().topLeft(), taken, area, m_window->size());
    // A maximised window keeps its restored normal geometry and is not moved; otherwise it moves
    // only when cascadedOrigin returns a different point.
    if (!m_window->isMaximized() && origin != m_window->geometry().topLeft())
        m_window->setGeometry(QRect(origin, m_window->size()));
    // From here on, saveSplitState and noteWindowFrameChanged write to the defaults; geometry and
    // pane changes made during construction were not saved.
    m_frameRestored = true;

    // Registers this controller as the responder for commands validated or performed while this
    // window is in front.
    CommandRouter::shared().setWindowResponder(m_window, this);
    // On a lock change the mode switcher, the subtitle (which takes the lock state) and command
    // validation are all refreshed.
    for (auto signal : {&Editor::isLockedChanged})
        connect(m_editor.get(), signal, this, [this] {
            m_modeSwitcher->setLocked(m_editor->isLocked());
            updateSubtitle();
            CommandRouter::shared().invalidate();
        });
    connect(m_editor.get(), &Editor::modeChanged, this, [this](EditorMode mode) {
        m_modeSwitcher->setMode(rawValue(mode));
        CommandRouter::shared().invalidate();
    });
    connect(m_editor.get(), &Editor::pageCountChanged, this, [this] { updateSubtitle(); });
    connect(m_editor.get(), &Editor::pageIndexChanged, this, [this] { updateSubtitle(); });
    for (auto signal : {&Editor::toolChanged})
        connect(m_editor.get(), signal, this, [] { CommandRouter::shared().invalidate(); });
    connect(m_editor.get(), &Editor::searchHitsChanged, this, [] { CommandRouter::shared().invalidate(); });
    connect(m_editor.get(), &Editor::selectedAnnotationChanged, this, [] { CommandRouter::shared().invalidate(); });
    connect(m_editor.get(), &Editor::progressChanged, this, [] { CommandRouter::shared().invalidate(); });
    connect(m_editor.get(), &Editor::displayModeChanged, this, [] { CommandRouter::shared().invalidate(); });
    connect(m_editor.get(), &Editor::organizerSelectionChanged, this, [] { CommandRouter::shared().invalidate(); });
    connect(m_editor.get(), &Editor::documentVersionChanged, this, [] { CommandRouter::shared().invalidate(); });
    connect(m_editor.get(), &Editor::sidebarTabChanged, this, [] { CommandRouter::shared().invalidate(); });
    // The display name is the window title, so a rename retitles the window.
    connect(m_document, &platform::Document::displayNameChanged, this, [this] { updateSubtitle(); });
    // The edited flag drives the title's modified marker and command state such as Save.
    connect(m_document, &platform::Document::editedChanged, this, [this] {
        updateSubtitle();
        CommandRouter::shared().invalidate();
    });
    // The shown toolbar items are broadcast through the router, so every open window applies the
    // same set.
    connect(&CommandRouter::shared(), &CommandRouter::toolbarConfigurationChanged, this,
            [this](const QStringList& shown) { applyToolbarItems(shown); });
    // The signals report only later changes, so the switcher and title are brought up to the
    // editor's current state once here.
    m_modeSwitcher->setMode(rawValue(m_editor->mode()));
    m_modeSwitcher->setLocked(m_editor->isLocked());
    updateSubtitle();

    // The canvas takes the keyboard so keys work in a new window without a click.
    if (QWidget* canvas = m_content->canvasHost())
        canvas->setFocus();
}

// Runs in order: events still queued for the window are cut off, router links and the responder
// go, shared copies are removed (nothing is left if windowWillClose already cleared them), and the
// editor is detached. The window is then hidden at once and deleted on a later turn.
DocumentWindowController::~DocumentWindowController()
{
    // The window lives on until its deferred deletion; nothing it receives meanwhile reaches this.
    if (m_window)
        m_window->forgetController();
    // Nothing may validate against this controller while its editor goes.
    disconnect(&CommandRouter::shared(), nullptr, this, nullptr);
    CommandRouter::shared().removeWindowResponder(m_window);
    removeSharedCopies();
    if (m_editor)
        m_editor->setWindowController(nullptr);
    if (m_window) {
        m_window->hide();
        m_window->deleteLater();
    }
}

void DocumentWindowController::buildSplitView()
{
    // Panes left to right: sidebar, content, inspector; collapsing is refused so panes only open
    // or close through setVisible.
    m_split = new QSplitter(Qt::Horizontal);
    m_split->setObjectName(kSplitKey);
    m_split->setChildrenCollapsible(false);
    m_sidebar = makePaneSlot("sidebar", 180, 340);
    m_content = new chrome::CanvasRoot(m_editor.get());
    m_content->setMinimumWidth(360);
    m_pageGrid = new views::PageOrganizerView(m_editor.get(), views::PageOrganizerView::Style::grid);
    m_content->setPageGridView(m_pageGrid);
    auto* palette = new panels::ToolPalette(m_editor.get());
    // The palette's redaction confirmation goes to the editor; a null editor does nothing.
    palette->setConfirmRedactions([](Editor* editor) {
        if (editor)
            editor->confirmRedactions();
    });
    m_content->setTopOverlayView(palette);
    m_inspector = makePaneSlot("inspector", 250, 340);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_content);
    m_split->addWidget(m_inspector);
    auto* sidebarLayout = new QVBoxLayout(m_sidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    // The sidebar is given a factory that builds its page list as a sidebar-style
    // PageOrganizerView for the editor.
    sidebarLayout->addWidget(new panels::SidebarView(m_editor.get(), [](Editor* editor) -> QWidget* {
        return new views::PageOrganizerView(editor, views::PageOrganizerView::Style::sidebar);
    }));
    auto* inspectorLayout = new QVBoxLayout(m_inspector);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    // Connected while m_inspectorVisibility is still false, so setVisible(false) below emits
    // nothing and no inspector content is built during construction.
    connect(&m_inspectorVisibility, &InspectorVisibility::visibleChanged, this,
            &DocumentWindowController::followInspectorVisibility);
    // Only the content pane has stretch, so extra window width goes to the pages while side panes
    // keep their widths.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setStretchFactor(2, 0);
    // Defaults: sidebar 240, content 940 (1180 − 240), inspector 0; restoreSplitState then applies
    // saved sizes when exactly three are stored.
    m_split->setSizes({240, 1180 - 240, 0});
    m_inspector->hide(); // collapsed at creation
    restoreSplitState();
    m_window->setCentralWidget(m_split);
    // Dragging a divider saves the sizes (once m_frameRestored is set).
    connect(m_split, &QSplitter::splitterMoved, this, [this] { saveSplitState(); });
    // PaneFolding reports a pane shown or hidden through this callback, which goes through the
    // same setters as a user toggle.
    m_folding = new PaneFolding(m_split, m_sidebar, m_content, m_inspector, [this](QWidget* pane, bool shown) {
        if (pane == m_sidebar)
            setSidebarCollapsed(!shown);
        else if (pane == m_inspector)
            setInspectorCollapsed(!shown);
    }, this);

    // Follow the inspector pane one turn later, so its content is built only while it shows.
    m_inspectorVisibility.setVisible(false);
    // The QPointer lets the deferred call do nothing if the controller is gone before the turn
    // comes.
    QPointer<DocumentWindowController> self(this);
    m_editor->scheduler().schedule(0, [self] {
        if (self)
            self->m_inspectorVisibility.setVisible(!self->isInspectorCollapsed());
    });
}

void DocumentWindowController::followInspectorVisibility(bool visible)
{
    // Each change empties the inspector pane first; opening builds a fresh InspectorView, so
    // nothing in the old one survives closing and reopening.
    QLayout* layout = m_inspector->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (visible)
        layout->addWidget(new panels::InspectorView(m_editor.get()));
}

void DocumentWindowController::presentCompressSheet()
{
    // No sheet while the document is locked or there is no window.
    if (m_editor->isLocked() || !m_window)
        return;
    Editor* editor = m_editor.get();
    // The sheet gets the editor and a dismiss callback for closing itself.
    panels::presentSheet(m_window, [editor](std::function<void()> dismiss) {
        return new panels::CompressSheet(editor, std::move(dismiss));
    });
}

bool DocumentWindowController::isSidebarCollapsed() const
{
    // Hidden covers both the user closing the pane and PaneFolding folding it for lack of room;
    // saveSplitState tells the two apart.
    return m_sidebar->isHidden();
}

void DocumentWindowController::setSidebarCollapsed(bool collapsed)
{
    // No-op when already in the requested state, so repeated calls neither save nor invalidate
    // again.
    if (m_sidebar->isHidden() == collapsed)
        return;
    m_sidebar->setVisible(!collapsed);
    // PaneFolding is told of the change only when it is not busy, so a change made while it is
    // busy is not reported back to it.
    if (m_folding && !m_folding->isBusy())
        m_folding->userChanged(m_sidebar, !collapsed);
    saveSplitState();
    CommandRouter::shared().invalidate();
}

bool DocumentWindowController::isInspectorCollapsed() const
{
    return m_inspector->isHidden();
}

void DocumentWindowController::setInspectorCollapsed(bool collapsed)
{
    // Same early return as the sidebar setter.
    if (m_inspector->isHidden() == collapsed)
        return;
    m_inspector->setVisible(!collapsed);
    if (m_folding && !m_folding->isBusy())
        m_folding->userChanged(m_inspector, !collapsed);
    saveSplitState();
    QPointer<DocumentWindowController> self(this);
    // Each call schedules its own update; since the deferred call reads isInspectorCollapsed when
    // it runs, quick toggles end in the pane's final state.
    m_editor->scheduler().schedule(0, [self] {
        if (self)
            self->m_inspectorVisibility.setVisible(!self->isInspectorCollapsed());
    });
    CommandRouter::shared().invalidate();
}

void DocumentWindowController::saveSplitState()
{
    // Nothing is saved while the constructor is still building and restoring the window.
    if (!m_frameRestored)
        return;
    QVariantMap state = platform::UserDefaults::standard().dictionary(kSplitKey);
    // Pages mode puts the sidebar away for the grid only: what is kept is the sidebar as it was before,
    // with its width, so a window that ends in Pages mode without closing (a crash, a logout) does not
    // come back without its sidebar.
    const bool sidebarLent = m_editor->mode() == EditorMode::pages;
    // In Pages mode stored sizes are left alone, since the sidebar is hidden only for the grid; if
    // no sizes were stored yet, the current ones are written anyway.
    if (!sidebarLent || !state.contains(QStringLiteral("sizes"))) {
        QVariantList sizes;
        for (int s : m_split->sizes())
            sizes << s;
        state[QStringLiteral("sizes")] = sizes;
    }
    // A pane folded for want of room is still open as far as the user is concerned.
    state[QStringLiteral("sidebarCollapsed")] = sidebarLent ? m_sidebarWasCollapsed
                                                            : isSidebarCollapsed() && !(m_folding && m_folding->isFolded(m_sidebar));
    // Example: an inspector folded by PaneFolding is hidden but saved as not collapsed, so it
    // returns open when there is room.
    state[QStringLiteral("inspectorCollapsed")] = isInspectorCollapsed() && !(m_folding && m_folding->isFolded(m_inspector));
    platform::UserDefaults::standard().set(kSplitKey, state);
}

void DocumentWindowController::restoreSplitState()
{
    const QVariantMap state = platform::UserDefaults::standard().dictionary(kSplitKey);
    // With nothing stored the defaults from buildSplitView stay.
    if (state.isEmpty())
        return;
    QList<int> sizes;
    for (const QVariant& v : state.value(QStringLiteral("sizes")).toList())
        sizes << v.toInt();
    // Sizes are applied only when exactly three are stored, one per pane.
    if (sizes.size() == 3)
        m_split->setSizes(sizes);
    m_sidebar->setVisible(!state.value(QStringLiteral("sidebarCollapsed")).toBool());
    // A missing inspector entry counts as collapsed, while a missing sidebar entry counts as
    // shown.
    m_inspector->setVisible(!state.value(QStringLiteral("inspectorCollapsed"), true).toBool());
}

void DocumentWindowController::restoreFrame()
{
    const QVariant saved = platform::UserDefaults::standard().object(kFrameKey);
    if (!saved.isValid())
        return;
    const std::optional<SavedFrame> frame = parseSavedFrame(saved.toString());
    if (!frame) {
        m_window->restoreGeometry(saved.toByteArray()); // a frame saved by an earlier version
        return;
    }
    const QRect area = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry() : QRect();
    // The saved content rectangle is passed to frameOnScreen with the primary screen's available
    // area and the window's minimum size.
    m_window->setGeometry(frameOnScreen(frame->content, area, m_window->minimumSize()));
    // Maximised is set over the normal geometry just applied, so un-maximising returns to the
    // saved rectangle.
    if (frame->maximized)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

void DocumentWindowController::noteWindowFrameChanged()
{
    // Skipped before restoring has finished, during closing and while hidden, so neither the
    // construction-time geometry nor a closing window's changes overwrite the saved frame.
    if (!m_frameRestored || m_closing || !m_window->isVisible())
        return;
    // The content's rectangle, not the frame's: the window manager's border is not known until it has
    // framed the window, and a frame saved before then put the window a title bar lower at every launch.
    const bool maximized = m_window->isMaximized();
    // A maximised window saves its normal geometry with the flag, keeping the size it returns to.
    platform::UserDefaults::standard().set(
        kFrameKey, savedFrameText({maximized ? m_window->normalGeometry() : m_window->geometry(), maximized}));
}

void DocumentWindowController::showWindow()
{
    // Shown, raised and activated so the new window comes to the front with focus.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    QPointer<DocumentWindowController> self(this);
    auto& scheduler = m_editor->scheduler();
    // The first-window metric is scheduled on every show.
    scheduler.schedule(0, [] { firstWindowMetric(QStringLiteral("document")); });
    if (!m_didRestorePosition) {
        // Set before scheduling, so a second showWindow before the turn runs schedules nothing
        // more.
        m_didRestorePosition = true;
        scheduler.schedule(0, [self] {
            if (!self)
                return;
            self->m_editor->restoreReadingPosition();
            // A mode that takes long to open (Edit copies the whole file) waits for the window's first frame.
            chrome::afterFirstFrame(self->m_window, self->m_editor->scheduler(), [self] {
                if (self)
                    self->applyLaunchDefaults();
            });
        });
    }
}

void DocumentWindowController::applyLaunchDefaults()
{
    // Each switch is optional and applied only when present and valid; mode comes first, so a
    // Pages launch mode makes the sidebar switch below ignored.
    const LaunchSwitches s = readLaunchSwitches(platform::UserDefaults::standard());
    if (s.mode)
        if (const auto mode = editorModeFromRaw(*s.mode))
            applyMode(*mode);
    if (s.tool)
        if (const auto tool = toolFromIndex(*s.tool))
            m_editor->setTool(*tool);
    // Example: page 0 with ten pages becomes 1, index 0; page 99 becomes 10, index 9. No pages
    // means the switch is ignored.
    if (s.page && m_editor->pageCount() > 0) {
        // Clamped before it becomes an index, so extreme numbers cannot overflow.
        const qint64 page = std::clamp<qint64>(*s.page, 1, m_editor->pageCount());
        m_editor->goToPage(int(page - 1));
    }
    if (s.showSidebar && m_editor->mode() != EditorMode::pages)
        setSidebarCollapsed(!*s.showSidebar);
    if (s.showInspector)
        setInspectorCollapsed(!*s.showInspector);
    if (s.search)
        searchNow(*s.search);
}

void DocumentWindowController::applyMode(EditorMode mode)
{
    // While locked any mode but Read is dropped without notice.
    if (m_editor->isLocked() && mode != EditorMode::read)
        return;
    m_editor->setMode(mode);
}

QWidget* DocumentWindowController::window() const
{
    return m_window;
}

QString DocumentWindowController::documentPath() const
{
    return m_document ? m_document->filePath() : QString();
}

void DocumentWindowController::updateSubtitle()
{
    if (!m_window)
        return;
    // A missing document gives an empty title; the subtitle takes the page index, page count and
    // lock state.
    m_window->setTitleAndSubtitle(m_document ? m_document->displayName() : QString(),
                                  documentSubtitle(m_editor->pageIndex(), m_editor->pageCount(), m_editor->isLocked()));
    // Drives the "[*]" marker that setTitleAndSubtitle adds to the title.
    m_window->setWindowModified(m_document && m_document->isEdited());
}

void DocumentWindowController::modeDidChange(EditorMode from)
{
    const EditorMode now = m_editor->mode();
    // Entering Pages records whether the sidebar was open and hides it; leaving Pages reopens it
    // only if it was open before.
    if (now == EditorMode::pages) {
        m_sidebarWasCollapsed = isSidebarCollapsed();
        if (!m_sidebarWasCollapsed)
            setSidebarCollapsed(true);
    } else if (from == EditorMode::pages && !m_sidebarWasCollapsed) {
        setSidebarCollapsed(false);
    }
    // Outside Pages the canvas takes the keyboard again.
    if (now != EditorMode::pages)
        if (QWidget* canvas = m_content->canvasHost())
            canvas->setFocus();
}

void DocumentWindowController::revealSidebar()
{
    // In Pages mode the sidebar stays hidden for the grid.
    if (isSidebarCollapsed() && m_editor->mode() != EditorMode::pages)
        setSidebarCollapsed(false);
}

void DocumentWindowController::commitPendingEdits()
{
    // An unfinished text edit is committed so it is part of what is saved; with no PDF view there
    // is nothing to commit.
    if (auto* canvas = m_editor->pdfView())
        canvas->commitTextSession();
}

void DocumentWindowController::didSave(bool userInitiated)
{
    // Only a save the user started shows the toast.
    if (userInitiated)
        m_editor->showToast(QStringLiteral("Saved."), QStringLiteral("checkmark.circle"), Toast::Style::success);
}

void DocumentWindowController::didRemoveEarlierVersions(int count)
{
    Q_UNUSED(count);
    // The message depends only on whether any redactions are in effect; count does not change it.
    const bool redacted = m_document && m_document->redactionsInEffect() > 0;
    m_editor->showToast(redacted ? QStringLiteral("Saved. Earlier versions of this file were removed, so what you "
                                                  "redacted is gone for good.")
                                 : QStringLiteral("Saved. Earlier versions of this file were removed, so none of "
                                                  "them opens without the password."),
                        QStringLiteral("checkmark.shield.fill"), Toast::Style::success);
}

void DocumentWindowController::didLeaveOutUnreadableObjects(int count)
{
    // Example: a count of 3 gives "Saved, but 3 parts of the original file could not be read."
    m_editor->showToast(count == 1 ? QStringLiteral("Saved, but 1 part of the original file could not be read. It was "
                                                    "saved empty, so what it held is not in the saved file.")
                                   : QStringLiteral("Saved, but %1 parts of the original file could not be read. They "
                                                    "were saved empty, so what they held is not in the saved file.")
                                         .arg(count),
                        QStringLiteral("exclamationmark.triangle.fill"), Toast::Style::info);
}

void DocumentWindowController::didRevert()
{
    // The editor reloads its state from the reverted document.
    m_editor->documentDidRevert();
}

bool DocumentWindowController::windowShouldClose()
{
    // The close that closeWindow triggers comes back through closeEvent; m_closing lets it pass
    // without asking again.
    if (m_closing)
        return true;
    auto* controller = platform::DocumentController::shared();
    const auto& documents = controller ? controller->documents() : std::vector<platform::Document*>{};
    // A document the DocumentController knows closes through it, and its answer decides; otherwise
    // the window closes itself and says yes.
    if (controller && std::find(documents.begin(), documents.end(), m_document) != documents.end())
        return controller->closeDocument(m_document);
    closeWindow();
    return true;
}

void DocumentWindowController::closeWindow()
{
    if (m_closing)
        return;
    // Set before anything else so the re-entrant closeEvent is allowed and frame saving stops.
    m_closing = true;
    windowWillClose();
    m_window->close();
    CommandRouter::shared().removeWindowResponder(m_window);
}

views::PresentationController* DocumentWindowController::presentation() const
{
    return m_presentation.data();
}

void DocumentWindowController::startSlideshow()
{
    // One slideshow at a time, only for an unlocked document with at least one page.
    if (m_editor->isLocked() || m_editor->pageCount() < 1 || m_presentation)
        return;
    QPointer<DocumentWindowController> self(this);
    // The end callback goes to the slideshow's last page; self guards against the controller being
    // gone by then.
    m_presentation = new views::PresentationController(m_editor->pdfDocument(), m_editor->pageIndex(), [self](int last) {
        if (!self)
            return;
        self->m_editor->goToPage(last);
        // Dropped later: the end is reported from inside the presentation's own window events.
        if (self->m_presentation)
            self->m_presentation->deleteLater();
        self->m_presentation = nullptr;
    }, this);
    m_presentation->start();
}

void DocumentWindowController::windowWillClose()
{
    // A sidebar hidden only for Pages reopens, so the saved state keeps it open.
    if (m_editor->mode() == EditorMode::pages && !m_sidebarWasCollapsed)
        setSidebarCollapsed(false);
    // Stops the waiting search, any running task and find before the window goes.
    m_pendingSearch.cancel();
    m_editor->cancelRunningTask();
    m_editor->cancelFind();
    // A slideshow in full screen leaves it first and ends itself once it has left.
    if (m_presentation && !m_presentation->ended())
        m_presentation->exit();
    removeSharedCopies();
}

void DocumentWindowController::removeSharedCopies()
{
    // Each temporary folder handed out by shareableFile is removed, then the list is cleared so a
    // later call removes nothing twice.
    for (const QString& dir : std::as_const(m_sharedCopies))
        platform::removeTemporaryPrivateFolder(dir);
    m_sharedCopies.clear();
}

} // namespace vmk::app
