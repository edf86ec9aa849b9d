#pragma once
// Where a document is printed: a print queue of the system, or the PDF
// printer, which writes a PDF file and asks for its name. A desktop without
// any print queue still prints, into PDF files, as one whose system comes
// with a PDF printer does.
#include <memory>
#include <string>

#include <QPrinter>

namespace ui {

// The PDF printer's name, listed beside the queues (no queue has a space in
// its name, so none is taken for it).
extern const char* const kPdfPrinterName;  // "Print to PDF"
bool IsPdfPrinter(const std::string& name);

// Asks through the prompts where the PDF goes; "" when cancelled.
std::string AskPdfFileName();

// The entry that prints into a PDF file as the desktop's print dialog lists it
// ("Print to File (PDF)"), the dialog in which a printer is chosen anew.
std::string PdfEntryOfThePrintDialog();
// The description of error 482 for a printer that cannot print, with what
// the user can do about it.
std::string PrinterErrorText(const std::string& printerName);
// The description of error 75 for a PDF file that cannot be written.
std::string PdfFileErrorText(const std::string& file);

// A PDF file being printed: the pages go to a private file beside the one
// chosen, which takes its place only when the document ends whole; the file
// chosen is untouched otherwise.
class PdfOutput {
public:
    explicit PdfOutput(std::string file);
    ~PdfOutput();
    PdfOutput(const PdfOutput&) = delete;
    PdfOutput& operator=(const PdfOutput&) = delete;
    const std::string& file() const { return file_; }
    // The private file; "" when the folder takes no file.
    const std::string& pages() const { return pages_; }
    // The pages into place: false when they could not be.
    bool Commit();

private:
    std::string file_, pages_;
};

// A printer for a document, from the answer of the printer dialog: into the
// output file when one was chosen; the PDF printer, which asks for its file;
// the queue named; or, with no name, the default queue, or the PDF printer
// where the system has none. A queue that is not there raises error 482.
class PrintTarget {
public:
    explicit PrintTarget(QPrinter::PrinterMode mode = QPrinter::ScreenResolution) : mode_(mode) {}
    // False when the user cancelled the PDF file's dialog.
    bool Open(const std::string& printerName, const std::string& outputFile = {});
    QPrinter& printer() { return *printer_; }
    // Whether the pages go into a PDF file.
    bool ToPdf() const { return pdf_ != nullptr; }
    // After the document ended: a PDF file takes its place (error 75 when it
    // cannot).
    void Finish();

private:
    QPrinter::PrinterMode mode_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<PdfOutput> pdf_;
};

}  // namespace ui
