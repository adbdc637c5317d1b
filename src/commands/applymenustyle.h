// Hands the main window's menus to the menu-style kit, or takes them back, as StyleMenu and
// IconMemu say.
#pragma once

#include "commands/core/menustyleplan.h"
#include "prefs/preferences.h"

#include <QIcon>
#include <functional>

class QMenu;
class QMenuBar;
class QWidget;

namespace kalvo {

class MenuStyleKit;

// The menus the kit may draw. The system menu belongs to the window manager on this platform
// and stays null.
struct StyledMenus {
    QWidget* window = nullptr;
    QMenuBar* menuBar = nullptr;
    QMenu* editorPopup = nullptr; // popup menu 1
    QMenu* recentPopup = nullptr; // popup menu 2
    QMenu* reportPopup = nullptr; // popup menu 3
    QWidget* systemMenu = nullptr;

    QWidget* menu(MenuTarget target) const;
};

// The 16 x 16 picture of a number.
using PictureSource = std::function<QIcon(int number)>;

void ApplyMenuStyle(MenuStyleKit& kit, const StyledMenus& menus, const Preferences& prefs,
                    const PictureSource& pictures);

} // namespace kalvo
