// The embedded pictures' fixed numbers, shared by the command table and the picture store.
#pragma once

namespace kalvo {

// Numbers by which other parts of the program ask for the embedded pictures.
namespace Picture {
enum : int {
    Open = 1,
    Save = 2,
    Cut = 3,
    Copy = 4,
    Paste = 5,
    Undo = 6,
    Redo = 7,
    CloseTab = 8,
    New = 9,
    Tick = 10, // the preferences window's "Ок      " button
    AboutBanner = 11,
    ErrorSearch = 18,
    About = 19,
};
} // namespace Picture

} // namespace kalvo
