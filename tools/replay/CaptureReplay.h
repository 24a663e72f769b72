// CaptureReplay: reads a capture file through the engine's own path: an
// offline adapter ("file:PATH" on the packet driver), its receive channel and
// the adapter's frame sink. Every frame reaches the sink in file order.
#pragma once

#include <functional>
#include <string>

#include "capture/source/Adapter.h"

class HostTable;
class Packet;

namespace replay {

// Opens PATH (pcap, pcapng or snoop) as an adapter and runs its channel until
// the last frame has been handed to `sink`. The adapter is passed in each
// frame (CapturedFrame::m_Adapter). False with a reason in `error` when the
// file cannot be opened or ends in an error (the frames before the error
// have been handed on). `opened`, when given, is called once the file has
// opened as an adapter, before the first frame; false from it ends the
// replay with the reason it put in `error`. `learning`, when given, is the
// host table the frames are learnt in: each service of the receive ring is
// one batch of frames to it (HostTable::Batch), as on the monitor thread.
bool ReplayCaptureFile(const std::string& path, const FrameSink& sink, std::string& error,
                       const std::function<bool(std::string&)>& opened = {}, HostTable* learning = nullptr);

// The frame sink that makes each frame a decoded packet the way the
// monitor does (Packet::FromFrame: on the stack, over the slot's bytes; it
// lives for the call only) and hands it to `consumer`. For a live adapter
// as for the replay.
FrameSink MakePacketSink(std::function<void(Packet&)> consumer);

// ReplayCaptureFile with each frame decoded by MakePacketSink. The consumer
// may account the packet (the accounting stamps it on its way to the
// monitor's actions).
bool ReplayCapturePackets(const std::string& path, const std::function<void(Packet&)>& consumer,
                          std::string& error, HostTable* learning = nullptr);

} // namespace replay
