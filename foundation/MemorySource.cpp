// Available memory from /proc/meminfo and the cgroup v2 limits of the process.
#include "foundation/MemorySource.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>

namespace {

// The first line of a small text file, without trailing white space.
std::optional<std::string> ReadFirstLine(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    std::string line;
    // An empty file counts as unreadable, while a file with a blank first line gives an empty
    // text.
    if (!std::getline(file, line))
        return std::nullopt;
    // GetAvailable's callees compare the text with "max" exactly, so trailing blanks must go.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text)
{
    // from_chars does not skip leading blanks itself, and meminfo pads its numbers with them.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A text without leading digits or a number above 64 bits gives no value. Text after the
    // digits is ignored, so "123456 kB" reads as 123456.
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

} // namespace

ProcMemorySource::ProcMemorySource(std::string procRoot, std::string cgroupRoot)
    : m_ProcRoot(std::move(procRoot))
    , m_CgroupRoot(std::move(cgroupRoot))
{
}

// Reads the files afresh on each call and gives the tighter of the two bounds: 8 GiB free on the
// machine and 2 GiB of room in the group give 2 GiB. If one is unknown the other stands alone; if
// both are, the result is empty.
std::optional<std::uint64_t> ProcMemorySource::GetAvailable()
{
    const std::optional<std::uint64_t> machine = ReadMemAvailable();
    const std::optional<std::uint64_t> group = ReadCgroupRoom();
    if (machine && group)
        return std::min(*machine, *group);
    return machine ? machine : group;
}

std::optional<std::uint64_t> ProcMemorySource::ReadMemAvailable() const
{
    std::ifstream file(m_ProcRoot + "/meminfo");
    if (!file)
        return std::nullopt;
    constexpr std::string_view kKey = "MemAvailable:";
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, kKey.size(), kKey) != 0)
            continue;
        // "MemAvailable:   123456 kB"
        const std::optional<std::uint64_t> kilobytes = ParseUnsigned(std::string_view(line).substr(kKey.size()));
        // Guards the multiplication below, which would wrap for larger counts. 123456 kB gives
        // 126418944 bytes.
        if (!kilobytes || *kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024)
            return std::nullopt;
        return *kilobytes * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ProcMemorySource::ReadCgroupRoom() const
{
    // cgroup v2 names the group on the line "0::<path>".
    std::ifstream file(m_ProcRoot + "/self/cgroup");
    if (!file)
        return std::nullopt;
    std::string group;
    std::string line;
    bool found = false;
    while (std::getline(file, line)) {
        if (line.compare(0, 3, "0::") == 0) {
            group = line.substr(3);
            found = true;
            break;
        }
    }
    // The leading "/" is what lets the walk below end at the root, so any other path is refused.
    if (!found || group.empty() || group.front() != '/')
        return std::nullopt;
    while (!group.empty() && (group.back() == '\r' || group.back() == ' '))
        group.pop_back();

    // A limit of any group above the process binds it too.
    std::optional<std::uint64_t> least;
    // Walks from the process's own group up to the root: "/a/b", then "/a", then "/". The root's
    // folder is m_CgroupRoot itself.
    for (;;) {
        const std::string folder = m_CgroupRoot + (group == "/" ? std::string() : group);
        const std::optional<std::string> maxText = ReadFirstLine(folder + "/memory.max");
        // A missing file or "max" means no limit at this level, and the walk goes on upwards.
        if (maxText && *maxText != "max") {
            const std::optional<std::uint64_t> limit = ParseUnsigned(*maxText);
            const std::optional<std::string> currentText = ReadFirstLine(folder + "/memory.current");
            const std::optional<std::uint64_t> current = currentText ? ParseUnsigned(*currentText) : std::nullopt;
            // A level counts only when both numbers can be read. Limit 500 with 300 used leaves
            // 200; a parent with limit 1000 and 950 used leaves 50, so the result is 50.
            if (limit && current) {
                // Usage may pass the limit for a moment: no room, not a wrap-around.
                const std::uint64_t room = *current < *limit ? *limit - *current : 0;
                least = least ? std::min(*least, room) : room;
            }
        }
        if (group == "/")
            break;
        const std::size_t slash = group.find_last_of('/');
        // Cutting "/a" at its slash would leave an empty text, which never equals "/", and the
        // loop would not end.
        group = slash == 0 ? std::string("/") : group.substr(0, slash);
    }
    // Empty when no level set a readable limit, which leaves GetAvailable with the machine's
    // figure.
    return least;
}
