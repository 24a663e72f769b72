// CDlg_AssignAdapterNew: the "Network I/F Name" dialog that names a new
// network interface. OK with a name hands it back; an empty name keeps the
// dialog open.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

class CDlg_AssignAdapterNew : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 353;

    explicit CDlg_AssignAdapterNew(const std::string& defaultName, QWidget* parent = nullptr);

    const std::string& GetName() const { return m_Name; }
    QLineEdit* NameEdit() const { return m_Edit; }

public Q_SLOTS:
    void accept() override;

private:
    QLineEdit* m_Edit = nullptr;
    std::string m_Name;
};
