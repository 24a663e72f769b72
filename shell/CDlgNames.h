// CDlgNames: the modeless "Name Detail" dialog. It shows the four known
// addresses of one host (DNS name, IP, IPX and MAC address) and lists every
// configured device whose configured address is one of them. It deletes
// itself when closed.
#pragma once

#include <string>

#include <QDialog>

class ApplicationState;
class QLineEdit;
class QListWidget;

class CDlgNames : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 412;

    // No parent: the dialog stands on its own beside the main window.
    explicit CDlgNames(ApplicationState& app, QWidget* parent = nullptr);

    // The texts shown; set before OnInitDialog.
    std::string m_DnsText;
    std::string m_IpText;
    std::string m_IpxText;
    std::string m_MacText;

    // Lists the devices found for every non-empty text (DNS, IP, IPX, MAC
    // in that order), fills the edits, selects no entry.
    void OnInitDialog();
    // Adds the name of every device of the application whose record has
    // `addressType` and whose configured address is the same address as
    // `text`.
    void FindDevices(const std::string& text, int addressType);

    // Whether a configured address and a host's address text name the same
    // address of that type: MAC texts but for letter case, IP and IPX as
    // parsed addresses (exact text when either does not parse), domain
    // names without regard to case, other types exactly.
    static bool SameAddress(int addressType, const std::string& configured, const std::string& text);

    QListWidget* DeviceList() const { return m_List; }
    QLineEdit* DnsEdit() const { return m_Dns; }
    QLineEdit* IpEdit() const { return m_Ip; }
    QLineEdit* IpxEdit() const { return m_Ipx; }
    QLineEdit* MacEdit() const { return m_Mac; }

private:
    ApplicationState& m_App;
    QListWidget* m_List = nullptr;
    QLineEdit* m_Dns = nullptr;
    QLineEdit* m_Ip = nullptr;
    QLineEdit* m_Ipx = nullptr;
    QLineEdit* m_Mac = nullptr;
};
