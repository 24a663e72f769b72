// DisplayColourTable: the sixteen colours the display views draw their
// items in (chart lines, legend squares), as red, green, blue.
#pragma once

#include <array>
#include <cstdint>

struct DisplayColour {
    std::uint8_t m_Red;
    std::uint8_t m_Green;
    std::uint8_t m_Blue;
};

inline constexpr std::array<DisplayColour, 16> DisplayColourTable = {{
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

// The colour of an index taken modulo 16 (negative indexes too).
inline constexpr DisplayColour GetDisplayColour(int index)
{
    return DisplayColourTable[static_cast<std::size_t>(((index % 16) + 16) % 16)];
}
