// DisplayColourTable: the sixteen colours of the display views' lines and
// legend squares, indexed modulo 16. Plain values, so that charts, legends
// and printing share them without depending on each other.
#pragma once

#include <array>
#include <cstddef>

struct DisplayColour {
    int m_Red;
    int m_Green;
    int m_Blue;
};

inline constexpr int kDisplayColourCount = 16;

inline constexpr std::array<DisplayColour, kDisplayColourCount> DisplayColourTable = {{
    {255, 0, 0},
    {0, 0, 255},
    {0, 255, 0},
    {255, 255, 0},
    {255, 0, 255},
    {0, 255, 255},
    {128, 0, 0},
    {0, 0, 128},
    {0, 100, 0},
    {128, 128, 0},
    {128, 0, 128},
    {0, 128, 128},
    {255, 255, 255},
    {0, 0, 0},
    {128, 128, 128},
    {192, 192, 192},
}};

// The colour of any index, negative ones included, taken modulo 16.
constexpr const DisplayColour& DisplayColourAt(int index)
{
    const int slot = ((index % kDisplayColourCount) + kDisplayColourCount) % kDisplayColourCount;
    return DisplayColourTable[static_cast<std::size_t>(slot)];
}
