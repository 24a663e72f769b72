// NameEntry: the text, names and status shared by every address value.
#include "foundation/NameEntry.h"

#include <cstdio>

#include "foundation/Diagnostics.h"

// Keeps an entry's text in one of three states: none, a mark that the text is the formatted bytes,
// or a string of its own in the side block. The setters choose the state, and the readers resolve
// it on each read through the virtual FormatAddress, so a marked text follows the bytes. Names
// share the side block with the string, so dropping one must spare the other. A look-up's result
// word is decoded separately, without touching any entry.
NameEntry::NameEntry(const NameEntry& other)
    : SafeObject(other), m_Status(other.m_Status), m_Extra(CopyExtra(other)),
      m_TextIsFormatted(other.m_TextIsFormatted)
{
}

NameEntry& NameEntry::operator=(const NameEntry& other)
{
    if (this != &other) {
        // The block is copied before any member is written, so a failed allocation leaves this
        // entry as it was.
        std::unique_ptr<Extra> extra = CopyExtra(other);
        SafeObject::operator=(other);
        m_Extra = std::move(extra);
        m_TextIsFormatted = other.m_TextIsFormatted;
        m_Status = other.m_Status;
    }
    return *this;
}

std::unique_ptr<NameEntry::Extra> NameEntry::CopyExtra(const NameEntry& other)
{
    return other.m_Extra ? std::make_unique<Extra>(*other.m_Extra) : nullptr;
}

const StringArray& NameEntry::EmptyNames()
{
    static const StringArray empty;
    return empty;
}

NameEntry::Extra& NameEntry::MakeExtra()
{
    if (!m_Extra)
        m_Extra = std::make_unique<Extra>();
    return *m_Extra;
}

void NameEntry::DropText() noexcept
{
    m_TextIsFormatted = false;
    if (!m_Extra)
        return;
    // The block stays when it holds names, with an empty text, which the readers take as no text
    // of its own.
    if (m_Extra->m_Names.IsEmpty())
        m_Extra.reset();
    else
        m_Extra->m_Text.clear();
}

// Unlike GetAddressText, this gives an empty string when there is neither a text nor the mark, so
// CopyNames can tell "no text" from a formatted one.
std::string NameEntry::GetStoredText() const
{
    if (m_Extra && !m_Extra->m_Text.empty())
        return m_Extra->m_Text;
    return m_TextIsFormatted ? FormatAddress() : std::string();
}

void NameEntry::Reset(std::int32_t status)
{
    m_Status = status;
    m_TextIsFormatted = false;
    m_Extra.reset();
}

void NameEntry::SetAddressText(std::string_view text)
{
    if (text.empty()) {
        DropText();
        return;
    }
    // The comparison uses the current bytes, so they must be set before the text. A type that
    // formats to nothing never matches here and gets its text stored.
    if (text == FormatAddress()) {
        StoreAddressText();
        return;
    }
    Extra& extra = MakeExtra();
    extra.m_Text.assign(text);
    m_TextIsFormatted = false;
}

// Must run while the old bytes are still in place, since the text is formatted from them here.
void NameEntry::KeepAddressText()
{
    if (!m_TextIsFormatted)
        return;
    std::string text = FormatAddress();
    if (!text.empty())
        MakeExtra().m_Text.swap(text);
    m_TextIsFormatted = false;
}

void NameEntry::CopyNames(const NameEntry& other)
{
    if (this == &other)
        return;
    // The other's text and names as they read now; this entry keeps its own
    // bytes, so the text follows them only when it is their formatted form.
    std::string text = other.GetStoredText();
    const bool formatted = !text.empty() && text == FormatAddress();
    std::unique_ptr<Extra> extra;
    if ((!text.empty() && !formatted) || (other.m_Extra && !other.m_Extra->m_Names.IsEmpty())) {
        extra = std::make_unique<Extra>();
        if (other.m_Extra)
            extra->m_Names.Copy(other.m_Extra->m_Names);
        if (!formatted)
            extra->m_Text.swap(text);
    }
    // Everything that allocates is done by now, so the entry changes as a whole.
    m_Extra = std::move(extra);
    m_TextIsFormatted = formatted;
    m_Status = other.m_Status;
}

bool NameEntry::SetName(std::string_view text, int index)
{
    if (GetNames().IsEmpty()) {
        MakeExtra().m_Names.Add(text);
        return true;
    }
    // Names that are not empty can only come from the side block, so m_Extra is not null here.
    return m_Extra->m_Names.SetAt(index, text);
}

std::string NameEntry::GetAddressText() const
{
    if (m_Extra && !m_Extra->m_Text.empty())
        return m_Extra->m_Text;
    return FormatAddress();
}

std::string NameEntry::GetName(int index) const
{
    const StringArray& names = GetNames();
    if (names.IsEmpty()) {
        std::string name = GetDefaultName();
        return name.empty() ? GetAddressText() : name;
    }
    if (index < 0 || index >= names.GetSize())
        return GetAddressText();
    return names.GetAt(index);
}

std::string NameEntry::GetDisplayText(int flags) const
{
    // Both bits must be set: flags 1 or 2 give the address alone, 7 gives both parts.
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
    // For example, 0x27470200 splits into error 0x2747 = 10055 and 0x0200 = 512 bytes needed.
    const std::uint32_t error = resultWord >> 16;
    const std::uint32_t needed = resultWord & 0xFFFF;
    retry = false;
    // Stays null for plain and passing failures, which are therefore not reported. It may point
    // into buffer, so buffer is declared outside the switch and lives until the report.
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
