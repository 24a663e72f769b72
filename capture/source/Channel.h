// Channel: an adapter's ring of receive buffers, the part that does not
// depend on the driver; RecvChannel adds the ring service that takes
// completed slots in ring order and re-arms them. Monitor thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "capture/source/PacketDump.h"

class Adapter;
struct CapturedFrame;
struct CaptureSettings;

class Channel {
public:
    static constexpr int KindReceive = 1;

    Channel(Adapter* owner, int kind);
    virtual ~Channel();

    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    virtual bool Enable();
    virtual bool Disable();
    virtual bool Open(unsigned count);
    virtual bool Start();
    virtual bool CanStart();
    virtual bool Stop();
    // Makes the capture file on first use and opens it for the settings
    // (PacketDump::Open); whether it is open. Running out of memory deletes
    // the file object and gives false.
    virtual bool OpenDump(const CaptureSettings& settings);
    // Closes the capture file when there is one; true.
    virtual bool CloseDump();
    virtual bool AllocateBuffers() = 0;
    virtual bool FreeBuffers() = 0;
    virtual bool OpenBuffers() = 0;
    virtual bool CloseBuffers() = 0;

    // Writes the frame to the capture file; false while there is none or
    // it is not open.
    bool Dump(const CapturedFrame& frame);
    // The capture file; null before the first OpenDump.
    const PacketDump* GetDump() const { return m_Dump.get(); }

    Adapter* GetOwner() const { return m_Owner; }
    int GetKind() const { return m_Kind; }
    bool IsReceiveChannel() const { return m_Kind == KindReceive; }
    unsigned GetBufferCount() const { return m_BufferCount; }
    unsigned GetCurrentPosition() const { return m_CurrentPosition; }
    std::uint64_t GetFramesReceived() const { return m_FramesReceived; }
    std::uint32_t GetDropped() const { return m_Dropped; }
    bool IsEnabled() const { return m_Enabled != 0; }
    bool IsStarted() const { return m_Started != 0; }

    // Counts the drops before a frame with this driver sequence number and
    // remembers its low 32 bits. The first frame never counts drops; after
    // that the drops are the distance between the received and the expected
    // number, taken modulo 2^32 the short way round (so 10 then 8 gives 3,
    // and the wrap from 0xFFFFFFFF to 0 gives none).
    std::uint32_t CountDrops(std::uint64_t sequenceNumber);
    // Back to "no frame yet".
    void ResetSequence() { m_HasLastSequence = false; m_LastSequence = 0; }

protected:
    Adapter* m_Owner;
    int m_Kind;
    unsigned m_BufferCount = 0;
    unsigned m_CurrentPosition = 0;
    std::uint64_t m_FramesReceived = 0;
    std::uint32_t m_LastSequence = 0;
    // A frame has been seen: m_LastSequence is meaningful.
    bool m_HasLastSequence = false;
    std::uint32_t m_Dropped = 0;
    std::uint8_t m_Enabled = 0;
    std::uint8_t m_Started = 0;
    // The capture file (made on demand, kept until the channel goes).
    std::unique_ptr<PacketDump> m_Dump;
};

class RecvChannel : public Channel {
public:
    explicit RecvChannel(Adapter* owner) : Channel(owner, KindReceive) {}

    bool Open(unsigned count) override;
    bool Start() override;

    // Takes the completed slots in ring order from the current position,
    // hands each frame on and re-arms its slot; stops when the next slot has
    // not completed. False when a slot failed or could not be re-armed.
    virtual bool ServiceBuffers();
    // Counts the frame in a slot; true.
    virtual bool Process(unsigned slot);
    virtual bool ScheduleRecv(unsigned slot) = 0;
    virtual bool ScheduleAll() = 0;
    // Whether the read of the slot has completed.
    virtual bool BuffersRemaining(unsigned slot) = 0;

protected:
    // The ring service over a channel of type Ring: for a final Ring the
    // slot calls are direct rather than virtual, which tells at three calls
    // a frame.
    template <class Ring>
    static bool ServiceRing(Ring& ring);
};

// Inline, as CountDrops and RecvChannel::Process: the receive channel calls
// them for every frame.
inline bool Channel::Dump(const CapturedFrame& frame)
{
    return m_Dump != nullptr && m_Dump->IsOpen() && m_Dump->Write(frame);
}

inline bool RecvChannel::Process(unsigned /*slot*/)
{
    ++m_FramesReceived;
    return true;
}

// Inline: the receive channel counts every frame.
inline std::uint32_t Channel::CountDrops(std::uint64_t sequenceNumber)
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

template <class Ring>
bool RecvChannel::ServiceRing(Ring& ring)
{
    if (ring.m_BufferCount == 0)
        return false;
    unsigned n = ring.m_CurrentPosition;
    // The wake-up only names the channel: a slot is taken only once its read
    // has completed.
    if (!ring.BuffersRemaining(n))
        return true;
    for (;;) {
        const bool processed = ring.Process(n);
        // A failed slot is re-armed and passed over too, so that the ring
        // keeps moving; the failure still ends this service.
        if (!ring.ScheduleRecv(n))
            return false;
        ring.m_CurrentPosition = n + 1 < ring.m_BufferCount ? n + 1 : 0;
        if (!processed)
            return false;
        n = ring.m_CurrentPosition;
        if (!ring.BuffersRemaining(n))
            return true;
    }
}
