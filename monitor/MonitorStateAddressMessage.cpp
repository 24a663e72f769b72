// The address state message and its deep host copies.
#include "monitor/MonitorStateAddressMessage.h"

#include <utility>

// Builds the address message around a host object that belongs to it alone. Each constructor
// leaves m_Host non-null, because the getters dereference it unchecked. CloneAndReply uses the
// constructor with the ReplyCopy tag, which copies the host once more, so request and reply can be
// destroyed in either order.
MonitorStateAddressMessage::MonitorStateAddressMessage(std::int32_t eventCode, const HostAddress& host,
                                                       bool replyRequested, bool receiverDeletes)
    : MonitorStateMessage(WM_State_Address, replyRequested, receiverDeletes)
    , m_EventCode(eventCode)
    , m_Host(std::make_unique<HostAddress>(host, SafeObject::DeepCopy))
{
}

// The pointer is adopted without copying, so the caller must not keep using the host afterwards.
MonitorStateAddressMessage::MonitorStateAddressMessage(std::int32_t eventCode, std::unique_ptr<HostAddress> host,
                                                       bool replyRequested, bool receiverDeletes)
    : MonitorStateMessage(WM_State_Address, replyRequested, receiverDeletes)
    , m_EventCode(eventCode)
    , m_Host(host ? std::move(host) : std::make_unique<HostAddress>())
{
}

MonitorStateAddressMessage::MonitorStateAddressMessage(ReplyCopy tag, const MonitorStateAddressMessage& request)
    : MonitorStateMessage(tag, request)
    , m_EventCode(request.m_EventCode)
    , m_Host(std::make_unique<HostAddress>(*request.m_Host, SafeObject::DeepCopy))
{
}

bool MonitorStateAddressMessage::CloneAndReply()
{
    return CloneAndReplyAs<MonitorStateAddressMessage>();
}

const char* MonitorStateAddressMessage::GetClassName() const
{
    return "MonitorStateAddressMessage";
}

bool MonitorStateAddressMessage::IsTraceEnabled() const
{
    // Switching this class off silences only its own messages; the base class can still veto them
    // when it is on.
    return s_TraceEnabled.load() && MonitorStateMessage::IsTraceEnabled();
}
