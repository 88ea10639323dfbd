/*
 * Derives the chrome's fonts, colours and small symbol widgets from the application font and a
 * given palette, so that sizes and tints follow the desktop. Every font passes through scaled, and
 * the colour helpers read palette roles. The two factories create widgets owned by the given
 * parent, with images drawn by the platform symbol helpers.
 */
#include "chrome/ChromeStyle.h"

#include "platform/icons/SymbolIcons.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vmk::chrome {

namespace {

QFont scaled(double factor)
{
    QFont font = QApplication::font();
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead. For
    // example, 13 px × 0.85 = 11.05 rounds to 11, and max keeps at least 1 pixel.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * factor))));
    return font;
}

} // namespace

QFont calloutFont()
{
    return scaled(0.95);
}

QFont captionFont()
{
    return scaled(0.85);
}

QFont titleFont(double scale)
{
    QFont font = scaled(scale);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor accentColor(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor secondaryTextColor(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    // Same hue as body text at 60% opacity.
    c.setAlphaF(0.6);
    return c;
}

QColor destructiveColor(const QPalette& palette)
{
    // A window colour with lightness under 0.5 counts as a dark ground.
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    return dark ? QColor(255, 69, 58) : QColor(215, 0, 21);
}

QToolButton* makeSymbolButton(const QString& symbol, const QString& help, int iconSize, QWidget* parent,
                              const QColor& tint)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The colour is fixed into the icon when it is made, so later palette changes do not recolour
    // it.
    const QColor color = tint.isValid() ? tint : button->palette().color(QPalette::WindowText);
    button->setIcon(platform::symbolIcon(symbol, color, QSize(iconSize, iconSize)));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

QLabel* makeSymbolLabel(const QString& symbol, int size, const QColor& tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Without a parent, the application's ratio sets the pixmap's density.
    const qreal dpr = parent ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    label->setPixmap(platform::symbolPixmap(symbol, size, tint, dpr));
    label->setFixedSize(size, size);
    // The accessible name is the symbol name itself.
    label->setAccessibleName(symbol);
    return label;
}

} // namespace vmk::chrome
