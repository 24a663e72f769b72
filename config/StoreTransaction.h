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
