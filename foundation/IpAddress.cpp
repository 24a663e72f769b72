// IpAddress: setting, classifying, text parsing and host-name look-up.
#include "foundation/IpAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "foundation/Diagnostics.h"
#include "foundation/ThreadPool.h"
#include "platform/ThreadQueue.h"

// Turns raw values, dotted text and host names into four bytes in network order, then answers mask
// and comparison questions about them. The setters that take a value or a text end in Store, which
// writes the bytes and derives status, kind and address text from them. SetFromText lets
// ParseDotted decide whether a text is numeric, malformed or a host name, and only a host name
// goes on to LookUpHostName, which may block. Zero doubles as the failure value: a parse or
// look-up that fails leaves 0, and Store turns that into StatusInvalid.
IpAddress g_NullIpAddress(SafeObject::NullCopy);

namespace {

constexpr std::uint32_t kLoopback = 0x7f000001; // host order

struct AddrInfoDeleter {
    // unique_ptr calls this only for a non-null list, so a failed getaddrinfo that left the
    // pointer null never reaches freeaddrinfo.
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// True on the thread registered as the user-interface thread.
bool OnMainThread()
{
    // Loaded once into a local, so the null test and the read of the thread id use the same
    // pointer. Until a main thread is registered the answer is false, and look-ups are allowed.
    const platform::WinThread* main = g_ThreadPool.m_MainThread.load();
    return main != nullptr && main->m_nThreadID.load() == platform::GetCurrentThreadId();
}

} // namespace

IpAddress::IpAddress()
{
    Reset(StatusInvalid);
}

IpAddress::IpAddress(in_addr address, bool classify)
{
    SetInAddr(address, classify);
}

IpAddress::IpAddress(std::uint32_t value, bool networkOrder, bool classify)
{
    SetDword(value, networkOrder, classify);
}

IpAddress::IpAddress(std::string_view text, bool classify)
{
    SetFromText(text, classify);
}

IpAddress::IpAddress(const char* text, bool classify)
{
    SetFromText(text, classify);
}

IpAddress::IpAddress(SafeObject::CopyMode copyMode) : NameEntry(copyMode)
{
    SetAddressText(FormatAddress());
    SetName("unknown");
}

void IpAddress::Reset(std::int32_t status)
{
    std::memset(m_Bytes, 0, sizeof m_Bytes);
    m_Kind = KindNotClassified;
    NameEntry::Reset(status);
}

std::string IpAddress::FormatAddress() const
{
    char text[INET_ADDRSTRLEN] = {};
    const in_addr address = GetAddress();
    if (inet_ntop(AF_INET, &address, text, sizeof text) == nullptr)
        return std::string();
    return text;
}

void IpAddress::Assign(const IpAddress& other)
{
    // Copying onto itself must stop here, since the steps below overwrite the bytes before the
    // names are copied.
    if (this == &other)
        return;
    if (other.GetStatus() == StatusInvalid) {
        Reset(StatusInvalid);
        return;
    }
    // The bytes first, so that the copied text, read against them, is kept
    // as their formatted form; without memory for the names the value goes
    // back to what it was.
    std::uint8_t bytes[Length];
    std::memcpy(bytes, m_Bytes, sizeof bytes);
    const std::int8_t kind = m_Kind;
    std::memcpy(m_Bytes, other.m_Bytes, sizeof m_Bytes);
    m_Kind = other.m_Kind;
    try {
        CopyNames(other);
    } catch (...) {
        std::memcpy(m_Bytes, bytes, sizeof m_Bytes);
        m_Kind = kind;
        throw;
    }
}

void IpAddress::SetInAddr(in_addr address, bool classify)
{
    Store(address.s_addr, classify);
}

void IpAddress::SetDword(std::uint32_t value, bool networkOrder, bool classify)
{
    // Both paths hand Store a network-order value: 0x0A000001 in host order becomes the bytes 10,
    // 0, 0, 1.
    Store(networkOrder ? value : htonl(value), classify);
}

void IpAddress::Store(std::uint32_t networkValue, bool classify)
{
    std::memcpy(m_Bytes, &networkValue, sizeof m_Bytes);
    m_Kind = KindNotClassified;
    if (networkValue == 0) {
        // 0.0.0.0 is no address.
        SetStatus(StatusInvalid);
    } else {
        // Only StatusInvalid is replaced. A StatusResolved set by LookUpHostName just before
        // therefore survives the store.
        if (GetStatus() == StatusInvalid)
            SetStatus(StatusValid);
        if (classify) {
            if (m_Bytes[0] >= 224 && m_Bytes[0] <= 239)
                m_Kind = KindMulticast;
            else if (m_Bytes[3] == 255)
                m_Kind = KindBroadcast;
            else
                m_Kind = KindUnicast;
        }
    }
    StoreAddressText();
}

// Works in two passes: the first only decides whether the token can be an address at all, so "10a"
// comes back as NotDotted and may be tried as a host name; the second reads the numbers. On
// Malformed, bytes may be partly written and must not be used.
IpAddress::Dotted IpAddress::ParseDotted(std::string_view text, std::uint8_t (&bytes)[Length])
{
    std::size_t end = 0;
    while (end < text.size() && !IsSpace(text[end]))
        ++end;
    const std::string_view token = text.substr(0, end);
    for (char c : token) {
        if (!IsDigit(c) && c != '.')
            return Dotted::NotDotted;
    }
    // Whatever follows the first white space is not part of the address.
    if (token.empty())
        return Dotted::Malformed;

    int part = 0;
    std::size_t at = 0;
    while (true) {
        unsigned value = 0;
        while (at < token.size() && IsDigit(token[at])) {
            value = value * 10 + static_cast<unsigned>(token[at] - '0');
            // Tested after each digit, so value never passes 2559 and a long run of digits cannot
            // overflow. For "300" it goes 3, 30, 300 and stops.
            if (value > 255)
                return Dotted::Malformed;
            ++at;
        }
        // An empty part is 0; a fifth part is not an address.
        if (part >= Length)
            return Dotted::Malformed;
        bytes[part++] = static_cast<std::uint8_t>(value);
        if (at == token.size())
            break;
        ++at; // the "."
    }
    // Too few parts fail here: "10.1" ends with part at 2.
    return part == Length ? Dotted::Parsed : Dotted::Malformed;
}

// Delivers the address in network order through the parameter, and stores name and status itself;
// the caller still has to store the bytes. The early refusals leave address at 0 and touch neither
// name nor status.
bool IpAddress::LookUpHostName(std::string_view name, std::uint32_t& address)
{
    address = 0;
    // The user-interface thread must never wait on a name server.
    if (OnMainThread())
        return false;
    const std::string host(name);
    // c_str() would end at an embedded zero byte, and a shorter name than the one given would be
    // looked up.
    if (host.find('\0') != std::string::npos)
        return false;

    ReportNotification(3, 0, "blocking call to gethostbyname()\n", "IpAddress", "Set");

    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* raw = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &raw);
    std::unique_ptr<addrinfo, AddrInfoDeleter> result(raw);
    if (rc != 0 || !result) {
        SetStatus(StatusLookupFailed);
        return false;
    }
    // The first usable IPv4 entry wins. It is copied into a local sockaddr_in rather than read
    // through a cast pointer, which keeps clear of alignment and aliasing trouble.
    for (const addrinfo* entry = result.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr != nullptr &&
            entry->ai_addrlen >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
            sockaddr_in in{};
            std::memcpy(&in, entry->ai_addr, sizeof in);
            address = in.sin_addr.s_addr;
            break;
        }
    }
    // getaddrinfo puts the canonical name in the first entry only. The pointer leads into the
    // list, so result must live until SetName has read it.
    const char* official = result->ai_canonname;
    SetName(official != nullptr && official[0] != '\0' ? std::string_view(official) : std::string_view(host));
    SetStatus(address != 0 ? StatusResolved : StatusLookupFailed);
    return address != 0;
}

bool IpAddress::SetFromText(const char* text, bool classify)
{
    return SetFromText(text ? std::string_view(text) : std::string_view(), classify);
}

bool IpAddress::SetFromText(std::string_view text, bool classify)
{
    Reset(StatusValid);
    // Tested before trimming, so only a truly empty text means loopback; one of white space alone
    // is Malformed and ends as 0.0.0.0.
    if (text.empty() || text == "localhost") {
        Store(htonl(kLoopback), classify);
        return true;
    }

    const std::string_view trimmed = TrimSpace(text);
    std::uint8_t bytes[Length] = {};
    std::uint32_t address = 0;
    switch (ParseDotted(trimmed, bytes)) {
    case Dotted::Parsed:
        std::memcpy(&address, bytes, sizeof address);
        break;
    case Dotted::Malformed:
        break;
    case Dotted::NotDotted:
        LookUpHostName(trimmed, address);
        break;
    }
    // Reached by success and failure alike. An address still 0 makes the value StatusInvalid here,
    // whatever status the look-up left.
    Store(address, classify);
    return address != 0;
}

in_addr IpAddress::GetAddress() const
{
    in_addr address{};
    std::memcpy(&address.s_addr, m_Bytes, sizeof m_Bytes);
    return address;
}

bool IpAddress::IsNetworkAddress() const
{
    // The mask is cheap to compute; computing it on every call keeps a
    // shared address free of writes when read from several threads.
    const in_addr address = GetAddress();
    return (address.s_addr & ~GetClassMask(address).s_addr) == 0;
}

in_addr IpAddress::GetClassMask(in_addr address)
{
    std::uint32_t mask = 0;
    if (address.s_addr != 0) {
        const std::uint32_t first = ntohl(address.s_addr) >> 24;
        if (first < 128)
            mask = 0xff000000;
        else if (first < 192)
            mask = 0xffff0000;
        else if (first < 224)
            mask = 0xffffff00;
        else
            mask = 0xff000000;
    }
    in_addr result{};
    result.s_addr = htonl(mask);
    return result;
}

in_addr IpAddress::MaskAddress(in_addr address, in_addr mask)
{
    in_addr result{};
    result.s_addr = address.s_addr & mask.s_addr;
    return result;
}

in_addr IpAddress::MaskBroadcast(in_addr address, in_addr mask)
{
    in_addr result{};
    result.s_addr = address.s_addr | ~mask.s_addr;
    return result;
}

int CompareIpAddresses(const IpAddress& a, const IpAddress& b, bool wildcard)
{
    if (&a == &b)
        return 0;
    const bool network = wildcard && (a.IsNetworkAddress() || b.IsNetworkAddress());
    const std::uint8_t* x = a.GetAddressBytes();
    const std::uint8_t* y = b.GetAddressBytes();
    for (int i = 0; i < IpAddress::Length; ++i) {
        if (network && (x[i] == 0 || y[i] == 0))
            return 0;
        if (x[i] < y[i])
            return -1;
        if (x[i] > y[i])
            return 1;
    }
    return 0;
}

bool IpAddressesEqual(const IpAddress& a, const IpAddress& b)
{
    // Only the four bytes count; kind, status and names may differ between equal addresses.
    return a.GetInAddr(false) == b.GetInAddr(false);
}
