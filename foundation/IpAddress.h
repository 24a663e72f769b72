// IpAddress: an IPv4 address with its kind (unicast, broadcast, multicast),
// class mask helpers, dotted text and host-name look-up.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/NameEntry.h"
#include "foundation/SlabStore.h"

class IpAddress : public NameEntry, public SlabAllocated<IpAddress> {
public:
    static constexpr int Length = 4;

    enum Kind : std::int32_t {
        KindNotClassified = 0,
        KindUnicast = 1,
        KindBroadcast = 2, // last byte 255
        KindMulticast = 3, // first byte 224 to 239
    };

    // Invalid (status -1), address 0.0.0.0.
    IpAddress();
    IpAddress(const IpAddress& other) = default;
    IpAddress& operator=(const IpAddress& other) = default;
    IpAddress(in_addr address, bool classify);
    // A value in host order is converted to network order first.
    IpAddress(std::uint32_t value, bool networkOrder, bool classify);
    // As SetFromText.
    IpAddress(std::string_view text, bool classify);
    IpAddress(const char* text, bool classify);
    // The null constant: invalid, 0.0.0.0, text "0.0.0.0", name "unknown".
    explicit IpAddress(SafeObject::CopyMode copyMode);

    void Reset(std::int32_t status) override;
    const std::uint8_t* GetAddressBytes() const override { return m_Bytes; }
    int GetAddressLength() const override { return Length; }
    // Dotted decimal.
    std::string FormatAddress() const override;

    // Copies address, kind and names; an invalid source makes this value
    // invalid.
    void Assign(const IpAddress& other);
    void SetInAddr(in_addr address, bool classify);
    void SetDword(std::uint32_t value, bool networkOrder, bool classify);

    // Sets the address from text. An empty text and "localhost" give
    // 127.0.0.1. A text of digits and dots (surrounded by white space at
    // most) must be four decimal parts of 0 to 255; anything else of that
    // shape (empty parts, too many or too few, a part above 255, characters
    // after the address) gives 0.0.0.0 and false. Any other text is a host
    // name, looked up with getaddrinfo on worker threads (status 128 on
    // success, the names stored); on the user-interface thread a host name
    // is refused at once, so that thread never waits on a name server.
    // False exactly when the value ends as 0.0.0.0 (status -1).
    bool SetFromText(std::string_view text, bool classify);
    bool SetFromText(const char* text, bool classify);

    // The address in network order, or converted to host order.
    std::uint32_t GetInAddr(bool hostOrder) const
    {
        std::uint32_t value;
        std::memcpy(&value, m_Bytes, sizeof value);
        return hostOrder ? ntohl(value) : value;
    }
    in_addr GetAddress() const;
    std::int32_t GetKind() const { return m_Kind; }

    // True when the address has no bits outside its class mask.
    bool IsNetworkAddress() const;

    // The class mask of an address: 0.0.0.0 for 0.0.0.0; first byte below
    // 128 255.0.0.0; below 192 255.255.0.0; below 224 255.255.255.0; else
    // 255.0.0.0.
    static in_addr GetClassMask(in_addr address);
    // The network part: address AND mask.
    static in_addr MaskAddress(in_addr address, in_addr mask);
    // The directed broadcast: address OR NOT mask.
    static in_addr MaskBroadcast(in_addr address, in_addr mask);

private:
    // Result of reading a text of digits and dots.
    enum class Dotted { NotDotted, Malformed, Parsed };
    static Dotted ParseDotted(std::string_view text, std::uint8_t (&bytes)[Length]);
    bool LookUpHostName(std::string_view name, std::uint32_t& address);
    void Store(std::uint32_t networkValue, bool classify);

    // Small, so they fit in the end of NameEntry (40 bytes in all).
    std::uint8_t m_Bytes[Length] = {}; // network order
    std::int8_t m_Kind = KindNotClassified;
};

// The usual sign: -1 when a's first differing byte is the smaller, 1 when it
// is the larger, 0 when equal. With `wildcard`, when either address is a
// network address, a zero byte on either side (from the first byte on)
// matches everything after it, so a network matches every address in it.
int CompareIpAddresses(const IpAddress& a, const IpAddress& b, bool wildcard);
bool IpAddressesEqual(const IpAddress& a, const IpAddress& b);
inline bool operator==(const IpAddress& a, const IpAddress& b)
{
    return IpAddressesEqual(a, b);
}

// Stands for no IPv4 address; never written, never deleted.
extern IpAddress g_NullIpAddress;
