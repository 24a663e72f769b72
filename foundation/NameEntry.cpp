// NameEntry: the text, names and status shared by every address value.
#include "foundation/NameEntry.h"

#include <cstdio>

#include "foundation/Diagnostics.h"

void NameEntry::Reset(std::int32_t status)
{
    m_Status = status;
    m_AddressText.clear();
    m_Names.RemoveAll();
}

void NameEntry::CopyNames(const NameEntry& other)
{
    if (this == &other)
        return;
    std::string text(other.m_AddressText);
    m_Names.Copy(other.m_Names);
    m_AddressText.swap(text);
    m_Status = other.m_Status;
}

bool NameEntry::SetName(std::string_view text, int index)
{
    if (m_Names.IsEmpty()) {
        m_Names.Add(text);
        return true;
    }
    return m_Names.SetAt(index, text);
}

std::string NameEntry::GetAddressText() const
{
    if (!m_AddressText.empty())
        return m_AddressText;
    return FormatAddress();
}

std::string NameEntry::GetName(int index) const
{
    if (m_Names.IsEmpty()) {
        std::string name = GetDefaultName();
        return name.empty() ? GetAddressText() : name;
    }
    if (index < 0 || index >= m_Names.GetSize())
        return GetAddressText();
    return m_Names.GetAt(index);
}

std::string NameEntry::GetDisplayText(int flags) const
{
    if ((flags & DisplayNameAndAddress) == DisplayNameAndAddress)
        return GetName(0) + "(" + GetAddressText() + ")";
    return GetAddressText();
}

std::string_view NameEntry::TrimSpace(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool NameEntry::CheckError(std::uint32_t resultWord, bool& retry)
{
    const std::uint32_t error = resultWord >> 16;
    const std::uint32_t needed = resultWord & 0xFFFF;
    retry = false;
    const char* text = nullptr;
    char buffer[96];
    switch (error) {
    case 0:
        return true;
    case 10004: // WSAEINTR
    case 11001: // WSAHOST_NOT_FOUND
    case 11003: // WSANO_RECOVERY
    case 11004: // WSANO_DATA
        break;
    case 10014: // WSAEFAULT
        text = "WSAEFAULT: addr or buf is not in a valid part of the process address space";
        break;
    case 10035: // WSAEWOULDBLOCK
    case 10036: // WSAEINPROGRESS
    case 10050: // WSAENETDOWN
    case 11002: // WSATRY_AGAIN
        retry = true;
        break;
    case 10047: // WSAEAFNOSUPPORT
        text = "WSAEAFNOSUPPORT: address family not supported";
        break;
    case 10055: // WSAENOBUFS
        std::snprintf(buffer, sizeof buffer, "WSAENOBUFS: buffer space too small (%d bytes required)",
                      static_cast<int>(needed));
        text = buffer;
        break;
    case 10093: // WSANOTINITIALISED
        text = "WSANOTINITIALISED: WSAStartup() not run or was not successful";
        break;
    default:
        std::snprintf(buffer, sizeof buffer, "Unexpected WSAGETASYNCERROR result: %d", static_cast<int>(error));
        text = buffer;
        break;
    }
    if (text != nullptr)
        ReportNotification(7, 0, text, "NameEntry", "CheckError");
    return false;
}
