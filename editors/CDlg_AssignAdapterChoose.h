// CDlg_AssignAdapterChoose: the "Network I/F Name" dialog that picks one of
// the network interfaces not bound to an adapter from a sorted drop-down
// list. OK with an entry chosen hands its name back; without one the dialog
// stays open.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;

class CDlg_AssignAdapterChoose : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 354;

    // `names`: the interfaces offered, each with its position in the
    // network list as its entry's data.
    CDlg_AssignAdapterChoose(const std::vector<std::pair<std::string, int>>& names, QWidget* parent = nullptr);

    const std::string& GetName() const { return m_Name; }
    QComboBox* NameList() const { return m_List; }

public Q_SLOTS:
    void accept() override;

private:
    QComboBox* m_List = nullptr;
    std::string m_Name;
};
