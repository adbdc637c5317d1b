// The program's embedded pictures, asked for by their fixed numbers.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace kalvo {

// Registers the compiled-in pictures; false when any of them cannot be read.
bool LoadPictures();
// The 16 x 16 picture number (1..10, 18, 19); a null icon for an unknown number.
QIcon CommandPicture(int number);
// Picture 11: the About window's 168 x 35 banner.
QPixmap AboutBannerPicture();

} // namespace kalvo
