// The packet driver on libpcap, and the offline adapter on pcap/pcapng files
// (libpcap) and snoop version 2 files (a reader of our own).
#include "platform/PacketDriver.h"

#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/DateTime.h"
#include "platform/EventObject.h"

namespace platform {

namespace {

thread_local std::uint32_t t_LastError = 0;
thread_local std::string t_LastErrorText;

void SetLastError(int code, std::string text = std::string())
{
    t_LastError = static_cast<std::uint32_t>(code);
    t_LastErrorText = std::move(text);
}

constexpr std::string_view kFilePrefix = "file:";
constexpr std::uint32_t kEthernetHeaderLength = 14;
// Longest snoop record body the reader accepts.
constexpr std::uint32_t kMaxSnoopRecordBody = 1u << 20;

std::mutex g_SettingsMutex;
int g_BufferSize = 8 * 1024 * 1024;
std::shared_ptr<PacketClock> g_ReplayClock;

class MonotonicClock : public PacketClock {
public:
    std::uint64_t Now() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
    }
};

// A descriptor closed on destruction.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_Fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void Reset(int fd = -1)
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
        m_Fd = fd;
    }
    int get() const { return m_Fd; }

private:
    int m_Fd = -1;
};

struct PcapCloser {
    void operator()(pcap_t* p) const { pcap_close(p); }
};
using PcapPtr = std::unique_ptr<pcap_t, PcapCloser>;

// File time of seconds and nanoseconds since 1970 (0 before 1601).
std::uint64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    const std::int64_t ticks = seconds * kTicksPerSecond + nanoseconds / 100 + static_cast<std::int64_t>(kUnixEpochFileTime);
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

// One frame as a source hands it over; the data stay valid until the
// source's next call.
struct FrameView {
    const std::uint8_t* m_Data = nullptr;
    std::uint32_t m_CapturedLength = 0;
    std::uint32_t m_OriginalLength = 0;
    std::uint64_t m_FileTime = 0;
    // Nanoseconds since 1970, for pacing.
    std::int64_t m_Nanoseconds = 0;
    // Cumulative drops the file recorded (snoop), 0 otherwise.
    std::uint32_t m_CumulativeDrops = 0;
};

std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Reads snoop version 2 files: a 16-byte header, then records of a 24-byte
// head (original length, included length, record length, cumulative drops,
// seconds, microseconds; all big-endian) and the record body.
class SnoopReader {
public:
    enum Result { Frame = 1, End = 0, Error = -1 };

    // False with the reason in errorText.
    bool Open(const std::string& path, std::string& errorText)
    {
        m_File.open(path, std::ios::binary);
        if (!m_File) {
            errorText = path + ": " + std::strerror(errno);
            return false;
        }
        std::uint8_t header[16];
        if (!ReadExactly(header, sizeof header)) {
            errorText = path + ": truncated snoop file header";
            return false;
        }
        if (std::memcmp(header, "snoop\0\0\0", 8) != 0) {
            errorText = path + ": not a snoop file";
            return false;
        }
        const std::uint32_t version = ReadBigEndian32(header + 8);
        if (version != 2) {
            errorText = path + ": unsupported snoop version " + std::to_string(version);
            return false;
        }
        m_LinkType = ReadBigEndian32(header + 12);
        m_Path = path;
        return true;
    }

    // The snoop link type as a libpcap link type (-1 when there is none).
    int GetDlt() const
    {
        switch (m_LinkType) {
        case 0: // IEEE 802.3
        case 4: // Ethernet
            return DLT_EN10MB;
        case 2:
            return DLT_IEEE802;
        case 8:
            return DLT_FDDI;
        default:
            return -1;
        }
    }

    Result Next(FrameView& frame, std::string& errorText)
    {
        std::uint8_t head[24];
        const std::size_t got = ReadSome(head, sizeof head);
        if (got == 0 && m_File.eof())
            return End;
        if (got != sizeof head) {
            errorText = m_Path + ": truncated snoop record header";
            return Error;
        }
        const std::uint32_t original = ReadBigEndian32(head);
        const std::uint32_t included = ReadBigEndian32(head + 4);
        const std::uint32_t recordLength = ReadBigEndian32(head + 8);
        const std::uint32_t drops = ReadBigEndian32(head + 12);
        const std::uint32_t seconds = ReadBigEndian32(head + 16);
        const std::uint32_t microseconds = ReadBigEndian32(head + 20);
        if (recordLength < sizeof head) {
            errorText = m_Path + ": snoop record length " + std::to_string(recordLength) + " is below 24";
            return Error;
        }
        const std::uint32_t body = recordLength - static_cast<std::uint32_t>(sizeof head);
        if (included > body) {
            errorText = m_Path + ": snoop included length " + std::to_string(included) +
                        " exceeds its record length " + std::to_string(recordLength);
            return Error;
        }
        if (body > kMaxSnoopRecordBody) {
            errorText = m_Path + ": snoop record length " + std::to_string(recordLength) + " is too large";
            return Error;
        }
        if (microseconds >= 1'000'000) {
            errorText = m_Path + ": snoop record microseconds " + std::to_string(microseconds) + " out of range";
            return Error;
        }
        m_Buffer.resize(body);
        if (body != 0 && !ReadExactly(m_Buffer.data(), body)) {
            errorText = m_Path + ": truncated snoop record";
            return Error;
        }
        frame.m_Data = m_Buffer.data();
        frame.m_CapturedLength = included;
        // The original length counts the frame check sequence.
        frame.m_OriginalLength = std::max(included, original >= 4 ? original - 4 : original);
        frame.m_Nanoseconds = static_cast<std::int64_t>(seconds) * 1'000'000'000LL + microseconds * 1000LL;
        frame.m_FileTime = UnixToFileTime(seconds, static_cast<std::int64_t>(microseconds) * 1000);
        frame.m_CumulativeDrops = drops;
        return Frame;
    }

private:
    std::size_t ReadSome(std::uint8_t* to, std::size_t count)
    {
        m_File.read(reinterpret_cast<char*>(to), static_cast<std::streamsize>(count));
        return static_cast<std::size_t>(m_File.gcount());
    }
    bool ReadExactly(std::uint8_t* to, std::size_t count) { return ReadSome(to, count) == count; }

    std::ifstream m_File;
    std::string m_Path;
    std::uint32_t m_LinkType = 0;
    std::vector<std::uint8_t> m_Buffer;
};

struct PendingRead {
    PacketDriverArea* m_Area;
    std::uint32_t* m_ByteCount;
    PacketOverlapped* m_Overlapped;
};

// What one handle stands for.
class DriverAdapter {
public:
    enum class Next { Frame, None, Error };

    bool m_Offline = false;
    std::string m_Name; // interface name or file path
    PcapPtr m_Pcap;
    std::unique_ptr<SnoopReader> m_Snoop;
    int m_Dlt = -1;
    bool m_Nanosecond = false;
    Fd m_Epoll;
    EventObject m_Ready;
    Fd m_Timer;     // offline pacing
    Fd m_Socket;    // interface queries, made in the opener's network namespace
    int m_SourceFd = -1; // libpcap's descriptor in the epoll set
    std::deque<PendingRead> m_Reads;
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

    Next ReadSource(FrameView& frame)
    {
        if (m_Snoop) {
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
        }
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int result = pcap_next_ex(m_Pcap.get(), &header, &data);
        if (result == 1) {
            const std::int64_t fraction = header->ts.tv_usec;
            const std::int64_t nanoseconds = m_Nanosecond ? fraction : fraction * 1000;
            frame.m_Data = data;
            frame.m_CapturedLength = header->caplen;
            frame.m_OriginalLength = std::max(header->len, header->caplen);
            frame.m_Nanoseconds = static_cast<std::int64_t>(header->ts.tv_sec) * 1'000'000'000LL + nanoseconds;
            frame.m_FileTime = UnixToFileTime(header->ts.tv_sec, nanoseconds);
            frame.m_CumulativeDrops = 0;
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
        if (!m_PaceStarted) {
            m_PaceStarted = true;
            m_ClockStart = now;
            m_FileStart = frame.m_Nanoseconds;
        }
        const std::int64_t offset = frame.m_Nanoseconds - m_FileStart;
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

    void CompleteHead(const FrameView* frame)
    {
        const PendingRead read = m_Reads.front();
        m_Reads.pop_front();
        PacketDriverArea& area = *read.m_Area;
        std::uint32_t length = 0;
        if (frame) {
            const std::uint32_t capacity = std::min(area.m_DataSize, kPacketDataSize);
            length = std::min(frame->m_CapturedLength, capacity);
            if (length != 0)
                std::memcpy(area.m_FrameData, frame->m_Data, length);
            ++m_Passed;
            if (m_Snoop)
                m_Drops = frame->m_CumulativeDrops;
            area.m_Status = kNdisStatusSuccess;
            area.m_SequenceNumber = m_Passed + m_Drops;
            area.m_TimeStamp = frame->m_FileTime;
            area.m_FrameLength = length;
            area.m_OriginalLength = std::max(frame->m_OriginalLength, length);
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
        m_Ready.Reset();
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
                m_Ready.Set();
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
                m_Ready.Reset();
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
                m_Ready.Set();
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
            m_Ready.Set();
            m_BatchCount = 0;
        }
        return kNdisStatusSuccess;
    }

    bool HardwareAddress(std::uint8_t (&address)[6])
    {
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
        if (ioctl(m_Socket.get(), SIOCGIFHWADDR, &request) != 0)
            return false;
        std::memcpy(address, request.ifr_hwaddr.sa_data, 6);
        return true;
    }

    int Medium() const
    {
        switch (m_Dlt) {
        case DLT_EN10MB:
            return 0;
        case DLT_IEEE802:
            return 1;
        case DLT_FDDI:
            return 2;
        case DLT_PPP:
        case DLT_PPP_SERIAL:
        case DLT_PPP_ETHER:
        case DLT_C_HDLC:
        case DLT_FRELAY:
            return 3;
        case DLT_LTALK:
            return 4;
        case DLT_ARCNET:
            return 6;
        case DLT_ARCNET_LINUX:
            return 7;
        case DLT_SUNATM:
        case DLT_ATM_RFC1483:
            return 8;
        case DLT_LINUX_IRDA:
            return 10;
        default:
            return -1;
        }
    }

    // Link speed in Mb/s; 0 when unknown.
    std::uint64_t LinkSpeedMbps()
    {
        ethtool_cmd command{};
        command.cmd = ETHTOOL_GSET;
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
        request.ifr_data = reinterpret_cast<char*>(&command);
        if (ioctl(m_Socket.get(), SIOCETHTOOL, &request) == 0) {
            const std::uint32_t speed = ethtool_cmd_speed(&command);
            if (speed != 0 && speed != static_cast<std::uint32_t>(SPEED_UNKNOWN))
                return speed;
        }
        std::ifstream file("/sys/class/net/" + m_Name + "/speed");
        long long speed = -1;
        if (file >> speed && speed > 0)
            return static_cast<std::uint64_t>(speed);
        return 0;
    }

    std::string DriverName()
    {
        ethtool_drvinfo info{};
        info.cmd = ETHTOOL_GDRVINFO;
        ifreq request{};
        std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", m_Name.c_str());
        request.ifr_data = reinterpret_cast<char*>(&info);
        if (ioctl(m_Socket.get(), SIOCETHTOOL, &request) != 0)
            return std::string();
        info.driver[sizeof info.driver - 1] = '\0';
        return info.driver;
    }

    std::uint32_t Query(NdisRequest& request)
    {
        auto answer = [&request](const void* data, std::uint32_t length) {
            if (request.m_InformationBufferLength < length || (length != 0 && !request.m_InformationBuffer)) {
                request.m_BytesNeeded = length;
                return kNdisStatusBufferTooShort;
            }
            if (length != 0)
                std::memcpy(request.m_InformationBuffer, data, length);
            request.m_BytesWritten = length;
            return kNdisStatusSuccess;
        };
        switch (request.m_Oid) {
        case kOidGenMediaInUse: {
            const std::uint32_t medium = static_cast<std::uint32_t>(Medium());
            if (Medium() < 0)
                return kNdisStatusUnsupportedMedia;
            return answer(&medium, sizeof medium);
        }
        case kOid8023CurrentAddress:
        case kOid8025CurrentAddress:
        case kOidFddiLongCurrentAddress:
        case kOidWanCurrentAddress: {
            std::uint8_t address[6] = {};
            if (!m_Offline && !HardwareAddress(address))
                return kNdisStatusFailure;
            return answer(address, sizeof address);
        }
        case kOidGenLinkSpeed: {
            const std::uint64_t mbps = m_Offline ? 10 : LinkSpeedMbps();
            if (mbps == 0)
                return kNdisStatusNotSupported;
            const std::uint64_t units = mbps * 10'000; // 100 bit/s units
            if (request.m_InformationBufferLength >= sizeof(std::uint64_t))
                return answer(&units, sizeof units);
            if (units > 0xFFFFFFFFULL) {
                request.m_BytesNeeded = sizeof(std::uint64_t);
                return kNdisStatusBufferTooShort;
            }
            const std::uint32_t narrow = static_cast<std::uint32_t>(units);
            return answer(&narrow, sizeof narrow);
        }
        case kOidGenMaximumTotalSize: {
            std::uint32_t size = 1500 + kEthernetHeaderLength;
            if (!m_Offline) {
                ifreq ifr{};
                std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", m_Name.c_str());
                if (ioctl(m_Socket.get(), SIOCGIFMTU, &ifr) != 0)
                    return kNdisStatusFailure;
                size = static_cast<std::uint32_t>(ifr.ifr_mtu) + kEthernetHeaderLength;
            }
            return answer(&size, sizeof size);
        }
        case kOidGenVendorDescription: {
            std::string text = m_Offline ? std::string("Capture file") : DriverName();
            if (text.empty())
                text = "Unknown";
            if (request.m_InformationBufferLength == 0 || !request.m_InformationBuffer) {
                request.m_BytesNeeded = static_cast<std::uint32_t>(text.size() + 1);
                return kNdisStatusBufferTooShort;
            }
            const std::size_t length = std::min<std::size_t>(text.size(), request.m_InformationBufferLength - 1);
            std::memcpy(request.m_InformationBuffer, text.data(), length);
            static_cast<char*>(request.m_InformationBuffer)[length] = '\0';
            request.m_BytesWritten = static_cast<std::uint32_t>(length + 1);
            return kNdisStatusSuccess;
        }
        case kOidGenCurrentPacketFilter:
            return answer(&m_PacketFilter, sizeof m_PacketFilter);
        default:
            return kNdisStatusNotSupported;
        }
    }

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

std::mutex g_HandlesMutex;
std::map<int, std::shared_ptr<DriverAdapter>> g_Handles;
int g_NextHandle = 1;

std::shared_ptr<DriverAdapter> Find(int handle)
{
    std::lock_guard lock(g_HandlesMutex);
    const auto it = g_Handles.find(handle);
    return it == g_Handles.end() ? nullptr : it->second;
}

bool AddToEpoll(int epoll, int fd)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

int PcapErrorToErrno(int result)
{
    switch (result) {
    case PCAP_ERROR_NO_SUCH_DEVICE:
        return ENODEV;
    case PCAP_ERROR_PERM_DENIED:
        return EPERM;
    case PCAP_ERROR_IFACE_NOT_UP:
        return ENETDOWN;
    default:
        return EIO;
    }
}

bool OpenOffline(DriverAdapter& adapter, const std::string& path)
{
    adapter.m_Offline = true;
    adapter.m_Name = path;
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) {
            const int code = errno ? errno : ENOENT;
            SetLastError(code, path + ": " + std::strerror(code));
            return false;
        }
        char magic[8] = {};
        probe.read(magic, sizeof magic);
        if (probe.gcount() == 8 && std::memcmp(magic, "snoop\0\0\0", 8) == 0) {
            adapter.m_Snoop = std::make_unique<SnoopReader>();
            std::string text;
            if (!adapter.m_Snoop->Open(path, text)) {
                SetLastError(EINVAL, text);
                return false;
            }
            adapter.m_Dlt = adapter.m_Snoop->GetDlt();
        }
    }
    if (!adapter.m_Snoop) {
        char errorBuffer[PCAP_ERRBUF_SIZE] = {};
        adapter.m_Pcap.reset(pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO,
                                                                     errorBuffer));
        if (!adapter.m_Pcap) {
            SetLastError(EINVAL, errorBuffer);
            return false;
        }
        adapter.m_Nanosecond = pcap_get_tstamp_precision(adapter.m_Pcap.get()) == PCAP_TSTAMP_PRECISION_NANO;
        adapter.m_Dlt = pcap_datalink(adapter.m_Pcap.get());
    }
    adapter.m_Timer.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (adapter.m_Timer.get() < 0 || !AddToEpoll(adapter.m_Epoll.get(), adapter.m_Timer.get())) {
        SetLastError(errno, std::string("timerfd: ") + std::strerror(errno));
        return false;
    }
    {
        std::lock_guard lock(g_SettingsMutex);
        adapter.m_Clock = g_ReplayClock;
    }
    return true;
}

bool OpenLive(DriverAdapter& adapter, const std::string& name)
{
    adapter.m_Name = name;
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    adapter.m_Pcap.reset(pcap_create(name.c_str(), errorBuffer));
    if (!adapter.m_Pcap) {
        SetLastError(ENODEV, errorBuffer);
        return false;
    }
    pcap_t* p = adapter.m_Pcap.get();
    int bufferSize;
    {
        std::lock_guard lock(g_SettingsMutex);
        bufferSize = g_BufferSize;
    }
    pcap_set_snaplen(p, static_cast<int>(kPacketDataSize));
    pcap_set_promisc(p, 0);
    pcap_set_immediate_mode(p, 1);
    pcap_set_buffer_size(p, bufferSize);
    adapter.m_Nanosecond = pcap_set_tstamp_precision(p, PCAP_TSTAMP_PRECISION_NANO) == 0;
    if (!adapter.m_Nanosecond)
        pcap_set_tstamp_precision(p, PCAP_TSTAMP_PRECISION_MICRO);
    const int activated = pcap_activate(p);
    if (activated < 0) {
        SetLastError(PcapErrorToErrno(activated), name + ": " + pcap_geterr(p));
        return false;
    }
    adapter.m_Nanosecond = pcap_get_tstamp_precision(p) == PCAP_TSTAMP_PRECISION_NANO;
    adapter.m_Dlt = pcap_datalink(p);
    // Capture stays off (filter 0) until the owner sets a packet filter.
    if (adapter.SetPacketFilter(0) != kNdisStatusSuccess || pcap_setdirection(p, PCAP_D_INOUT) != 0) {
        SetLastError(EIO, name + ": " + pcap_geterr(p));
        return false;
    }
    if (pcap_setnonblock(p, 1, errorBuffer) != 0) {
        SetLastError(EIO, errorBuffer);
        return false;
    }
    const int fd = pcap_get_selectable_fd(p);
    if (fd < 0 || !AddToEpoll(adapter.m_Epoll.get(), fd)) {
        SetLastError(EIO, name + ": no selectable descriptor");
        return false;
    }
    adapter.m_SourceFd = fd;
    adapter.m_Socket.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (adapter.m_Socket.get() < 0) {
        SetLastError(errno, std::string("socket: ") + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

std::shared_ptr<PacketClock> GetMonotonicPacketClock()
{
    static const auto clock = std::make_shared<MonotonicClock>();
    return clock;
}

int W32N_OpenAdapterA(const char* deviceName)
{
    if (!deviceName || !*deviceName) {
        SetLastError(EINVAL, "no device name");
        return -1;
    }
    const std::string name(deviceName);
    std::shared_ptr<DriverAdapter> adapter;
    try {
        adapter = std::make_shared<DriverAdapter>();
    } catch (const std::system_error& error) {
        SetLastError(error.code().value(), error.what());
        return -1;
    }
    adapter->m_Epoll.Reset(epoll_create1(EPOLL_CLOEXEC));
    if (adapter->m_Epoll.get() < 0 || !AddToEpoll(adapter->m_Epoll.get(), adapter->m_Ready.fd())) {
        SetLastError(errno, std::string("epoll: ") + std::strerror(errno));
        return -1;
    }
    const bool opened = name.starts_with(kFilePrefix) ? OpenOffline(*adapter, name.substr(kFilePrefix.size()))
                                                      : OpenLive(*adapter, name);
    if (!opened)
        return -1;
    std::lock_guard lock(g_HandlesMutex);
    const int handle = g_NextHandle++;
    if (g_NextHandle <= 0)
        g_NextHandle = 1;
    g_Handles.emplace(handle, std::move(adapter));
    SetLastError(0);
    return handle;
}

std::uint8_t W32N_CloseAdapter(int handle)
{
    std::shared_ptr<DriverAdapter> adapter;
    {
        std::lock_guard lock(g_HandlesMutex);
        const auto it = g_Handles.find(handle);
        if (it == g_Handles.end()) {
            SetLastError(EBADF, "unknown adapter handle");
            return 1;
        }
        adapter = std::move(it->second);
        g_Handles.erase(it);
    }
    for (const PendingRead& read : adapter->m_Reads)
        read.m_Overlapped->m_State = PacketOverlapped::Idle;
    adapter->m_Reads.clear();
    return 0;
}

std::uint32_t W32N_MakeNdisRequest(int handle, NdisRequestBlock& block, void* /*overlapped*/, int /*wait*/)
{
    const auto adapter = Find(handle);
    if (!adapter)
        return kNdisStatusAdapterNotOpen;
    NdisRequest& request = block.m_Request;
    request.m_BytesWritten = 0;
    request.m_BytesNeeded = 0;
    switch (request.m_RequestType) {
    case kNdisRequestQueryInformation:
        return adapter->Query(request);
    case kNdisRequestSetInformation:
        return adapter->Set(request);
    default:
        return kNdisStatusNotSupported;
    }
}

std::uint32_t W32N_PacketRead(int handle, PacketDriverArea* area, std::uint32_t* byteCount,
                              PacketOverlapped* overlapped, int /*flags*/)
{
    const auto adapter = Find(handle);
    if (!adapter) {
        SetLastError(EBADF, "unknown adapter handle");
        return 1;
    }
    if (!area || !overlapped) {
        SetLastError(EINVAL, "no receive slot");
        return 1;
    }
    if (overlapped->m_State == PacketOverlapped::Pending) {
        auto& reads = adapter->m_Reads;
        reads.erase(std::remove_if(reads.begin(), reads.end(),
                                   [overlapped](const PendingRead& read) { return read.m_Overlapped == overlapped; }),
                    reads.end());
    }
    overlapped->m_State = PacketOverlapped::Pending;
    overlapped->m_BytesTransferred = 0;
    adapter->m_Reads.push_back({area, byteCount, overlapped});
    return 0;
}

std::uint32_t W32N_GetLastError()
{
    return t_LastError;
}

std::string W32N_GetLastErrorText()
{
    return t_LastErrorText;
}

bool GetOverlappedResult(int handle, PacketOverlapped* overlapped, std::uint32_t* byteCount, bool /*wait*/)
{
    if (!overlapped) {
        errno = EINVAL;
        return false;
    }
    const auto adapter = Find(handle);
    if (!adapter) {
        errno = EBADF;
        return false;
    }
    if (overlapped->m_State == PacketOverlapped::Pending)
        adapter->Pump(overlapped);
    if (overlapped->m_State == PacketOverlapped::Completed) {
        if (byteCount)
            *byteCount = overlapped->m_BytesTransferred;
        return true;
    }
    errno = kErrorIoIncomplete;
    return false;
}

bool CancelIo(int handle)
{
    const auto adapter = Find(handle);
    if (!adapter)
        return false;
    for (const PendingRead& read : adapter->m_Reads)
        read.m_Overlapped->m_State = PacketOverlapped::Idle;
    adapter->m_Reads.clear();
    return true;
}

int W32N_GetSelectableFd(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_Epoll.get() : -1;
}

std::string W32N_GetAdapterErrorText(int handle)
{
    const auto adapter = Find(handle);
    return adapter ? adapter->m_ErrorText : std::string();
}

bool W32N_IsAtEnd(int handle)
{
    const auto adapter = Find(handle);
    return adapter && adapter->m_Offline && (adapter->m_AtEnd || adapter->m_Failed) && !adapter->m_HaveHeld;
}

void SetPacketDriverBufferSize(int bytes)
{
    std::lock_guard lock(g_SettingsMutex);
    g_BufferSize = bytes;
}

void SetOfflineReplayClock(std::shared_ptr<PacketClock> clock)
{
    std::lock_guard lock(g_SettingsMutex);
    g_ReplayClock = std::move(clock);
}

bool SetOfflineReplayClock(int handle, std::shared_ptr<PacketClock> clock)
{
    const auto adapter = Find(handle);
    if (!adapter || !adapter->m_Offline)
        return false;
    adapter->m_Clock = std::move(clock);
    adapter->m_PaceStarted = false;
    return true;
}

} // namespace platform
