// InterfaceInfo: construction, the host it holds, matching and its text.
#include "capture/hosts/InterfaceInfo.h"

#include <memory>
#include <utility>

#include "capture/hosts/HostAddress.h"
#include "foundation/SafeObject.h"

// Keeps one interface's values and manages the life of its host pointer. Constructors and SetHost
// take a host through HoldHost, and ReleaseHost undoes that in SetHost and the destructor, so both
// must apply the same owner and constant tests. A deep copy can bypass HoldHost: it stores its new
// host directly and marks itself as owner. Matching and formatting only read the fields.
InterfaceInfo::InterfaceInfo(std::uint16_t number)
    : m_Number(number)
{
    HoldHost(&g_NullHostAddress);
}

InterfaceInfo::InterfaceInfo(std::uint16_t number, std::string name, std::string description, std::int32_t medium,
                             std::int32_t maximumTotalSize, std::uint64_t linkSpeed, std::string ipText,
                             std::string macText, HostAddress* host)
    : m_Number(number)
    , m_Name(std::move(name))
    , m_Description(std::move(description))
    , m_IpText(std::move(ipText))
    , m_MacText(std::move(macText))
    , m_Medium(medium)
    , m_MaximumTotalSize(maximumTotalSize)
    , m_LinkSpeed(linkSpeed)
{
    HoldHost(host);
}

InterfaceInfo::InterfaceInfo(const InterfaceInfo& other, std::int32_t copyType)
    : m_Number(other.m_Number)
    , m_Name(other.m_Name)
    , m_Description(other.m_Description)
    , m_IpText(other.m_IpText)
    , m_MacText(other.m_MacText)
    , m_Medium(other.m_Medium)
    , m_MaximumTotalSize(other.m_MaximumTotalSize)
    , m_LinkSpeed(other.m_LinkSpeed)
{
    if (copyType == SafeObject::NullCopy) {
        HoldHost(&g_NullHostAddress);
    } else if (copyType == SafeObject::DeepCopy && other.m_Host != nullptr && !other.m_Host->IsConstant()) {
        // A copy of its own, so that the new entry never points at a host
        // that the other entry (or the host table) may delete.
        auto copy = std::make_unique<HostAddress>(*other.m_Host, SafeObject::DeepCopy);
        // The owner mark makes ReleaseHost delete this host; no use is counted here, so there is
        // none to give back.
        copy->SetOwner(this);
        m_Host = copy.release();
    } else {
        HoldHost(other.m_Host);
    }
}

InterfaceInfo::~InterfaceInfo()
{
    ReleaseHost();
}

void InterfaceInfo::ReleaseHost()
{
    if (m_Host == nullptr)
        return;
    // Ownership is tested first because HoldHost counts no use for an owned host.
    if (m_Host->IsOwnedBy(this))
        delete m_Host;
    else if (!m_Host->IsConstant())
        m_Host->ReleaseUse();
    m_Host = nullptr;
}

void InterfaceInfo::HoldHost(HostAddress* host)
{
    m_Host = host;
    // The program-wide null host is shared by every thread; it needs no
    // use count, since nobody ever removes it.
    if (m_Host != nullptr && !m_Host->IsConstant() && !m_Host->IsOwnedBy(this))
        m_Host->AddUse();
}

void InterfaceInfo::SetHost(HostAddress* host)
{
    // Without this test, setting the same host again could delete an owned host and then store the
    // dangling pointer.
    if (host == m_Host)
        return;
    ReleaseHost();
    HoldHost(host);
}

bool InterfaceInfo::Matches(const InterfaceInfo& other) const
{
    if (&other == this)
        return true;
    if (other.m_Number != m_Number)
        return false;
    // Only the other's empty name is a wildcard: an entry named eth0 matches a nameless other, but
    // a nameless entry does not match an other named eth0.
    if (!other.m_Name.empty() && other.m_Name != m_Name)
        return false;
    // Hosts are compared by pointer, so an equal address in another object is no match.
    return other.m_Host == nullptr || !other.m_Host->HasAnyAddress() || other.m_Host == m_Host;
}

bool InterfaceInfo::MatchesNumberAndName(const InterfaceInfo& other) const
{
    return other.m_Number == m_Number && other.m_Name == m_Name;
}

std::string InterfaceInfo::Format() const
{
    std::string text = "ifnum=" + std::to_string(m_Number);
    text += " ifname=";
    text += m_Name.empty() ? "NULL" : m_Name;
    text += " ifhost=";
    text += m_Host != nullptr ? m_Host->Format(false) : "LOCAL";
    return text;
}
