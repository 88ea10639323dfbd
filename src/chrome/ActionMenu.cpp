/*
 * Lets the base menu fill each item's style option, then recolours its text roles red when the
 * item's action is flagged destructive.
 */
#include "chrome/ActionMenu.h"

#include "chrome/ChromeStyle.h"

#include <QAction>
#include <QStyleOptionMenuItem>

namespace vmk::chrome {

void ActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // Disabled destructive items keep the style's disabled colour, and a null action leaves the
    // option untouched.
    if (!action || !action->property("destructive").toBool() || !action->isEnabled())
        return;
    const QColor red = destructiveColor(option->palette);
    option->palette.setColor(QPalette::Text, red);
    option->palette.setColor(QPalette::ButtonText, red);
    option->palette.setColor(QPalette::WindowText, red);
}

} // namespace vmk::chrome
