#pragma once

#include "platform/EventObject.h"
#include "platform/packet/DirectRecordReader.h"
#include "platform/packet/PacketDriverDetail.h"
#include "platform/packet/SnoopReader.h"

namespace platform::detail {

struct PendingRead {
    PacketDriverArea* m_Area;
    std::uint32_t* m_ByteCount;
    PacketOverlapped* m_Overlapped;
};

// The scheduled reads in completion order: a ring that only grows, so that
// the receive ring's steady take one, schedule one allocates nothing.
class ReadQueue {
public:
    bool empty() const { return m_Count == 0; }
    const PendingRead& front() const { return m_Items[m_Head]; }
    void pop_front()
    {
        m_Head = (m_Head + 1) & (m_Capacity - 1);
        --m_Count;
    }
    void push_back(const PendingRead& read)
    {
        if (m_Count == m_Capacity)
            Grow();
        At(m_Count) = read;
        ++m_Count;
    }
    void clear()
    {
        m_Head = 0;
        m_Count = 0;
    }
    // Drops the reads into an overlapped; the others keep their order.
    [[gnu::noinline]] void Remove(const PacketOverlapped* overlapped)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_Count; ++i) {
            if (At(i).m_Overlapped != overlapped)
                At(kept++) = At(i);
        }
        m_Count = kept;
    }
    template <class Visit>
    void ForEach(Visit visit)
    {
        for (std::size_t i = 0; i < m_Count; ++i)
            visit(At(i));
    }

private:
    PendingRead& At(std::size_t index) { return m_Items[(m_Head + index) & (m_Capacity - 1)]; }

    [[gnu::noinline]] void Grow()
    {
        // The size stays a power of two.
        std::vector<PendingRead> bigger(m_Items.empty() ? 16 : m_Items.size() * 2);
        for (std::size_t i = 0; i < m_Count; ++i)
            bigger[i] = At(i);
        m_Items.swap(bigger);
        m_Capacity = m_Items.size();
        m_Head = 0;
    }

    std::vector<PendingRead> m_Items;
    // m_Items.size(), kept apart so that no read has to work it out.
    std::size_t m_Capacity = 0;
    std::size_t m_Head = 0;
    std::size_t m_Count = 0;
};

// What one handle stands for.
class DriverAdapter {
public:
    enum class Next { Frame, None, Error };

    bool m_Offline = false;
    std::string m_Name; // interface name or file path
    // The buffer of a capture file's stream; it outlives m_Pcap, which
    // closes the stream.
    std::unique_ptr<char[]> m_StreamBuffer;
    PcapPtr m_Pcap;
    DirectRecordReader m_Direct;
    std::unique_ptr<SnoopReader> m_Snoop;
    int m_Dlt = -1;
    // Bytes of frame check sequence at the end of each frame of the file
    // (0: none, as usual).
    std::uint32_t m_FrameCheckBytes = 0;
    bool m_Nanosecond = false;
    // A pcap file (not pcapng): its records' seconds are unsigned 32-bit
    // values, which libpcap hands over as signed ones.
    bool m_UnsignedSeconds = false;
    Fd m_Epoll;
    EventObject m_Ready;
    // m_Ready is set (only this adapter sets and resets it).
    bool m_ReadySet = false;
    Fd m_Timer;     // offline pacing
    Fd m_Socket;    // interface queries, made in the opener's network namespace
    int m_SourceFd = -1; // libpcap's descriptor in the epoll set
    ReadQueue m_Reads;
    std::uint32_t m_PacketFilter = 0;
    bool m_Promiscuous = false;
    std::uint64_t m_Passed = 0;
    std::uint64_t m_Drops = 0;
    std::uint32_t m_LastKernelDrops = 0;
    unsigned m_BatchCount = 0;
    bool m_Failed = false;
    bool m_AtEnd = false;
    std::string m_ErrorText;
    // Offline pacing.
    std::shared_ptr<PacketClock> m_Clock;
    bool m_PaceStarted = false;
    std::uint64_t m_ClockStart = 0;
    std::int64_t m_FileStart = 0;
    bool m_HaveHeld = false;
    FrameView m_Held;

    ~DriverAdapter()
    {
        if (m_Promiscuous)
            SetPromiscuous(false);
    }

    bool SetPromiscuous(bool on)
    {
        if (m_Offline || !m_Pcap)
            return true;
        const unsigned index = if_nametoindex(m_Name.c_str());
        if (index == 0)
            return false;
        packet_mreq request{};
        request.mr_ifindex = static_cast<int>(index);
        request.mr_type = PACKET_MR_PROMISC;
        const int option = on ? PACKET_ADD_MEMBERSHIP : PACKET_DROP_MEMBERSHIP;
        if (setsockopt(pcap_fileno(m_Pcap.get()), SOL_PACKET, option, &request, sizeof request) != 0)
            return false;
        m_Promiscuous = on;
        return true;
    }

    // Reads the next frame that may be released now.
    Next NextFrame(FrameView& frame)
    {
        if (m_Failed || m_AtEnd)
            return Next::None;
        if (m_Offline) {
            if (m_PacketFilter == 0)
                return Next::None; // a paused replay keeps its place
            if (!m_HaveHeld && !m_Clock)
                return ReadSource(frame); // released as fast as it is taken
            if (!m_HaveHeld) {
                const Next read = ReadSource(m_Held);
                if (read != Next::Frame)
                    return read;
                m_HaveHeld = true;
            }
            if (m_Clock && !IsDue(m_Held))
                return Next::None;
            frame = m_Held;
            m_HaveHeld = false;
            return Next::Frame;
        }
        for (;;) {
            const Next read = ReadSource(frame);
            if (read != Next::Frame)
                return read;
            if (m_PacketFilter != 0)
                return Next::Frame;
            // Paused: whatever the kernel still held is discarded.
        }
    }

    // Inline only as far as a frame read directly from the file: whatever
    // else comes is read out of line.
    Next ReadSource(FrameView& frame)
    {
        if (!m_Snoop) {
            const DirectRecordReader::Result direct = m_Direct.Next(frame);
            if (direct == DirectRecordReader::Result::Frame) [[likely]]
                return Next::Frame;
            return ReadBeyondDirect(frame, direct);
        }
        return ReadSnoop(frame);
    }

    [[gnu::noinline]] Next ReadSnoop(FrameView& frame)
    {
        std::string text;
        switch (m_Snoop->Next(frame, text)) {
        case SnoopReader::Frame:
            return Next::Frame;
        case SnoopReader::End:
            m_AtEnd = true;
            return Next::None;
        case SnoopReader::Error:
            m_ErrorText = text;
            return Next::Error;
        }
        return ReadBeyondDirect(frame, m_Direct.Next(frame));
    }

    // What the direct reading did not give: its error, or libpcap's next
    // frame.
    [[gnu::noinline]] Next ReadBeyondDirect(FrameView& frame, DirectRecordReader::Result direct)
    {
        switch (direct) {
        case DirectRecordReader::Result::Frame:
            return Next::Frame;
        case DirectRecordReader::Result::Error:
            m_ErrorText = m_Name + ": " + std::strerror(errno);
            return Next::Error;
        case DirectRecordReader::Result::Libpcap:
            break;
        }
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int result = pcap_next_ex(m_Pcap.get(), &header, &data);
        if (result == 1) {
            // A time past 2038 in a pcap file comes back from libpcap negative.
            const std::int64_t seconds = m_UnsignedSeconds
                                             ? static_cast<std::int64_t>(static_cast<std::uint32_t>(header->ts.tv_sec))
                                             : static_cast<std::int64_t>(header->ts.tv_sec);
            SetFrame(frame, data, header->caplen, header->len, seconds, header->ts.tv_usec, m_Nanosecond);
            m_Direct.Resume();
            return Next::Frame;
        }
        if (result == 0)
            return Next::None;
        if (result == PCAP_ERROR_BREAK && m_Offline) {
            m_AtEnd = true;
            return Next::None;
        }
        m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
        return Next::Error;
    }

    bool IsDue(const FrameView& frame)
    {
        const std::uint64_t now = m_Clock->Now();
        const std::int64_t nanoseconds = frame.Nanoseconds();
        if (!m_PaceStarted) {
            m_PaceStarted = true;
            m_ClockStart = now;
            m_FileStart = nanoseconds;
        }
        // Times at both ends of the range (held there when a file's time
        // stamps lie beyond it) are further apart than 64 bits can say: the
        // frame then waits for the longest time there is.
        const std::int64_t offset = SaturatingDifference(nanoseconds, m_FileStart);
        const std::uint64_t elapsed = now - m_ClockStart;
        if (offset <= 0 || static_cast<std::uint64_t>(offset) <= elapsed) {
            ArmTimer(0);
            return true;
        }
        ArmTimer(static_cast<std::uint64_t>(offset) - elapsed);
        return false;
    }

    void ArmTimer(std::uint64_t nanoseconds)
    {
        if (m_Timer.get() < 0)
            return;
        itimerspec setting{};
        setting.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000ULL);
        setting.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000ULL);
        timerfd_settime(m_Timer.get(), 0, &setting, nullptr);
    }

    void UpdateKernelDrops()
    {
        if (m_Offline || !m_Pcap)
            return;
        pcap_stat stats{};
        if (pcap_stats(m_Pcap.get(), &stats) != 0)
            return;
        // The counter is 32 bits wide: its difference modulo 2^32 is the news.
        const std::uint32_t delta = stats.ps_drop - m_LastKernelDrops;
        m_LastKernelDrops = stats.ps_drop;
        m_Drops += delta;
    }

    // A frame's lengths without the check sequence at its end: the bytes
    // of it that were captured are left out, and the original length no
    // longer counts it (the data link adds its own frame check).
    [[gnu::noinline]] void WithoutFrameCheck(std::uint32_t& captured, std::uint32_t& original) const
    {
        original = original > m_FrameCheckBytes ? original - m_FrameCheckBytes : 0;
        captured = std::min(captured, original);
    }

    void CompleteHead(const FrameView* frame)
    {
        const PendingRead read = m_Reads.front();
        m_Reads.pop_front();
        PacketDriverArea& area = *read.m_Area;
        std::uint32_t length = 0;
        if (frame) {
            std::uint32_t captured = frame->m_CapturedLength;
            std::uint32_t original = frame->m_OriginalLength;
            if (m_FrameCheckBytes != 0) [[unlikely]]
                WithoutFrameCheck(captured, original);
            const std::uint32_t capacity = std::min(area.m_DataSize, kPacketDataSize);
            length = std::min(captured, capacity);
            if (length != 0)
                std::memcpy(area.m_FrameData, frame->m_Data, length);
            ++m_Passed;
            area.m_Status = kNdisStatusSuccess;
            if (m_Snoop) {
                m_Drops = frame->m_CumulativeDrops;
                area.m_SequenceNumber = m_Passed + m_Drops;
            } else if (m_Passed == 1) {
                // The receiver counts no gap before the first frame: the
                // frames the kernel lost before it show in the gap to the
                // second one.
                area.m_SequenceNumber = 1;
            } else {
                area.m_SequenceNumber = m_Passed + m_Drops;
            }
            area.m_TimeStamp = frame->m_FileTime;
            area.m_FrameLength = length;
            area.m_OriginalLength = std::max(original, length);
        } else {
            area.m_Status = kNdisStatusFailure;
            area.m_FrameLength = 0;
            area.m_OriginalLength = 0;
        }
        const std::uint32_t transferred = static_cast<std::uint32_t>(offsetof(PacketDriverArea, m_FrameData)) + length;
        if (read.m_ByteCount)
            *read.m_ByteCount = transferred;
        read.m_Overlapped->m_BytesTransferred = transferred;
        read.m_Overlapped->m_State = PacketOverlapped::Completed;
    }

    // The source failed: the next read reports it once; afterwards the
    // handle stays quiet (its descriptor leaves the poll).
    void Fail()
    {
        m_Failed = true;
        if (m_SourceFd >= 0) {
            epoll_ctl(m_Epoll.get(), EPOLL_CTL_DEL, m_SourceFd, nullptr);
            m_SourceFd = -1;
        }
        ResetReady();
    }

    void SetReady()
    {
        // The event is written only when it changes, not at every batch.
        if (!m_ReadySet) {
            m_Ready.Set();
            m_ReadySet = true;
        }
    }

    void ResetReady()
    {
        m_Ready.Reset();
        m_ReadySet = false;
    }

    // Fills pending reads in order until `target` has completed or no frame
    // can be had. True when target completed.
    bool Pump(PacketOverlapped* target)
    {
        while (!m_Reads.empty() && target->m_State == PacketOverlapped::Pending) {
            if (m_BatchCount >= kServiceBatch) {
                // The batch is over; frames may remain, so the descriptor
                // stays readable and the caller comes back after its messages.
                m_BatchCount = 0;
                SetReady();
                return false;
            }
            if (m_BatchCount == 0)
                UpdateKernelDrops();
            FrameView frame;
            switch (NextFrame(frame)) {
            case Next::Frame:
                CompleteHead(&frame);
                ++m_BatchCount;
                break;
            case Next::None:
                m_BatchCount = 0;
                ResetReady();
                return false;
            case Next::Error:
                CompleteHead(nullptr);
                Fail();
                break;
            }
        }
        return target->m_State == PacketOverlapped::Completed;
    }

    // Discards every frame the source holds now.
    void Drain()
    {
        FrameView frame;
        for (int i = 0; i < 1'000'000; ++i) {
            if (ReadSource(frame) != Next::Frame)
                break;
        }
    }

    std::uint32_t SetPacketFilter(std::uint32_t filter)
    {
        const bool resuming = m_PacketFilter == 0 && filter != 0;
        if (m_Offline) {
            // A file's frames are what was captured: any non-zero filter
            // releases them, 0 pauses the replay where it stands.
            m_PacketFilter = filter;
            if (filter != 0)
                SetReady();
            return kNdisStatusSuccess;
        }
        bpf_program program{};
        if (filter == 0) {
            static bpf_insn rejectAll[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
            program.bf_len = 1;
            program.bf_insns = rejectAll;
            if (pcap_setfilter(m_Pcap.get(), &program) != 0) {
                m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
                return kNdisStatusFailure;
            }
            if (m_Promiscuous)
                SetPromiscuous(false);
            m_PacketFilter = 0;
            return kNdisStatusSuccess;
        }
        std::string expression;
        if ((filter & kPacketTypePromiscuous) == 0) {
            if (m_Dlt != DLT_EN10MB)
                return kNdisStatusNotSupported;
            if (filter & kPacketTypeDirected) {
                std::uint8_t address[6] = {};
                if (!HardwareAddress(address))
                    return kNdisStatusFailure;
                char text[64];
                std::snprintf(text, sizeof text, "ether dst %02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1],
                              address[2], address[3], address[4], address[5]);
                expression = text;
            }
            if (filter & kPacketTypeBroadcast)
                expression += expression.empty() ? "ether broadcast" : " or ether broadcast";
            if (expression.empty())
                expression = "less 0 and greater 1"; // nothing of what was asked can be matched
        }
        if (pcap_compile(m_Pcap.get(), &program, expression.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
            m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
            return kNdisStatusInvalidData;
        }
        if (resuming)
            Drain(); // the paused backlog is never passed on
        const int set = pcap_setfilter(m_Pcap.get(), &program);
        pcap_freecode(&program);
        if (set != 0) {
            m_ErrorText = m_Name + ": " + pcap_geterr(m_Pcap.get());
            return kNdisStatusFailure;
        }
        const bool promiscuous = (filter & kPacketTypePromiscuous) != 0;
        if (promiscuous != m_Promiscuous && !SetPromiscuous(promiscuous)) {
            m_ErrorText = m_Name + ": promiscuous mode: " + std::strerror(errno);
            return kNdisStatusFailure;
        }
        m_PacketFilter = filter;
        if (resuming) {
            SetReady();
            m_BatchCount = 0;
        }
        return kNdisStatusSuccess;
    }

    bool HardwareAddress(std::uint8_t (&address)[6]);
    int Medium() const;
    // Link speed in Mb/s; 0 when unknown.
    std::uint64_t LinkSpeedMbps();
    std::string DriverName();
    std::uint32_t Query(NdisRequest& request);


    std::uint32_t Set(NdisRequest& request)
    {
        if (request.m_Oid != kOidGenCurrentPacketFilter)
            return kNdisStatusNotSupported;
        if (request.m_InformationBufferLength < sizeof(std::uint32_t) || !request.m_InformationBuffer) {
            request.m_BytesNeeded = sizeof(std::uint32_t);
            return kNdisStatusInvalidLength;
        }
        std::uint32_t filter = 0;
        std::memcpy(&filter, request.m_InformationBuffer, sizeof filter);
        const std::uint32_t status = SetPacketFilter(filter);
        if (status == kNdisStatusSuccess)
            request.m_BytesWritten = sizeof filter;
        return status;
    }
};

// Opens a capture file ("-": the standard input) or a live interface as
// the adapter. False with the driver's last error set.
bool OpenOffline(DriverAdapter& adapter, const std::string& path);
bool OpenLive(DriverAdapter& adapter, const std::string& name);

// Whether frames of a capture file with this link type reach the engine as
// the frames of the medium the driver reports for it. Files whose frames
// have another layout (PPP and the other serial links, cooked and raw IP
// captures, loopback, 802.11, LocalTalk) are refused when opened: their
// frames would be read as Ethernet or named after another link. The media
// without a packet filter (FDDI, ARCNET, ATM, IrDA) open, and their adapter
// refuses to start.
bool IsFileLinkTypeAccepted(int dlt);

// The link type of an adapter's frames in words: `link type 10 "FDDI"`, or
// for a snoop file `snoop link type 8 "FDDI"`; empty for a live adapter.
std::string LinkTypeText(const DriverAdapter& adapter);

} // namespace platform::detail
