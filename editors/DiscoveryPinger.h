// DiscoveryPinger: the one ICMP echo per address that the automatic
// discovery sends, and IcmpDiscoveryPinger, the real one on CPing. The
// discovery calls Ping on a worker thread, one call at a time; Abort may
// come from the user-interface thread while a ping waits.
#pragma once

#include <atomic>
#include <string>

#include "events/CPing.h"

class DiscoveryPinger {
public:
    virtual ~DiscoveryPinger() = default;

    // Sends one echo request to `address` (dotted IPv4) and waits for the
    // answer; true when that address answered.
    virtual bool Ping(const std::string& address) = 0;
    // Ends a ping that is waiting at once (its answer counts as none), and
    // every later one; the discovery is going away. Any thread.
    virtual void Abort() = 0;
};

class IcmpDiscoveryPinger final : public DiscoveryPinger {
public:
    static constexpr int kTimeToLive = 255;

    explicit IcmpDiscoveryPinger(CPing::Options options = {});
    ~IcmpDiscoveryPinger() override;
    IcmpDiscoveryPinger(const IcmpDiscoveryPinger&) = delete;
    IcmpDiscoveryPinger& operator=(const IcmpDiscoveryPinger&) = delete;

    bool Ping(const std::string& address) override;
    void Abort() override;

private:
    CPing::Options m_Options;
    // Readable once Abort has run: the ping's wait ends.
    int m_AbortFd = -1;
    std::atomic<bool> m_Aborted{false};
};
