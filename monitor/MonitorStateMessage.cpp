// The monitor's adapter, announce and integrity-check state messages.
#include "monitor/MonitorStateMessage.h"

#include "foundation/RunFlags.h"

// Carries adapter information and on/off switches in thread messages, and writes the switches into
// the run flags. A switches message starts with one value in every position, SetValue changes
// single positions, and Apply stores those that say on or off. CloneAndReply builds replies
// through the constructors with the ReplyCopy tag: a switches reply repeats the values, an
// adapters reply does not repeat the adapters. Tracing needs the consent of a message's class and
// of the base it asks.
std::atomic<bool> g_SeparateAnnounce{true};

// ---------------------------------------------------------------------------
// MonitorStateMessage

MonitorStateMessage::MonitorStateMessage(std::uint32_t number, bool replyRequested, bool receiverDeletes)
    : ThreadMessage(number, replyRequested, receiverDeletes)
{
}

MonitorStateMessage::MonitorStateMessage(ReplyCopy tag, const MonitorStateMessage& request)
    : ThreadMessage(tag, request)
{
}

const char* MonitorStateMessage::GetClassName() const
{
    return "MonitorStateMessage";
}

bool MonitorStateMessage::IsTraceEnabled() const
{
    // The derived messages end their own check with this one, so switching it off silences them as
    // well.
    return s_TraceEnabled.load() && ThreadMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// MonitorStateAdaptersMessage

MonitorStateAdaptersMessage::MonitorStateAdaptersMessage(const AdapterSet& set, std::int32_t eventCode,
                                                         bool replyRequested, bool receiverDeletes)
    : MonitorStateMessage(WM_State_Adapters, replyRequested, receiverDeletes)
    , m_EventCode(eventCode)
    , m_AdapterInfo(std::make_unique<AdapterInfoSet>(set))
{
}

// A single adapter is wrapped in a set too, so the receiver handles it just like a report on a
// whole set.
MonitorStateAdaptersMessage::MonitorStateAdaptersMessage(const Adapter& adapter, std::int32_t eventCode,
                                                         bool replyRequested, bool receiverDeletes)
    : MonitorStateMessage(WM_State_Adapters, replyRequested, receiverDeletes)
    , m_EventCode(eventCode)
    , m_AdapterInfo(std::make_unique<AdapterInfoSet>(adapter))
{
}

// Only the event code is taken from the request. The reply gets a fresh set instead of a null
// pointer, so m_AdapterInfo can be dereferenced in either message.
MonitorStateAdaptersMessage::MonitorStateAdaptersMessage(ReplyCopy tag, const MonitorStateAdaptersMessage& request)
    : MonitorStateMessage(tag, request)
    , m_EventCode(request.m_EventCode)
    , m_AdapterInfo(std::make_unique<AdapterInfoSet>())
{
}

bool MonitorStateAdaptersMessage::CloneAndReply()
{
    // Naming the class selects its own ReplyCopy constructor, which is why each concrete message
    // overrides this method.
    return CloneAndReplyAs<MonitorStateAdaptersMessage>();
}

const char* MonitorStateAdaptersMessage::GetClassName() const
{
    return "MonitorStateAdaptersMessage";
}

bool MonitorStateAdaptersMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && MonitorStateMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// MonitorStateSwitchesMessage

MonitorStateSwitchesMessage::MonitorStateSwitchesMessage(std::uint32_t number, std::int32_t initialValue,
                                                         bool replyRequested, bool receiverDeletes)
    : MonitorStateMessage(number, replyRequested, receiverDeletes)
{
    // Filled with kLeave, the message changes only the positions set later; filled with kOn or
    // kOff, it switches everything that is not set otherwise.
    m_Values.fill(initialValue);
}

MonitorStateSwitchesMessage::MonitorStateSwitchesMessage(ReplyCopy tag, const MonitorStateSwitchesMessage& request)
    : MonitorStateMessage(tag, request)
    , m_Values(request.m_Values)
{
}

bool MonitorStateSwitchesMessage::SetValue(int position, std::int32_t value)
{
    // Valid positions run from 0 to kValueCount - 1. Negative ones must be refused before the cast
    // below, which would turn -1 into a huge index.
    if (position < 0 || position >= kValueCount)
        return false;
    m_Values[static_cast<std::size_t>(position)] = value;
    return true;
}

std::int32_t MonitorStateSwitchesMessage::GetValue(int position) const
{
    // A position outside the range reads as kLeave, which changes nothing when it is applied.
    if (position < 0 || position >= kValueCount)
        return kLeave;
    return m_Values[static_cast<std::size_t>(position)];
}

void MonitorStateSwitchesMessage::ApplyTriState(std::int32_t value, std::atomic<bool>& target)
{
    // Any other value, kLeave included, stores nothing, so the target keeps what it had. SetValue
    // does not check values, so an unknown one ends up here and has no effect.
    if (value == kOff)
        target.store(false);
    else if (value == kOn)
        target.store(true);
}

// ---------------------------------------------------------------------------
// MonitorStateAnnounceMessage

MonitorStateAnnounceMessage::MonitorStateAnnounceMessage(std::int32_t initialValue, bool replyRequested,
                                                         bool receiverDeletes)
    : MonitorStateSwitchesMessage(WM_State_Announce, initialValue, replyRequested, receiverDeletes)
{
}

MonitorStateAnnounceMessage::MonitorStateAnnounceMessage(ReplyCopy tag, const MonitorStateAnnounceMessage& request)
    : MonitorStateSwitchesMessage(tag, request)
{
}

void MonitorStateAnnounceMessage::Apply(RunFlags& flags, std::atomic<bool>& separateAnnounce) const
{
    // The separate announce switch sits in position 1 of the message but outside the run flags, so
    // the flags after the first are shifted by one: position 0 sets m_Announce[0], position 2 sets
    // m_Announce[1], position 3 sets m_Announce[2].
    ApplyTriState(m_Values[0], flags.m_Announce[0]);
    ApplyTriState(m_Values[1], separateAnnounce);
    // The flag array sets the end of the loop, and the index into m_Values is not checked. The
    // message therefore needs at least one position more than there are announce flags.
    for (std::size_t i = 1; i < flags.m_Announce.size(); ++i)
        ApplyTriState(m_Values[i + 1], flags.m_Announce[i]);
}

bool MonitorStateAnnounceMessage::CloneAndReply()
{
    return CloneAndReplyAs<MonitorStateAnnounceMessage>();
}

const char* MonitorStateAnnounceMessage::GetClassName() const
{
    return "MonitorStateAnnounceMessage";
}

bool MonitorStateAnnounceMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && MonitorStateMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// MonitorStateIntegrityCheckMessage

MonitorStateIntegrityCheckMessage::MonitorStateIntegrityCheckMessage(std::int32_t initialValue, bool replyRequested,
                                                                     bool receiverDeletes)
    : MonitorStateSwitchesMessage(WM_State_IntegrityCheck, initialValue, replyRequested, receiverDeletes)
{
}

MonitorStateIntegrityCheckMessage::MonitorStateIntegrityCheckMessage(ReplyCopy tag,
                                                                     const MonitorStateIntegrityCheckMessage& request)
    : MonitorStateSwitchesMessage(tag, request)
{
}

void MonitorStateIntegrityCheckMessage::Apply(RunFlags& flags) const
{
    // Here position and flag have the same index, without the shift of the announce message.
    // m_Values must be at least as long as the flag array; positions beyond it are ignored.
    for (std::size_t i = 0; i < flags.m_IntegrityCheck.size(); ++i)
        ApplyTriState(m_Values[i], flags.m_IntegrityCheck[i]);
}

bool MonitorStateIntegrityCheckMessage::CloneAndReply()
{
    return CloneAndReplyAs<MonitorStateIntegrityCheckMessage>();
}

const char* MonitorStateIntegrityCheckMessage::GetClassName() const
{
    return "MonitorStateIntegrityCheckMessage";
}

bool MonitorStateIntegrityCheckMessage::IsTraceEnabled() const
{
    // Like the announce message, this one continues with MonitorStateMessage and does not consult
    // the switches class in between.
    return s_TraceEnabled.load() && MonitorStateMessage::IsTraceEnabled();
}
