// DisplayReplyTarget: a display document as the application's reply
// handlers reach it. A document registers an id (kind 0-6) in the
// application's request registry for each request it posts and hands the
// monitor that id; the handlers pass each reply whose id is still
// registered to the document's entry point with the kind, and the
// document copies what it needs (the reply stays the message's).
#pragma once

#include "foundation/RequestRegistry.h"

class MonitorConversationReply;
class MonitorSummaryReply;
class MonitorTrendReply;

class DisplayReplyTarget : public RequestOwner {
public:
    // Device and network documents take the periodic trend and conversation
    // updates; every display document takes initialise replies and
    // summaries.
    virtual bool TakesTrafficUpdates() const = 0;

    virtual void OnTrendInitialize(const MonitorTrendReply& reply, int kind) = 0;
    virtual void OnTrendUpdate(const MonitorTrendReply& reply, int kind) = 0;
    virtual void OnConversationInitialize(const MonitorConversationReply& reply, int kind) = 0;
    virtual void OnConversationUpdate(const MonitorConversationReply& reply, int kind) = 0;
    virtual void OnSummaryInitialize(const MonitorSummaryReply& reply, int kind) = 0;
    virtual void OnSummaryUpdate(const MonitorSummaryReply& reply, int kind) = 0;
    // Everything shown or logged starts again (after a reset or restart of
    // the monitor's data): the views get the refresh-everything hint, a
    // data-logging document posts its requests again.
    virtual void RefreshAllViews() = 0;
};
