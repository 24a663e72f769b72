// CSimpleSocket: host resolution for the active tests.
#include "events/CSimpleSocket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace {

bool IsDottedText(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The look-up failure in the socket library's numbers.
int LookUpError(int failure)
{
    switch (failure) {
    case EAI_AGAIN:
        return CSimpleSocket::WSATRY_AGAIN;
    case EAI_FAIL:
        return CSimpleSocket::WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return CSimpleSocket::WSANO_DATA;
#endif
    case EAI_ADDRFAMILY:
        return CSimpleSocket::WSANO_DATA;
    // Also takes in failures that say nothing about the name, such as a lack of memory.
    default:
        return CSimpleSocket::WSAHOST_NOT_FOUND;
    }
}

} // namespace

// A success leaves the error code as it was, so a caller that reads the code afterwards must clear
// it first.
void CSimpleSocket::SetHost(const std::string& host)
{
    m_AddressText.clear();
    m_HostName.clear();
    m_Aliases.clear();
    if (host.empty())
        return;
    if (IsDottedText(host)) {
        m_AddressText = host;
        m_HostName = host;
        return;
    }
    HostEntry entry;
    const int failure = LookUpName(host, entry);
    if (failure != 0 || entry.addresses.empty()) {
        // The second value serves an override of LookUpName that returns 0 without an address.
        m_ErrorCode = failure != 0 ? failure : WSANO_DATA;
        return;
    }
    m_AddressText = entry.addresses.front();
    m_HostName = entry.officialName;
    m_Aliases = entry.aliases;
}

int CSimpleSocket::LookUpName(const std::string& name, HostEntry& entry)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type makes getaddrinfo list an address once instead of once per type.
    hints.ai_socktype = SOCK_RAW;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int failure = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (failure != 0)
        return LookUpError(failure);
    // Frees the list on every way out, including an exception while addresses are added. It is set
    // up after the failure check because `found` holds a list only on success.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    entry = HostEntry{};
    // The resolver puts the official name on the first entry only.
    if (found->ai_canonname != nullptr)
        entry.officialName = found->ai_canonname;
    for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
        // The family and length are checked before the cast below reads the entry as an IPv4
        // address.
        if (at->ai_family != AF_INET || at->ai_addrlen < sizeof(sockaddr_in))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            entry.addresses.emplace_back(text);
    }
    if (entry.officialName.empty())
        entry.officialName = name;
    return entry.addresses.empty() ? WSANO_DATA : 0;
}
