// CDlg_AssignCapture: the "Capture Interface " dialog. It lists every
// configured network interface with its packet-capture switch ("Enabled" or
// "Disabled"); "Toggle" flips the selected rows and OK saves the switches.
#pragma once

#include <QDialog>

#include <string>

class ApplicationState;
class CWardlineSystemDoc;
class QPushButton;
class QTreeWidget;

class CDlg_AssignCapture : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 656;
    enum Column { COLUMN_NETWORK = 0, COLUMN_CAPTURE = 1 };

    CDlg_AssignCapture(CWardlineSystemDoc& doc, ApplicationState& app, QWidget* parent = nullptr);

    // Flips the capture text of every selected row.
    void OnToggle();

    QTreeWidget* NetworkList() const { return m_List; }
    QPushButton* ToggleButton() const { return m_ToggleButton; }

public Q_SLOTS:
    // Saves every row's switch to its interface, all in one transaction,
    // and ends the dialog; a refused save shows the database-error box,
    // changes no record and leaves the dialog open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FillList();
    void SizeColumns();

    CWardlineSystemDoc& m_Doc;
    ApplicationState& m_App;
    QString m_Enabled;
    QString m_Disabled;
    QTreeWidget* m_List = nullptr;
    QPushButton* m_ToggleButton = nullptr;
};
