// Helpers of the capture tests: a main thread that collects reports, files
// in a temporary folder, and small writers of pcap and snoop files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ApplicationServices.h"
#include "tests/support/CommandRunner.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/TempHome.h"
#include "tests/support/TextFiles.h"

namespace capture_test {

// Registers the calling thread as the program's main thread and collects
// the reports sent to it.
class ReportCollector : public ApplicationServices {
public:
    struct Report {
        int m_Level;
        std::string m_Text;
        std::string m_ClassName;
        std::string m_MethodName;
        std::string m_Argument;
    };

    ReportCollector();
    ~ReportCollector() override;

    // Takes what is queued now into m_Reports.
    void Collect();
    // Collect, then the reports whose text starts with the prefix.
    std::vector<Report> Find(const std::string& prefix);

    std::vector<Report> m_Reports;
};

// The small tmpfs of the full-disk tests.
using ::SmallFileSystem;

struct TestFrame {
    std::vector<std::uint8_t> m_Data;
    std::int64_t m_Seconds = 0;
    std::uint32_t m_Fraction = 0; // microseconds (snoop) or nanoseconds (pcap)
    std::uint32_t m_CumulativeDrops = 0;
    // The frame's length before capture cut it (pcap, pcapng); 0: as long
    // as m_Data.
    std::uint32_t m_OriginalLength = 0;
};

// An Ethernet frame of `length` bytes: broadcast destination, a fixed
// source, type 0x0800, then a counting pattern.
std::vector<std::uint8_t> MakeEthernetFrame(std::uint32_t length, std::uint8_t seed);

// The file image of a nanosecond pcap file with snap length 262144. The
// link-type field is Ethernet (1) unless given (its upper bits may say that
// each frame ends in its frame check sequence).
std::vector<std::uint8_t> MakePcapFile(const std::vector<TestFrame>& frames, std::uint32_t linkTypeField = 1);
// The file image of a little-endian pcapng file: a section,
// one Ethernet interface with nanosecond time stamps, an enhanced packet
// block per frame.
std::vector<std::uint8_t> MakePcapNgFile(const std::vector<TestFrame>& frames);
// The file image of a snoop version 2 file (snoop link type 4, Ethernet,
// unless another is given). Each record's original length is the frame's
// length on the wire, as other tools write it (the program's own writer
// adds the 4-byte frame check).
std::vector<std::uint8_t> MakeSnoopFile(const std::vector<TestFrame>& frames, std::uint32_t linkType = 4);
// The lines of a text, without their line breaks.
std::vector<std::string> SplitLines(const std::string& text);
// The fields of one CSV line (quoted fields with doubled quotes).
std::vector<std::string> SplitCsv(const std::string& line);

} // namespace capture_test
