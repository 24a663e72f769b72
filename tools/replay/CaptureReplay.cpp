// CaptureReplay: drives one offline adapter the way the monitor drives a
// live one (open, open channel, start, service the ring when its descriptor
// is readable), until the driver says the file has been released.
#include "tools/replay/CaptureReplay.h"

#include <poll.h>

#include <optional>
#include <string>
#include <utility>

#include "capture/source/Channel.h"
#include "capture/decode/Packet.h"
#include "capture/hosts/HostTable.h"
#include "capture/source/WD_Adapter.h"
#include "platform/PacketDriver.h"

namespace replay {
namespace {

// Receive slots of the replay channel. The driver fills a slot only when the
// service asks for it, so a few are enough; few keep the ring's memory (a
// slot holds 64 KiB) in the cache and cost little to set up.
constexpr unsigned kReceiveSlots = 16;
// A service that takes nothing while the driver is at the end may still be
// followed by completions released just before; two empty services in a row
// after the end mean that nothing is left.
constexpr int kEmptyServicesAtEnd = 2;

// The driver's text without the "PATH: " it begins with when it speaks of
// the file, so that a message that names the path names it once.
std::string WithoutPath(const std::string& path, const std::string& text)
{
    const std::string prefix = path + ": ";
    return text.starts_with(prefix) ? text.substr(prefix.size()) : text;
}

} // namespace

bool ReplayCaptureFile(const std::string& path, const FrameSink& sink, std::string& error,
                       const std::function<bool(std::string&)>& opened, HostTable* learning)
{
    WD_Adapter adapter;
    adapter.GetInfo().m_DeviceName = "file:" + path;
    adapter.SetBufferRange(0, kReceiveSlots);
    adapter.SetFrameSink(sink);
    if (!adapter.Open()) {
        error = path + ": cannot open as a capture file";
        const std::string reason = WithoutPath(path, platform::W32N_GetLastErrorText());
        if (!reason.empty())
            error += " (" + reason + ")";
        return false;
    }
    adapter.OpenChannel();
    if (!adapter.Start()) {
        // The adapter's medium takes no packet filter: no frame would ever
        // be released.
        error = path + ": " + platform::W32N_GetLinkTypeText(adapter.GetDriverHandle()) + " is not supported";
        adapter.Close();
        return false;
    }
    auto* channel = dynamic_cast<RecvChannel*>(adapter.GetChannel());
    if (!channel) {
        error = path + ": the adapter has no receive channel";
        return false;
    }
    if (opened && !opened(error)) {
        adapter.Stop();
        adapter.Close();
        return false;
    }

    const int handle = adapter.GetDriverHandle();
    const int fd = adapter.GetSelectableFd();
    bool ok = true;
    int emptyAtEnd = 0;
    bool wholeBatch = false;
    while (emptyAtEnd < kEmptyServicesAtEnd) {
        // The end of the file is asked of the driver, not signalled on the
        // descriptor: once there, the services that drain the last
        // completions run without waiting; before it, the wait is bounded.
        // A service that took a whole batch left the descriptor readable,
        // so the next one needs no wait either.
        const bool atEnd = platform::W32N_IsAtEnd(handle);
        if (fd >= 0 && !atEnd && !wholeBatch) {
            pollfd entry{fd, POLLIN, 0};
            ::poll(&entry, 1, 100);
        }
        const std::uint64_t before = channel->GetFramesReceived();
        {
            std::optional<HostTable::Batch> batch;
            if (learning != nullptr)
                batch.emplace(*learning);
            if (!channel->ServiceBuffers())
                ok = false;
        }
        wholeBatch = channel->GetFramesReceived() - before >= platform::kServiceBatch;
        const bool none = channel->GetFramesReceived() == before;
        emptyAtEnd = atEnd && none ? emptyAtEnd + 1 : 0;
        if (!ok && none)
            break;
    }
    const std::string driverError = platform::W32N_GetAdapterErrorText(handle);
    adapter.Stop();
    adapter.Close();
    if (!driverError.empty()) {
        error = path + ": " + WithoutPath(path, driverError);
        return false;
    }
    if (!ok) {
        error = path + ": a receive slot failed";
        return false;
    }
    return true;
}

FrameSink MakePacketSink(std::function<void(Packet&)> consumer)
{
    return [consumer = std::move(consumer)](const CapturedFrame& frame) {
        Packet packet = Packet::FromFrame(frame);
        consumer(packet);
    };
}

bool ReplayCapturePackets(const std::string& path, const std::function<void(Packet&)>& consumer, std::string& error,
                          HostTable* learning)
{
    return ReplayCaptureFile(path, MakePacketSink(consumer), error, {}, learning);
}

} // namespace replay
