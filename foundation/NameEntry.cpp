// NameEntry: the text, names and status shared by every address value.
#include "foundation/NameEntry.h"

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
