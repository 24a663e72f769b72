// ClassDoc: the display document of one configured device class. Its window
// shows a summary over every configured device whose class is exactly the
// class's name, and the class's layout diagram; the document asks the
// monitor only for that summary. It is also the document of the class
// configuration view, for which it keeps an edit copy of the class.
//
// User-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "displays/CDisplayDoc.h"
#include "editors/ConfigEditDocument.h"
#include "shell/AdministeredDocument.h"
#include "shell/RebindableDocument.h"

class CCfgClass;

class ClassDoc : public CDisplayDoc,
                 public AdministeredDocument,
                 public RebindableDocument,
                 public ConfigEditDocument {
public:
    // The host is the application the document works for (see CDisplayDoc).
    explicit ClassDoc(DisplayHost* host = nullptr);
    ~ClassDoc() override;

    // ---- ui::Document ------------------------------------------------------
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& pathName) override;
    // Closing a class window writes no view settings: its requests are
    // cancelled (their ids unregistered), the layout is dropped and the
    // frames closed.
    void OnCloseDocument() override;
    // Runs the display document's close (settings saved, frames closed);
    // true.
    bool OnSaveDocument(const std::string& pathName);
    bool SaveModified() { return true; }
    virtual void SaveObject() {}

    // ---- CDisplayDoc -------------------------------------------------------------
    void LoadObjectSettings(const std::string& section) override;
    bool IsObjectOpen() const override { return m_Open; }
    void GetSettingsSectionPrefix(std::string& out) const override { out = "Class\\"; }
    void GetFilterClassName(std::string& out) const override;

    // ---- DisplayDocument / AdministeredDocument ------------------------------------
    CCfgClass* GetClassRecord() override { return m_Record; }
    ExplorerInfo* GetEditItem() override { return m_EditItem.get(); }
    ExplorerInfo* GetExplorerItem() override { return m_Item; }
    void SetExplorerItem(ExplorerInfo* item) override;
    void BeginEdit() override { BeginClassEdit(); }

    // ---- RebindableDocument ----------------------------------------------------------
    const void* GetShownRecord() const override { return m_Record; }
    void UpdateRecord(ExplorerInfo* replacement) override;
    void UpdateTitle() override { CDisplayDoc::UpdateTitle(); }
    void CloseWindows() override;

    // ---- Editing (the class configuration view) --------------------------------------
    // A copy of the item (record and events) that the configuration view
    // edits; false without a record or item. An edit under way is kept.
    bool BeginClassEdit();
    // Stores the edit copy into the class; the store's result. After a
    // commit the document shows the system document's item again and the
    // edit copy is freed; a refused commit keeps the copy for a retry.
    bool CommitEdit() override;
    // Frees the copy and what it owns, and the event records made for it
    // during the edit; the item's record is shown again.
    bool CancelEdit() override;

    bool m_Open = false;

private:
    // The edit copy goes; the item's record is shown again.
    void DropEditCopy();

    CCfgClass* m_Record = nullptr;
    std::unique_ptr<ExplorerInfo> m_EditItem;
    std::unique_ptr<CCfgClass> m_NewRecord;
};
