// Hands the main window's menus to the menu-style kit, or takes them back.
#include "commands/applymenustyle.h"

#include "commands/menustylekit.h"

#include <QMenu>
#include <QMenuBar>

namespace kalvo {

// Maps a plan target to its member; a null member such as systemMenu gives null, and so does a
// value outside the listed enumerators.
QWidget* StyledMenus::menu(MenuTarget target) const {
    switch (target) {
    case MenuTarget::MenuBar:
        return menuBar;
    case MenuTarget::EditorPopup:
        return editorPopup;
    case MenuTarget::RecentPopup:
        return recentPopup;
    case MenuTarget::ReportPopup:
        return reportPopup;
    case MenuTarget::SystemMenu:
        return systemMenu;
    }
    return nullptr;
}

void ApplyMenuStyle(MenuStyleKit& kit, const StyledMenus& menus, const Preferences& prefs,
                    const PictureSource& pictures) {
    // The plan decides from the two preferences which menus are attached and how; only the menu
    // bar step also passes the window.
    const MenuStylePlan plan = PlanMenuStyle(prefs.StyleMenu, prefs.IconMemu);
    for (const MenuAttachStep& step : plan.attach) {
        kit.AttachMenu(menus.menu(step.target), step.on, step.kind,
                       step.target == MenuTarget::MenuBar ? menus.window : nullptr);
    }
    // Colors and pictures are set only when the plan names a kit style, and only after selecting
    // it, so GetMenuColors reads that style's colors before ReplaceMenuColors edits the local
    // copy.
    if (plan.kitStyle) {
        kit.SelectMenuStyle(*plan.kitStyle);
        if (plan.replaceColors) {
            MenuColorSet colors = kit.GetMenuColors();
            ReplaceMenuColors(prefs.StyleMenu, colors);
            kit.SetMenuColors(colors);
        }
        // A picture number of 0, or an empty PictureSource, gives the item an empty QIcon.
        for (const MenuPictureStep& step : plan.pictures) {
            kit.SetMenuItemPicture(menus.menu(step.target), step.command,
                                   step.picture != 0 && pictures ? pictures(step.picture)
                                                                 : QIcon());
        }
    }
    if (menus.menuBar)
        menus.menuBar->update();
}

} // namespace kalvo
