// WD_RecvChannel: the receive ring over the packet driver. Each slot holds a
// completion record (its event), a byte count and the driver area that a
// scheduled read fills.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/source/Channel.h"
#include "platform/PacketDriver.h"

class WD_RecvChannel final : public RecvChannel {
public:
    // One receive slot; the field order is the driver's interface.
    struct Slot {
        platform::PacketOverlapped m_Overlapped;
        std::uint32_t m_ByteCount;
        platform::PacketDriverArea m_DriverArea;
    };

    explicit WD_RecvChannel(Adapter* owner) : RecvChannel(owner) {}
    ~WD_RecvChannel() override;

    bool AllocateBuffers() override;
    bool FreeBuffers() override;
    bool OpenBuffers() override;
    bool CloseBuffers() override;
    bool ServiceBuffers() override;
    bool ScheduleRecv(unsigned slot) override;
    bool ScheduleAll() override;
    bool BuffersRemaining(unsigned slot) override;
    // Counts the frame, checks its status, counts drops and hands the frame
    // to the adapter's frame sink. False for a slot whose read failed.
    bool Process(unsigned slot) override;

    // The slot at a ring position (null without slots or beyond the ring).
    Slot* GetSlot(unsigned slot);

private:
    std::unique_ptr<Slot[]> m_Slots;
    unsigned m_SlotCount = 0;
};
