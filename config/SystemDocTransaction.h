// SystemDocTransaction: the store steps of one editing operation of the
// system document, run as one transaction. Every save and delete made while
// it is open joins it; nothing reaches the file until Commit, and leaving
// the scope without a successful Commit rolls every step back. The store's
// error text of a failed step (or of the failed begin or commit) stays for
// the database-error box.
#pragma once

#include "config/CConfig.h"

class SystemDocTransaction {
public:
    explicit SystemDocTransaction(CConfig& store) : m_Store(store), m_Open(store.BeginTransaction()) {}
    ~SystemDocTransaction() { Rollback(); }
    SystemDocTransaction(const SystemDocTransaction&) = delete;
    SystemDocTransaction& operator=(const SystemDocTransaction&) = delete;

    // False when the transaction could not be begun (the error text says why).
    bool IsOpen() const { return m_Open; }
    // True once every step is in the file.
    bool Commit()
    {
        if (!m_Open)
            return false;
        m_Open = false;
        return m_Store.CommitTransaction();
    }
    // Drops every step (before a message box is shown, so that no lock is
    // held while the user reads it).
    void Rollback()
    {
        if (m_Open) {
            m_Open = false;
            m_Store.RollbackTransaction();
        }
    }

private:
    CConfig& m_Store;
    bool m_Open;
};
