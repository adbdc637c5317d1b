// Switches the menu fade and animation effects off while the program runs.
#include "commands/menueffects.h"

#include <QApplication>

namespace kalvo {

MenuEffects::MenuEffects()
    : m_fadeWasOn(QApplication::isEffectEnabled(Qt::UI_FadeMenu)),
      m_animateWasOn(QApplication::isEffectEnabled(Qt::UI_AnimateMenu)) {}

void MenuEffects::switchOff() {
    if (m_fadeWasOn) {
        QApplication::setEffectEnabled(Qt::UI_FadeMenu, false);
    }
    if (m_animateWasOn) {
        QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    }
}

void MenuEffects::restore() {
    if (m_fadeWasOn) {
        QApplication::setEffectEnabled(Qt::UI_FadeMenu, true);
    }
    if (m_animateWasOn) {
        QApplication::setEffectEnabled(Qt::UI_AnimateMenu, true);
    }
}

} // namespace kalvo
