/*
 * Opens a printer for a document, either on a system queue or into a PDF file. For a PDF, Open
 * makes a PdfOutput, whose hidden file takes the pages, and points the printer at it. The caller
 * prints, ends the document and calls Finish, which renames that file over the chosen one. Without
 * a successful Finish the PdfOutput destructor deletes it.
 */
#include "platform/ui/PrintTarget.h"

#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPrinterInfo>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace ui {

const char* const kPdfPrinterName = "Print to PDF";

bool IsPdfPrinter(const std::string& name) { return strcasecmp(name.c_str(), kPdfPrinterName) == 0; }

std::string AskPdfFileName() {
    FileDialogRequest r;
    r.save = true;
    r.title = "Save Print Output As";
    r.filter = "PDF Document (*.pdf)|*.pdf";
    r.defaultExt = "pdf";
    r.overwritePrompt = true;
    const FileDialogResult answer = prompts().FileDialog(r);
    if (answer.cancelled || answer.files.empty()) return {};
    return answer.files.front();
}

// Qt's print dialog names its entry in the dialog's own words.
std::string PdfEntryOfThePrintDialog() {
    return QCoreApplication::translate("QPrintDialog", "Print to File (PDF)").toStdString();
}

std::string PrinterErrorText(const std::string& printerName) {
    const std::string which = printerName.empty() ? "The default printer" : "The printer \"" + printerName + "\"";
    return "Printer error: " + which +
           " cannot print. Check it in the desktop's printer settings, or choose \"" + PdfEntryOfThePrintDialog() +
           "\" to print into a PDF file.";
}

std::string PdfFileErrorText(const std::string& file) {
    return "Path/File access error: the PDF file \"" + file +
           "\" cannot be written. Print it into a folder you may write in.";
}

// For docs/report.pdf the pattern is docs/.report.pdf.XXXXXX.pdf; mkstemps fills in the X's, its 4
// being the length of ".pdf". Staying in the same folder keeps the later rename on one file
// system. On failure pages_ stays empty, which Open turns into an error.
PdfOutput::PdfOutput(std::string file) : file_(std::move(file)) {
    namespace fs = std::filesystem;
    const fs::path target(file_);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name(".");
    name.append(target.filename().string()).append(".XXXXXX.pdf");
    std::string pattern = (folder / name).string();
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) return;
    // A private file until it is whole; then the mode a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    // mkstemps gives the file mode 0600, which the rename would carry over; with a mask of 022 it
    // becomes 0644.
    fchmod(fd, 0666 & ~mask);
    close(fd);
    pages_ = pattern;
}

PdfOutput::~PdfOutput() {
    if (!pages_.empty()) unlink(pages_.c_str());
}

bool PdfOutput::Commit() {
    if (pages_.empty()) return false;
    struct stat written {};
    // An empty file holds no pages, so it must not replace the chosen one.
    if (stat(pages_.c_str(), &written) != 0 || written.st_size == 0) return false;
    if (std::rename(pages_.c_str(), file_.c_str()) != 0) return false;
    // Forgetting the name keeps the destructor from unlinking it and makes a second Commit return
    // false.
    pages_.clear();
    return true;
}

bool PrintTarget::Open(const std::string& printerName, const std::string& outputFile) {
    std::string file = outputFile;
    if (file.empty()) {
        if (!IsPdfPrinter(printerName)) {
            const QPrinterInfo queue = printerName.empty() ? QPrinterInfo::defaultPrinter()
                                                           : QPrinterInfo::printerInfo(QString::fromStdString(printerName));
            if (!queue.isNull()) {
                printer_ = std::make_unique<QPrinter>(queue, mode_);
                return true;
            }
            // Only a named queue that is missing is an error; with no name and no default queue
            // the PDF question follows.
            if (!printerName.empty()) throw RuntimeError(482, PrinterErrorText(printerName));
        }
        file = AskPdfFileName();
        if (file.empty()) return false;
    }
    pdf_ = std::make_unique<PdfOutput>(file);
    if (pdf_->pages().empty()) throw RuntimeError(vberr::PathFileAccess, PdfFileErrorText(file));
    printer_ = std::make_unique<QPrinter>(mode_);
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(QString::fromStdString(pdf_->pages()));
    return true;
}

// Does nothing for a queue. For a PDF the painter must have ended first, or the file may still be
// incomplete.
void PrintTarget::Finish() {
    if (pdf_ && !pdf_->Commit()) throw RuntimeError(vberr::PathFileAccess, PdfFileErrorText(pdf_->file()));
}

}  // namespace ui
