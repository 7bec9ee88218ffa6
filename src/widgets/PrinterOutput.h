#pragma once

#include <QString>

namespace widgets {

// Where the utility object's printing goes: the system's default printer, or a PDF file
// when one is named (tests and previews). An empty name restores the default printer.
void setPrinterOutputFile(const QString &pdfFile);
QString printerOutputFile();

} // namespace widgets
