// AdapterSet: the monitor's open adapters. It opens the adapters an
// enumerator describes (at most 31), shares a fixed number of receive
// buffers among them in proportion to their link speeds, keeps the table of
// receive events and channels by global buffer position, and turns a
// signalled position into the service of the right receive channel. It
// starts, stops, pauses and resumes capture on all adapters or on a listed
// subset, and opens and closes their capture files.
//
// AdapterInfoSet: a snapshot of the adapters' descriptions, the copy that
// travels to the user interface.
//
// The monitor's wait: per adapter (GetAdapter(i), i < GetCount()) it polls
// Adapter::GetSelectableFd() and, when that is readable, calls
// OnEvent(Adapter::GetFirstEventPosition()); the channel then takes its
// completed slots in ring order, whichever slot woke the wait.
//
// Monitor thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "capture/source/Adapter.h"
#include "capture/source/AdapterInfo.h"
#include "capture/source/CaptureSettings.h"
#include "platform/PacketDriver.h"

class Channel;
class RegistryNdis;
class IpAddress;
class MacAddress;

// Adapter positions in a set; empty = every adapter.
using AdapterList = std::vector<std::uint16_t>;
// The program-wide empty list, for callers that mean every adapter.
extern const AdapterList g_AllAdapters;

class AdapterSet {
public:
    // At most this many adapters are opened.
    static constexpr int kMaxAdapters = 31;
    // Every adapter gets at least this many receive buffers.
    static constexpr unsigned kMinimumShare = 2;

    // A set of `totalBufferCount` receive buffers in all (the monitor uses
    // 48). Nothing is opened until Initialise.
    explicit AdapterSet(unsigned totalBufferCount);
    // Stops the adapters when the set is running, closes them when it is
    // opened, and deletes them.
    virtual ~AdapterSet();

    AdapterSet(const AdapterSet&) = delete;
    AdapterSet& operator=(const AdapterSet&) = delete;

    // Opens the adapters the enumerator describes (Open), closes the
    // enumerator and, on success, announces the set (AnnounceAdapters).
    // False when no adapter could be described or the buffers could not be
    // shared; each failure has been reported.
    bool Initialise(RegistryNdis& enumerator);
    // The same with the machine's interfaces (RegistryNdisLinux on the
    // program's settings).
    bool Initialise();

    // Operations on a list of positions (empty = every adapter).
    // StartAdapter on the list; running when at least one started. Returns
    // running. Refused (false) while the buffers are not shared.
    virtual bool Start(const AdapterList& list = g_AllAdapters);
    // StopAdapter on the list; not running once every named adapter (every
    // adapter for an empty list) stopped. Returns !running.
    virtual bool Stop(const AdapterList& list = g_AllAdapters);
    // PauseAdapter on the list; when at least one paused and the list covers
    // the whole set, capture is no longer active (g_RunFlags). Returns
    // whether at least one paused.
    virtual bool Pause(const AdapterList& list = g_AllAdapters);
    // ResumeAdapter likewise; capture becomes active again.
    virtual bool Resume(const AdapterList& list = g_AllAdapters);
    virtual bool AfterStop(const AdapterList& list = g_AllAdapters);
    // Capture files. OpenDumpAdapter opens the file of a running adapter
    // with the capture settings in force (Adapter::OpenDump); false for an
    // adapter that is not running or that no capturing network uses.
    // OpenDumps and CloseDumps: true when at least one adapter of the list
    // gave true.
    virtual bool OpenDumpAdapter(int index);
    virtual bool OpenDumps(const AdapterList& list = g_AllAdapters);
    virtual bool CloseDumpAdapter(int index);
    virtual bool CloseDumps(const AdapterList& list = g_AllAdapters);
    // The capture settings the next OpenDumps uses (the copy the start-
    // capture message brought); none yet: no network captures.
    void SetCaptureSettings(const CaptureSettings& settings) { m_CaptureSettings = settings; }
    const CaptureSettings& GetCaptureSettings() const { return m_CaptureSettings; }

    // Stores the channel and the event of one receive buffer at its global
    // position. False for a position outside the table.
    virtual bool RegisterEvent(Channel* channel, platform::PacketEvent event, int bufferIndex, int globalPosition);
    // Services the receive channel registered at the position: its
    // ServiceBuffers result; false when there is none there.
    virtual bool OnEvent(int globalPosition);

    // Opens the adapters the enumerator describes; see AdapterSet.cpp.
    virtual bool Open(RegistryNdis& enumerator);
    // Closes every adapter; the set is no longer opened and its tables are
    // cleared. True.
    virtual bool Close();
    // A new adapter of this set for the description; its interface number
    // is `position`.
    virtual std::unique_ptr<Adapter> CreateAdapter(int position, const AdapterInfo& description);
    // Shares the receive buffers among the adapters and hands each its
    // range. False (nobody gets buffers) when there are no adapters or fewer
    // than two buffers for each.
    virtual bool ShareBuffers();

    // An operation on one adapter by position.
    using AdapterOperation = bool (AdapterSet::*)(int index);
    // Applies the operation to each listed position in list order, or with
    // an empty list to every position from 0 up. Returns how many gave true.
    virtual int ForEach(AdapterOperation operation, const AdapterList& list);

    // Per adapter; a position outside the set gives false.
    virtual bool StartAdapter(int index);     // when not running (state 2)
    virtual bool StopAdapter(int index);      // when running
    virtual bool PauseAdapter(int index);     // when running
    virtual bool ResumeAdapter(int index);    // when paused
    virtual bool AfterStopAdapter(int index); // always

    // The shares of `totalBuffers` among adapters of the given link speeds
    // (bits per second): in proportion to the speeds, equal when no adapter
    // reports a speed, at least kMinimumShare each, summing to totalBuffers.
    // False (shares empty) when there are no adapters or too few buffers.
    static bool ComputeBufferShares(const std::vector<std::uint64_t>& linkSpeeds, unsigned totalBuffers,
                                    std::vector<unsigned>* shares);

    // The adapter at a position; null outside the set.
    Adapter* GetAdapter(int index) const;
    int GetCount() const { return static_cast<int>(m_Adapters.size()); }

    // True when an adapter of the set other than `except` has the address.
    bool IsOwnMacAddress(const MacAddress& address, const Adapter* except) const;
    bool IsOwnIpAddress(const IpAddress& address, const Adapter* except) const;

    unsigned GetTotalBufferCount() const { return m_TotalBufferCount; }
    // Receive events by global buffer position (null until registered).
    const std::vector<platform::PacketEvent>& GetEventTable() const { return m_EventTable; }
    // The channel registered at a position; null for none or outside.
    Channel* GetChannel(int globalPosition) const;
    // The sum of the kept adapters' link speeds (bits per second; stops at
    // the largest value instead of wrapping).
    std::uint64_t GetTotalLinkSpeed() const { return m_TotalLinkSpeed; }
    bool IsOpened() const { return m_Opened != 0; }
    bool IsRunning() const { return m_Running != 0; }
    // Every adapter holds its range of receive buffers.
    bool AreBuffersShared() const { return m_BuffersShared; }

protected:
    // Called once the set is initialised: hands the set to the installed
    // adapter state sink (capture/source/AdapterStateSink.h), which sends a
    // snapshot of the whole set to the main thread (event code 1).
    virtual void AnnounceAdapters();

private:
    void ClearTables();

    std::vector<std::unique_ptr<Adapter>> m_Adapters;
    unsigned m_TotalBufferCount;
    std::vector<platform::PacketEvent> m_EventTable;
    std::vector<Channel*> m_ChannelTable;
    std::uint64_t m_TotalLinkSpeed = 0;
    std::uint8_t m_Opened = 0;
    std::uint8_t m_Running = 0;
    bool m_BuffersShared = false;
    CaptureSettings m_CaptureSettings;
};

class AdapterInfoSet {
public:
    AdapterInfoSet() = default;
    // A copy of every adapter's info, in the set's order.
    explicit AdapterInfoSet(const AdapterSet& set);
    // A copy of one adapter's info.
    explicit AdapterInfoSet(const Adapter& adapter);
    // These infos, in order.
    explicit AdapterInfoSet(std::vector<AdapterInfo> infos) : m_Infos(std::move(infos)) {}

    int GetCount() const { return static_cast<int>(m_Infos.size()); }
    // The copy at a position; null outside.
    const AdapterInfo* GetInfo(int index) const;

private:
    std::vector<AdapterInfo> m_Infos;
};
