// StateImageMask: the tree state-image mask that shows an item's display
// state (1 -> state image 4, 2 -> 1, 3 -> 2, 4 -> 3; anything else none).
#pragma once

inline constexpr unsigned StateImageMaskOf(int displayState)
{
    switch (displayState) {
    case 1: return 0x4000;
    case 2: return 0x1000;
    case 3: return 0x2000;
    case 4: return 0x3000;
    default: return 0;
    }
}
