// LogActivityRow: the texts of a transaction's row.
#include "events/LogActivityRow.h"

#include "events/LogDoc.h"
#include "resources/StringTable.h"

// Builds the texts in the order of the Column enum, because the model picks a cell's text by its
// column number alone.
LogActivityRow::Texts LogActivityRow::TextsOf(const LogTransaction& transaction)
{
    return Texts{transaction.m_ObjectName, LogDoc::TransactionEventText(transaction),
                 transaction.m_Time.Format(LoadResourceString(LogDoc::kStringEventTimeFormat)),
                 LogDoc::ActionName(transaction.m_Action)};
}
