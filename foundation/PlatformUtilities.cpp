// Platform class, hex digits and the "true"/"false" text.
#include "foundation/PlatformUtilities.h"

#include "foundation/RunFlags.h"

// The cached class is read once into a local, so the test and the return use the same value.
int GetPlatformClass()
{
    const std::uint32_t cached = g_RunFlags.m_PlatformClass.load();
    if (cached != PlatformUnknown)
        return static_cast<int>(cached);
    // Two threads may both get here on first use; both store 5, so no lock is needed.
    g_RunFlags.m_PlatformClass.store(PlatformWindowsNT5);
    return PlatformWindowsNT5;
}

bool IsWindows95()
{
    return GetPlatformClass() == PlatformWindows95;
}

bool IsWindows98()
{
    return GetPlatformClass() == PlatformWindows98;
}

bool IsWindowsNT4()
{
    return GetPlatformClass() == PlatformWindowsNT4;
}

bool IsWindowsNT5()
{
    return GetPlatformClass() == PlatformWindowsNT5;
}

const char* GetBoolText(std::uint32_t value)
{
    // 0x100 gives "false", 0x101 gives "true".
    return (value & 0xFFu) != 0 ? "true" : "false";
}
