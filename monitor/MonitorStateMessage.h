// The monitor's state messages: what the capture code on the monitor thread
// reports to the main thread (the adapters; a host whose addresses changed is
// in MonitorStateAddressMessage.h), and the announce and integrity-check
// switches that the user interface hands the monitor. Each message owns its
// payload; a reply copy owns its own, so nothing is shared between threads.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "capture/source/AdapterSet.h"
#include "foundation/ThreadMessage.h"

struct RunFlags;

class MonitorStateMessage : public ThreadMessage {
public:
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

protected:
    MonitorStateMessage(std::uint32_t number, bool replyRequested, bool receiverDeletes);
    MonitorStateMessage(ReplyCopy tag, const MonitorStateMessage& request);

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// WM_State_Adapters: a snapshot of the adapters' descriptions for the user
// interface.
class MonitorStateAdaptersMessage : public MonitorStateMessage {
public:
    // Event codes.
    static constexpr std::int32_t kAdaptersOpened = 1; // the adapter set has been opened
    static constexpr std::int32_t kAddressLearned = 5; // an adapter has learnt its IP address

    // A snapshot of the whole set.
    MonitorStateAdaptersMessage(const AdapterSet& set, std::int32_t eventCode, bool replyRequested,
                                bool receiverDeletes);
    // A snapshot of one adapter.
    MonitorStateAdaptersMessage(const Adapter& adapter, std::int32_t eventCode, bool replyRequested,
                                bool receiverDeletes);
    // The event code and an empty information set.
    MonitorStateAdaptersMessage(ReplyCopy tag, const MonitorStateAdaptersMessage& request);

    const AdapterInfoSet& GetAdapterInfo() const { return *m_AdapterInfo; }
    std::int32_t GetEventCode() const { return m_EventCode; }

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

    std::int32_t m_EventCode;
    // Never null.
    std::unique_ptr<AdapterInfoSet> m_AdapterInfo;

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// Seven 32-bit tri-state values: 0 switches off, 1 switches on, anything else
// leaves the switch as it is. The common part of the announce and integrity-
// check messages.
class MonitorStateSwitchesMessage : public MonitorStateMessage {
public:
    static constexpr int kValueCount = 7;
    static constexpr std::int32_t kOff = 0;
    static constexpr std::int32_t kOn = 1;
    static constexpr std::int32_t kLeave = 2;

    // Sets one value; false for a position outside 0 to 6.
    bool SetValue(int position, std::int32_t value);
    // The value at a position; kLeave outside 0 to 6.
    std::int32_t GetValue(int position) const;

    // Applies a tri-state value to a switch: 0 clears it, 1 sets it, any
    // other value leaves it.
    static void ApplyTriState(std::int32_t value, std::atomic<bool>& target);

    std::array<std::int32_t, kValueCount> m_Values;

protected:
    MonitorStateSwitchesMessage(std::uint32_t number, std::int32_t initialValue, bool replyRequested,
                                bool receiverDeletes);
    MonitorStateSwitchesMessage(ReplyCopy tag, const MonitorStateSwitchesMessage& request);
};

// WM_State_Announce: the six announce switches of the run flags and the
// separate announce switch. Value order: announce switch 1, the separate
// switch, announce switches 2 to 6.
class MonitorStateAnnounceMessage : public MonitorStateSwitchesMessage {
public:
    MonitorStateAnnounceMessage(std::int32_t initialValue, bool replyRequested, bool receiverDeletes);
    MonitorStateAnnounceMessage(ReplyCopy tag, const MonitorStateAnnounceMessage& request);

    // Applies the seven values in order.
    void Apply(RunFlags& flags, std::atomic<bool>& separateAnnounce) const;

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// WM_State_IntegrityCheck: the seven integrity-check switches of the run
// flags, in order.
class MonitorStateIntegrityCheckMessage : public MonitorStateSwitchesMessage {
public:
    MonitorStateIntegrityCheckMessage(std::int32_t initialValue, bool replyRequested, bool receiverDeletes);
    MonitorStateIntegrityCheckMessage(ReplyCopy tag, const MonitorStateIntegrityCheckMessage& request);

    // Applies the seven values in order.
    void Apply(RunFlags& flags) const;

    bool CloneAndReply() override;
    const char* GetClassName() const override;
    bool IsTraceEnabled() const override;
    static void SetClassTraceEnabled(bool on) { s_TraceEnabled.store(on); }

private:
    inline static std::atomic<bool> s_TraceEnabled{true};
};

// The separate announce switch (initially on) that the second value of an
// announce message sets. Nothing reads it.
extern std::atomic<bool> g_SeparateAnnounce;
