/*
 * Builds the welcome window: a left column with the app icon, name, tagline and the Open and
 * Combine buttons, and a right column with a drop zone and up to twelve recent files. The view
 * keeps a WelcomeModel; each event handler changes the model and then calls DropZone::refresh, and
 * DropZone paints purely from the model. Open-failure notifications feed handleOpenFailed, which
 * runs a shake animation whose value DropZone turns into the page card's sideways offset. Drops
 * are opened on a later turn of the event loop through openAfterDrop, and opening goes through the
 * injected Actions callbacks, each checked before use.
 */
#include "app/WelcomeView.h"
#include "app/FileDrops.h"

#include "app/WelcomeEntrance.h"
#include "chrome/Motion.h"
#include "platform/icons/SymbolIcons.h"
#include "platform/services/NotificationCenter.h"
#include "platform/services/PlainText.h"
#include "platform/services/ReduceMotion.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

namespace vmk::app {

namespace {

// Takes the colour by value, so the caller's colour keeps its own alpha.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(a);
    return c;
}

} // namespace

// The drop zone: the prompt, or the failure banner with its shaking page picture.
class DropZone : public QWidget {
public:
    // The retry button starts hidden; refresh shows it only while a failure is held.
    DropZone(WelcomeView* view, WelcomeModel& model)
        : QWidget(view), m_view(view), m_model(model)
    {
        m_try = new QPushButton(QStringLiteral("Try Another File…"), this);
        m_try->hide();
        QObject::connect(m_try, &QPushButton::clicked, view, [view] { view->tryAnotherFile(); });
        setCursor(Qt::PointingHandCursor);
    }
    QPushButton* tryButton() const { return m_try; }
    // Horizontal pixels added to the page card's x while painting; written by the view's shake
    // animation.
    double shakeOffset = 0;

    void refresh()
    {
        // Shown or hidden first, then re-laid out, because layoutTry sizes the button to its text.
        m_try->setVisible(m_model.failure().has_value());
        layoutTry();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutTry(); }
    // Any release over the zone goes to the view; the model decides whether that opens the panel.
    void mouseReleaseEvent(QMouseEvent*) override { m_view->dropZoneTapped(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        const QColor accent = palette().color(QPalette::Highlight);
        const bool targeted = m_model.targeted();
        QRectF zone = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (targeted) {
            // Grows the zone 1.5% on each side while targeted: a 400 by 190 zone gains 6 px left
            // and right and 2.85 px top and bottom.
            const double grow = 0.015;
            zone.adjust(-zone.width() * grow, -zone.height() * grow, zone.width() * grow, zone.height() * grow);
            p.fillPath([&] { QPainterPath path; path.addRoundedRect(zone, 18, 18); return path; }(), withAlpha(accent, 0.08));
            p.setPen(QPen(accent, 2));
        } else {
            QPen pen(withAlpha(text, 0.18), 1.5);
            // QPen dash lengths are in pen widths, so dividing by the 1.5 width gives 7 px dashes
            // and 5 px gaps.
            pen.setDashPattern({7 / 1.5, 5 / 1.5});
            p.setPen(pen);
        }
        p.setBrush(Qt::NoBrush);
        // Inset by half the 1.5 px dashed pen so the stroke stays inside the zone.
        p.drawRoundedRect(zone.adjusted(0.75, 0.75, -0.75, -0.75), 18, 18);

        // The border is still drawn; the failure banner replaces only the prompt.
        if (const auto& failure = m_model.failure()) {
            paintFailure(p, *failure);
            return;
        }
        const QColor symbolColor = targeted ? accent : withAlpha(text, 0.55);
        const QPixmap symbol = platform::symbolPixmap(m_model.promptSymbol(), 44, symbolColor, devicePixelRatioF());
        const QPointF centre = zone.center();
        // The 44 px symbol is centred across by the 22 px shift and sits above the title, whose
        // line starts 6 px above centre.
        p.drawPixmap(QPointF(centre.x() - 22, centre.y() - 60), symbol);
        QFont title = font();
        title.setPixelSize(18);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(text);
        p.drawText(QRectF(zone.left(), centre.y() - 6, zone.width(), 26), Qt::AlignCenter, m_model.promptTitle());
        QFont detail = font();
        p.setFont(detail);
        p.setPen(withAlpha(text, 0.6));
        p.drawText(QRectF(zone.left(), centre.y() + 22, zone.width(), 20), Qt::AlignCenter, m_model.promptDetail());
    }

private:
    // The card (66), a gap (22) and the text (260) form a 348 px group centred in the zone; the
    // text starts 88 px in. In a 500 px wide zone the group starts at 76 and the text at 164.
    QRectF bannerTextRect() const
    {
        const QPointF c = QRectF(rect()).center();
        const double total = 66 + 22 + 260;
        return QRectF(c.x() - total / 2 + 88, c.y() - 50, 260, 100);
    }

    void layoutTry()
    {
        const QRectF t = bannerTextRect();
        m_try->adjustSize();
        // Left-aligned with the text, with the button's bottom 8 px below the text rect's bottom.
        m_try->move(int(t.left()), int(t.bottom() - m_try->height() + 8));
    }

    void paintFailure(QPainter& p, const WelcomeFailure& failure)
    {
        const QRectF t = bannerTextRect();
        // The page card, shaken sideways, with a red border and badge once the badge is in.
        const QRectF card(t.left() - 88 + shakeOffset, t.top() + 8, 66, 84);
        p.save();
        // Three ever larger translucent rects, shifted 3 px down, pile up into a shadow darkest
        // nearest the card.
        for (int i = 3; i >= 1; --i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 12));
            p.drawRoundedRect(card.translated(0, 3).adjusted(-i, -i, i, i), 8, 8);
        }
        p.setBrush(Qt::white);
        p.drawRoundedRect(card, 8, 8);
        p.setBrush(QColor(140, 140, 140));
        const QRectF tag(card.left() + 9, card.top() + 9, 24, 13);
        p.drawRoundedRect(tag, 3, 3);
        QFont tiny = font();
        tiny.setPixelSize(8);
        tiny.setWeight(QFont::Black);
        p.setFont(tiny);
        p.setPen(Qt::white);
        p.drawText(tag, Qt::AlignCenter, QStringLiteral("PDF"));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.88, 0.88, 0.88));
        double y = tag.bottom() + 5;
        // Four grey bars 9 px apart stand for lines of text on the page.
        for (double w : {46.0, 40.0, 48.0, 26.0}) {
            p.drawRoundedRect(QRectF(card.left() + 9, y, w, 4), 2, 2);
            y += 9;
        }
        if (m_model.badgeIn()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 59, 48), 2));
            p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 7, 7);
            // A 26 px circle centred 10 px right of and 10 px above the card's top-right corner.
            const QRectF badge(card.right() - 13 + 10, card.top() - 13 - 10, 26, 26);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 59, 48));
            p.drawEllipse(badge);
            QFont bang = font();
            bang.setPixelSize(15);
            bang.setWeight(QFont::Black);
            p.setFont(bang);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, QStringLiteral("!"));
        }
        p.restore();

        QFont headline = font();
        headline.setWeight(QFont::DemiBold);
        p.setFont(headline);
        p.setPen(palette().color(QPalette::WindowText));
        const QString title = QStringLiteral("Couldn’t open “") + failure.name + QStringLiteral("”");
        const QRectF titleRect(t.left(), t.top(), t.width(), 40);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
        // Measures how far the wrapped title reaches so the message starts 6 px under its last
        // line.
        const QRectF used = p.boundingRect(titleRect, Qt::AlignLeft | Qt::TextWordWrap, title);
        p.setFont(font());
        p.setPen(withAlpha(palette().color(QPalette::WindowText), 0.6));
        // The message stops 36 px above the text rect's bottom, room kept for the retry button.
        p.drawText(QRectF(t.left(), used.bottom() + 6, t.width(), t.bottom() - used.bottom() - 36),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, failure.message);
    }

    WelcomeView* m_view;
    WelcomeModel& m_model;
    QPushButton* m_try;
};

// Flat, and painted wholly by paintEvent; the hover flag drives the fill.
WelcomeButton::WelcomeButton(const QString& title, const QString& symbol, const QString& shortcut, QWidget* parent)
    : QPushButton(title, parent), m_symbol(symbol), m_shortcut(shortcut)
{
    setFlat(true);
    setMinimumHeight(36);
    setAttribute(Qt::WA_Hover);
}

double WelcomeButton::fillOpacity() const
{
    // Pressed wins over hovered: 0.12, then 0.07, else no fill.
    return isDown() ? 0.12 : m_hovering ? 0.07 : 0.0;
}

void WelcomeButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the disabled colour group so the Combine button greys out when no combine action
    // exists.
    const QColor text = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    if (fillOpacity() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(text, fillOpacity()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRect inner = rect().adjusted(12, 8, -12, -8);
    // The 16 px symbol is centred vertically; the title starts 26 px in, past the symbol and a 10
    // px gap.
    p.drawPixmap(inner.left(), inner.center().y() - 8, platform::symbolPixmap(m_symbol, 16, palette().color(QPalette::Highlight), devicePixelRatioF()));
    p.setPen(text);
    p.drawText(inner.adjusted(26, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QPushButton::text());
    p.setPen(withAlpha(text, 0.4));
    // The shortcut shares the inner rect, aligned right, at 40% strength.
    p.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, m_shortcut);
}

void WelcomeButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QPushButton::enterEvent(event);
}

void WelcomeButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QPushButton::leaveEvent(event);
}

RecentRow::RecentRow(const QString& path, QWidget* parent)
    : QPushButton(parent), m_path(path)
{
    setFlat(true);
    setFixedHeight(42);
    // The tooltip shows the full path the row only shortens.
    setToolTip(platform::plainToolTip(path));
    setAttribute(Qt::WA_Hover);
}

QString RecentRow::nameText() const
{
    return recentNameText(m_path);
}

QString RecentRow::folderText() const
{
    // Folders under the user's home read with a leading "~".
    return recentFolderText(m_path, QDir::homePath());
}

void RecentRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    if (m_hovering) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(text, 0.07));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    const QRect inner = rect().adjusted(8, 5, -8, -5);
    // A 26 px document symbol; the two text lines start 36 px in, past it.
    p.drawPixmap(inner.left(), inner.center().y() - 13, platform::symbolPixmap(QStringLiteral("doc"), 26, withAlpha(text, 0.7), devicePixelRatioF()));
    const QRect texts = inner.adjusted(36, 0, 0, 0);
    const QFontMetrics fm(font());
    p.setPen(text);
    // The name fills the top half, cut at its end; the folder fills the bottom half in a smaller
    // font, cut in the middle so both ends of the path stay readable.
    p.drawText(QRect(texts.left(), texts.top(), texts.width(), texts.height() / 2), Qt::AlignLeft | Qt::AlignBottom,
               fm.elidedText(nameText(), Qt::ElideRight, texts.width()));
    QFont caption = font();
    caption.setPixelSize(11);
    p.setFont(caption);
    p.setPen(withAlpha(text, 0.55));
    p.drawText(QRect(texts.left(), texts.center().y() + 1, texts.width(), texts.height() / 2), Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(caption).elidedText(folderText(), Qt::ElideMiddle, texts.width()));
}

void RecentRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QPushButton::enterEvent(event);
}

void RecentRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QPushButton::leaveEvent(event);
}

WelcomeView::WelcomeView(const QStringList& recents, Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    // Drops are taken over the whole view, not just the drop zone.
    setAcceptDrops(true);
    setMinimumSize(720, 440);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget;
    // The 300 px width is also where paintEvent starts the right column's ground.
    left->setFixedWidth(300);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(32, 44, 32, 44);
    leftColumn->setSpacing(0);
    // The icon lines up by its face; its shadow spills into the column's margins.
    auto* icon = new WelcomeIcon(left);
    leftColumn->addItem(icon->layoutItem());
    leftColumn->addSpacing(14);
    // The name and the tagline rise in together.
    auto* title = new QWidget;
    auto* titleColumn = new QVBoxLayout(title);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(2);
    auto* name = new QLabel(QStringLiteral("Vellumark"));
    QFont big = name->font();
    big.setPixelSize(28);
    big.setBold(true);
    name->setFont(big);
    titleColumn->addWidget(name);
    auto* tagline = new QLabel(QStringLiteral("Free forever. No account. No internet."));
    tagline->setForegroundRole(QPalette::PlaceholderText);
    tagline->setWordWrap(true);
    titleColumn->addWidget(tagline);
    leftColumn->addWidget(title);
    // The entrance animates the icon and the title block together; it runs from showEvent.
    m_entrance = new WelcomeEntrance(icon, title, this);
    leftColumn->addStretch(1);
    m_openButton = new WelcomeButton(QStringLiteral("Open a PDF…"), QStringLiteral("folder"), QStringLiteral("Ctrl+O"));
    m_combineButton = new WelcomeButton(QStringLiteral("Combine PDFs…"), QStringLiteral("square.stack.3d.down.right"), QStringLiteral("Ctrl+Alt+O"));
    // Combine is disabled without its callback; Open stays enabled, and its click does nothing
    // without openPanel.
    m_combineButton->setEnabled(bool(m_actions.combine));
    connect(m_openButton, &QPushButton::clicked, this, [this] { if (m_actions.openPanel) m_actions.openPanel(); });
    connect(m_combineButton, &QPushButton::clicked, this, [this] { if (m_actions.combine) m_actions.combine(); });
    leftColumn->addWidget(m_openButton);
    leftColumn->addSpacing(8);
    leftColumn->addWidget(m_combineButton);
    row->addWidget(left);

    auto* right = new QWidget;
    right->setObjectName(QStringLiteral("welcomeRight"));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(20, 36, 20, 20);
    rightColumn->setSpacing(14);
    m_dropZone = new DropZone(this, m_model);
    rightColumn->addWidget(m_dropZone, 1);
    if (!recents.isEmpty()) {
        // With recents present the zone is capped at 190 px so the list gets the rest; without
        // them it takes the whole column.
        m_dropZone->setMaximumHeight(190);
        auto* heading = new QLabel(QStringLiteral("Recent"));
        QFont caption = heading->font();
        caption.setPixelSize(11);
        caption.setWeight(QFont::DemiBold);
        heading->setFont(caption);
        heading->setForegroundRole(QPalette::PlaceholderText);
        heading->setContentsMargins(8, 0, 0, 0);
        auto* list = new QWidget;
        auto* listLayout = new QVBoxLayout(list);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(2);
        // At most the first twelve paths, in the order given.
        for (const QString& path : recents.mid(0, 12)) {
            auto* recent = new RecentRow(path);
            connect(recent, &QPushButton::clicked, this, [this, path] { if (m_actions.open) m_actions.open(path); });
            listLayout->addWidget(recent);
            m_rows << recent;
        }
        listLayout->addStretch(1);
        auto* scroll = new QScrollArea;
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Neither the viewport nor the list fills its background, so the right column's ground
        // painted by paintEvent shows through.
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(heading);
        box->addWidget(scroll, 1);
        rightColumn->addLayout(box, 1);
    }
    row->addWidget(right, 1);

    // The animation's value is the shake counter between n and n + 1; dampedShakeOffset maps it to
    // pixels, and only the drop zone repaints.
    connect(&m_shake, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_dropZone->shakeOffset = chrome::dampedShakeOffset(v.toDouble());
        m_dropZone->update();
    });
    // Registered with this view as context; the destructor removes it again.
    m_observer = platform::NotificationCenter::defaultCenter().addObserver(
        platform::kOpenFailedNotification, nullptr,
        [this](const platform::Notification& n) { handleOpenFailed(n.userInfo); }, this);
}

WelcomeView::~WelcomeView()
{
    platform::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

QPushButton* WelcomeView::tryAnotherButton() const
{
    return m_dropZone->tryButton();
}

bool WelcomeView::reduceMotion() const
{
    // An injected provider overrides the system's reduce-motion setting.
    return m_reduceMotion ? m_reduceMotion() : platform::reduceMotionEnabled();
}

void WelcomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_entrance->run(reduceMotion());
}

void WelcomeView::continueFrom(const WelcomeView& earlier)
{
    // Takes over the earlier view's failure, badge and shake count; the drag highlight is cleared,
    // since no drag is over the new view.
    m_model = earlier.m_model;
    m_model.setTargeted(false);
    if (earlier.m_entrance->hasRun())
        m_entrance->markRun();
    m_dropZone->refresh();
}

void WelcomeView::handleOpenFailed(const QVariantMap& userInfo)
{
    // Read before the model counts the failure: with 2 shakes done, the animation runs from 2 to
    // 3.
    const double from = m_model.shakes();
    const bool shake = m_model.handleOpenFailed(userInfo, reduceMotion());
    if (shake) {
        // One whole damped shake: the counter runs from n to n + 1, then the badge pops in.
        const chrome::MotionSpec motion = chrome::easeInOutMotion(0.6, 0.1);
        // Stopped first, so a failure arriving mid-shake restarts from the new count.
        m_shake.stop();
        m_shake.setStartValue(from);
        m_shake.setEndValue(m_model.shakes());
        m_shake.setDuration(motion.durationMs);
        m_shake.setEasingCurve(motion.easing);
        m_shake.start();
        m_model.setBadgeIn(true);
    }
    m_dropZone->refresh();
}

void WelcomeView::handleDrop(const QStringList& paths)
{
    // The highlight is cleared before opening, while this view is certainly alive.
    m_model.setTargeted(false);
    m_dropZone->refresh();
    // Opening may close and delete this view: hold the action, not the view, while the files open.
    const auto open = m_actions.open;
    // Each path is handed to the open action on its own, in order; without an open action nothing
    // opens.
    for (const QString& path : paths)
        if (open)
            open(path);
}

void WelcomeView::dropZoneTapped()
{
    // Opens the panel only when the model reports the tap should and an open-panel action exists.
    if (m_model.dropZoneTapped() && m_actions.openPanel)
        m_actions.openPanel();
}

void WelcomeView::tryAnotherFile()
{
    // The model changes first and the zone is refreshed before the panel opens, since the panel
    // can block.
    m_model.tryAnotherFile();
    m_dropZone->refresh();
    if (m_actions.openPanel)
        m_actions.openPanel();
}

void WelcomeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying at least one local file are accepted and highlight the zone; others
    // leave it as it is.
    if (droppedLocalFiles(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
    m_model.setTargeted(true);
    m_dropZone->refresh();
}

void WelcomeView::dragLeaveEvent(QDragLeaveEvent*)
{
    m_model.setTargeted(false);
    m_dropZone->refresh();
}

void WelcomeView::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedLocalFiles(event->mimeData());
    // Accepted even with no local files; openAfterDrop then schedules nothing.
    event->acceptProposedAction();
    m_model.setTargeted(false);
    m_dropZone->refresh();
    // Opening closes this window; that waits until the drop is over, since the window system still
    // answers the drag's source through the window that took the drop.
    openAfterDrop(this, paths, [this](const QStringList& files) { handleDrop(files); });
}

void WelcomeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The whole view gets the window colour, then the right column, from x = 300, gets the base
    // colour at half strength on top.
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The right column sits on a slightly different ground.
    QColor ground = palette().color(QPalette::Base);
    ground.setAlphaF(0.5);
    p.fillRect(QRect(300, 0, width() - 300, height()), ground);
}

} // namespace vmk::app
