// CDlgChoosePrinter: the modal "Print" dialog that picks the destination a
// text printout goes to, from the queues the print server offers; the
// default destination is chosen at first.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class CDlgChoosePrinter : public QDialog {
    Q_OBJECT
public:
    CDlgChoosePrinter(const std::vector<std::string>& printers, const std::string& defaultPrinter,
                      QWidget* parent = nullptr);

    // The destination chosen (empty when none is).
    std::string GetPrinterName() const;

private:
    void UpdateOk();

    QListWidget* m_Printers = nullptr;
    QPushButton* m_Ok = nullptr;
};
