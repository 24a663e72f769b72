// Small platform helpers: the platform class of the running system and the
// predicates on it, hexadecimal digit value, 32-bit byte swap and the
// "true"/"false" text.
#pragma once

#include <cstdint>

// Platform classes.
inline constexpr int PlatformUnknown = 0;
inline constexpr int PlatformWin32s = 1;
inline constexpr int PlatformWindows95 = 2;
inline constexpr int PlatformWindows98 = 3;
inline constexpr int PlatformWindowsNT4 = 4;
inline constexpr int PlatformWindowsNT5 = 5;

// The platform class, computed once and cached in g_RunFlags.m_PlatformClass.
// This system always runs in the class of the newest platforms (5), so every
// platform-dependent path takes its modern branch.
int GetPlatformClass();
bool IsWindows95();
bool IsWindows98();
bool IsWindowsNT4();
bool IsWindowsNT5();

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', -1 otherwise.
constexpr int HexDigitValue(char c)
{
    return c >= '0' && c <= '9' ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

// The four bytes in reverse order.
constexpr std::uint32_t SwapBytes32(std::uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

// "true" or "false"; only the low byte of the value counts.
const char* GetBoolText(std::uint32_t value);
