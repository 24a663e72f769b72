// libFuzzer target over the configuration archive reader: the input is the
// content of an archive file, written to a scratch file and read. A read that succeeds must give the settings and
// whole network records, and writing those records again and reading the
// result back must give the same records (nothing is lost or changed on the
// way); a read that fails must say why and hand back nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "config/CCfgArchive.h"
#include "fuzz/FuzzSupport.h"
#include "platform/DateTime.h"

namespace {

using fuzz_support::Bytes;
using fuzz_support::Fail;

// Settings with a text in every text item (one with bytes of the earlier
// program's code page) and numbers and flags away from their defaults.
CCfgWardline SampleSettings()
{
    CCfgWardline settings;
    settings.SetSpareText("spare");
    settings.SetSpareNumberA(1);
    settings.SetSpareNumberB(-2);
    settings.SetSpareNumberC(3);
    settings.SetSpareNumberD(0x7FFFFFFF);
    settings.SetActiveTestingDisabled(true);
    settings.SetAssignNewDevices(true);
    settings.SetPasswordProtected(true);
    settings.SetNewDeviceClass("Workstations");
    settings.SetEventClearMinutes(15);
    settings.SetDefaultLogGroup("Default");
    settings.SetDefaultLogLevel("Warn\xe9");
    settings.SetMessagingUserName("operator");
    settings.SetResetTotalsTime(platform::OleDateTime(2024, 3, 1, 6, 30, 0));
    settings.SetEventStatusEntries(200);
    return settings;
}

CCfgNet SampleNetwork(int index)
{
    CCfgNet network;
    network.SetName("Network " + std::to_string(index));
    network.SetDescription(index % 2 ? "Office floor" : "Lab \x93quoted\x94");
    network.SetAdapterAddress("02:4b:56:00:00:0" + std::to_string(index));
    network.SetAdapterIndex(index);
    network.SetColumn4Flag(index % 2 == 0);
    network.SetColumn6Flag(true);
    network.SetColumn7Text("seven");
    network.SetColumn5Date(platform::OleDateTime(2023, 12, 31, 23, 59, 59));
    return network;
}

bool MakeSeeds(const std::filesystem::path& dir)
{
    const CCfgWardline defaults;
    const CCfgWardline settings = SampleSettings();
    std::vector<CCfgNet> networks;
    for (int i = 1; i <= 3; ++i)
        networks.push_back(SampleNetwork(i));
    std::vector<const CCfgNet*> all;
    for (const CCfgNet& network : networks)
        all.push_back(&network);

    const Bytes full = CCfgArchive::Encode(settings, all);
    // The last network cut short: the reader keeps the ones before it.
    const Bytes cut(full.begin(), full.end() - 7);
    return fuzz_support::WriteBytes(dir / "defaults.kvt", CCfgArchive::Encode(defaults, {})) &&
           fuzz_support::WriteBytes(dir / "settings-only.kvt", CCfgArchive::Encode(settings, {})) &&
           fuzz_support::WriteBytes(dir / "three-networks.kvt", full) &&
           fuzz_support::WriteBytes(dir / "cut-network.kvt", cut);
}

std::vector<const CCfgNet*> Pointers(const CCfgArchive::Content& content)
{
    std::vector<const CCfgNet*> networks;
    for (const auto& network : content.networks)
        networks.push_back(network.get());
    return networks;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz_support::HandleMakeSeeds(argc, argv, MakeSeeds);
    // A password read as plain text is sealed under the user's key.
    fuzz_support::UseScratchHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The input as a file, read as the program reads an archive file.
    static const std::filesystem::path file = fuzz_support::ScratchFolder() / "fuzz.kvt";
    if (!fuzz_support::WriteBytes(file, data, size))
        Fail("cannot write the scratch archive file");
    CCfgArchive::Content content;
    std::string error;
    if (!CCfgArchive::Read(file, content, error)) {
        if (error.empty())
            Fail("a refused archive gives no reason");
        if (content.settings || !content.networks.empty())
            Fail("a refused archive hands back records");
        return 0;
    }
    if (!content.settings)
        Fail("an archive read without failure gives no settings");
    for (const auto& network : content.networks)
        if (!network)
            Fail("an archive read gives an empty network slot");

    // What was read, written and read again, is what was read.
    const Bytes again = CCfgArchive::Encode(*content.settings, Pointers(content));
    CCfgArchive::Content reread;
    if (!CCfgArchive::Decode(again, "again.kvt", reread, error))
        Fail("records read from an archive cannot be read back once written: " + error);
    if (!reread.notice.empty())
        Fail("records written again read back with a notice: " + reread.notice);
    if (!(*reread.settings == *content.settings))
        Fail("the settings change when written and read again");
    if (reread.networks.size() != content.networks.size())
        Fail("the number of networks changes when written and read again");
    for (std::size_t i = 0; i < content.networks.size(); ++i)
        if (!(*reread.networks[i] == *content.networks[i]))
            Fail("network " + std::to_string(i + 1) + " changes when written and read again");
    return 0;
}
