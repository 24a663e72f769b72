// IpxAddress: setting from records and text, text form and ordering.
#include "foundation/IpxAddress.h"

#include <cstring>

// Keeps network and node as ten consecutive bytes in frame order, with the socket beside them. The
// record setters and SetFromText all pass through Set, which writes the bytes and then derives
// status, kind and address text. SetFromText parses into a local buffer and calls Set only when
// the whole text was readable, so a refused text leaves the object as it was. Comparison reads the
// same bytes as little-endian numbers and returns the opposite of the usual sign, so its results
// cannot be mixed with those of an ordinary comparison.
IpxAddress g_NullIpxAddress(SafeObject::NullCopy);

IpxAddress::IpxAddress()
{
    Reset(StatusInvalid);
}

IpxAddress::IpxAddress(std::span<const std::uint8_t, Length> record, bool classify)
{
    SetNetNode(record, classify);
}

IpxAddress::IpxAddress(std::span<const std::uint8_t, Length + SocketLength> record, bool classify)
{
    SetNetNodeSocket(record, classify);
}

IpxAddress::IpxAddress(std::uint32_t network, std::span<const std::uint8_t, NodeLength> node, bool classify)
{
    SetNetworkAndNode(network, node, classify);
}

IpxAddress::IpxAddress(std::string_view text, bool classify)
{
    // The result is dropped; an unreadable text leaves network, node and socket at their zero
    // initialisers.
    SetFromText(text, classify);
}

IpxAddress::IpxAddress(const char* text, bool classify)
{
    SetFromText(text, classify);
}

IpxAddress::IpxAddress(SafeObject::CopyMode copyMode) : NameEntry(copyMode)
{
    // The bytes are already zero at this point, so the text becomes "00000000,000000000000".
    SetAddressText(FormatAddress());
    SetName("unknown");
}

void IpxAddress::Reset(std::int32_t status)
{
    m_Address.fill(0);
    m_Socket.fill(0);
    m_Kind = KindNotClassified;
    NameEntry::Reset(status);
}

std::string IpxAddress::FormatAddress() const
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Twenty digits and the comma, 21 characters in all.
    text.reserve(Length * 2 + 1);
    for (int i = 0; i < Length; ++i) {
        if (i == NetworkLength)
            text += ',';
        text += kDigits[m_Address[i] >> 4];
        text += kDigits[m_Address[i] & 0x0f];
    }
    return text;
}

// address must point to Length readable bytes and socket, when not null, to SocketLength; the
// fixed-size spans of the public setters guarantee this.
void IpxAddress::Set(const std::uint8_t* address, const std::uint8_t* socket, bool classify)
{
    std::memcpy(m_Address.data(), address, Length);
    if (socket != nullptr)
        std::memcpy(m_Socket.data(), socket, SocketLength);
    else
        m_Socket.fill(0);
    // Any status other than StatusInvalid is left as it is.
    if (GetStatus() == StatusInvalid)
        SetStatus(StatusValid);
    m_Kind = KindNotClassified;
    if (classify) {
        // Only the node bytes are examined, so a node of all 0xff is a broadcast on whatever
        // network.
        bool broadcast = true;
        for (int i = NetworkLength; i < Length; ++i)
            broadcast = broadcast && m_Address[i] == 0xff;
        m_Kind = broadcast ? KindBroadcast : KindOrdinary;
    }
    StoreAddressText();
}

void IpxAddress::SetNetNode(std::span<const std::uint8_t, Length> record, bool classify)
{
    Set(record.data(), nullptr, classify);
}

void IpxAddress::SetNetNodeSocket(std::span<const std::uint8_t, Length + SocketLength> record, bool classify)
{
    // The socket follows directly after the ten address bytes.
    Set(record.data(), record.data() + Length, classify);
}

void IpxAddress::SetNetworkAndNode(std::uint32_t network, std::span<const std::uint8_t, NodeLength> node,
                                   bool classify)
{
    std::uint8_t address[Length];
    // Copies the four bytes as they lie in memory. No swap is made, because network is already in
    // network byte order.
    std::memcpy(address, &network, NetworkLength);
    std::memcpy(address + NetworkLength, node.data(), NodeLength);
    Set(address, nullptr, classify);
}

bool IpxAddress::SetFromText(const char* text, bool classify)
{
    return SetFromText(text ? std::string_view(text) : std::string_view(), classify);
}

bool IpxAddress::SetFromText(std::string_view text, bool classify)
{
    if (text.empty() || text == "?")
        text = "00000000,000000000000";

    // Whatever surrounds the address (spaces, brackets) is not part of it.
    while (!text.empty() && !IsHex(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && !IsHex(text.back()))
        text.remove_suffix(1);

    // Reads `count` bytes as digit pairs; false unless every digit is hex.
    const auto readPairs = [](std::string_view digits, std::uint8_t* out, int count) {
        // The length is checked first, which keeps both index expressions below inside the text. A
        // pair such as "a8" gives 10 * 16 + 8 = 168.
        if (digits.size() != static_cast<std::size_t>(count) * 2)
            return false;
        for (int i = 0; i < count; ++i) {
            const int high = HexValue(digits[2 * i]);
            const int low = HexValue(digits[2 * i + 1]);
            if (high < 0 || low < 0)
                return false;
            out[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        return true;
    };

    // Starts at zero, so a node given alone gets network 0.
    std::uint8_t address[Length] = {};
    if (text.size() == NodeLength * 2) {
        if (!readPairs(text, address + NetworkLength, NodeLength))
            return false;
    } else {
        // Eight network digits, a separator (any run of non-hex characters,
        // normally one ","), then the twelve node digits.
        constexpr std::size_t networkDigits = NetworkLength * 2;
        // For "0000c0a8,00a0245b1c0f" the first eight characters fill the network, and the
        // remaining 13 lose their comma to leave the twelve node digits.
        if (text.size() <= networkDigits || !readPairs(text.substr(0, networkDigits), address, NetworkLength))
            return false;
        std::string_view node = text.substr(networkDigits);
        while (!node.empty() && !IsHex(node.front()))
            node.remove_prefix(1);
        if (node.size() == text.size() - networkDigits)
            return false; // no separator: more than twelve digits in one run
        if (!readPairs(node, address + NetworkLength, NodeLength))
            return false;
    }
    Set(address, nullptr, classify);
    return true;
}

namespace {

std::uint32_t LittleEndian32(const std::uint8_t* bytes)
{
    // Each byte is widened before shifting, since a byte of 0x80 or more shifted by 24 would
    // overflow a signed int. The bytes 00 00 c0 a8 give 0xa8c00000 on any host.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t LittleEndian16(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8;
}

// 1 when x is the smaller, -1 when it is the larger.
int Reversed(std::uint32_t x, std::uint32_t y)
{
    // Compares instead of subtracting, because an unsigned difference would wrap and lose its
    // sign.
    return x < y ? 1 : x > y ? -1 : 0;
}

bool NodeIsZero(const std::uint8_t* node)
{
    for (int i = 0; i < IpxAddress::NodeLength; ++i) {
        if (node[i] != 0)
            return false;
    }
    return true;
}

} // namespace

// The little-endian reading decides the order: network 00000100 reads as 0x00010000 and 00000002
// as 0x02000000, so the first counts as the smaller and the result is 1. With wildcard a zero node
// matches every node of its network, so the result is then no consistent sort order.
int CompareIpxAddresses(const IpxAddress& a, const IpxAddress& b, bool wildcard)
{
    if (&a == &b)
        return 0;
    if (const int network = Reversed(LittleEndian32(a.GetNetworkBytes()), LittleEndian32(b.GetNetworkBytes())))
        return network;
    const std::uint8_t* x = a.GetNodeBytes();
    const std::uint8_t* y = b.GetNodeBytes();
    if (wildcard && (NodeIsZero(x) || NodeIsZero(y)))
        return 0;
    if (const int head = Reversed(LittleEndian16(x), LittleEndian16(y)))
        return head;
    // Reached only when the first two node bytes agree; the other four decide.
    return Reversed(LittleEndian32(x + 2), LittleEndian32(y + 2));
}

bool IpxAddressesEqual(const IpxAddress& a, const IpxAddress& b)
{
    // Without the wildcard a zero node equals only another zero node. Socket, kind and names play
    // no part.
    return CompareIpxAddresses(a, b, false) == 0;
}
