// Switches the menu fade and animation effects off while the program runs.
#pragma once

namespace kalvo {

class MenuEffects {
public:
    // Remembers the application's current menu effect flags.
    MenuEffects();
    void switchOff();
    // Switches back on what was on when this object was made.
    void restore();

private:
    bool m_fadeWasOn = false;
    bool m_animateWasOn = false;
};

} // namespace kalvo
