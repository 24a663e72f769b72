// ReportEditDocument: what the report configuration window asks of the
// document it edits. The document keeps an edit copy of the report and its
// own lists of printed and skipped items; the window and the print selection
// change only those. Saving commits the copy and its selection to the store
// in one transaction and only then to the configuration in memory; a
// refused save leaves both as they were.
// User-interface thread only.
#pragma once

#include <string>
#include <vector>

class CCfgReport;
class ExplorerInfo;

class ReportEditDocument {
public:
    virtual ~ReportEditDocument() = default;

    // The edit copy with freshly built item lists (null when there is none).
    virtual CCfgReport* RefreshItems() = 0;
    // The edit copy as it is now.
    virtual CCfgReport* GetReport() const = 0;
    // True when a report other than the edited one is named `name`.
    virtual bool IsReportNameInUse(const std::string& name) const = 0;
    // Stores the edit copy with its selection; false when the store refused
    // it (the user has been told why).
    virtual bool SaveReport() = 0;
    // A new report is dropped; a stored one leaves the store.
    virtual bool DeleteReport() = 0;
    // The report runner prints a copy of the edit copy as it is now.
    virtual void PostPrintNow() = 0;
    // The items the edited report prints and skips; the print selection
    // moves items between the two.
    virtual std::vector<ExplorerInfo*>& GetPrintedItems() = 0;
    virtual std::vector<ExplorerInfo*>& GetSkippedItems() = 0;
};
