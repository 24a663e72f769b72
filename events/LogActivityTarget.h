// LogActivityTarget: what the event log tells the open "Log Activity"
// window: each transaction it adds and each it drops, by the transaction's
// id. The event log never waits on the window; the window takes the calls
// whenever they come.
#pragma once

#include <cstdint>

struct LogTransaction;

class LogActivityTarget {
public:
    virtual ~LogActivityTarget() = default;

    // A transaction just added to the head of the log.
    virtual void AddTransactionRow(const LogTransaction& transaction) = 0;
    // The transaction of this id has left the log.
    virtual void RemoveTransactionRow(std::uint64_t transactionId) = 0;
    // The log is going away: the window must not call it any more.
    virtual void DetachFromLog() = 0;
};
