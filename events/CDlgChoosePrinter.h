// CDlgChoosePrinter: the modal "Print" dialog that picks the destination a
// text printout goes to, from the queues the print server offers, or a
// text file (by default in the folder of the open configuration database).
// The default destination is chosen at first; the text file when there is
// no queue.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

class CDlgChoosePrinter : public QDialog {
    Q_OBJECT
public:
    CDlgChoosePrinter(const std::vector<std::string>& printers, const std::string& defaultPrinter,
                      QWidget* parent = nullptr);

    // The destination chosen (empty when none is, or the text file is).
    std::string GetPrinterName() const;
    // Whether the text file is chosen, and its path.
    bool IsTextFile() const;
    std::string GetFileName() const;

private:
    void UpdateControls();

    QListWidget* m_Printers = nullptr;
    QLineEdit* m_FileName = nullptr;
    QPushButton* m_Ok = nullptr;
};
