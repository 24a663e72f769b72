// What the files of the packet driver share: the last error, the settings,
// descriptors, time stamp arithmetic and the frame a source hands over.
#pragma once

#include "platform/PacketDriver.h"

#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_packet.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/DateTime.h"

namespace platform::detail {

// Records the driver's last error for the calling thread.
void SetLastError(int code, std::string text = std::string());

inline constexpr std::uint32_t kEthernetHeaderLength = 14;
// Longest snoop record body the reader accepts.
inline constexpr std::uint32_t kMaxSnoopRecordBody = 1u << 20;
// Buffer of the stream libpcap reads a capture file through.
inline constexpr std::size_t kStreamBufferSize = 64 * 1024;

// The settings the next opened adapter takes.
extern std::mutex g_SettingsMutex;
extern int g_BufferSize;
extern int g_BlockTimeout;
extern std::shared_ptr<PacketClock> g_ReplayClock;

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
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int fd = m_Fd;
        m_Fd = -1;
        return fd;
    }

private:
    int m_Fd = -1;
};

struct PcapCloser {
    void operator()(pcap_t* p) const { pcap_close(p); }
};
using PcapPtr = std::unique_ptr<pcap_t, PcapCloser>;

// The 64-bit value nearest to `exact`. A damaged record, or a large time
// offset of a pcapng interface, may carry seconds that no 64-bit count of
// nanoseconds or ticks can hold; such a time stamp becomes the latest (or
// earliest) time there is, and its frame is still handed on.
inline std::int64_t Saturate(__int128 exact)
{
    if (exact > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (exact < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(exact);
}

// value x factor + addend, held at the nearer end of the 64-bit range.
inline std::int64_t SaturatingMultiplyAdd(std::int64_t value, std::int64_t factor, std::int64_t addend)
{
    return Saturate(static_cast<__int128>(value) * factor + addend);
}

// a - b, held at the nearer end of the 64-bit range.
inline std::int64_t SaturatingDifference(std::int64_t a, std::int64_t b)
{
    return Saturate(static_cast<__int128>(a) - b);
}

// Nanoseconds since 1970 of seconds and nanoseconds since 1970, held at the
// ends of the 64-bit range.
inline std::int64_t UnixToNanoseconds(std::int64_t seconds, std::int64_t nanoseconds)
{
    return SaturatingMultiplyAdd(seconds, 1'000'000'000, nanoseconds);
}

// File time of seconds and nanoseconds since 1970 (0 before 1601; the
// largest time that breaks down into a date, 2^63 - 1, for what lies beyond).
inline std::uint64_t UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds)
{
    // The usual fraction is not negative and divides without a sign.
    const std::int64_t hundreds =
        nanoseconds >= 0 ? static_cast<std::int64_t>(static_cast<std::uint64_t>(nanoseconds) / 100) : nanoseconds / 100;
    // |hundreds| < 2^57 and the epoch < 2^57: their sum cannot overflow.
    const std::int64_t ticks =
        SaturatingMultiplyAdd(seconds, kTicksPerSecond, hundreds + static_cast<std::int64_t>(kUnixEpochFileTime));
    return ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks);
}

// One frame as a source hands it over; the data stay valid until the
// source's next call.
struct FrameView {
    const std::uint8_t* m_Data = nullptr;
    std::uint32_t m_CapturedLength = 0;
    std::uint32_t m_OriginalLength = 0;
    std::uint64_t m_FileTime = 0;
    // Seconds and nanoseconds since 1970, for pacing: only a paced replay
    // needs their sum, so it is made when asked for rather than per frame.
    std::int64_t m_Seconds = 0;
    std::int64_t m_Fraction = 0;
    // Cumulative drops the file recorded (snoop), 0 otherwise.
    std::uint32_t m_CumulativeDrops = 0;

    // Nanoseconds since 1970.
    std::int64_t Nanoseconds() const { return UnixToNanoseconds(m_Seconds, m_Fraction); }
};

inline std::uint32_t ReadBigEndian32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// The frame view of a record with libpcap's header values: seconds and
// fraction as libpcap reports them (the fraction in nanoseconds when
// `nanosecond`, microseconds otherwise).
inline void SetFrame(FrameView& frame, const std::uint8_t* data, std::uint32_t capturedLength, std::uint32_t length,
              std::int64_t seconds, std::int64_t fraction, bool nanosecond)
{
    // libpcap passes on whatever fraction a record holds, within a second or not.
    const std::int64_t nanoseconds = nanosecond ? fraction : SaturatingMultiplyAdd(fraction, 1000, 0);
    frame.m_Data = data;
    frame.m_CapturedLength = capturedLength;
    frame.m_OriginalLength = std::max(length, capturedLength);
    frame.m_Seconds = seconds;
    frame.m_Fraction = nanoseconds;
    frame.m_FileTime = UnixToFileTime(seconds, nanoseconds);
    frame.m_CumulativeDrops = 0;
}

inline std::uint32_t Load32(const std::uint8_t* p)
{
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

inline std::uint16_t Load16(const std::uint8_t* p)
{
    std::uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Adds a descriptor to an epoll set for reading.
bool AddToEpoll(int epoll, int fd);

} // namespace platform::detail
