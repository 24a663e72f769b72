// IpPort: service names through the reentrant services data base calls.
#include "foundation/IpPort.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// One services data base entry, copied out of the reentrant call's buffer.
struct Service {
    std::uint16_t port = 0; // network order
    std::string name;
    std::string protocol;
};

// A text usable as a C string: no embedded zero byte.
bool ToCString(std::string_view text, std::string& out)
{
    // The C look-up calls stop at the first zero byte, so such a text would silently be searched
    // for under a shortened name.
    if (text.find('\0') != std::string_view::npos)
        return false;
    out.assign(text);
    return true;
}

// Runs a getservby*_r call, growing the buffer while it is too small.
template <typename Call>
bool QueryService(Call call, Service& service)
{
    // The strings in the result point into this buffer, so they are copied into service before it
    // goes away.
    std::vector<char> buffer(1024);
    for (int attempt = 0; attempt < 8; ++attempt) {
        servent entry{};
        servent* result = nullptr;
        const int rc = call(&entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the entry did not fit. The eight attempts use 1024 bytes up to 131072
        // bytes, after which the query counts as not found.
        if (rc == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || result == nullptr)
            return false;
        // s_port is an int holding the port in network order; the cast keeps those 16 bits without
        // swapping them.
        service.port = static_cast<std::uint16_t>(result->s_port);
        service.name = result->s_name ? result->s_name : "";
        service.protocol = result->s_proto ? result->s_proto : "";
        return true;
    }
    return false;
}

bool ServiceByName(const std::string& name, const std::string& protocol, Service& service)
{
    // A null protocol makes the call accept an entry of any protocol, which is how an empty
    // protocol name is given its meaning.
    const char* proto = protocol.empty() ? nullptr : protocol.c_str();
    return QueryService(
        [&](servent* entry, char* buffer, std::size_t size, servent** result) {
            return getservbyname_r(name.c_str(), proto, entry, buffer, size, result);
        },
        service);
}

bool ServiceByPort(std::uint16_t networkPort, const std::string& protocol, Service& service)
{
    const char* proto = protocol.empty() ? nullptr : protocol.c_str();
    return QueryService(
        [&](servent* entry, char* buffer, std::size_t size, servent** result) {
            return getservbyport_r(static_cast<int>(networkPort), proto, entry, buffer, size, result);
        },
        service);
}

// A decimal port number: digits only, 0 to 65535.
bool ParsePortNumber(std::string_view text, std::uint16_t& port)
{
    if (text.empty())
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit, so value stays below 655360 and cannot overflow. port is
        // written only once the whole text has passed.
        if (value > 0xFFFF)
            return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

IpPort::IpPort(std::uint16_t port, std::string_view protocol, bool networkOrder)
{
    SetPort(port, protocol, networkOrder);
}

IpPort::IpPort(std::string_view text)
{
    // The result is dropped here. A text that names no service and is no number leaves m_Port at
    // NoPort.
    SetFromText(text);
}

IpPort::IpPort(std::string_view name, std::string_view protocol)
{
    SetService(name, protocol);
}

void IpPort::SetPort(std::uint16_t port, std::string_view protocol, bool networkOrder)
{
    m_Port = networkOrder ? port : htons(port);
    m_Protocol.assign(protocol);
    // Both texts are caches for the port and empty means not yet worked out, so they must be
    // cleared whenever the port changes.
    m_ServiceName.clear();
    m_NumericText.clear();
}

bool IpPort::SetFromText(std::string_view text)
{
    std::string_view name = text;
    std::string_view protocol = "udp";
    // Splits at the first slash. "http/" gives an empty protocol, which matches any, while "http"
    // without a slash is searched for under "udp".
    if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
        name = text.substr(0, slash);
        protocol = text.substr(slash + 1);
    }
    return SetService(name, protocol);
}

// Tries the name first and the number second, so a service whose name consists of digits would win
// over the port of that number. For "53/udp" with no service named "53", the port becomes
// htons(53) and the look-up by port supplies the service name.
bool IpPort::SetService(std::string_view name, std::string_view protocol)
{
    m_NumericText.clear();
    std::string serviceName;
    std::string protocolName;
    const bool usable = ToCString(name, serviceName) && ToCString(protocol, protocolName);

    Service service;
    bool found = usable && !serviceName.empty() && ServiceByName(serviceName, protocolName, service);
    if (!found) {
        std::uint16_t number = 0;
        // A number of 0 must be written "0": anything else that reads as 0
        // is no port number.
        if (!usable || !ParsePortNumber(name, number) || (number == 0 && name != "0")) {
            m_ServiceName.clear();
            m_Protocol.assign(protocol);
            return false;
        }
        // Stored before the look-up, so the port and its text remain even when no service is found
        // and the result is false.
        m_Port = htons(number);
        m_NumericText = serviceName;
        found = ServiceByPort(m_Port, protocolName, service);
        if (!found) {
            m_ServiceName.clear();
            m_Protocol.assign(protocol);
            return false;
        }
    }
    // After a look-up by name this is where the port first arrives, already in network order. The
    // numeric text is still empty then, and GetNumericText makes it on demand.
    m_Port = service.port;
    m_ServiceName = service.name;
    m_Protocol = service.protocol;
    return true;
}

std::uint16_t IpPort::GetPort(bool hostOrder) const
{
    return hostOrder ? ntohs(m_Port) : m_Port;
}

// Not const because it fills the caches: a found entry also replaces m_Protocol, so a port set
// with an empty protocol takes on that of the entry. When nothing is found the numeric text is
// kept as the name, which saves repeating the look-up. The reference is to a member and changes
// with the next setter.
const std::string& IpPort::GetServiceName()
{
    if (m_ServiceName.empty()) {
        Service service;
        if (ServiceByPort(m_Port, m_Protocol, service)) {
            m_ServiceName = service.name;
            m_Protocol = service.protocol;
        } else {
            m_ServiceName = GetNumericText();
        }
    }
    return m_ServiceName;
}

const std::string& IpPort::GetNumericText()
{
    if (m_NumericText.empty()) {
        // The longest text is "65535", six bytes with its terminating zero.
        char text[8];
        std::snprintf(text, sizeof text, "%hu", GetPort(true));
        m_NumericText = text;
    }
    return m_NumericText;
}
