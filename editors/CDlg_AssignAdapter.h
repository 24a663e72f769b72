// CDlg_AssignAdapter: the "Network Interface Assignment" dialog. It lists
// the adapters of the monitor's latest adapter snapshot beside the network
// interfaces bound to them and lets the user bind an adapter to an existing
// interface, create an interface for an adapter or release a binding. An
// interface is bound to an adapter when its record holds the adapter's MAC
// address text and the adapter's position in the snapshot.
//
// Every change is made through the system document, which commits it to
// the configuration store at once and only then applies it in memory; a
// refused save shows the database-error box and leaves the record as it
// was.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>

#include "capture/source/AdapterSet.h"
#include "platform/ui/CommandTarget.h"

class ApplicationState;
class CCfgNet;
class CWardlineSystemDoc;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class CDlg_AssignAdapter : public QDialog, public ui::CommandTarget {
    Q_OBJECT
public:
    static constexpr int IDD = 352;
    // Commands of the buttons and of the "Adapter1" menu.
    static constexpr unsigned ID_ADAPTER_CREATE = 32982;
    static constexpr unsigned ID_ADAPTER_ASSIGN = 32983;
    static constexpr unsigned ID_ADAPTER_CLEAR = 32984;
    static constexpr unsigned ID_ADAPTER_DETAILS = 32985;
    // The "Adapter1" popup: position 8 of menu 222.
    static constexpr unsigned kMenuId = 222;
    static constexpr int kMenuPosition = 8;
    // Interface names and descriptions made from adapter texts keep this
    // many characters.
    static constexpr int kMaxNameLength = 32;
    // List columns.
    enum Column { COLUMN_NUMBER = 0, COLUMN_NETWORK = 1, COLUMN_NAME = 2 };

    CDlg_AssignAdapter(CWardlineSystemDoc& doc, ApplicationState& app, QWidget* parent = nullptr);
    ~CDlg_AssignAdapter() override;

    // Keeps the snapshot. With exactly one adapter the interfaces are made
    // and bound without questions and the result is returned (the caller
    // then need not show the dialog); otherwise false.
    bool SetAdapterList(const AdapterInfoSet& snapshot);

    // Opens the dialog modally. When the configuration holds no network
    // interface at all, the user is first offered interfaces for every
    // adapter; when they are all made the dialog ends at once as by OK.
    int exec() override;
    // What the dialog does when it opens (exec calls it once): the columns
    // sized, the list filled, interfaces offered when there are none. False
    // when the dialog has already ended (accepted).
    bool OnInitDialog();

    // One row per adapter; the interfaces bound to adapters named beside
    // them; nothing selected.
    void FillAdapterList();
    // Makes an interface for the adapter at snapshot position `rowOrPosition`
    // (withoutList) or of list row `rowOrPosition`, named after the adapter
    // or as the user types, saves it and binds it to the adapter. False when
    // the user gave up, the name is taken or a save was refused.
    bool CreateNetworkForAdapter(int rowOrPosition, bool useDefaultName, bool withoutList);
    // An interface for every adapter; with questions the user is asked first
    // and, when some could not be made, offered to review them (false).
    bool CreateNetworksForAdapters(bool withoutQuestions);
    // Binds the record to the adapter: its MAC address text and its position
    // (the adapter's interface number withoutList, else the row's adapter).
    // False, with the database-error box, when the store refused the change.
    bool AssignAdapter(int row, const AdapterInfo& adapter, CCfgNet& record, bool withoutList);
    // Releases the record's binding; the user chooses to delete the
    // interface (520 Yes) or to keep it unbound. False when the store
    // refused either.
    bool ReleaseAdapter(CCfgNet& record);
    // The MAC address and vendor description of the adapter at `position`.
    void ShowAdapterDetails(int position);
    // The name a name dialog handed back.
    void SetNewName(const std::string& name);

    // The commands, as the buttons and the menu run them.
    void OnAssign();
    void OnClear();
    void OnCreate();
    // The "Adapter1" popup for the selected row, its entries enabled as the
    // row asks.
    std::unique_ptr<QMenu> MakeAdapterMenu();

    bool OnCommand(unsigned id) override;
    bool OnUpdateCommand(ui::CmdUI& ui) override;

    // The first `kMaxNameLength` characters of a UTF-8 text.
    static std::string CutName(const std::string& text);

    // For tests and callers.
    int GetSelectedRow() const { return m_SelectedRow; }
    int GetAdapterCount() const { return m_AdapterCount; }
    QTreeWidget* AdapterList() const { return m_List; }
    QLineEdit* MacAddressEdit() const { return m_MacAddressEdit; }
    QLineEdit* NameEdit() const { return m_NameEdit; }
    QPushButton* AssignButton() const { return m_AssignButton; }
    QPushButton* ClearButton() const { return m_ClearButton; }
    QPushButton* CreateButton() const { return m_CreateButton; }

public Q_SLOTS:
    void accept() override;

protected:
    // Shows the menu at the pointer and runs the chosen command.
    virtual void TrackAdapterMenu(QMenu& menu, const QPoint& globalPosition);
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnSelectionChanged();
    void OnContextMenu(const QPoint& position);
    void UpdateButtons();
    void SizeColumns();
    // The row's adapter position (its row data); -1 for no such row.
    int RowPosition(int row) const;
    bool RowHasNetwork(int row) const;
    QTreeWidgetItem* RowItem(int row) const;
    // The record of the network list whose name is `name`, or null.
    CCfgNet* FindNetwork(const std::string& name) const;

    CWardlineSystemDoc& m_Doc;
    ApplicationState& m_App;
    AdapterInfoSet m_AdapterInfoSet;
    int m_AdapterCount = 0;
    int m_SelectedRow = -1;
    std::string m_MacAddressText;
    std::string m_NameText;
    std::string m_NewName;
    bool m_HaveNewName = false;
    bool m_Initialised = false;

    QTreeWidget* m_List = nullptr;
    QLineEdit* m_MacAddressEdit = nullptr;
    QLineEdit* m_NameEdit = nullptr;
    QPushButton* m_AssignButton = nullptr;
    QPushButton* m_ClearButton = nullptr;
    QPushButton* m_CreateButton = nullptr;
};
