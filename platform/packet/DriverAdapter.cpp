// Opening an adapter: a capture file (pcap, pcapng or snoop) or a live
// interface on libpcap.
#include "platform/packet/DriverAdapter.h"

namespace platform::detail {

bool AddToEpoll(int epoll, int fd)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) == 0;
}

namespace {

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

// A capture file opened once, with its first bytes looked at. A pipe, a
// FIFO or the standard input cannot be read twice: its stream gives back
// the bytes looked at before it goes on reading the descriptor. A regular
// file is read from its own descriptor, positioned back where it stood.
struct CaptureStream {
    std::FILE* m_Stream = nullptr;
    std::uint8_t m_Magic[8] = {};
    std::size_t m_MagicLength = 0;
    // A regular file read from its first byte: it may also be read at
    // offsets (the direct reading).
    bool m_WholeRegularFile = false;
};

// The state of a stream over a descriptor that has already been read from.
struct ReplayedDescriptor {
    int m_Fd = -1;
    std::uint8_t m_Head[8] = {};
    std::size_t m_HeadLength = 0;
    std::size_t m_HeadGiven = 0;
};

ssize_t ReadReplayedDescriptor(void* cookie, char* to, std::size_t count)
{
    auto& source = *static_cast<ReplayedDescriptor*>(cookie);
    if (source.m_HeadGiven < source.m_HeadLength) {
        const std::size_t given = std::min(count, source.m_HeadLength - source.m_HeadGiven);
        std::memcpy(to, source.m_Head + source.m_HeadGiven, given);
        source.m_HeadGiven += given;
        return static_cast<ssize_t>(given);
    }
    for (;;) {
        const ssize_t got = ::read(source.m_Fd, to, count);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

int CloseReplayedDescriptor(void* cookie)
{
    auto* source = static_cast<ReplayedDescriptor*>(cookie);
    const int result = ::close(source->m_Fd);
    delete source;
    return result;
}

// Reads up to `count` bytes, fewer only at the end of the data. -1 on error.
ssize_t ReadUpTo(int fd, std::uint8_t* to, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, to + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// Opens PATH ("-": the standard input) for reading and looks at its first
// bytes. False with the driver's last error set.
bool OpenCaptureStream(const std::string& path, CaptureStream& opened)
{
    auto fail = [&path](int code) {
        SetLastError(code, path + ": " + std::strerror(code));
        return false;
    };
    // The standard input is read through a descriptor of its own, so that
    // closing the capture leaves descriptor 0 open.
    Fd fd(path == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return fail(errno ? errno : ENOENT);
    struct stat status {};
    if (fstat(fd.get(), &status) != 0)
        return fail(errno);
    const bool regular = S_ISREG(status.st_mode);
    const off_t start = regular ? lseek(fd.get(), 0, SEEK_CUR) : -1;
    const ssize_t got = ReadUpTo(fd.get(), opened.m_Magic, sizeof opened.m_Magic);
    if (got < 0)
        return fail(errno);
    opened.m_MagicLength = static_cast<std::size_t>(got);
    if (regular && start >= 0) {
        if (lseek(fd.get(), start, SEEK_SET) != start)
            return fail(errno);
        opened.m_Stream = fdopen(fd.get(), "rb");
        if (!opened.m_Stream)
            return fail(errno);
        opened.m_WholeRegularFile = start == 0;
    } else {
        auto source = std::make_unique<ReplayedDescriptor>();
        source->m_Fd = fd.get();
        std::memcpy(source->m_Head, opened.m_Magic, opened.m_MagicLength);
        source->m_HeadLength = opened.m_MagicLength;
        const cookie_io_functions_t functions = {ReadReplayedDescriptor, nullptr, nullptr, CloseReplayedDescriptor};
        opened.m_Stream = fopencookie(source.get(), "rb", functions);
        if (!opened.m_Stream)
            return fail(errno);
        source.release(); // the stream closes it
    }
    fd.Release(); // the stream owns the descriptor
    return true;
}

} // namespace

bool OpenOffline(DriverAdapter& adapter, const std::string& path)
{
    adapter.m_Offline = true;
    adapter.m_Name = path;
    CaptureStream opened;
    if (!OpenCaptureStream(path, opened))
        return false;
    if (opened.m_MagicLength == 8 && std::memcmp(opened.m_Magic, "snoop\0\0\0", 8) == 0) {
        adapter.m_Snoop = std::make_unique<SnoopReader>();
        std::string text;
        if (!adapter.m_Snoop->Open(opened.m_Stream, path, text)) {
            SetLastError(EINVAL, text);
            return false;
        }
        adapter.m_Dlt = adapter.m_Snoop->GetDlt();
    } else {
        char errorBuffer[PCAP_ERRBUF_SIZE] = {};
        // What libpcap itself reads goes through a larger buffer than the
        // stream's default.
        adapter.m_StreamBuffer = std::make_unique_for_overwrite<char[]>(kStreamBufferSize);
        setvbuf(opened.m_Stream, adapter.m_StreamBuffer.get(), _IOFBF, kStreamBufferSize);
        adapter.m_Pcap.reset(
            pcap_fopen_offline_with_tstamp_precision(opened.m_Stream, PCAP_TSTAMP_PRECISION_NANO, errorBuffer));
        if (!adapter.m_Pcap) {
            std::fclose(opened.m_Stream);
            SetLastError(EINVAL, errorBuffer);
            return false;
        }
        adapter.m_Nanosecond = pcap_get_tstamp_precision(adapter.m_Pcap.get()) == PCAP_TSTAMP_PRECISION_NANO;
        // libpcap reads pcap and pcapng files; a pcapng file starts with its
        // section header block (the same bytes in either byte order).
        static constexpr std::uint8_t kPcapNgMagic[4] = {0x0A, 0x0D, 0x0D, 0x0A};
        adapter.m_UnsignedSeconds = !(opened.m_MagicLength >= sizeof kPcapNgMagic &&
                                      std::memcmp(opened.m_Magic, kPcapNgMagic, sizeof kPcapNgMagic) == 0);
        adapter.m_Dlt = pcap_datalink(adapter.m_Pcap.get());
        // A file that holds each frame's check sequence: the frames are
        // handed on without it, as from an adapter.
        const int extension = pcap_datalink_ext(adapter.m_Pcap.get());
        if (LT_FCS_LENGTH_PRESENT(extension))
            adapter.m_FrameCheckBytes = static_cast<std::uint32_t>(LT_FCS_LENGTH(extension)) * 2;
        // The direct reading reads the file at offsets from its start.
        if (opened.m_WholeRegularFile)
            adapter.m_Direct.Start(adapter.m_Pcap.get());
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
    int blockTimeout;
    {
        std::lock_guard lock(g_SettingsMutex);
        bufferSize = g_BufferSize;
        blockTimeout = g_BlockTimeout;
    }
    pcap_set_snaplen(p, static_cast<int>(kPacketDataSize));
    pcap_set_promisc(p, 0);
    if (blockTimeout > 0)
        pcap_set_timeout(p, blockTimeout);
    else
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

// Whether frames of a capture file with this link type reach the engine as
// the frames of the medium the driver reports for it. Files whose frames
// have another layout (PPP and the other serial links, cooked and raw IP
// captures, loopback, 802.11, LocalTalk) are refused when opened: their
// frames would be read as Ethernet or named after another link. The media
// without a packet filter (FDDI, ARCNET, ATM, IrDA) open, and their adapter
// refuses to start.
bool IsFileLinkTypeAccepted(int dlt)
{
    switch (dlt) {
    case DLT_EN10MB:
    case DLT_IEEE802:
    case DLT_FDDI:
    case DLT_ARCNET:
    case DLT_ARCNET_LINUX:
    case DLT_SUNATM:
    case DLT_ATM_RFC1483:
    case DLT_LINUX_IRDA:
        return true;
    default:
        return false;
    }
}

// The link type of an adapter's frames in words: `link type 10 "FDDI"`, or
// for a snoop file `snoop link type 8 "FDDI"`; empty for a live adapter.
std::string LinkTypeText(const DriverAdapter& adapter)
{
    if (!adapter.m_Offline)
        return std::string();
    std::string text = adapter.m_Snoop ? "snoop link type " + std::to_string(adapter.m_Snoop->GetLinkType())
                                       : "link type " + std::to_string(adapter.m_Dlt);
    const char* description = adapter.m_Dlt >= 0 ? pcap_datalink_val_to_description(adapter.m_Dlt) : nullptr;
    if (description)
        text += std::string(" \"") + description + "\"";
    return text;
}

} // namespace platform::detail
