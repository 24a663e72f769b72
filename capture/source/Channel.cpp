// Channel and RecvChannel: the driver-independent part of an adapter's
// receive ring and the ring service.
#include "capture/source/Channel.h"

#include <new>

#include "capture/source/CaptureSettings.h"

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
    // m_BufferCount is set first because the buffer overrides take no argument, so a derived class
    // can read the ring size only from the member.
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

bool Channel::OpenDump(const CaptureSettings& settings)
{
    try {
        if (!m_Dump)
            m_Dump = std::make_unique<PacketDump>(this);
        return m_Dump->Open(settings);
    } catch (const std::bad_alloc&) {
        m_Dump.reset();
        return false;
    }
}

bool Channel::CloseDump()
{
    if (m_Dump)
        m_Dump->Close();
    return true;
}

bool RecvChannel::Open(unsigned count)
{
    // Servicing restarts at slot 0, and forgetting the last sequence number keeps the first frame
    // after a reopen from counting a gap as drops. The frame and drop totals carry on.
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

bool RecvChannel::ServiceBuffers()
{
    // With the static type RecvChannel the slot calls stay virtual; a final derived class can
    // override this and pass itself.
    return ServiceRing(*this);
}
