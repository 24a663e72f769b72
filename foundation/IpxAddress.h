// IpxAddress: an IPX network number and node address (and the socket when
// set from a full network/node/socket record), with its text form
// 0000c0a8,00a0245b1c0f.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/NameEntry.h"
#include "foundation/SlabStore.h"

class IpxAddress : public NameEntry, public SlabAllocated<IpxAddress> {
public:
    static constexpr int NetworkLength = 4;
    static constexpr int NodeLength = 6;
    static constexpr int Length = NetworkLength + NodeLength;
    static constexpr int SocketLength = 2;

    enum Kind : std::int32_t {
        KindNotClassified = 0,
        KindOrdinary = 1,
        KindBroadcast = 2, // node ff:ff:ff:ff:ff:ff
    };

    // Invalid (status -1), all zero.
    IpxAddress();
    IpxAddress(const IpxAddress& other) = default;
    IpxAddress& operator=(const IpxAddress& other) = default;
    // Network (4 bytes) and node (6 bytes) as they lie in a frame.
    IpxAddress(std::span<const std::uint8_t, Length> record, bool classify);
    // Network, node and socket (12 bytes) as they lie in a frame.
    IpxAddress(std::span<const std::uint8_t, Length + SocketLength> record, bool classify);
    // The network number in network byte order (its four bytes as in a
    // frame) and the node.
    IpxAddress(std::uint32_t network, std::span<const std::uint8_t, NodeLength> node, bool classify);
    // Valid (status 0), zero, then SetFromText.
    IpxAddress(std::string_view text, bool classify);
    IpxAddress(const char* text, bool classify);
    // The null constant: invalid, zero, text "00000000,000000000000", name
    // "unknown".
    explicit IpxAddress(SafeObject::CopyMode copyMode);

    void Reset(std::int32_t status) override;
    // The 10 bytes of network and node.
    const std::uint8_t* GetAddressBytes() const override { return m_Address.data(); }
    int GetAddressLength() const override { return Length; }
    // Network and node in lower-case hexadecimal, two digits a byte, joined
    // by ",".
    std::string FormatAddress() const override;

    void SetNetNode(std::span<const std::uint8_t, Length> record, bool classify);
    void SetNetNodeSocket(std::span<const std::uint8_t, Length + SocketLength> record, bool classify);
    void SetNetworkAndNode(std::uint32_t network, std::span<const std::uint8_t, NodeLength> node, bool classify);

    // Reads "NNNNNNNN,HHHHHHHHHHHH" (8 network digits, a comma, 12 node
    // digits) or 12 node digits alone (network 0); characters that are not
    // hexadecimal digits around the address are ignored. An empty text and
    // "?" read as the null address. Anything else gives false and changes
    // nothing.
    bool SetFromText(std::string_view text, bool classify);
    bool SetFromText(const char* text, bool classify);

    const std::uint8_t* GetNetworkBytes() const { return m_Address.data(); }
    const std::uint8_t* GetNodeBytes() const { return m_Address.data() + NetworkLength; }
    const std::array<std::uint8_t, SocketLength>& GetSocket() const { return m_Socket; }
    std::int32_t GetKind() const { return m_Kind; }

private:
    void Set(const std::uint8_t* address, const std::uint8_t* socket, bool classify);

    std::array<std::uint8_t, Length> m_Address{}; // network, then node
    std::array<std::uint8_t, SocketLength> m_Socket{};
    std::int32_t m_Kind = KindNotClassified;
};

// Compares the network (read as a little-endian 32-bit number), then node
// bytes 0-1 (little-endian 16-bit), then node bytes 2-5 (little-endian
// 32-bit): 1 when a is the smaller, -1 when it is the larger (the reverse of
// the usual sign), 0 when equal. With `wildcard`, once the networks are
// equal, an all-zero node on either side matches.
int CompareIpxAddresses(const IpxAddress& a, const IpxAddress& b, bool wildcard);
bool IpxAddressesEqual(const IpxAddress& a, const IpxAddress& b);
inline bool operator==(const IpxAddress& a, const IpxAddress& b)
{
    return IpxAddressesEqual(a, b);
}

// Stands for no IPX address; never written, never deleted.
extern IpxAddress g_NullIpxAddress;
