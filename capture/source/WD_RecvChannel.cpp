// WD_RecvChannel: the receive slots over the packet driver and the handing
// on of each received frame.
#include "capture/source/WD_RecvChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "capture/source/Adapter.h"
#include "foundation/Diagnostics.h"
#include "foundation/PlatformUtilities.h"
#include "foundation/Timestamp.h"

namespace {

int HandleOf(const Adapter* adapter)
{
    return adapter ? adapter->GetDriverHandle() : -1;
}

// The failure reports are kept out of line, away from the path every frame
// takes.
[[gnu::noinline]] void ReportFailedSlot(const Adapter* owner, std::uint32_t status)
{
    const int handle = HandleOf(owner);
    ReportNotification(3, 0, FormatNdisStatusText(status, "event buffer:"), "WD_RecvChannel", "Process",
                       handle != -1 ? platform::W32N_GetAdapterErrorText(handle) : std::string());
}

[[gnu::noinline]] void ReportFailedRead()
{
    ReportNotification(3, 0,
                       JoinMessageText(std::to_string(platform::W32N_GetLastError()), "W32N_PacketRead:"),
                       "WD_RecvChannel", "ScheduleRecv", platform::W32N_GetLastErrorText());
}

} // namespace

WD_RecvChannel::~WD_RecvChannel()
{
    if (m_Enabled)
        Disable();
    FreeBuffers();
}

WD_RecvChannel::Slot* WD_RecvChannel::GetSlot(unsigned slot)
{
    return m_Slots && slot < m_SlotCount ? &m_Slots[slot] : nullptr;
}

bool WD_RecvChannel::AllocateBuffers()
{
    FreeBuffers();
    // Left uninitialised: OpenBuffers clears each slot's head, and a slot's
    // frame data is read only as far as the driver has written it, so that
    // no page of frame data is touched before a frame needs it.
    if (m_BufferCount != 0)
        m_Slots = std::make_unique_for_overwrite<Slot[]>(m_BufferCount);
    m_SlotCount = m_BufferCount;
    return true;
}

bool WD_RecvChannel::FreeBuffers()
{
    // No read may still point into the slots once they are gone.
    if (m_Slots && HandleOf(m_Owner) != -1)
        platform::CancelIo(HandleOf(m_Owner));
    m_Slots.reset();
    m_SlotCount = 0;
    return true;
}

bool WD_RecvChannel::OpenBuffers()
{
    if (!m_Slots)
        return m_SlotCount == 0;
    for (unsigned i = 0; i < m_SlotCount; ++i) {
        Slot& slot = m_Slots[i];
        slot.m_Overlapped = platform::PacketOverlapped{};
        slot.m_ByteCount = 0;
        std::memset(static_cast<void*>(&slot.m_DriverArea), 0, offsetof(platform::PacketDriverArea, m_FrameData));
        slot.m_Overlapped.m_EventOpen = true;
        slot.m_DriverArea.m_DataSize = platform::kPacketDataSize;
        if (m_Owner)
            m_Owner->RegisterEvent(this, &slot.m_Overlapped, static_cast<int>(i));
    }
    return true;
}

bool WD_RecvChannel::CloseBuffers()
{
    if (m_Slots && HandleOf(m_Owner) != -1)
        platform::CancelIo(HandleOf(m_Owner));
    for (unsigned i = 0; i < m_SlotCount; ++i)
        m_Slots[i].m_Overlapped.m_EventOpen = false;
    return true;
}

bool WD_RecvChannel::ServiceBuffers()
{
    return ServiceRing(*this);
}

bool WD_RecvChannel::ScheduleRecv(unsigned slot)
{
    Slot* s = GetSlot(slot);
    if (!s)
        return false;
    // The slot's frame has been taken, whether or not the new read is
    // accepted: it is never handed on twice.
    s->m_Overlapped.m_State = platform::PacketOverlapped::Idle;
    if (platform::W32N_PacketRead(HandleOf(m_Owner), &s->m_DriverArea, &s->m_ByteCount, &s->m_Overlapped, 0) == 0)
        return true;
    ReportFailedRead();
    return false;
}

bool WD_RecvChannel::ScheduleAll()
{
    for (unsigned i = 0; i < m_SlotCount; ++i) {
        Slot& slot = m_Slots[i];
        slot.m_Overlapped.m_State = platform::PacketOverlapped::Idle;
        platform::W32N_PacketRead(HandleOf(m_Owner), &slot.m_DriverArea, &slot.m_ByteCount, &slot.m_Overlapped, 0);
    }
    m_CurrentPosition = 0;
    return true;
}

bool WD_RecvChannel::BuffersRemaining(unsigned slot)
{
    Slot* s = GetSlot(slot);
    if (!s)
        return false;
    if (platform::GetOverlappedResult(HandleOf(m_Owner), &s->m_Overlapped, &s->m_ByteCount, false))
        return true;
    const int error = errno;
    if (error == platform::kErrorIoIncomplete)
        return false;
    ReportNotification(3, 0, FormatSystemErrorText(error, "GetOverlappedResult:"), "WD_RecvChannel",
                       "BuffersRemaining");
    return false;
}

bool WD_RecvChannel::Process(unsigned slot)
{
    RecvChannel::Process(slot);
    Slot* s = GetSlot(slot);
    if (!s)
        return false;
    platform::PacketDriverArea& area = s->m_DriverArea;
    if (area.m_Status != 0) {
        ReportFailedSlot(m_Owner, area.m_Status);
        return false;
    }
    if (GetPlatformClass() < PlatformWindowsNT4) {
        Timestamp now;
        now.SetNow();
        area.m_TimeStamp = now.GetFileTime();
    }
    const std::uint32_t drops = CountDrops(area.m_SequenceNumber);

    // Never more than the slot holds, nor more than the driver transferred.
    const std::uint32_t capacity = std::min(area.m_DataSize, platform::kPacketDataSize);
    std::uint32_t length = std::min(area.m_FrameLength, capacity);
    constexpr auto kHead = static_cast<std::uint32_t>(offsetof(platform::PacketDriverArea, m_FrameData));
    const std::uint32_t transferred = s->m_ByteCount > kHead ? s->m_ByteCount - kHead : 0;
    length = std::min(length, transferred);

    CapturedFrame frame;
    frame.m_Data = area.m_FrameData;
    frame.m_Length = length;
    frame.m_OriginalLength = std::max(area.m_OriginalLength, length);
    // A frame cut short (at the capture's snap length, or here at the slot's
    // size) counts as long as it was on the wire; only its decoding stops at
    // the captured bytes.
    frame.m_CountedLength = frame.m_OriginalLength;
    frame.m_Adapter = m_Owner;
    frame.m_Drops = drops;
    frame.m_TimeStamp = area.m_TimeStamp;
    frame.m_SequenceNumber = area.m_SequenceNumber;
    try {
        if (m_Owner && m_Owner->GetFrameSink())
            m_Owner->GetFrameSink()(frame);
        Dump(frame);
    } catch (const std::bad_alloc&) {
        // One frame is lost; capture goes on.
    }
    return true;
}
