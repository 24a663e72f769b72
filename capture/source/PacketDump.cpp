#include "capture/source/PacketDump.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "capture/source/Adapter.h"
#include "capture/source/CaptureSettings.h"
#include "capture/source/Channel.h"
#include "foundation/Diagnostics.h"
#include "platform/KorvaneHome.h"

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ULL;

constexpr std::uint32_t PadTo4(std::uint32_t n)
{
    return (n + 3u) & ~3u;
}

bool WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

PacketDump::PacketDump(Channel* channel) : m_Channel(channel) {}

PacketDump::~PacketDump()
{
    Close();
}

std::string PacketDump::FileNameFor(std::string_view networkName)
{
    std::string name;
    name.reserve(networkName.size() + 6);
    for (const char c : networkName) {
        const auto u = static_cast<unsigned char>(c);
        const bool unsafe = c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F;
        name.push_back(unsafe ? '_' : c);
    }
    // No hidden file, and never "." or "..".
    if (name.empty() || name[0] == '.')
        name.insert(name.begin(), '_');
    // Keep the name within what a file system takes.
    if (name.size() > 200)
        name.resize(200);
    return name + ".snoop";
}

std::filesystem::path PacketDump::DefaultFolder()
{
    const std::filesystem::path home = platform::KorvaneHome();
    if (home.empty())
        return {};
    return home / "captures";
}

namespace {

// The adapter's hardware address in the text form the networks hold.
std::string AdapterMacText(const Adapter& adapter)
{
    const auto& address = adapter.GetInfo().m_CurrentAddress;
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1], address[2],
                  address[3], address[4], address[5]);
    return text;
}

} // namespace

std::filesystem::path PacketDump::PathFor(const CaptureSettings& settings, const Adapter& adapter)
{
    const CaptureSettings::Network* network = settings.FindNetwork(AdapterMacText(adapter));
    if (network == nullptr)
        return {};
    const std::filesystem::path folder = settings.GetFolder();
    return folder.empty() ? folder : folder / FileNameFor(network->m_Name);
}

bool PacketDump::Open(const CaptureSettings& settings)
{
    Close();
    const Adapter* adapter = m_Channel ? m_Channel->GetOwner() : nullptr;
    if (adapter == nullptr) {
        m_ErrorText = "no adapter to capture from";
        return false;
    }
    const std::string text = AdapterMacText(*adapter);
    const CaptureSettings::Network* network = settings.FindNetwork(text);
    if (network == nullptr) {
        // Not an error: no network that captures is bound to this adapter.
        m_ErrorText = "no capturing network uses the adapter " + text;
        return false;
    }
    return Open(settings.GetFolder(), network->m_Name, settings.m_Limits);
}

bool PacketDump::Open(const std::filesystem::path& folder, std::string_view networkName, const Limits& limits)
{
    Close();
    std::string why;
    if (folder.empty()) {
        why = "no capture folder: neither KORVANE_HOME, XDG_CONFIG_HOME nor HOME is set";
    } else if (!platform::EnsurePrivateFolder(folder, &why)) {
        if (why.empty())
            why = "capture folder cannot be made: " + folder.string();
    }
    if (!why.empty()) {
        m_ErrorText = why;
        ReportNotification(7, 0, m_ErrorText, "PacketDump", "Open");
        return false;
    }
    return OpenFile(folder / FileNameFor(networkName), limits);
}

bool PacketDump::Refuse(int level, std::string text)
{
    m_ErrorText = std::move(text);
    ReportNotification(level, 0, m_ErrorText, "PacketDump", "Open");
    return false;
}

bool PacketDump::OpenFile(const std::filesystem::path& path, const Limits& limits)
{
    Close();
    if (limits.m_SnapLength <= 0)
        return Refuse(4, "capture refused: the maximum packet size must be above 0");
    const std::uint64_t smallest = std::uint64_t(kFileHeaderSize) + kRecordHeaderSize +
                                   (limits.m_FixedLength ? PadTo4(static_cast<std::uint32_t>(limits.m_SnapLength)) : 0);
    if (limits.m_FixedLength && smallest - kFileHeaderSize > kBufferSize)
        return Refuse(4, "capture refused: the maximum packet size is too large for a fixed-length file");
    if (limits.m_SizeLimit < smallest)
        return Refuse(4, "capture refused: the capture file size cannot hold one packet");
    // Made before the file is opened, so that running out of memory leaves
    // no file descriptor behind.
    if (!m_Buffer)
        m_Buffer = std::make_unique<std::uint8_t[]>(kBufferSize);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW refuses a symbolic link in the file's place with ELOOP.
        return Refuse(7, "capture file cannot be opened: " + path.string() + ": " +
                             (error == ELOOP ? std::string("a symbolic link is in its place and is not followed")
                                             : std::string(std::strerror(error))));
    }
    m_File = fd;
    m_FixedLength = limits.m_FixedLength ? 1 : 0;
    m_SizeLimit = limits.m_SizeLimit;
    m_SnapLength = limits.m_SnapLength;
    m_DropsAtOpen = m_Channel ? m_Channel->GetDropped() : 0;
    m_FrameDrops = 0;
    m_Full = 0;
    m_BufferOffset = 0;
    m_BufferUsed = 0;
    m_Path = path;

    static constexpr std::uint8_t kId[8] = {'s', 'n', 'o', 'o', 'p', 0, 0, 0};
    std::memcpy(m_Buffer.get(), kId, sizeof kId);
    m_BufferUsed = sizeof kId;
    Put32(kVersion);
    Put32(kLinkTypeEthernet);
    if (!Flush()) {
        const int error = errno;
        ::close(m_File);
        m_File = -1;
        return Refuse(7, "capture file header cannot be written: " + path.string() + ": " + std::strerror(error));
    }
    m_ErrorText.clear();
    m_Open = 1;
    return true;
}

void PacketDump::Put32(std::uint32_t value)
{
    std::uint8_t* p = m_Buffer.get() + m_BufferUsed;
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
    m_BufferUsed += 4;
}

bool PacketDump::Flush()
{
    if (m_BufferUsed == 0)
        return true;
    const bool ok = WriteAllAt(m_File, m_Buffer.get(), m_BufferUsed, m_BufferOffset);
    // A failed write loses the buffered records; the position moves on as
    // if they were written, so that the ring keeps its layout.
    m_BufferOffset += m_BufferUsed;
    m_BufferUsed = 0;
    return ok;
}

bool PacketDump::Write(const CapturedFrame& frame)
{
    // Ethernet frames only.
    if (frame.m_Adapter && frame.m_Adapter->GetMedium() != Adapter::Medium802_3 &&
        frame.m_Adapter->GetMedium() != Adapter::MediumDix)
        return false;
    if (!m_Channel)
        m_FrameDrops += frame.m_Drops;
    return Write(frame.m_Data, frame.m_Length, frame.m_OriginalLength, frame.m_TimeStamp);
}

bool PacketDump::Write(const std::uint8_t* data, std::uint32_t length, std::uint32_t wireLength,
                       std::uint64_t fileTime)
{
    if (!m_Open || m_Full)
        return false;
    const auto snap = static_cast<std::uint32_t>(m_SnapLength);
    const std::uint32_t included = m_FixedLength && length > snap ? snap : length;
    const std::uint32_t recordLength = kRecordHeaderSize + PadTo4(m_FixedLength ? snap : included);
    const std::uint64_t position = GetPosition();
    if (position + recordLength > m_SizeLimit) {
        if (m_FixedLength) {
            // The ring: over the oldest record, just after the file header.
            Flush();
            m_BufferOffset = kFileHeaderSize;
        } else {
            m_Full = 1;
            Flush();
            ReportNotification(4, 0, "capture file is full, capture stopped: " + m_Path.string(), "PacketDump",
                               "Write");
            return false;
        }
    }

    const std::uint32_t drops = m_Channel ? m_Channel->GetDropped() - m_DropsAtOpen : m_FrameDrops;
    std::uint64_t unixTenths = fileTime > kUnixEpochFileTime ? fileTime - kUnixEpochFileTime : 0;
    std::uint64_t seconds = unixTenths / 10000000ULL;
    std::uint32_t micros = static_cast<std::uint32_t>(unixTenths % 10000000ULL / 10);
    if (seconds > 0xFFFFFFFFULL) {
        seconds = 0xFFFFFFFFULL;
        micros = 999999;
    }
    const std::uint32_t original = (wireLength > length ? wireLength : length) + 4;

    if (m_BufferUsed + recordLength > kBufferSize && !Flush())
        return false;
    const std::uint32_t inBuffer = recordLength <= kBufferSize ? included : 0;
    Put32(original);
    Put32(included);
    Put32(recordLength);
    Put32(drops);
    Put32(static_cast<std::uint32_t>(seconds));
    Put32(micros);
    if (inBuffer == included) {
        if (included > 0)
            std::memcpy(m_Buffer.get() + m_BufferUsed, data, included);
        std::memset(m_Buffer.get() + m_BufferUsed + included, 0, recordLength - kRecordHeaderSize - included);
        m_BufferUsed += recordLength - kRecordHeaderSize;
        return true;
    }
    // A record larger than the buffer: its header, data and padding go out
    // in one call.
    static constexpr std::uint8_t kZeros[4] = {};
    iovec parts[3] = {{m_Buffer.get(), m_BufferUsed},
                      {const_cast<std::uint8_t*>(data), included},
                      {const_cast<std::uint8_t*>(kZeros), recordLength - kRecordHeaderSize - included}};
    std::uint64_t offset = m_BufferOffset;
    bool ok = parts[2].iov_len <= sizeof kZeros;
    if (ok) {
        const ssize_t n = ::pwritev(m_File, parts, 3, static_cast<off_t>(offset));
        ok = n == static_cast<ssize_t>(recordLength);
    }
    m_BufferOffset += recordLength;
    m_BufferUsed = 0;
    return ok;
}

bool PacketDump::Close()
{
    if (m_File < 0)
        return true;
    Flush();
    ::close(m_File);
    m_File = -1;
    m_Open = 0;
    m_Full = 0;
    return true;
}
