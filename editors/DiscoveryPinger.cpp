// IcmpDiscoveryPinger: the discovery's pings through CPing, each with a
// fresh result record and a time-to-live of 255.
#include "editors/DiscoveryPinger.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "events/CPingResults.h"

// Abort sets a flag that refuses later pings and writes to an eventfd, which the constructor hands
// to CPing as cancelFd. Nothing here reads it back, so one Abort lasts for the object's life.
IcmpDiscoveryPinger::IcmpDiscoveryPinger(CPing::Options options) : m_Options(options)
{
    m_AbortFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_Options.cancelFd = m_AbortFd;
}

IcmpDiscoveryPinger::~IcmpDiscoveryPinger()
{
    if (m_AbortFd >= 0)
        ::close(m_AbortFd);
}

bool IcmpDiscoveryPinger::Ping(const std::string& address)
{
    if (m_Aborted.load())
        return false;
    CPing ping;
    CPingResults results;
    return ping.Ping(address, &results, kTimeToLive, m_Options) == 1;
}

void IcmpDiscoveryPinger::Abort()
{
    // Set before the write, so that a ping ended by the descriptor finds later calls already
    // refused.
    m_Aborted.store(true);
    if (m_AbortFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_AbortFd, &one, sizeof one);
    }
}
