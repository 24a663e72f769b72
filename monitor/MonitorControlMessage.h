// The control messages of the monitor thread: the user interface asks the
// monitor to start, stop, pause, resume, reset or restart capture, to switch
// name look-ups and capture files, and hands it its MAC-only address set.
// Each carries a list of adapter positions (empty = every adapter); the start
// message also comes back as the monitor's answer, listing the adapters that
// run. A reply copy is a new object of the same class with the same payload.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>

#include "capture/source/AdapterSet.h"
#include "capture/source/CaptureSettings.h"
#include "foundation/ThreadMessage.h"

// The message that hands the monitor a copy of the MAC-only address set. It
// takes the free number after the control numbers (0x8021 to 0x8029).
inline constexpr std::uint32_t WM_Monitor_MacOnly = 0x802A;
// The message that has the monitor look for adapters again; the number after.
inline constexpr std::uint32_t WM_Monitor_Rescan = 0x802B;

class MonitorControlMessage : public ThreadMessage {
public:
    // Appends an adapter position to the list; true.
    bool AddValue(std::uint16_t index);
    const AdapterList& GetAdapters() const { return m_Adapters; }

    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // 0-based positions in the adapter set; empty means every adapter.
    AdapterList m_Adapters;

protected:
    MonitorControlMessage(std::uint32_t number, bool replyRequested, bool receiverDeletes);
    MonitorControlMessage(ReplyCopy tag, const MonitorControlMessage& request);

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// A control message that carries nothing but the adapter list: its
// constructors, reply copy and trace switch, for the class `Derived` with the
// message number `Number`.
template <class Derived, std::uint32_t Number>
class MonitorControlMessageOf : public MonitorControlMessage {
public:
    MonitorControlMessageOf(bool replyRequested, bool receiverDeletes)
        : MonitorControlMessage(Number, replyRequested, receiverDeletes)
    {
    }
    MonitorControlMessageOf(ReplyCopy tag, const Derived& request) : MonitorControlMessage(tag, request) {}

    bool CloneAndReply() override { return CloneAndReplyAs<Derived>(); }
    bool IsTraceEnabled() const override
    {
        return s_TraceEnabled.load() && MonitorControlMessage::IsTraceEnabled();
    }
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// WM_Monitor_Start: start capture on the listed adapters. The monitor answers a
// request that asks for a reply with a new start message listing the adapters
// that run.
class MonitorControlStartMessage final : public MonitorControlMessageOf<MonitorControlStartMessage, WM_Monitor_Start> {
public:
    using MonitorControlMessageOf::MonitorControlMessageOf;
    const char* GetClassName() const override { return "MonitorControlStartMessage"; }
};

// WM_Monitor_Stop: stop the listed adapters.
class MonitorControlStopMessage final : public MonitorControlMessageOf<MonitorControlStopMessage, WM_Monitor_Stop> {
public:
    using MonitorControlMessageOf::MonitorControlMessageOf;
    const char* GetClassName() const override { return "MonitorControlStopMessage"; }
};

// WM_Monitor_Pause: pause the listed adapters.
class MonitorControlPauseMessage final : public MonitorControlMessageOf<MonitorControlPauseMessage, WM_Monitor_Pause> {
public:
    using MonitorControlMessageOf::MonitorControlMessageOf;
    const char* GetClassName() const override { return "MonitorControlPauseMessage"; }
};

// WM_Monitor_Unpause: resume the listed adapters.
class MonitorControlUnpauseMessage final : public MonitorControlMessageOf<MonitorControlUnpauseMessage, WM_Monitor_Unpause> {
public:
    using MonitorControlMessageOf::MonitorControlMessageOf;
    const char* GetClassName() const override { return "MonitorControlUnpauseMessage"; }
};

// WM_Monitor_Restart: pause, drop everything in flight, restart the data set,
// delete the actions, clear the environment, resume every adapter.
class MonitorControlRestartMessage final : public MonitorControlMessageOf<MonitorControlRestartMessage, WM_Monitor_Restart> {
public:
    using MonitorControlMessageOf::MonitorControlMessageOf;
    const char* GetClassName() const override { return "MonitorControlRestartMessage"; }
};

// WM_Monitor_Rescan: as a restart, but the adapters are closed and the
// system's adapters opened anew (an adapter that came since the start can
// then be captured on); the new set is reported as at the thread's start and
// no adapter runs until a start message names it. The list is not read.
class MonitorControlRescanMessage final : public MonitorControlMessageOf<MonitorControlRescanMessage, WM_Monitor_Rescan> {
public:
    using MonitorControlMessageOf::MonitorControlMessageOf;
    const char* GetClassName() const override { return "MonitorControlRescanMessage"; }
};

// WM_Monitor_CaptureOn: open the listed adapters' capture files. The
// message carries the copy of the capture settings (folder, limits, the
// capturing networks by adapter MAC text) that the monitor opens them with,
// since it reads no user-interface data; a message made without settings
// carries empty ones, which open no file.
class MonitorControlStartCaptureMessage final : public MonitorControlMessage {
public:
    MonitorControlStartCaptureMessage(bool replyRequested, bool receiverDeletes);
    // Takes the settings over (null gives empty settings).
    MonitorControlStartCaptureMessage(std::unique_ptr<CaptureSettings> settings, bool replyRequested,
                                      bool receiverDeletes);
    // A copy of the settings: the reply shares nothing with the request.
    MonitorControlStartCaptureMessage(ReplyCopy tag, const MonitorControlStartCaptureMessage& request);

    const CaptureSettings& GetSettings() const { return *m_Settings; }

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // Never null.
    std::unique_ptr<CaptureSettings> m_Settings;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// WM_Monitor_CaptureOff: close the listed adapters' capture files.
class MonitorControlStopCaptureMessage final : public MonitorControlMessageOf<MonitorControlStopCaptureMessage, WM_Monitor_CaptureOff> {
public:
    using MonitorControlMessageOf::MonitorControlMessageOf;
    const char* GetClassName() const override { return "MonitorControlStopCaptureMessage"; }
};

// WM_Monitor_Reset: reset the data set with the message's flags and the
// actions' accumulated data.
class MonitorControlResetMessage : public MonitorControlMessage {
public:
    // The flags every reset starts with.
    static constexpr std::uint32_t kDefaultResetFlags = 15;

    MonitorControlResetMessage(bool replyRequested, bool receiverDeletes);
    MonitorControlResetMessage(ReplyCopy tag, const MonitorControlResetMessage& request);

    // Replaces the flags.
    void SetFlags(std::uint32_t flags) { m_ResetFlags = flags; }
    // Adds bits to the flags.
    void AddFlags(std::uint32_t flags) { m_ResetFlags |= flags; }
    std::uint32_t GetFlags() const { return m_ResetFlags; }

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // Passed to the data set's reset.
    std::uint32_t m_ResetFlags = kDefaultResetFlags;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// WM_Monitor_Lookup: switch name look-ups of the address kinds in the mask on
// or off.
class MonitorControlLookupMessage : public MonitorControlMessage {
public:
    MonitorControlLookupMessage(bool lookupOn, std::uint32_t kindMask, bool replyRequested, bool receiverDeletes);
    MonitorControlLookupMessage(ReplyCopy tag, const MonitorControlLookupMessage& request);

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // Address kinds the switch applies to.
    std::uint32_t m_KindMask;
    bool m_LookupOn;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// The hardware addresses whose hosts are learnt with their IP addresses
// while MAC-only reporting is on (every other host is learnt by its MAC
// address only), as the keys GetMacKey gives (capture/hosts/HostAddress.h): the
// form the host table tests a frame's side against.
using MacOnlyAddressSet = std::unordered_set<std::uint64_t>;

// WM_Monitor_MacOnly: the user interface's MAC-only address set and its
// reverse setting, copied for the monitor thread, which reads no user-
// interface data. Sent whenever the set or the setting changes; the monitor
// replaces its copy with the message's. The adapter list is not read.
class MonitorControlMacOnlyMessage : public MonitorControlMessage {
public:
    // Takes the set over (null gives an empty set).
    MonitorControlMacOnlyMessage(std::unique_ptr<MacOnlyAddressSet> addresses, bool reverse, bool replyRequested,
                                 bool receiverDeletes);
    // A copy of the set: the reply shares nothing with the request.
    MonitorControlMacOnlyMessage(ReplyCopy tag, const MonitorControlMacOnlyMessage& request);

    const MacOnlyAddressSet& GetAddresses() const { return *m_Addresses; }
    // Hands the set to the receiver; the message keeps an empty one.
    std::unique_ptr<MacOnlyAddressSet> TakeAddresses();

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    // Never null.
    std::unique_ptr<MacOnlyAddressSet> m_Addresses;
    // The source side is tested against the set for the destination and the
    // other way round.
    bool m_Reverse;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};
