/*
 * A bar of the user's saved signatures as chips, rebuilt from the signature store each time its
 * list changes, or a hint with a Create Signature button when the store is empty. Each chip keeps
 * a copy of its signature and two callbacks: a click places that signature in the editor, and the
 * chip's context menu removes it from the store, which in turn rebuilds the bar. Hovering a chip
 * runs a spring-eased animation whose value scales the chip and brightens its fill. After each
 * rebuild the bar updates its geometry and emits contentChanged.
 */
#include "panels/SignBar.h"

#include "chrome/ActionMenu.h"

#include "chrome/Glass.h"
#include "chrome/Motion.h"
#include "editor/Editor.h"
#include "panels/PaletteButton.h"
#include "panels/PaletteRules.h"
#include "panels/SignatureSheet.h"
#include "platform/icons/SymbolIcons.h"
#include "signatures/SignatureStore.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace vmk::panels {

namespace {
// Each chip is this box plus 16 across and 4 down, so 100 by 30.
constexpr QSizeF kArtworkBox{84, 26};
constexpr double kHoverScale = 1.05;
// Long enough for a spring of response 0.25 s and damping 0.6 to settle.
constexpr int kHoverSpringMs = 500;

// Maps the animation's progress onto seconds of the spring: progress 0.5 is 0.25 s.
qreal chipSpring(qreal progress)
{
    return chrome::springValue(0.25, 0.6, progress * kHoverSpringMs / 1000.0);
}
} // namespace

QRectF fitArtwork(const QSizeF& artwork, const QRectF& box)
{
    // An image with no width or height gives an empty rectangle at the box's centre, so nothing is
    // drawn.
    if (artwork.width() <= 0 || artwork.height() <= 0)
        return QRectF(box.center(), QSizeF(0, 0));
    // A 200 by 50 image in the 84 by 26 box scales by 0.42 to 84 by 21 and sits centred, 2.5 above
    // and below.
    const QSizeF fitted = artwork.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

SignatureChip::SignatureChip(const signatures::SavedSignature& signature, std::function<void()> place,
                             std::function<void()> remove, QWidget* parent)
    : QAbstractButton(parent), m_signature(signature), m_remove(std::move(remove))
{
    // The artwork box with 8 of room on each side and 2 above and below.
    setFixedSize(int(kArtworkBox.width()) + 16, int(kArtworkBox.height()) + 4);
    const QString help = tr("Place this signature");
    setToolTip(help);
    setAccessibleName(help);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    QEasingCurve spring;
    spring.setCustomType(&chipSpring);
    m_hoverAnimation.setEasingCurve(spring);
    m_hoverAnimation.setDuration(kHoverSpringMs);
    // The animated value becomes m_hoverAmount, which paintEvent reads for both scale and fill.
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverAmount = v.toDouble();
        update();
    });
    // An empty place callback makes a click do nothing.
    connect(this, &QAbstractButton::clicked, this, [place = std::move(place)] {
        if (place)
            place();
    });
}

QRectF SignatureChip::artworkRect() const
{
    const QRectF box(QPointF(8, 2), kArtworkBox);
    return fitArtwork(QSizeF(m_signature.image.size()), box);
}

void SignatureChip::removeSignature()
{
    if (m_remove)
        m_remove();
}

void SignatureChip::setHovering(bool hovering)
{
    // Repeated enter or leave events don't restart a running animation.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    m_hoverAnimation.stop();
    // Starting from the current amount lets a reversal mid-way carry on from where the chip is,
    // without a jump.
    m_hoverAnimation.setStartValue(m_hoverAmount);
    m_hoverAnimation.setEndValue(hovering ? 1.0 : 0.0);
    m_hoverAnimation.start();
}

void SignatureChip::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void SignatureChip::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

void SignatureChip::contextMenuEvent(QContextMenuEvent* event)
{
    chrome::ActionMenu menu(this);
    QAction* remove = menu.addAction(tr("Delete Signature"));
    remove->setProperty("destructive", true);
    // Only choosing that action removes; dismissing the menu leaves the signature.
    if (menu.exec(event->globalPos()) == remove)
        removeSignature();
}

void SignatureChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    // With m_hoverAmount 1 the scale is 1.05; translating to the centre first makes the chip grow
    // from its middle.
    const double scale = 1.0 + (kHoverScale - 1.0) * m_hoverAmount;
    painter.translate(frame.center());
    painter.scale(scale, scale);
    painter.translate(-frame.center());
    const QRectF body = frame.adjusted(2, 1, -2, -1);
    const double r = body.height() / 2;
    painter.setPen(Qt::NoPen);
    // White at 0.8 alpha idle and 0.95 fully hovered.
    painter.setBrush(QColor::fromRgbF(1, 1, 1, std::clamp(0.8 + 0.15 * m_hoverAmount, 0.0, 1.0)));
    painter.drawRoundedRect(body, r, r);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.1);
    painter.setPen(QPen(edge, 0.5));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the 0.5 pen so the outline falls inside the body.
    painter.drawRoundedRect(body.adjusted(0.25, 0.25, -0.25, -0.25), r, r);
    painter.drawImage(artworkRect(), m_signature.image);
}

SignBar::SignBar(Editor* editor, signatures::SignatureStore& store, std::function<void()> newSignature, QWidget* parent)
    : QWidget(parent), m_editor(editor), m_store(store), m_newSignature(std::move(newSignature))
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    connect(&store, &signatures::SignatureStore::signaturesChanged, this, [this] { rebuild(); });
    rebuild();
}

void SignBar::rebuild()
{
    if (m_content) {
        // Deferred: a chip's own menu command may be what changed the list.
        m_content->hide();
        // Leaving the layout now lets the new content take its place at once, before the old
        // widget is deleted.
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    // These pointers refer to widgets of the old content, which go with it.
    m_chips.clear();
    m_new = nullptr;
    m_create = nullptr;
    m_content = new QWidget(this);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    auto startNew = [this] {
        if (m_newSignature)
            m_newSignature();
    };
    const QList<signatures::SavedSignature>& all = m_store.signatures();
    if (all.isEmpty()) {
        auto* hint = new QLabel(tr("No signature yet. Make one; it takes five seconds."));
        hint->setForegroundRole(QPalette::PlaceholderText);
        hint->setContentsMargins(10, 0, 0, 0);
        row->addWidget(hint);
        m_create = new QPushButton(platform::symbolIcon(QStringLiteral("signature"), Qt::white), tr("Create Signature"));
        m_create->setAccessibleName(m_create->text());
        m_create->setFocusPolicy(Qt::NoFocus);
        chrome::applyProminentButton(m_create);
        connect(m_create, &QPushButton::clicked, this, startNew);
        row->addWidget(m_create);
    } else {
        // The remove callbacks hold this pointer, so the store must outlive the chips.
        signatures::SignatureStore* store = &m_store;
        // Signatures past kSignBarChipLimit get no chip.
        for (int i = 0; i < std::min<int>(int(all.size()), kSignBarChipLimit); ++i) {
            const signatures::SavedSignature signature = all[i];
            // Guarded, so a chip clicked after the editor is gone places nothing.
            const QPointer<Editor> editor = m_editor;
            auto* chip = new SignatureChip(
                signature,
                [editor, signature] {
                    if (editor)
                        editor->addSignature(signaturePlacement(signature));
                },
                [store, id = signature.id] { store->remove(id); });
            m_chips.append(chip);
            row->addWidget(chip);
        }
        m_new = new PaletteButton(QStringLiteral("plus"), tr("New Signature"), false, ButtonRole::none, startNew);
        row->addWidget(m_new);
    }
    layout()->addWidget(m_content);
    updateGeometry();
    emit contentChanged();
}

} // namespace vmk::panels
