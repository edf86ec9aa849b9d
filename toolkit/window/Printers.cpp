// The printer list over the system's print queues, device modes applied to a
// QPrinter, and printer device contexts.
#include "toolkit/window/Printers.h"

#include <cups/cups.h>
#include <strings.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PrintTarget.h"
#include "platform/ui/Prompts.h"
#include "toolkit/runtime/Internal.h"

struct TK_PRINTER_DC_DATA {
    std::unique_ptr<QPrinter> printer;
    QPainter painter;
    std::string queue;  // the queue the pages go to; empty for a context that measures only
    std::string spool;  // the pages until the document ends
    std::unique_ptr<ui::PdfOutput> pdf;  // the PDF printer's file, in place of a queue
    bool aborted = false;
};

namespace {

struct PrinterEntry {
    TK_PRINTER record{};
    std::string device, driver, port;
};

struct List {
    bool built = false;
    std::vector<std::unique_ptr<PrinterEntry>> entries;
    int32_t current = -1;
};
// Never destroyed: the library's unload frees the list after the globals of
// the library may already be gone.
List& g_printers = *new List;

const struct {
    int16_t code;
    QPageSize::PageSizeId id;
} kPapers[] = {{1, QPageSize::Letter}, {3, QPageSize::Tabloid},   {4, QPageSize::Ledger},
               {5, QPageSize::Legal},  {7, QPageSize::Executive}, {8, QPageSize::A3},
               {9, QPageSize::A4},     {11, QPageSize::A5},       {13, QPageSize::JisB5}};

constexpr QPrinter::DuplexMode kDuplexModes[] = {QPrinter::DuplexNone, QPrinter::DuplexLongSide,
                                                 QPrinter::DuplexShortSide};

void Add(std::string device, std::string driver, std::string port) {
    auto e = std::make_unique<PrinterEntry>();
    e->device = std::move(device);
    e->driver = std::move(driver);
    e->port = std::move(port);
    e->record.flags = 1;
    e->record.device = e->device.c_str();
    e->record.driver = e->driver.c_str();
    e->record.port = e->port.c_str();
    g_printers.entries.push_back(std::move(e));
}

void Build() {
    if (g_printers.built) return;
    g_printers.built = true;
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QPrinterInfo& info : QPrinterInfo::availablePrinters())
        Add(info.printerName().toStdString(), info.makeAndModel().toStdString(), info.location().toStdString());
    // The PDF printer comes last, so that a system without queues still prints.
    Add(ui::kPdfPrinterName, "PDF", "");
    // The default queue is matched exactly; without it the first one is current.
    g_printers.current = g_printers.entries.empty() ? -1 : 0;
    for (size_t i = 0; i < g_printers.entries.size(); ++i)
        if (QString::fromStdString(g_printers.entries[i]->device) == defaultName) {
            g_printers.current = static_cast<int32_t>(i);
            break;
        }
}

// A QPrinter ends the process unless a GUI application runs; without one a
// queue cannot be opened (the record has no settings) and no context is made.
bool CanPrint() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The PDF printer has no queue: its open record holds this mark instead (a
// null QPrinterInfo cannot outlive Qt's own statics, and the list is freed
// when the library unloads).
char g_noQueue;
bool IsPdf(const TK_PRINTER* r) { return r->device && ui::IsPdfPrinter(r->device); }

QPrinterInfo* Queue(const TK_PRINTER* r) {
    return r->printer == &g_noQueue ? nullptr : static_cast<QPrinterInfo*>(r->printer);
}
// The record's queue, or a null one for the PDF printer.
QPrinterInfo InfoOf(const TK_PRINTER* r) { return Queue(r) ? *Queue(r) : QPrinterInfo(); }

// The pages the printer offers: a queue's own, or every size the block carries.
QList<QPageSize> Papers(const TK_PRINTER* r, const QPrinterInfo& info);

// The queue's own settings: a QPrinter keeps its own paper where the queue
// offers it too.
void QueueDefaults(const QPrinterInfo& info, QPrinter& p) {
    p.setPageSize(info.defaultPageSize());
    p.setDuplex(info.defaultDuplexMode());
    p.setColorMode(info.defaultColorMode());
}

// The settings of a printer as our block.
void ReadSettings(const QPrinter& p, TK_DEVMODE& dm) {
    dm.size = sizeof(TK_DEVMODE);
    dm.fields = TK_DM_ORIENTATION | TK_DM_COPIES | TK_DM_COLOR | TK_DM_DUPLEX;
    dm.orientation = p.pageLayout().orientation() == QPageLayout::Landscape ? TK_DMORIENT_LANDSCAPE
                                                                            : TK_DMORIENT_PORTRAIT;
    dm.paperSize = 0;
    for (const auto& paper : kPapers)
        if (p.pageLayout().pageSize().id() == paper.id) {
            dm.paperSize = paper.code;
            dm.fields |= TK_DM_PAPERSIZE;
        }
    dm.copies = static_cast<int16_t>(p.copyCount());
    switch (p.duplex()) {
    case QPrinter::DuplexLongSide: dm.duplex = 2; break;
    case QPrinter::DuplexShortSide: dm.duplex = 3; break;
    default: dm.duplex = 1; break;
    }
    dm.color = p.colorMode() == QPrinter::Color ? 2 : 1;
}

// The block's marked settings onto a printer; false for a value it cannot take.
bool ApplySettings(const TK_DEVMODE& dm, QPrinter& p) {
    if (dm.fields & TK_DM_ORIENTATION) {
        if (dm.orientation != TK_DMORIENT_PORTRAIT && dm.orientation != TK_DMORIENT_LANDSCAPE) return false;
        p.setPageOrientation(dm.orientation == TK_DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    if (dm.fields & TK_DM_PAPERSIZE) {
        bool known = false;
        for (const auto& paper : kPapers)
            if (paper.code == dm.paperSize) {
                known = p.setPageSize(QPageSize(paper.id));
                break;
            }
        if (!known) return false;
    }
    if (dm.fields & TK_DM_COPIES) {
        if (dm.copies < 1) return false;
        p.setCopyCount(dm.copies);
    }
    if (dm.fields & TK_DM_DUPLEX) {
        if (dm.duplex < 1 || dm.duplex > 3) return false;
        p.setDuplex(kDuplexModes[dm.duplex - 1]);
    }
    if (dm.fields & TK_DM_COLOR) {
        if (dm.color != 1 && dm.color != 2) return false;
        p.setColorMode(dm.color == 2 ? QPrinter::Color : QPrinter::GrayScale);
    }
    return true;
}

// A printer at the queue's own settings; the PDF printer's writes a PDF.
std::unique_ptr<QPrinter> MakePrinter(const TK_PRINTER* r, const QPrinterInfo& info) {
    if (IsPdf(r)) {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        return p;
    }
    auto p = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    QueueDefaults(info, *p);
    return p;
}

QList<QPageSize> Papers(const TK_PRINTER* r, const QPrinterInfo& info) {
    if (!IsPdf(r)) return info.supportedPageSizes();
    QList<QPageSize> all;
    for (const auto& paper : kPapers) all.append(QPageSize(paper.id));
    return all;
}

// The block's marked settings over the queue's current ones, read back whole.
bool Merge(const TK_PRINTER* r) {
    const std::unique_ptr<QPrinter> p = MakePrinter(r, InfoOf(r));
    if (!ApplySettings(*r->devMode, *p)) return false;
    ReadSettings(*p, *r->devMode);
    return true;
}

TK_PRINTER* Copy(const TK_PRINTER* r) {
    auto* copy = new TK_PRINTER(*r);
    copy->flags &= ~1u;
    if (r->devMode) copy->devMode = new TK_DEVMODE(*r->devMode);
    return copy;
}

bool InList(const TK_PRINTER* r) {
    for (const auto& e : g_printers.entries)
        if (&e->record == r) return true;
    return false;
}

TK_PRINTER* Give(int32_t index, int32_t listRecord) {
    TK_PRINTER* r = &g_printers.entries[static_cast<size_t>(index)]->record;
    if (!r->printer) {
        r->reserved = 0;
        QPrinterInfo info = IsPdf(r) ? QPrinterInfo() : QPrinterInfo::printerInfo(QString::fromUtf8(r->device));
        // A queue that has gone since the list was made yields a record without
        // settings.
        if ((!info.isNull() || IsPdf(r)) && CanPrint()) {
            r->printer = IsPdf(r) ? static_cast<void*>(&g_noQueue) : new QPrinterInfo(info);
            r->devMode = new TK_DEVMODE{};
            ReadSettings(*MakePrinter(r, info), *r->devMode);
            r->devModeSize = sizeof(TK_DEVMODE);
        }
    }
    return listRecord ? r : Copy(r);
}

}  // namespace

int32_t tk_printer_count(void) {
    Build();
    return static_cast<int32_t>(g_printers.entries.size());
}

int32_t tk_printer_current(void) {
    Build();
    return g_printers.current;
}

int32_t tk_printer_select(int32_t index) {
    Build();
    if (index < 0 || index >= static_cast<int32_t>(g_printers.entries.size())) return 0;
    g_printers.current = index;
    return 1;
}

TK_PRINTER* tk_printer_get(int32_t index, int32_t listRecord) {
    Build();
    if (index == -1) index = g_printers.current;
    if (index < 0 || index >= static_cast<int32_t>(g_printers.entries.size())) return nullptr;
    return Give(index, listRecord);
}

TK_PRINTER* tk_printer_find(const char* device, int32_t listRecord) {
    Build();
    if (!device) return nullptr;
    for (size_t i = 0; i < g_printers.entries.size(); ++i)
        if (strcasecmp(g_printers.entries[i]->device.c_str(), device) == 0) return Give(static_cast<int32_t>(i), listRecord);
    return nullptr;
}

TK_PRINTER* tk_printer_copy(const TK_PRINTER* record) { return record ? Copy(record) : nullptr; }

int32_t tk_printer_free(TK_PRINTER* record) {
    if (!record || (record->flags & 1u) || InList(record)) return 0;
    delete record->devMode;
    delete record;
    return 1;
}

namespace {

// What the queue's own settings dialog offers: the queue's papers that the
// block can carry, and its two-sided modes when it has more than one.
ui::PrinterSettingsRequest SettingsRequest(const TK_PRINTER& r, const QPrinterInfo& info, const QPrinter& p) {
    ui::PrinterSettingsRequest request;
    request.title = std::string("Properties of ") + r.device;
    request.printerName = r.device;
    for (const QPageSize& size : Papers(&r, info))
        for (const auto& paper : kPapers)
            if (size.id() == paper.id) request.papers.push_back({size.key().toStdString(), size.name().toStdString()});
    const QList<QPrinter::DuplexMode> modes = IsPdf(&r) ? QList<QPrinter::DuplexMode>() : info.supportedDuplexModes();
    for (int code = 1; code <= 3 && modes.size() > 1; ++code)
        if (modes.contains(kDuplexModes[code - 1])) request.duplexModes.push_back(code);
    TK_DEVMODE now{};
    ReadSettings(p, now);
    request.landscape = now.orientation == TK_DMORIENT_LANDSCAPE;
    request.paper = p.pageLayout().pageSize().key().toStdString();
    request.copies = now.copies;
    request.duplex = now.duplex;
    return request;
}

// The user's answer onto the printer; false for a value it cannot take.
bool TakeSettings(const ui::PrinterSettingsRequest& request, const TK_PRINTER& r, const QPrinterInfo& info,
                  QPrinter& p) {
    p.setPageOrientation(request.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // A queue that lists no page sizes (a raw queue) keeps the paper it has.
    if (!request.paper.empty() && request.paper != p.pageLayout().pageSize().key().toStdString()) {
        bool found = false;
        for (const QPageSize& size : Papers(&r, info))
            if (size.key().toStdString() == request.paper) found = p.setPageSize(size);
        if (!found) return false;
    }
    if (request.copies < 1) return false;
    p.setCopyCount(request.copies);
    if (request.duplex < 1 || request.duplex > 3) return false;
    p.setDuplex(kDuplexModes[request.duplex - 1]);
    return true;
}

}  // namespace

int32_t tk_printer_properties(HWND, TK_PRINTER* record, int32_t prompt) {
    if (!record || !record->printer || !record->devMode) return 0;
    if (!prompt) return Merge(record) ? 1 : -1;
    // The dialog starts from the record's settings over the queue's, and what
    // it gives back is the record's.
    const QPrinterInfo info = InfoOf(record);
    const std::unique_ptr<QPrinter> p = MakePrinter(record, info);
    if (!ApplySettings(*record->devMode, *p)) return -1;
    ui::PrinterSettingsRequest request = SettingsRequest(*record, info, *p);
    if (!ui::prompts().PrinterSettings(request)) return 2;  // cancelled: settings unchanged
    if (!TakeSettings(request, *record, info, *p)) return -1;
    ReadSettings(*p, *record->devMode);
    return 1;
}

namespace {

// Qt's own queue engine cannot take back pages once it began a job, so a
// document is written to a private file and handed to the scheduler only when
// it ends whole.
std::string SpoolFile() {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/kbprintXXXXXX";
    const int fd = mkstemp(pattern.data());  // 0600
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

TK_PRINTER_DC CreateDc(const TK_PRINTER* record, bool discard) {
    if (!record || !record->device) return nullptr;
    const bool pdf = IsPdf(record);
    QPrinterInfo info = pdf ? QPrinterInfo() : QPrinterInfo::printerInfo(QString::fromUtf8(record->device));
    if ((info.isNull() && !pdf) || !CanPrint()) return nullptr;
    auto dc = std::make_unique<TK_PRINTER_DC_DATA>();
    dc->printer = MakePrinter(record, info);
    if (record->devMode && !ApplySettings(*record->devMode, *dc->printer)) return nullptr;
    // A file name without a ".pdf" ending keeps the queue's engine and pages
    // but sends nothing to it.
    if (discard) {
        dc->printer->setOutputFileName(QStringLiteral("/dev/null"));
    } else if (pdf) {
        // As a desktop's PDF printer does, it asks for the file when the document starts.
        const std::string file = ui::AskPdfFileName();
        if (file.empty()) return nullptr;
        dc->pdf = std::make_unique<ui::PdfOutput>(file);
        if (dc->pdf->pages().empty()) {
            ui::prompts().MsgBox(ui::PdfFileErrorText(file), ui::mb::Exclamation);
            return nullptr;
        }
        dc->printer->setOutputFileName(QString::fromStdString(dc->pdf->pages()));
    } else {
        dc->spool = SpoolFile();
        if (dc->spool.empty()) return nullptr;
        dc->queue = info.printerName().toStdString();
        dc->printer->setOutputFileName(QString::fromStdString(dc->spool));
    }
    if (!dc->painter.begin(dc->printer.get())) {
        if (!dc->spool.empty()) unlink(dc->spool.c_str());
        return nullptr;
    }
    return dc.release();
}

// The options Qt's queue engine would have sent with the same pages.
bool Submit(const TK_PRINTER_DC_DATA& dc) {
    const QPrinter& p = *dc.printer;
    cups_option_t* options = nullptr;
    int count = 0;
    count = cupsAddOption("media", p.pageLayout().pageSize().key().toUtf8().constData(), count, &options);
    if (p.copyCount() > 1) {
        count = cupsAddOption("copies", std::to_string(p.copyCount()).c_str(), count, &options);
        if (p.collateCopies()) count = cupsAddOption("Collate", "True", count, &options);
    }
    const bool landscape = p.pageLayout().orientation() == QPageLayout::Landscape;
    const char* sides = "one-sided";
    switch (p.duplex()) {
    case QPrinter::DuplexAuto: sides = landscape ? "two-sided-short-edge" : "two-sided-long-edge"; break;
    case QPrinter::DuplexLongSide: sides = "two-sided-long-edge"; break;
    case QPrinter::DuplexShortSide: sides = "two-sided-short-edge"; break;
    default: break;
    }
    count = cupsAddOption("sides", sides, count, &options);
    if (landscape) count = cupsAddOption("landscape", "", count, &options);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, dc.queue.c_str(), dc.spool.c_str(),
                                   p.docName().toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    return job > 0;
}

}  // namespace

TK_PRINTER_DC tk_printer_create_dc(const TK_PRINTER* record) { return CreateDc(record, false); }

TK_PRINTER_DC tk_printer_create_ic(const TK_PRINTER* record) { return CreateDc(record, true); }

int32_t tk_printer_set_orientation(TK_PRINTER* record, int32_t orientation) {
    if (!record || !record->devMode || !record->printer) return 0;
    if (orientation != TK_DMORIENT_PORTRAIT && orientation != TK_DMORIENT_LANDSCAPE) return 0;
    TK_DEVMODE& dm = *record->devMode;
    if ((dm.fields & TK_DM_ORIENTATION) && dm.orientation == orientation) return 1;
    dm.fields = TK_DM_ORIENTATION;
    dm.orientation = static_cast<int16_t>(orientation);
    return Merge(record) ? 1 : 0;
}

int32_t tk_printer_set_pdf_file(const TK_PRINTER* record, const char* file) {
    if (!record || !record->device || strcasecmp(record->device, "Acrobat PDFWriter") != 0) return 1;
    TK_HKEY key = tk_reg_open_path(0x80000001u, 0x20 | 0x10, "Software\\Adobe\\Acrobat PDFWriter");
    if (!key) return 0;
    std::string name = file ? file : "";
    int32_t ok = tk_reg_string(key, 0x20, "PDFFilename", name.data(), static_cast<uint32_t>(name.size() + 1));
    tk_reg_close(key);
    return ok;
}

QPainter* tk_printer_dc_painter(TK_PRINTER_DC dc) { return dc ? &dc->painter : nullptr; }

int32_t tk_printer_dc_new_page(TK_PRINTER_DC dc) { return dc && dc->printer->newPage() ? 1 : 0; }

int32_t tk_printer_dc_abort(TK_PRINTER_DC dc) {
    if (!dc) return 0;
    dc->aborted = true;
    return 1;
}

int32_t tk_printer_dc_delete(TK_PRINTER_DC dc) {
    if (!dc) return 0;
    bool sent = dc->painter.isActive() && dc->painter.end() && !dc->aborted;
    if (sent && !dc->queue.empty()) sent = Submit(*dc);
    if (sent && dc->pdf && !dc->pdf->Commit()) {
        ui::prompts().MsgBox(ui::PdfFileErrorText(dc->pdf->file()), ui::mb::Exclamation);
        sent = false;
    }
    if (!dc->spool.empty()) unlink(dc->spool.c_str());
    delete dc;
    return sent ? 1 : 0;
}

void tk_printer_list_free() {
    for (auto& e : g_printers.entries) {
        delete e->record.devMode;
        delete Queue(&e->record);
    }
    g_printers = List{};
}

namespace {

void* printerOrdinal(int32_t ordinal) {
    switch (ordinal) {
    case 547: return reinterpret_cast<void*>(&tk_printer_find);
    case 548: return reinterpret_cast<void*>(&tk_printer_get);
    case 549: return reinterpret_cast<void*>(&tk_printer_free);
    case 550: return reinterpret_cast<void*>(&tk_printer_properties);
    case 551: return reinterpret_cast<void*>(&tk_printer_create_dc);
    case 552: return reinterpret_cast<void*>(&tk_printer_select);
    case 553: return reinterpret_cast<void*>(&tk_printer_current);
    case 554: return reinterpret_cast<void*>(&tk_printer_count);
    case 555: return reinterpret_cast<void*>(&tk_printer_set_orientation);
    case 556: return reinterpret_cast<void*>(&tk_printer_copy);
    case 578: return reinterpret_cast<void*>(&tk_printer_set_pdf_file);
    default: return nullptr;
    }
}

const bool kPrinterOrdinalsRegistered = (tk::AddWindowOrdinals(&printerOrdinal), true);

}  // namespace
