// Channel and RecvChannel: the driver-independent part of an adapter's
// receive ring and the ring service.
#include "capture/Channel.h"

#include <algorithm>

Channel::Channel(Adapter* owner, int kind) : m_Owner(owner), m_Kind(kind) {}

Channel::~Channel() = default;

bool Channel::Enable()
{
    m_Enabled = 1;
    return true;
}

bool Channel::Disable()
{
    CloseBuffers();
    m_Enabled = 0;
    return true;
}

bool Channel::Open(unsigned count)
{
    m_BufferCount = count;
    AllocateBuffers();
    OpenBuffers();
    return true;
}

bool Channel::Start()
{
    m_Started = CanStart() ? 1 : 0;
    return m_Started != 0;
}

bool Channel::CanStart()
{
    return true;
}

bool Channel::Stop()
{
    m_Started = 0;
    return true;
}

bool Channel::OpenDump()
{
    return false;
}

bool Channel::CloseDump()
{
    return true;
}

bool Channel::Dump(const CapturedFrame& /*frame*/)
{
    return false;
}

std::uint32_t Channel::CountDrops(std::uint64_t sequenceNumber)
{
    const auto received = static_cast<std::uint32_t>(sequenceNumber);
    std::uint32_t drops = 0;
    if (m_HasLastSequence) {
        const std::uint32_t expected = m_LastSequence + 1;
        // Modulo 2^32 both ways; the shorter distance is the gap.
        drops = std::min<std::uint32_t>(received - expected, expected - received);
        m_Dropped += drops;
    }
    m_LastSequence = received;
    m_HasLastSequence = true;
    return drops;
}

bool RecvChannel::Open(unsigned count)
{
    m_CurrentPosition = 0;
    ResetSequence();
    return Channel::Open(count);
}

bool RecvChannel::Start()
{
    const bool started = Channel::Start();
    const bool scheduled = ScheduleAll();
    return started && scheduled;
}

bool RecvChannel::Process(unsigned /*slot*/)
{
    ++m_FramesReceived;
    return true;
}

bool RecvChannel::ServiceBuffers()
{
    if (m_BufferCount == 0)
        return false;
    unsigned n = m_CurrentPosition;
    // The wake-up only names the channel: a slot is taken only once its read
    // has completed.
    if (!BuffersRemaining(n))
        return true;
    for (;;) {
        const bool processed = Process(n);
        // A failed slot is re-armed and passed over too, so that the ring
        // keeps moving; the failure still ends this service.
        if (!ScheduleRecv(n))
            return false;
        m_CurrentPosition = n + 1 < m_BufferCount ? n + 1 : 0;
        if (!processed)
            return false;
        n = m_CurrentPosition;
        if (!BuffersRemaining(n))
            return true;
    }
}
