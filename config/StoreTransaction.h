// StoreTransaction: one editing operation's changes to the configuration
// store as a single transaction. Every save and delete made while it is open
// joins it; Commit makes them permanent together, and leaving the scope
// without a successful Commit (or a Rollback) takes them all back.
#pragma once

#include "config/CConfig.h"

class StoreTransaction {
public:
    explicit StoreTransaction(CConfig& store) : m_Store(store), m_Open(store.BeginTransaction()) {}
    ~StoreTransaction()
    {
        if (m_Open)
            m_Store.RollbackTransaction();
    }
    StoreTransaction(const StoreTransaction&) = delete;
    StoreTransaction& operator=(const StoreTransaction&) = delete;

    // False when the transaction could not be begun (the store's error text
    // says why).
    bool IsOpen() const { return m_Open; }
    // True when everything done inside is now in the store. A failed commit
    // leaves the store as it was before the transaction.
    bool Commit()
    {
        if (!m_Open)
            return false;
        m_Open = false;
        return m_Store.CommitTransaction();
    }
    // Takes everything back now (before a message box is shown, so that the
    // database is not held locked while the user reads it).
    void Rollback()
    {
        if (m_Open)
            m_Store.RollbackTransaction();
        m_Open = false;
    }

private:
    CConfig& m_Store;
    bool m_Open;
};

// Runs `step` (a callable returning true when its store writes succeeded)
// inside a transaction of its own and commits it. True when everything is in
// the store; otherwise the transaction is taken back before this returns.
template <class Step>
bool StoreInOneTransaction(CConfig& store, Step step)
{
    StoreTransaction transaction(store);
    return transaction.IsOpen() && step() && transaction.Commit();
}

// Runs the two steps, in order, inside one transaction and commits it.
// nullptr when everything is in the store; otherwise, with the transaction
// taken back, the tag of the step that failed (a transaction that could not
// be begun or committed counts as the first step's).
template <class First, class Second>
const char* StoreInOneTransaction(CConfig& store, const char* firstTag, First first, const char* secondTag,
                                  Second second)
{
    StoreTransaction transaction(store);
    if (!transaction.IsOpen() || !first())
        return firstTag;
    if (!second())
        return secondTag;
    if (!transaction.Commit())
        return firstTag;
    return nullptr;
}
