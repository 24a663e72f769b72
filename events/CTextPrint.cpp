// CTextPrint: fixed-width text to a raw printer queue and to two copies.
#include "events/CTextPrint.h"

namespace platform {
class RawPrintJob {};
} // namespace platform

CTextPrint::CTextPrint() = default;
CTextPrint::~CTextPrint() = default;
bool CTextPrint::OpenOutput(bool) { return false; }
bool CTextPrint::OpenOutputWithDialog(QWidget*) { return false; }
bool CTextPrint::ChoosePrinter(QWidget*) { return false; }
bool CTextPrint::PrintTitle(const std::string&) { return false; }
void CTextPrint::SetColumns(int) {}
bool CTextPrint::AddColumn(const std::string&) { return false; }
bool CTextPrint::AddNumberColumn(const std::string&) { return false; }
void CTextPrint::BlankLines(int) {}
bool CTextPrint::WriteLine(const std::string&) { return false; }
bool CTextPrint::CloseOutput() { return false; }
bool CTextPrint::StartJob(QWidget*, bool) { return false; }
