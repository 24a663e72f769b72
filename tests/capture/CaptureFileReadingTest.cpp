// The offline adapter reads the common records of pcap and pcapng files
// itself and leaves the rest to libpcap: whatever the mix, every frame, time
// stamp, length and error it hands on must be what libpcap alone reads from
// the same file. Each case also says how many frames the direct reading
// served, so that a file it should read does not silently go to libpcap.
#include <gtest/gtest.h>
#include <pcap/pcap.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "capture/source/WD_Adapter.h"
#include "capture/source/WD_RecvChannel.h"
#include "platform/DateTime.h"
#include "platform/PacketDriver.h"
#include "tests/capture/CaptureTestSupport.h"

using namespace capture_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends values in one byte order.
class Writer {
public:
    explicit Writer(bool bigEndian) : m_BigEndian(bigEndian) {}

    Writer& Put(std::uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i) {
            const int shift = 8 * (m_BigEndian ? size - 1 - i : i);
            m_Bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        return *this;
    }
    Writer& U16(std::uint16_t value) { return Put(value, 2); }
    Writer& U32(std::uint32_t value) { return Put(value, 4); }
    Writer& U64(std::uint64_t value) { return Put(value, 8); }
    Writer& Raw(const Bytes& bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Writer& Pad()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }

    bool m_BigEndian;
    Bytes m_Bytes;
};

struct Option {
    std::uint16_t m_Code;
    Bytes m_Value;
};

// A pcapng file image, block by block.
class PcapNg {
public:
    explicit PcapNg(bool bigEndian = false) : m_BigEndian(bigEndian) { Section(); }

    void Section()
    {
        Writer body(m_BigEndian);
        body.U32(0x1A2B3C4D).U16(1).U16(0).U64(~std::uint64_t{0});
        Block(0x0A0D0D0A, body.m_Bytes);
    }

    void Interface(std::uint16_t linkType, std::uint32_t snapLength, const std::vector<Option>& options = {})
    {
        Writer body(m_BigEndian);
        body.U16(linkType).U16(0).U32(snapLength);
        PutOptions(body, options);
        Block(1, body.m_Bytes);
    }

    // An enhanced packet block; returns its offset.
    std::size_t Enhanced(std::uint32_t interface, std::uint64_t ticks, const Bytes& data,
                         std::uint32_t originalLength, const std::vector<Option>& options = {})
    {
        Writer body(m_BigEndian);
        body.U32(interface).U32(static_cast<std::uint32_t>(ticks >> 32)).U32(static_cast<std::uint32_t>(ticks));
        body.U32(static_cast<std::uint32_t>(data.size())).U32(originalLength).Raw(data).Pad();
        PutOptions(body, options);
        return Block(6, body.m_Bytes);
    }

    void Simple(const Bytes& data)
    {
        Writer body(m_BigEndian);
        body.U32(static_cast<std::uint32_t>(data.size())).Raw(data).Pad();
        Block(3, body.m_Bytes);
    }

    // The obsolete packet block.
    void OldPacket(std::uint16_t interface, std::uint64_t ticks, const Bytes& data)
    {
        Writer body(m_BigEndian);
        body.U16(interface).U16(0).U32(static_cast<std::uint32_t>(ticks >> 32)).U32(static_cast<std::uint32_t>(ticks));
        body.U32(static_cast<std::uint32_t>(data.size())).U32(static_cast<std::uint32_t>(data.size())).Raw(data).Pad();
        Block(2, body.m_Bytes);
    }

    // A block of any type around `body`; returns its offset.
    std::size_t Block(std::uint32_t type, const Bytes& body)
    {
        const std::size_t offset = m_Out.m_Bytes.size();
        Writer block(m_BigEndian);
        const auto total = static_cast<std::uint32_t>(12 + body.size());
        block.U32(type).U32(total).Raw(body).U32(total);
        m_Out.Raw(block.m_Bytes);
        return offset;
    }

    // Overwrites four bytes of the image in its byte order.
    void Patch32(std::size_t offset, std::uint32_t value)
    {
        Writer word(m_BigEndian);
        word.U32(value);
        std::copy(word.m_Bytes.begin(), word.m_Bytes.end(), m_Out.m_Bytes.begin() + static_cast<long>(offset));
    }

    Bytes Image() const { return m_Out.m_Bytes; }

private:
    void PutOptions(Writer& body, const std::vector<Option>& options)
    {
        if (options.empty())
            return;
        for (const Option& option : options) {
            body.U16(option.m_Code).U16(static_cast<std::uint16_t>(option.m_Value.size())).Raw(option.m_Value).Pad();
        }
        body.U16(0).U16(0);
    }

    bool m_BigEndian;
    Writer m_Out{m_BigEndian};
};

Option Resolution(std::uint8_t value)
{
    return {9, {value}};
}

Option TimeOffset(std::int64_t seconds, bool bigEndian = false)
{
    Writer value(bigEndian);
    value.U64(static_cast<std::uint64_t>(seconds));
    return {14, value.m_Bytes};
}

Option Comment(const std::string& text)
{
    return {1, Bytes(text.begin(), text.end())};
}

struct PcapRecord {
    std::uint32_t m_Seconds;
    std::uint32_t m_Fraction;
    Bytes m_Data;
    std::uint32_t m_OriginalLength;
};

// A pcap file image: magic, version, snap length and link type as given.
Bytes MakePcap(const std::vector<PcapRecord>& records, std::uint32_t magic = 0xA1B2C3D4, bool bigEndian = false,
               std::uint32_t snapLength = 65535, std::uint16_t minor = 4, std::uint32_t linkType = 1)
{
    Writer out(bigEndian);
    out.U32(magic).U16(2).U16(minor).U32(0).U32(0).U32(snapLength).U32(linkType);
    for (const PcapRecord& record : records) {
        out.U32(record.m_Seconds).U32(record.m_Fraction).U32(static_cast<std::uint32_t>(record.m_Data.size()));
        out.U32(record.m_OriginalLength).Raw(record.m_Data);
    }
    return out.m_Bytes;
}

Bytes Frame(std::uint32_t length, std::size_t seed)
{
    return MakeEthernetFrame(length, static_cast<std::uint8_t>(seed));
}

Bytes Cut(Bytes bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

// One frame as the adapter hands it on (or as it should).
struct Seen {
    Bytes m_Data;
    std::uint32_t m_OriginalLength;
    std::uint64_t m_TimeStamp;
    std::uint64_t m_SequenceNumber;
};

// The largest file time: where time stamps beyond the range are held.
constexpr std::uint64_t kLatestFileTime = 0x7FFF'FFFF'FFFF'FFFFULL;

// The file time the adapter gives libpcap's time stamp in nanoseconds: 0
// before 1601, kLatestFileTime for what lies beyond it.
std::uint64_t FileTimeOf(std::int64_t seconds, std::int64_t nanoseconds)
{
    const __int128 ticks = static_cast<__int128>(seconds) * 10'000'000 + nanoseconds / 100 +
                           static_cast<__int128>(platform::kUnixEpochFileTime);
    if (ticks < 0)
        return 0;
    return ticks > static_cast<__int128>(kLatestFileTime) ? kLatestFileTime : static_cast<std::uint64_t>(ticks);
}

struct LibpcapReading {
    bool m_Opens = false;
    std::vector<Seen> m_Frames;
    std::string m_Error; // empty when the file ends cleanly
};

// What libpcap reads, with the seconds of a pcap file's records taken as
// the unsigned 32-bit values they are (libpcap gives those past 2038 as
// negative numbers).
LibpcapReading ReadWithLibpcap(const std::string& path, bool pcapFile)
{
    LibpcapReading reading;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* pcap = pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (!pcap) {
        reading.m_Error = error;
        return reading;
    }
    reading.m_Opens = true;
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int result = pcap_next_ex(pcap, &header, &data);
        if (result != 1) {
            if (result != PCAP_ERROR_BREAK)
                reading.m_Error = pcap_geterr(pcap);
            break;
        }
        const std::uint32_t kept = std::min(header->caplen, platform::kPacketDataSize);
        const std::int64_t seconds = pcapFile ? static_cast<std::int64_t>(static_cast<std::uint32_t>(header->ts.tv_sec))
                                              : static_cast<std::int64_t>(header->ts.tv_sec);
        reading.m_Frames.push_back({Bytes(data, data + kept), std::max(header->len, header->caplen),
                                    FileTimeOf(seconds, header->ts.tv_usec),
                                    reading.m_Frames.size() + 1});
    }
    pcap_close(pcap);
    return reading;
}

bool IsReadable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1;
}

struct Case {
    const char* m_Name;
    std::function<Bytes()> m_Make;
    // Frames the adapter should read without libpcap.
    std::uint64_t m_Direct;
};

class CaptureFileReadingTest : public ::testing::Test {
protected:
    void Check(const Case& c)
    {
        SCOPED_TRACE(c.m_Name);
        m_Reports.Collect();
        m_Reports.m_Reports.clear();
        const std::string path = m_Folder.Path(c.m_Name);
        const Bytes image = c.m_Make();
        WriteFile(path, image);
        const bool pcapFile = !(image.size() >= 4 && image[0] == 0x0A && image[1] == 0x0D && image[2] == 0x0D &&
                                image[3] == 0x0A);
        const LibpcapReading expected = ReadWithLibpcap(path, pcapFile);

        AdapterInfo description;
        description.m_DeviceName = "file:" + path;
        WD_Adapter adapter(nullptr, description);
        std::vector<Seen>& seen = m_Seen;
        seen.clear();
        adapter.SetFrameSink([&seen](const CapturedFrame& frame) {
            seen.push_back({Bytes(frame.m_Data, frame.m_Data + frame.m_Length), frame.m_OriginalLength,
                            frame.m_TimeStamp, frame.m_SequenceNumber});
        });
        const bool opened = adapter.Open();
        ASSERT_EQ(opened, expected.m_Opens) << expected.m_Error;
        if (!opened) {
            const auto found = m_Reports.Find("W32N_OpenAdapter:");
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].m_Argument, expected.m_Error);
            return;
        }
        adapter.SetBufferRange(0, 4);
        adapter.OpenChannel();
        ASSERT_TRUE(adapter.Start());
        auto& channel = static_cast<RecvChannel&>(*adapter.GetChannel());
        const int handle = adapter.GetDriverHandle();
        int round = 0;
        while (!platform::W32N_IsAtEnd(handle) || IsReadable(adapter.GetSelectableFd())) {
            channel.ServiceBuffers();
            ASSERT_LT(++round, 100'000) << "the replay did not end";
        }

        ASSERT_EQ(seen.size(), expected.m_Frames.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].m_Data, expected.m_Frames[i].m_Data);
            EXPECT_EQ(seen[i].m_OriginalLength, expected.m_Frames[i].m_OriginalLength);
            EXPECT_EQ(seen[i].m_TimeStamp, expected.m_Frames[i].m_TimeStamp);
            EXPECT_EQ(seen[i].m_SequenceNumber, expected.m_Frames[i].m_SequenceNumber);
        }
        const auto failures = m_Reports.Find("event buffer:");
        if (expected.m_Error.empty()) {
            EXPECT_TRUE(failures.empty()) << failures.front().m_Argument;
        } else {
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].m_Argument, path + ": " + expected.m_Error);
        }
        EXPECT_EQ(platform::GetDirectlyReadFrames(handle), c.m_Direct);
    }

    ReportCollector m_Reports;
    TempFolder m_Folder;
    // The frames the adapter handed on in the last Check.
    std::vector<Seen> m_Seen;
};

// Ethernet frames of assorted lengths.
std::vector<Bytes> SampleFrames(std::size_t count)
{
    const std::uint32_t lengths[] = {60, 1514, 61, 342, 9000, 63, 1500, 64};
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back(Frame(lengths[i % std::size(lengths)], i));
    return frames;
}

TEST_F(CaptureFileReadingTest, PcapNgFilesGiveWhatLibpcapGives)
{
    constexpr std::uint64_t kMicroseconds2024 = 1'704'067'200'000'000ULL;
    const Case cases[] = {
        {"plain.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             const auto frames = SampleFrames(40);
             for (std::size_t i = 0; i < frames.size(); ++i) {
                 // Original lengths above, equal to and below the captured one.
                 const auto length = static_cast<std::uint32_t>(frames[i].size());
                 const std::uint32_t original = i % 3 == 0 ? length + 100 : i % 3 == 1 ? length : length / 2;
                 file.Enhanced(0, kMicroseconds2024 + i * 1'234'567, frames[i], original);
             }
             return file.Image();
         },
         40},
        {"resolutions.pcapng",
         [] {
             // Time stamps in units of each interface's resolution: whole
             // seconds up to 2^32 (products beyond 64 bits wrap, as they may
             // in a file) and fractions from none to almost a second.
             struct Units {
                 std::vector<Option> m_Options;
                 std::uint64_t m_PerSecond;
             };
             const Units interfaces[] = {
                 {{Resolution(9)}, 1'000'000'000},                             // nanoseconds
                 {{Resolution(3)}, 1'000},                                     // milliseconds
                 {{Resolution(0x80 | 20)}, std::uint64_t{1} << 20},            // 2^-20 s
                 {{Resolution(0x80 | 40)}, std::uint64_t{1} << 40},            // 2^-40 s
                 {{Resolution(12), TimeOffset(-1000)}, 1'000'000'000'000ULL},  // picoseconds
                 {{TimeOffset(1'700'000'000), Comment("x")}, 1'000'000},       // microseconds
                 {{Resolution(0)}, 1},                                         // seconds
             };
             PcapNg file;
             for (const Units& units : interfaces)
                 file.Interface(1, 65535, units.m_Options);
             const std::uint64_t seconds[] = {0, 1, 1'704'067'200, 0xFFFFFFFFULL};
             std::size_t n = 0;
             for (const std::uint64_t second : seconds) {
                 for (std::uint32_t interface = 0; interface < std::size(interfaces); ++interface) {
                     const std::uint64_t perSecond = interfaces[interface].m_PerSecond;
                     for (const std::uint64_t fraction : {std::uint64_t{0}, perSecond / 2 + 1, perSecond - 1}) {
                         file.Enhanced(interface, second * perSecond + fraction,
                                       Frame(60 + static_cast<std::uint32_t>(n % 50), n), 60);
                         ++n;
                     }
                 }
             }
             return file.Image();
         },
         4 * 7 * 3 - 1}, // the first frame comes with the interfaces libpcap reads
        {"options.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535, {Comment("capture")});
             const auto frames = SampleFrames(12);
             for (std::size_t i = 0; i < frames.size(); ++i) {
                 std::vector<Option> options;
                 if (i % 2 == 0)
                     options = {Comment(std::string(i + 1, 'c')), {2, {0, 0, 0, 1}}};
                 file.Enhanced(0, kMicroseconds2024 + i, frames[i], static_cast<std::uint32_t>(frames[i].size()),
                               options);
             }
             return file.Image();
         },
         12},
        {"other-blocks.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             std::size_t n = 0;
             auto epb = [&](int count) {
                 for (int i = 0; i < count; ++i, ++n)
                     file.Enhanced(0, kMicroseconds2024 + n, Frame(70, n), 70);
             };
             epb(3);
             file.Block(4, {0, 0, 0, 0});          // name resolution
             epb(2);
             file.Simple(Frame(80, 99));
             epb(2);
             file.OldPacket(0, kMicroseconds2024, Frame(90, 98));
             file.Block(5, Bytes(16, 0));          // interface statistics
             file.Block(0x00000BAD, {1, 2, 3, 4}); // custom
             epb(2);
             return file.Image();
         },
         11 - 4},
        {"sections.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             for (std::size_t i = 0; i < 3; ++i)
                 file.Enhanced(0, kMicroseconds2024 + i, Frame(60, i), 60);
             file.Section();
             file.Interface(1, 65535, {Resolution(9)});
             file.Interface(1, 65535, {Resolution(3)});
             for (std::size_t i = 0; i < 4; ++i) {
                 const std::uint64_t ticks = i % 2 == 0 ? 1'704'067'200'000'000'000ULL : 1'704'067'200'000ULL;
                 file.Enhanced(static_cast<std::uint32_t>(i % 2), ticks + i, Frame(60, i), 60);
             }
             return file.Image();
         },
         7 - 1},
        {"large-frames.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 262144);
             file.Enhanced(0, kMicroseconds2024, Frame(70'000, 1), 70'000);
             file.Enhanced(0, kMicroseconds2024 + 1, Frame(262'144, 2), 262'144); // beyond the read-ahead
             file.Enhanced(0, kMicroseconds2024 + 2, Frame(60, 3), 60);
             return file.Image();
         },
         2},
        {"cut-at-block.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             const std::size_t cut = file.Enhanced(0, kMicroseconds2024, Frame(60, 2), 60);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 3), 60);
             return Cut(file.Image(), cut);
         },
         1},
        {"cut-in-block.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             const std::size_t cut = file.Enhanced(0, kMicroseconds2024, Frame(60, 2), 60);
             return Cut(file.Image(), cut + 40);
         },
         1},
        {"cut-in-block-head.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             const std::size_t cut = file.Enhanced(0, kMicroseconds2024, Frame(60, 2), 60);
             return Cut(file.Image(), cut + 5);
         },
         1},
        {"unknown-interface.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             file.Enhanced(3, kMicroseconds2024, Frame(60, 2), 60);
             return file.Image();
         },
         1},
        {"beyond-snap-length.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 128);
             file.Enhanced(0, kMicroseconds2024, Frame(128, 1), 128);
             file.Enhanced(0, kMicroseconds2024, Frame(200, 2), 200);
             return file.Image();
         },
         1},
        {"trailer-differs.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             const std::size_t block = file.Enhanced(0, kMicroseconds2024, Frame(60, 2), 60);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 3), 60);
             file.Patch32(block + 8 + 20 + 60, 0x44);
             return file.Image();
         },
         1},
        {"length-not-a-multiple-of-four.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             const std::size_t block = file.Enhanced(0, kMicroseconds2024, Frame(60, 2), 60);
             file.Patch32(block + 4, 8 + 20 + 60 + 4 + 2);
             return file.Image();
         },
         1},
        {"block-too-short.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             file.Block(6, Bytes(16, 0)); // an enhanced packet block without room for its fields
             return file.Image();
         },
         1},
        {"capture-beyond-block.pcapng",
         [] {
             PcapNg file;
             file.Interface(1, 65535);
             file.Enhanced(0, kMicroseconds2024, Frame(60, 1), 60);
             const std::size_t block = file.Enhanced(0, kMicroseconds2024, Frame(60, 2), 60);
             file.Patch32(block + 8 + 12, 64); // captured length past the block's data
             return file.Image();
         },
         1},
        {"big-endian.pcapng",
         [] {
             PcapNg file(true);
             file.Interface(1, 65535, {Resolution(9)});
             for (std::size_t i = 0; i < 5; ++i)
                 file.Enhanced(0, 1'704'067'200'000'000'000ULL + i, Frame(60, i), 60);
             return file.Image();
         },
         0},
        {"token-ring.pcapng",
         [] {
             PcapNg file;
             file.Interface(6, 65535); // IEEE 802.5
             for (std::size_t i = 0; i < 5; ++i)
                 file.Enhanced(0, kMicroseconds2024 + i, Frame(60, i), 60);
             return file.Image();
         },
         0},
        {"many-simple-blocks.pcapng",
         [] {
             // So many blocks for libpcap that it reads the whole file.
             PcapNg file;
             file.Interface(1, 65535);
             for (std::size_t i = 0; i < 1100; ++i)
                 file.Simple(Frame(60, i));
             for (std::size_t i = 0; i < 10; ++i)
                 file.Enhanced(0, kMicroseconds2024 + i, Frame(60, i), 60);
             return file.Image();
         },
         0},
    };
    for (const Case& c : cases)
        Check(c);
}

TEST_F(CaptureFileReadingTest, PcapFilesGiveWhatLibpcapGives)
{
    // Seconds past 2038 (libpcap reads them as signed), a fraction libpcap
    // reads as signed, a fraction beyond a second, the largest values.
    const std::vector<PcapRecord> odd = {
        {1'704'067'200, 999'999, Frame(60, 1), 60},
        {0x80000000u, 5, Frame(61, 2), 61},
        {5, 0xFFFFFFFFu, Frame(62, 3), 10},
        {0x7FFFFFFFu, 1'500'000, Frame(1514, 4), 1600},
        {0, 0, Frame(60, 5), 0},
    };
    std::vector<PcapRecord> many;
    for (std::size_t i = 0; i < 200; ++i)
        many.push_back({static_cast<std::uint32_t>(1'704'067'200 + i), static_cast<std::uint32_t>(i * 4999),
                        Frame(60 + static_cast<std::uint32_t>(i * 37 % 1500), i), 1514});
    const Case cases[] = {
        {"microseconds.pcap", [&] { return MakePcap(odd); }, 5},
        {"nanoseconds.pcap", [&] { return MakePcap(odd, 0xA1B23C4D); }, 5},
        {"many.pcap", [&] { return MakePcap(many); }, 200},
        {"snap-length-zero.pcap", [&] { return MakePcap(odd, 0xA1B2C3D4, false, 0); }, 5},
        {"beyond-snap-length.pcap",
         [] {
             // libpcap cuts such a record to the snap length and goes on.
             return MakePcap({{1, 0, Frame(100, 1), 100}, {2, 0, Frame(150, 2), 150}, {3, 0, Frame(80, 3), 80}},
                             0xA1B2C3D4, false, 100);
         },
         2},
        {"beyond-maximum.pcap",
         [] {
             return MakePcap({{1, 0, Frame(60, 1), 60}, {2, 0, Frame(300'000, 2), 300'000}}, 0xA1B2C3D4, false,
                             400'000);
         },
         1},
        {"largest-frame.pcap",
         [] {
             return MakePcap({{1, 0, Frame(262'144, 1), 262'144}, {2, 0, Frame(60, 2), 60}}, 0xA1B2C3D4, false,
                             262'144);
         },
         1},
        {"cut-in-record-head.pcap", [&] { return Cut(MakePcap(odd), 24 + 16 + 60 + 9); }, 1},
        {"cut-in-record.pcap", [&] { return Cut(MakePcap(odd), 24 + 16 + 60 + 16 + 30); }, 1},
        {"header-only.pcap", [] { return MakePcap({}); }, 0},
        {"cut-header.pcap", [&] { return Cut(MakePcap(odd), 20); }, 0},
        {"big-endian.pcap", [&] { return MakePcap(odd, 0xA1B2C3D4, true); }, 0},
        {"version-2-2.pcap", [&] { return MakePcap(odd, 0xA1B2C3D4, false, 65535, 2); }, 0},
        {"modified-format.pcap",
         [] {
             // 24-byte record heads: read by libpcap only.
             Writer out(false);
             out.U32(0xA1B2CD34).U16(2).U16(4).U32(0).U32(0).U32(65535).U32(1);
             const Bytes frame = Frame(60, 1);
             out.U32(1).U32(2).U32(60).U32(60).U32(0).U16(0).U16(0).Raw(frame);
             return out.m_Bytes;
         },
         0},
        {"token-ring.pcap", [&] { return MakePcap(odd, 0xA1B2C3D4, false, 65535, 4, 6); }, 0},
    };
    for (const Case& c : cases)
        Check(c);
}

// One frame of a pcapng file and the file time it should be handed on with.
struct Stamp {
    std::uint32_t m_Interface;
    std::uint64_t m_Ticks;
    std::uint64_t m_FileTime;
};

// A pcapng file with one interface per option list and a 60-byte frame per
// stamp.
std::function<Bytes()> MakeStampedPcapNg(bool bigEndian, std::vector<std::vector<Option>> interfaces,
                                         std::vector<Stamp> stamps)
{
    return [=] {
        PcapNg file(bigEndian);
        for (const std::vector<Option>& options : interfaces)
            file.Interface(1, 65535, options);
        for (std::size_t i = 0; i < stamps.size(); ++i)
            file.Enhanced(stamps[i].m_Interface, stamps[i].m_Ticks, Frame(60, i), 60);
        return file.Image();
    };
}

// Seconds since 1970 of the largest file time; its fraction of a second is
// 0.4775807 s.
constexpr std::int64_t kLatestSecond = 910'692'730'085;

TEST_F(CaptureFileReadingTest, TimeStampsBeyondTheFileTimeRangeAreHeldAtItsEnd)
{
    // Seconds that no 64-bit count of nanoseconds or ticks holds come from
    // damaged records and large interface offsets. Their frames are handed
    // on like any other, at the latest file time (the null time before
    // 1601), directly read or through libpcap; the pcap and snoop fields of
    // 32 bits stay within the range and keep their exact times: a pcap
    // record's seconds are unsigned, up to 2106.
    constexpr std::uint64_t kMicroseconds2024 = 1'704'067'200'000'000ULL;
    const std::uint64_t in2024 = FileTimeOf(1'704'067'200, 0);
    const std::uint64_t kAllOnes = ~std::uint64_t{0};
    struct TimeCase {
        Case m_File;
        std::vector<std::uint64_t> m_FileTimes;
    };
    const TimeCase cases[] = {
        {{"limits-microseconds.pcap",
          [] {
              return MakePcap({{0x7FFFFFFFu, 999'999, Frame(60, 0), 60},
                               {0x80000000u, 0, Frame(60, 1), 60},
                               {0xFFFFFFFFu, 0xFFFFFFFFu, Frame(60, 2), 60},
                               {1'704'067'200, 1, Frame(60, 3), 60}});
          },
          4},
         {FileTimeOf(0x7FFFFFFF, 999'999'000), FileTimeOf(0x80000000LL, 0), FileTimeOf(0xFFFFFFFFLL, -1000),
          FileTimeOf(1'704'067'200, 1000)}},
        {{"limits-nanoseconds.pcap",
          [] {
              return MakePcap({{0x7FFFFFFFu, 999'999'999, Frame(60, 0), 60},
                               {0x80000000u, 0, Frame(60, 1), 60},
                               {0xFFFFFFFFu, 0xFFFFFFFFu, Frame(60, 2), 60},
                               {1'704'067'200, 1, Frame(60, 3), 60}},
                              0xA1B23C4D);
          },
          4},
         {FileTimeOf(0x7FFFFFFF, 999'999'999), FileTimeOf(0x80000000LL, 0), FileTimeOf(0xFFFFFFFFLL, -1),
          FileTimeOf(1'704'067'200, 1)}},
        // 2100-01-01 00:00:00 UTC, read directly and (big-endian) by libpcap.
        {{"year-2100.pcap",
          [] {
              return MakePcap({{4'102'444'800u, 0, Frame(60, 0), 60}, {4'102'444'801u, 500'000, Frame(60, 1), 60}});
          },
          2},
         {FileTimeOf(4'102'444'800, 0), FileTimeOf(4'102'444'801, 500'000'000)}},
        {{"year-2100-big-endian.pcap",
          [] {
              return MakePcap({{4'102'444'800u, 0, Frame(60, 0), 60}, {4'102'444'801u, 500'000, Frame(60, 1), 60}},
                              0xA1B2C3D4, true);
          },
          0},
         {FileTimeOf(4'102'444'800, 0), FileTimeOf(4'102'444'801, 500'000'000)}},
        {{"largest-ticks-microseconds.pcapng",
          MakeStampedPcapNg(false, {{}},
                            {{0, kAllOnes, 0}, {0, kMicroseconds2024, 0}, {0, kAllOnes - 1'000'000, 0}}),
          3},
         {kLatestFileTime, in2024, kLatestFileTime}},
        {{"largest-ticks-nanoseconds.pcapng",
          // 18,446,744,073 s: beyond a count of nanoseconds, not beyond a file time.
          MakeStampedPcapNg(false, {{Resolution(9)}}, {{0, kAllOnes, 0}, {0, kMicroseconds2024 * 1000, 0}}), 2},
         {FileTimeOf(18'446'744'073, 709'551'615), in2024}},
        {{"largest-ticks-seconds.pcapng",
          MakeStampedPcapNg(false, {{Resolution(0)}},
                            {{0, std::uint64_t{1} << 62, 0}, {0, 1'704'067'200, 0},
                             {0, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()), 0}}),
          3},
         {kLatestFileTime, in2024, kLatestFileTime}},
        {{"large-offset.pcapng",
          MakeStampedPcapNg(false, {{TimeOffset(1'000'000'000'000)}, {}},
                            {{0, 0, 0}, {1, kMicroseconds2024, 0}, {0, kMicroseconds2024, 0}}),
          2},
         {kLatestFileTime, in2024, kLatestFileTime}},
        {{"offset-at-the-largest-second.pcapng",
          // Around the largest file time, nanosecond by nanosecond.
          MakeStampedPcapNg(false, {{Resolution(9), TimeOffset(kLatestSecond)}},
                            {{0, 477'580'699, 0},
                             {0, 477'580'700, 0},
                             {0, 477'580'800, 0},
                             {0, 999'999'999, 0},
                             {0, 1'000'000'000, 0},
                             {0, 0, 0}}),
          6},
         {kLatestFileTime - 1, kLatestFileTime, kLatestFileTime, kLatestFileTime, kLatestFileTime,
          FileTimeOf(kLatestSecond, 0)}},
        {{"negative-offset.pcapng",
          MakeStampedPcapNg(false, {{TimeOffset(-1'000'000'000'000)}, {}},
                            {{0, kMicroseconds2024, 0}, {1, kMicroseconds2024, 0}, {0, 0, 0}}),
          2},
         {0, in2024, 0}},
        {{"offset-and-binary-resolution.pcapng",
          MakeStampedPcapNg(false, {{Resolution(0x80 | 20), TimeOffset(1'000'000'000'000)}, {}},
                            {{0, kAllOnes, 0}, {1, kMicroseconds2024, 0}, {0, std::uint64_t{1} << 20, 0}}),
          2},
         {kLatestFileTime, in2024, kLatestFileTime}},
        {{"large-offset-big-endian.pcapng",
          // Read by libpcap alone.
          MakeStampedPcapNg(true, {{TimeOffset(1'000'000'000'000, true)}, {Resolution(9)}},
                            {{0, kMicroseconds2024, 0}, {1, kMicroseconds2024 * 1000, 0}, {0, kAllOnes, 0}}),
          0},
         {kLatestFileTime, in2024, kLatestFileTime}},
    };
    for (const TimeCase& c : cases) {
        Check(c.m_File);
        SCOPED_TRACE(c.m_File.m_Name);
        ASSERT_EQ(m_Seen.size(), c.m_FileTimes.size());
        for (std::size_t i = 0; i < m_Seen.size(); ++i) {
            EXPECT_EQ(m_Seen[i].m_TimeStamp, c.m_FileTimes[i]) << "frame " << i;
            EXPECT_EQ(m_Seen[i].m_Data, Frame(60, i)) << "frame " << i; // none lost, none out of order
        }
    }
}

class SteppedClock : public platform::PacketClock {
public:
    std::uint64_t Now() const override { return m_Now.load(); }
    std::atomic<std::uint64_t> m_Now{1'000'000'000};
};

TEST_F(CaptureFileReadingTest, PacedReplaySpansTimeStampsAtBothEndsOfTheRange)
{
    // The first frame before 1601, the others beyond the latest file time:
    // further apart than 64 bits of nanoseconds say. They wait for the
    // longest delay there is, then come in order.
    const std::string path = m_Folder.Path("far-apart.pcapng");
    WriteFile(path, MakeStampedPcapNg(false, {{TimeOffset(-1'000'000'000'000)}, {TimeOffset(1'000'000'000'000)}},
                                      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}})());
    AdapterInfo description;
    description.m_DeviceName = "file:" + path;
    WD_Adapter adapter(nullptr, description);
    std::vector<std::uint64_t> times;
    adapter.SetFrameSink([&times](const CapturedFrame& frame) { times.push_back(frame.m_TimeStamp); });
    ASSERT_TRUE(adapter.Open());
    adapter.SetBufferRange(0, 4);
    adapter.OpenChannel();
    ASSERT_TRUE(adapter.Start());
    const auto clock = std::make_shared<SteppedClock>();
    ASSERT_TRUE(platform::SetOfflineReplayClock(adapter.GetDriverHandle(), clock));
    auto& channel = static_cast<RecvChannel&>(*adapter.GetChannel());

    constexpr auto kLongest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    struct Step {
        std::uint64_t m_Advance;
        std::size_t m_Frames;
    };
    const Step steps[] = {{0, 1}, {1'000'000'000, 1}, {kLongest - 1'000'000'001, 1}, {1, 3}};
    for (const Step& step : steps) {
        clock->m_Now += step.m_Advance;
        channel.ServiceBuffers();
        EXPECT_EQ(times.size(), step.m_Frames) << "at " << clock->m_Now.load();
    }
    EXPECT_EQ(times, (std::vector<std::uint64_t>{0, kLatestFileTime, kLatestFileTime}));
    EXPECT_TRUE(m_Reports.Find("event buffer:").empty());
}

} // namespace
