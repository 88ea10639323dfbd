#pragma once

#include <QMenu>

namespace vmk::chrome {

// A menu whose items that destroy something (an action with the property "destructive" set to true) are
// written in the destructive red, in light and dark appearance alike.
class ActionMenu : public QMenu {
public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace vmk::chrome
