// The monitor's control messages: constructors, reply copies, class names
// and trace switches.
#include "monitor/MonitorControlMessage.h"

#include <utility>

// ---------------------------------------------------------------------------
// MonitorControlMessage

MonitorControlMessage::MonitorControlMessage(std::uint32_t number, bool replyRequested, bool receiverDeletes)
    : ThreadMessage(number, replyRequested, receiverDeletes)
{
}

// The common part of every reply copy: the constructors of the derived classes chain to it, so the
// answer names the same adapters as the request.
MonitorControlMessage::MonitorControlMessage(ReplyCopy tag, const MonitorControlMessage& request)
    : ThreadMessage(tag, request)
    , m_Adapters(request.m_Adapters)
{
}

// Stores the position as given, with no check for range or duplicates. The first call changes the
// meaning of the message: an empty list stands for every adapter, but after AddValue(2) it names
// adapter 2 alone.
bool MonitorControlMessage::AddValue(std::uint16_t index)
{
    m_Adapters.push_back(index);
    return true;
}

const char* MonitorControlMessage::GetClassName() const
{
    return "MonitorControlMessage";
}

// The class switch is tested before the base is asked. The derived classes' overrides end up here
// too, so turning this switch off silences them all, while turning off a derived class's switch
// silences that class only.
bool MonitorControlMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && ThreadMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// MonitorControlResetMessage

MonitorControlResetMessage::MonitorControlResetMessage(bool replyRequested, bool receiverDeletes)
    : MonitorControlMessage(WM_Monitor_Reset, replyRequested, receiverDeletes)
{
}

// Copies the flags instead of starting from the default 15, so the answer shows the flags that the
// request really carried.
MonitorControlResetMessage::MonitorControlResetMessage(ReplyCopy tag, const MonitorControlResetMessage& request)
    : MonitorControlMessage(tag, request)
    , m_ResetFlags(request.m_ResetFlags)
{
}

// The template argument sets the class of the reply. A class derived from this one needs its own
// override, or its replies would lose the derived part.
bool MonitorControlResetMessage::CloneAndReply()
{
    return CloneAndReplyAs<MonitorControlResetMessage>();
}

const char* MonitorControlResetMessage::GetClassName() const
{
    return "MonitorControlResetMessage";
}

bool MonitorControlResetMessage::IsTraceEnabled() const
{
    // s_TraceEnabled is this class's own static member and hides the base's member of the same
    // name; the base's switch is reached only through the call.
    return s_TraceEnabled.load() && MonitorControlMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// MonitorControlLookupMessage

MonitorControlLookupMessage::MonitorControlLookupMessage(bool lookupOn, std::uint32_t kindMask, bool replyRequested, bool receiverDeletes)
    : MonitorControlMessage(WM_Monitor_Lookup, replyRequested, receiverDeletes)
    , m_KindMask(kindMask)
    , m_LookupOn(lookupOn)
{
}

// Mask and switch travel back together, so the receiver of the answer can tell which address kinds
// were meant and in which direction.
MonitorControlLookupMessage::MonitorControlLookupMessage(ReplyCopy tag, const MonitorControlLookupMessage& request)
    : MonitorControlMessage(tag, request)
    , m_KindMask(request.m_KindMask)
    , m_LookupOn(request.m_LookupOn)
{
}

bool MonitorControlLookupMessage::CloneAndReply()
{
    return CloneAndReplyAs<MonitorControlLookupMessage>();
}

const char* MonitorControlLookupMessage::GetClassName() const
{
    return "MonitorControlLookupMessage";
}

bool MonitorControlLookupMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && MonitorControlMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// MonitorControlStartCaptureMessage

MonitorControlStartCaptureMessage::MonitorControlStartCaptureMessage(bool replyRequested, bool receiverDeletes)
    : MonitorControlStartCaptureMessage(nullptr, replyRequested, receiverDeletes)
{
}

// Null is replaced here once, so GetSettings and the reply copy can dereference m_Settings without
// a test. The pointer is tested before it is moved from, and a given object is taken over, not
// copied.
MonitorControlStartCaptureMessage::MonitorControlStartCaptureMessage(std::unique_ptr<CaptureSettings> settings,
                                                                     bool replyRequested, bool receiverDeletes)
    : MonitorControlMessage(WM_Monitor_CaptureOn, replyRequested, receiverDeletes)
    , m_Settings(settings ? std::move(settings) : std::make_unique<CaptureSettings>())
{
}

// Copies the settings object itself, as a unique_ptr cannot be shared. It reads through the
// request's pointer unchecked, so code that moves the public m_Settings out must put another
// object in its place.
MonitorControlStartCaptureMessage::MonitorControlStartCaptureMessage(ReplyCopy tag,
                                                                     const MonitorControlStartCaptureMessage& request)
    : MonitorControlMessage(tag, request)
    , m_Settings(std::make_unique<CaptureSettings>(*request.m_Settings))
{
}

bool MonitorControlStartCaptureMessage::CloneAndReply()
{
    return CloneAndReplyAs<MonitorControlStartCaptureMessage>();
}

const char* MonitorControlStartCaptureMessage::GetClassName() const
{
    return "MonitorControlStartCaptureMessage";
}

bool MonitorControlStartCaptureMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && MonitorControlMessage::IsTraceEnabled();
}

// ---------------------------------------------------------------------------
// MonitorControlMacOnlyMessage

MonitorControlMacOnlyMessage::MonitorControlMacOnlyMessage(std::unique_ptr<MacOnlyAddressSet> addresses, bool reverse, bool replyRequested,
                                                           bool receiverDeletes)
    : MonitorControlMessage(WM_Monitor_MacOnly, replyRequested, receiverDeletes)
    , m_Addresses(addresses ? std::move(addresses) : std::make_unique<MacOnlyAddressSet>())
    , m_Reverse(reverse)
{
}

// Copies the set as it stands at this moment: a reply made after TakeAddresses carries an empty
// set, though the reverse setting is still the request's.
MonitorControlMacOnlyMessage::MonitorControlMacOnlyMessage(ReplyCopy tag, const MonitorControlMacOnlyMessage& request)
    : MonitorControlMessage(tag, request)
    , m_Addresses(std::make_unique<MacOnlyAddressSet>(*request.m_Addresses))
    , m_Reverse(request.m_Reverse)
{
}

// The empty set is allocated before anything changes, so running out of memory leaves the message
// with its addresses. Swapping instead of moving out keeps m_Addresses non-null for GetAddresses
// and for a later reply copy.
std::unique_ptr<MacOnlyAddressSet> MonitorControlMacOnlyMessage::TakeAddresses()
{
    std::unique_ptr<MacOnlyAddressSet> empty = std::make_unique<MacOnlyAddressSet>();
    std::swap(empty, m_Addresses);
    // After the swap this local holds the message's former addresses, despite its name.
    return empty;
}

bool MonitorControlMacOnlyMessage::CloneAndReply()
{
    return CloneAndReplyAs<MonitorControlMacOnlyMessage>();
}

const char* MonitorControlMacOnlyMessage::GetClassName() const
{
    return "MonitorControlMacOnlyMessage";
}

bool MonitorControlMacOnlyMessage::IsTraceEnabled() const
{
    return s_TraceEnabled.load() && MonitorControlMessage::IsTraceEnabled();
}
