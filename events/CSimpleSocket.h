// CSimpleSocket: host resolution for the active tests. A text made only of
// digits and dots is taken as an IPv4 address as it stands (no reverse
// look-up is made); any other text is a name, looked up for its IPv4
// addresses. What the look-up fails with is kept as the object's error
// code, in the socket library's numbers (11001 host not found, ...).
#pragma once

#include <string>
#include <vector>

class CSimpleSocket {
public:
    // Error codes of a failed look-up.
    static constexpr int WSAHOST_NOT_FOUND = 11001;
    static constexpr int WSATRY_AGAIN = 11002;
    static constexpr int WSANO_RECOVERY = 11003;
    static constexpr int WSANO_DATA = 11004;

    // What a name look-up found.
    struct HostEntry {
        std::string officialName;
        std::vector<std::string> addresses; // dotted IPv4, in the resolver's order
        std::vector<std::string> aliases;
    };

    CSimpleSocket() = default;
    virtual ~CSimpleSocket() = default;
    CSimpleSocket(const CSimpleSocket&) = delete;
    CSimpleSocket& operator=(const CSimpleSocket&) = delete;

    // Empties address text, host name and aliases, then resolves `host`
    // (nothing for an empty text). A dotted text becomes address text and
    // host name unchanged; a name gives the dotted form of its first
    // address, its official name and its aliases. Not found: the error
    // code is set and the texts stay as far as they were set.
    void SetHost(const std::string& host);

    const std::string& GetAddressText() const { return m_AddressText; }
    const std::string& GetHostName() const { return m_HostName; }
    const std::vector<std::string>& GetAliases() const { return m_Aliases; }
    int GetErrorCode() const { return m_ErrorCode; }

protected:
    void SetErrorCode(int code) { m_ErrorCode = code; }
    // Looks `name` up (getaddrinfo, IPv4); 0 or one of the error codes.
    virtual int LookUpName(const std::string& name, HostEntry& entry);

private:
    int m_ErrorCode = 0;
    std::string m_AddressText;
    std::string m_HostName;
    std::vector<std::string> m_Aliases;
};
