// IpPort: a TCP or UDP port with its protocol name and its service name from
// the services data base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class IpPort {
public:
    static constexpr std::uint16_t NoPort = 0xFFFF;

    // No port, empty texts.
    IpPort() = default;
    IpPort(const IpPort& other) = default;
    IpPort& operator=(const IpPort& other) = default;
    virtual ~IpPort() = default;
    // As SetPort.
    IpPort(std::uint16_t port, std::string_view protocol, bool networkOrder);
    // As SetFromText ("name/protocol").
    explicit IpPort(std::string_view text);
    // As SetService.
    IpPort(std::string_view name, std::string_view protocol);

    // Stores the port (converted to network order unless it already is) and
    // the protocol (empty for any); empties the service name and the
    // numeric text.
    void SetPort(std::uint16_t port, std::string_view protocol, bool networkOrder);
    // "name/protocol" or "name" (protocol "udp"); then SetService.
    bool SetFromText(std::string_view text);
    // Finds the service by name, or takes the name as a decimal port number
    // (0 to 65535, digits only; zero written "0") and finds the service of that port. True when
    // the services data base has the service; then port, service name and
    // protocol come from it. For a number without a service the port is
    // still stored and the numeric text is the given name. Anything else
    // gives false with the port unchanged.
    bool SetService(std::string_view name, std::string_view protocol);

    // The stored port, converted to host order when asked.
    std::uint16_t GetPort(bool hostOrder) const;
    const std::string& GetProtocol() const { return m_Protocol; }
    // The service name of the port (looked up once), or its numeric text
    // when the data base has none.
    const std::string& GetServiceName();
    // The port in host order as decimal text.
    const std::string& GetNumericText();

    // Compare the stored (network-order) values.
    friend bool operator==(const IpPort& a, const IpPort& b) { return a.m_Port == b.m_Port; }
    friend bool operator==(const IpPort& a, std::uint16_t networkOrderPort) { return a.m_Port == networkOrderPort; }

private:
    std::uint16_t m_Port = NoPort; // network order
    std::string m_Protocol;
    std::string m_ServiceName;
    std::string m_NumericText;
};
