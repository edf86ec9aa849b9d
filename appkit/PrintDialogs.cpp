// The library's print dialogs: "Print Table" and "Print Report" with the
// request they serve, "Print Setup" (the current printer) and "Print Queue".
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "appkit/ControlsInternal.h"
#include "appkit/PrintPages.h"
#include "appkit/al.h"
#include "toolkit/window/WindowInternal.h"
#include "toolkit/window/WindowState.h"

namespace {

using alc::kChild, alc::kTab;
constexpr uint32_t kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr uint32_t BS_CHECKBOX = 3, BS_GROUPBOX = 7, ES_CENTER = 0x1, ES_MULTILINE = 0x4, ES_AUTOVSCROLL = 0x40;
constexpr uint32_t kHelp = 1036;  // to the frame: wParam 0 asks whether a topic has help, 1 shows it
// Handled by RequestDialog: kLoad refills the controls from the request, kStore reads them back
// and answers 0 when the fit sizes are refused.
constexpr uint32_t kLoad = 1281, kStore = 1282;
constexpr uint16_t LBN_SELCHANGE = 1, LBN_DBLCLK = 2;
constexpr int32_t MB_YESNO = 0x4, MB_ICONQUESTION = 0x20, IDYES = 6;

// RunModal is given these ids, so each must have its entry in kPrintDialogResources.
enum : uint16_t { kDlgSetup = 100, kDlgQueue = 200, kDlgTable = 300, kDlgReport = 301 };

// ---- templates ---------------------------------------------------------------------------

#define PRINT_ITEMS(name)                                                                                      \
    const WL_DIALOG_ITEM name[] = {                                                                            \
        {kChild, 0, 4, 4, 27, 8, 309, 0x82, nullptr, "Printer:"},                                              \
        {kChild, 0, 34, 4, 147, 8, 311, 0x82, nullptr, ""},                                                    \
        {kChild | BS_GROUPBOX, 0, 2, 15, 184, 72, 312, 0x80, nullptr, ""},                                     \
        {kChild, 0, 6, 26, 18, 8, 303, 0x82, nullptr, "&Title:"},                                              \
        {kChild | kTab | WS_BORDER | ES_CENTER | ES_MULTILINE | ES_AUTOVSCROLL, 0, 34, 23, 147, 23, 301, 0x81, \
         nullptr, ""},                                                                                         \
        {kChild | kTab | BS_CHECKBOX, 0, 35, 62, 9, 10, 306, 0x80, nullptr, ""},                                \
        {kChild, 0, 45, 63, 18, 8, 319, 0x82, nullptr, "Fit to"},                                              \
        {kChild | kTab | WS_BORDER, 0, 65, 61, 16, 12, 318, 0x81, nullptr, ""},                                 \
        {kChild, 0, 85, 63, 48, 8, 315, 0x82, nullptr, "pages wide by"},                                       \
        {kChild | kTab | WS_BORDER, 0, 136, 61, 16, 12, 316, 0x81, nullptr, ""},                                \
        {kChild, 0, 156, 63, 20, 8, 317, 0x82, nullptr, "tall."},                                              \
        {WS_CHILD | kTab | BS_CHECKBOX, 0, 115, 77, 65, 10, 314, 0x80, nullptr, "Print &Later"},               \
        {kChild | kTab | BS_DEFPUSHBUTTON, 0, 195, 6, 40, 14, 1, 0x80, nullptr, "OK"},                          \
        {kChild | kTab, 0, 195, 22, 40, 14, 2, 0x80, nullptr, "Cancel"},                                        \
        {WS_CHILD | kTab, 0, 195, 38, 40, 14, 1002, 0x80, nullptr, "&Help"},                                    \
        {WS_CHILD | kTab, 0, 195, 57, 40, 14, 305, 0x80, nullptr, "P&review..."},                               \
        {kChild | kTab, 0, 195, 73, 40, 14, 313, 0x80, nullptr, "&Setup..."},                                   \
    }
// Both dialogs have the same items and ids, which is what lets one procedure serve them: 301
// title, 306 fit on or off, 318 pages wide, 316 pages tall, 314 print later, 305 preview, 313
// setup.
PRINT_ITEMS(kTableItems);
PRINT_ITEMS(kReportItems);
#undef PRINT_ITEMS
const WL_DIALOG_TEMPLATE kTable = {kDialogStyle, 0, 0, 0, 241, 96, nullptr, "Print Table", 8, "MS Sans Serif",
                                   static_cast<int32_t>(std::size(kTableItems)), kTableItems};
const WL_DIALOG_TEMPLATE kReport = {kDialogStyle, 0, 0, 0, 241, 96, nullptr, "Print Report", 8, "MS Sans Serif",
                                    static_cast<int32_t>(std::size(kReportItems)), kReportItems};

// OK is 201 here, not 1 as in the other dialogs; al_print_setup_proc relies on that id.
const WL_DIALOG_ITEM kSetupItems[] = {
    {kChild, 0, 6, 4, 60, 8, 0xFFFF, 0x82, nullptr, "&Printer:"},
    {kChild | kTab | WS_BORDER | WS_VSCROLL, 0, 6, 14, 180, 75, 104, 0x83, nullptr, ""},
    {kChild | kTab | BS_DEFPUSHBUTTON, 0, 196, 6, 40, 14, 201, 0x80, nullptr, "OK"},
    {kChild | kTab, 0, 196, 23, 40, 14, 2, 0x80, nullptr, "Cancel"},
    {kChild | kTab, 0, 196, 40, 40, 14, 103, 0x80, nullptr, "&Setup..."},
    {WS_CHILD | kTab, 0, 196, 57, 40, 14, 1001, 0x80, nullptr, "&Help"},
};
const WL_DIALOG_TEMPLATE kSetup = {kDialogStyle, 0, 0, 0, 243, 95, nullptr, "Print Setup", 8, "MS Sans Serif",
                                   static_cast<int32_t>(std::size(kSetupItems)), kSetupItems};

// Delete and Modify start disabled because nothing is selected yet; QueueButtons enables them by
// the number of selected rows.
const WL_DIALOG_ITEM kQueueItems[] = {
    {kChild, 0, 6, 4, 60, 8, 0xFFFF, 0x82, nullptr, "Queue:"},
    {kChild | kTab | WS_BORDER | WS_VSCROLL, 0, 6, 14, 205, 105, 203, 0x83, nullptr, ""},
    {kChild | kTab | BS_DEFPUSHBUTTON, 0, 220, 6, 44, 14, 1, 0x80, nullptr, "&Print"},
    {kChild | kTab, 0, 220, 23, 44, 14, 207, 0x80, nullptr, "&Setup..."},
    {kChild | kTab, 0, 220, 40, 44, 14, 2, 0x80, nullptr, "&Close"},
    {kChild | kTab | WS_DISABLED, 0, 220, 57, 44, 14, 206, 0x80, nullptr, "&Delete"},
    {kChild | kTab | WS_DISABLED, 0, 220, 74, 44, 14, 205, 0x80, nullptr, "&Modify..."},
    {WS_CHILD | kTab, 0, 220, 91, 44, 14, 3, 0x80, nullptr, "&Help"},
};
const WL_DIALOG_TEMPLATE kQueue = {kDialogStyle, 0, 0, 0, 270, 125, nullptr, "Print Queue", 8, "MS Sans Serif",
                                   static_cast<int32_t>(std::size(kQueueItems)), kQueueItems};

// The resource data is the template struct itself, and sizeof covers only that struct; the items
// are reached through its pointer. Both must therefore live as long as the resources are
// registered, which the namespace-scope constants do.
#define DLG(id, t) {TK_RT_DIALOG, id, nullptr, reinterpret_cast<const char*>(&t), sizeof t}
const TK_RESOURCE kPrintDialogResources[] = {DLG(kDlgSetup, kSetup), DLG(kDlgQueue, kQueue), DLG(kDlgTable, kTable),
                                  DLG(kDlgReport, kReport)};
#undef DLG

// ---- helpers -------------------------------------------------------------------------------

using alc::DialogItem, alc::EnableItem, alc::ShowItem;

// A missing control, or one that is not a button, reads as unchecked.
bool Checked(HWND w, int32_t id) {
    auto* b = qobject_cast<QAbstractButton*>(DialogItem(w, id));
    return b && b->isChecked();
}

void Check(HWND w, int32_t id, bool on) {
    if (auto* b = qobject_cast<QAbstractButton*>(DialogItem(w, id))) b->setChecked(on);
}

QListWidget* ListControl(HWND w, int32_t id) { return qobject_cast<QListWidget*>(DialogItem(w, id)); }

// The list's double click (and, with several selected, its selection change)
// as the system's list box notifications.
void NotifyList(HWND w, QListWidget* list, int32_t id) {
    // The id goes in the low word and the notification in the high word, as the procedures take
    // them apart again: a double click in list 203 sends 203 + 2 * 65536 = 131275. The list is
    // also the connection's context object, so the connections end with it.
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [w, id] {
        wl_send_message(w, WM_COMMAND, static_cast<WPARAM>(id) | (WPARAM(LBN_DBLCLK) << 16), 0);
    });
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [w, id] {
        wl_send_message(w, WM_COMMAND, static_cast<WPARAM>(id) | (WPARAM(LBN_SELCHANGE) << 16), 0);
    });
}

// Asks the frame whether a topic has help and shows the button when it has.
void OfferHelp(HWND w, int32_t button, int32_t topic) {
    // A dialog without a frame parent has nobody to ask, which counts as no help.
    HWND frame = wl_get_frame_parent(w);
    ShowItem(w, button, frame && wl_send_message(frame, kHelp, 0, topic) != 0);
}

// Passes a help message on with both parameters unchanged; 0, the answer for "no help", also
// stands for a missing frame.
LRESULT AskFrame(HWND w, WPARAM wParam, LPARAM lParam) {
    HWND frame = wl_get_frame_parent(w);
    return frame ? wl_send_message(frame, kHelp, wParam, lParam) : 0;
}

void CentreOnScreen(HWND w) {
    wl_place_window(w, WL_REF_SCREEN, 50, 50, -1, -1, 0, WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_HCENTRE);
}

// Gives back the pointer that was handed to RunModal as its last argument. The cast checks
// nothing, so T must be the type the opener passed.
template <class T>
T* CreateParam(LPARAM lParam) {
    auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
    return cs ? reinterpret_cast<T*>(cs->create_param) : nullptr;
}

// A "%hd" field: a text that is no number leaves the value as it was.
void ReadShort(HWND w, int32_t id, int16_t& value) {
    int16_t v = 0;
    if (wl_dlg_item_scanf(w, id, "%hd", &v) == 1) value = v;
}

// ---- the print request's dialog ---------------------------------------------------------

// A printer as the dialogs name it: "<device> on <port>", or the device alone
// for a queue that has no port (a CUPS queue without a location).
QString PrinterLine(const char* device, const char* port) {
    const QString name = QString::fromUtf8(device ? device : "");
    return port && *port ? name + QStringLiteral(" on ") + QString::fromUtf8(port) : name;
}

// The four values the controls edit: [0] fit on, [1] pages tall, [2] pages wide, [3] print later.
// Tables and reports keep separate sets in the same settings, and the result points into them, so
// writing through it changes the request.
int16_t* FitGroup(al::PrintRequestData& d) { return d.report ? &d.settings->report_fit : &d.settings->table_fit; }

void LoadControls(HWND w, al::PrintRequestData& d) {
    const int16_t* g = FitGroup(d);
    wl::SetText(DialogItem(w, 301), QString::fromStdString(*d.title));
    Check(w, 314, g[3] != 0);
    Check(w, 306, g[0] != 0);
    wl::SetText(DialogItem(w, 318), QString::number(g[2]));
    wl::SetText(DialogItem(w, 316), QString::number(g[1]));
    wl::SetText(DialogItem(w, 311), PrinterLine(d.job->device, d.job->port));
}

// Takes the controls into the request and returns 1, or 0 after an error box when the fit sizes
// cannot be used. The values are written before the check, so the request has changed in either
// case; the library's own settings are touched only by RunPrintRequest.
int32_t StoreControls(HWND w, al::PrintRequestData& d) {
    int16_t* g = FitGroup(d);
    *d.title = wl::Text(DialogItem(w, 301)).left(128).toStdString();
    g[3] = Checked(w, 314) ? 1 : 0;
    g[0] = Checked(w, 306) ? 1 : 0;
    // With 3 stored as the height, typing 2 wide and "abc" tall gives 2 by 3, because the
    // unreadable text keeps the old number.
    ReadShort(w, 318, g[2]);
    ReadShort(w, 316, g[1]);
    // Sizes matter only while the box is ticked, so a zero is accepted when fitting is off.
    if (g[0] && (g[2] <= 0 || g[1] <= 0)) {
        tk_error_box(w, "%s", "'Fit to' sizes must be positive numbers.  Please correct this before continuing.");
        return 0;
    }
    return 1;
}

// The two size fields can be edited only while "Fit to" is ticked; runs once at creation and again
// at each click on the box.
void EnableFit(HWND w) {
    const bool on = Checked(w, 306);
    EnableItem(w, 318, on);
    EnableItem(w, 316, on);
}

// Serves both print dialogs. The window's record is the caller's PrintRequestData: it is attached
// at creation, edited by the commands and detached at WM_DESTROY, but never freed here. Until it
// is attached, and after it is gone, messages get the default treatment.
LRESULT RequestDialog(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* d = CreateParam<al::PrintRequestData>(lParam);
        // Two different messages can announce the creation; the record set by the first keeps the
        // second from loading the controls again.
        if (!d || al::RecordOf<al::PrintRequestData>(w)) return 0;
        if (d->code == AL_PRINT_MODIFY) w->setWindowTitle(QStringLiteral("Modify Queue Setup"));
        OfferHelp(w, 1002, d->report ? 303 : 300);
        CentreOnScreen(w);
        al::SetRecord(w, d);
        // A flagged request has no preview: its owner sets up each window only later, in the loop
        // of RunPrintRequest.
        ShowItem(w, 305, d->code != AL_PRINT_NOW_FLAGGED);
        LoadControls(w, *d);
        EnableFit(w);
        if (auto* e = qobject_cast<QLineEdit*>(DialogItem(w, 301))) {
            e->setFocus();
            e->selectAll();
        }
        return wl_default_window_proc(w, message, wParam, lParam);
    }
    // Null before creation has finished and after WM_DESTROY, so the cases below can use the
    // request freely.
    auto* d = al::RecordOf<al::PrintRequestData>(w);
    if (!d) return wl_default_window_proc(w, message, wParam, lParam);
    switch (message) {
    case kLoad: LoadControls(w, *d); return 0;
    case kStore: return StoreControls(w, *d);
    case kHelp: return AskFrame(w, wParam, lParam);
    case WM_COMMAND:
        switch (wParam & 0xFFFF) {
        case 1:
            // Refused sizes leave the dialog open so that the user can correct them.
            if (StoreControls(w, *d)) wl_close_window(w);
            return 0;
        case 2:
            // RunPrintRequest reads this flag once the modal dialog has returned; closing the
            // window alone does not tell OK from Cancel.
            d->cancelled = 1;
            wl_close_window(w);
            return 0;
        case 306: EnableFit(w); return 0;
        case 305:
            if (StoreControls(w, *d)) {
                // The preview is given only the job, so the request's work has to be put there
                // first.
                d->job->work = d->work;
                al_print_preview(w, d->job);
            }
            return 0;
        case 313:
            // Stored first because LoadControls afterwards rewrites every field: without this, a
            // title typed before opening the setup would be lost. The reload is what shows the
            // newly chosen printer's name.
            StoreControls(w, *d);
            al_print_setup(w, d->job);
            LoadControls(w, *d);
            return 0;
        case 1002: AskFrame(w, 1, d->report ? 303 : 300); return 0;
        default: return 0;
        }
    case WM_DESTROY: al::SetRecord<al::PrintRequestData>(w, nullptr); break;
    default: break;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

// ---- Print Setup -------------------------------------------------------------------------

struct Setup {
    // The job whose measuring context follows the printer; null when the setup is opened from the
    // queue dialog.
    al_print_job* job;
    std::vector<TK_PRINTER*> attached;  // a private record per line, made when needed
    // Starts as the saved setting, follows the properties dialog, and is saved only when a printer
    // is chosen successfully.
    int32_t landscape;
};

// Returns the row's own printer record, making it on first use. Row -1, a list without a current
// row, gives null. The record stays owned by s.attached, which frees it at WM_DESTROY unless
// SetupChoose has taken it out.
TK_PRINTER* Attached(Setup& s, int32_t row) {
    if (row < 0 || row >= static_cast<int32_t>(s.attached.size())) return nullptr;
    TK_PRINTER*& r = s.attached[static_cast<size_t>(row)];
    if (!r) r = tk_printer_get(row, 0);
    return r;
}

// Creates the dialog's record, which al_print_setup_proc deletes at WM_DESTROY, and fills the
// list. The job may be null.
void SetupCreated(HWND w, al_print_job* job) {
    auto* s = new Setup{job, {}, al_get_print_settings(0)->landscape};
    al::SetRecord(w, s);
    OfferHelp(w, 1001, 301);
    QListWidget* list = ListControl(w, 104);
    const TK_PRINTER* current = al_current_printer();
    const int32_t n = tk_printer_count();
    // One empty slot per printer; a negative count is taken as none, since the cast would turn it
    // into a huge size.
    s->attached.assign(static_cast<size_t>(std::max(0, n)), nullptr);
    for (int32_t i = 0; i < n; ++i) {
        const TK_PRINTER* r = tk_printer_get(i, 1);
        if (!r || !list) continue;
        list->addItem(PrinterLine(r->device, r->port));
        // The current printer's line is preselected and gets a copy of the current record, not a
        // fresh one, so the properties dialog starts from the settings in use. The names are
        // compared without regard to case.
        if (current && strcasecmp(current->device, r->device) == 0) {
            list->setCurrentRow(i);
            s->attached[static_cast<size_t>(i)] = tk_printer_copy(current);
        }
    }
    // Connected after the list is filled, so that selecting the current row above sends no
    // notification.
    if (list) NotifyList(w, list, 104);
}

// Makes the selected line's printer the current one, for OK and for a double click alike. Without
// a selected line nothing happens and the dialog stays open.
void SetupChoose(HWND w, Setup& s) {
    QListWidget* list = ListControl(w, 104);
    const int32_t row = list ? list->currentRow() : -1;
    TK_PRINTER* r = Attached(s, row);
    if (!r) return;
    const bool applied = tk_printer_properties(w, r, 0) == 1;
    if (!applied) tk_error_box(w, "Error selecting printer %s", r->device);
    // Emptying the slot hands the record over: WM_DESTROY frees whatever is left in the slots, and
    // would otherwise free the current printer.
    s.attached[static_cast<size_t>(row)] = nullptr;  // the current printer now
    al::SetCurrentPrinter(r);
    if (applied) {
        al_print_settings* settings = al_get_print_settings(0);
        std::strncpy(settings->device, r->device, sizeof settings->device - 1);
        // strncpy writes no terminator when the name fills the space, so the last byte is set by
        // hand.
        settings->device[sizeof settings->device - 1] = 0;
        settings->landscape = s.landscape;
    }
    if (s.job) {  // the job measures the new printer
        // The old context must end before the new one begins, because both belong to the same job.
        al::EndJobContext(*s.job);
        al::BeginJobContext(*s.job, w);
    }
    if (applied) wl_close_window(w);
}

// ---- Print Queue ---------------------------------------------------------------------------

std::vector<int32_t> SelectedRows(QListWidget* list) {
    // Rows are collected from top to bottom; the delete command relies on this ascending order.
    std::vector<int32_t> rows;
    if (!list) return rows;
    for (int32_t i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) rows.push_back(i);
    return rows;
}

void FillQueue(HWND w, al_print_queue* q) {
    QListWidget* list = ListControl(w, 203);
    if (!list) return;
    // Holds back the list's signals until the function returns, so clearing a selection sends no
    // LBN_SELCHANGE. A caller that refills a list with selected rows must therefore call
    // QueueButtons itself.
    QSignalBlocker quiet(list);
    list->clear();
    for (int32_t i = 0; i < al_queue_count(q); ++i) list->addItem(QString::fromUtf8(al_queue_job_text(q, i)));
}

// Modify works on exactly one job, Delete on one or more: with three rows selected only Delete is
// enabled.
void QueueButtons(HWND w) {
    const size_t n = SelectedRows(ListControl(w, 203)).size();
    EnableItem(w, 205, n == 1);
    EnableItem(w, 206, n >= 1);
}

}  // namespace

namespace al {

void AddPrintResources() {
    // The initializer of a function-local static runs once, so the resources are registered at the
    // first call only; the comma expression turns that call into a value.
    static const bool added = (tk_add_module_resources(al_library_module(), kPrintDialogResources,
                                                       static_cast<int32_t>(std::size(kPrintDialogResources))),
                               true);
    (void)added;
}

// Runs one request from dialog to paper: presets title and settings, shows the dialog, then calls
// printOnce. Returns 1 only if nothing failed or was cancelled, and only then do the edited
// settings replace the library's own.
int32_t RunPrintRequest(HWND owner, PrintRequestData& d, const std::function<bool()>& printOnce) {
    al_print_job* job = d.job;
    *d.title = job->title ? job->title : "";
    *d.settings = *al_get_print_settings(0);
    // A job without a title borrows its window's caption, cut to 63 characters, but only when
    // printing at once.
    if (d.code == AL_PRINT_NOW && d.title->empty() && job->window)
        *d.title = job->window->windowTitle().left(63).toStdString();
    d.cancelled = 0;
    // Has to come before RunModal, which finds the dialog by its resource id.
    AddPrintResources();
    // The address of d travels as the create parameter and becomes the window's record. The dialog
    // is modal, so d outlives it and holds the user's entries when the call returns.
    alc::RunModal(owner, d.report ? kDlgReport : kDlgTable, d.report ? "Print Report" : "Print Table", kDialogStyle,
                  d.report ? al_report_print_proc : al_table_print_proc, reinterpret_cast<intptr_t>(&d));
    if (d.code == AL_PRINT_NOW && job->window) job->window->update();
    if (d.cancelled) return 0;
    bool ok = true;
    bool cancelled = false;
    // The owner is asked before each print, with the job in lParam; a nonzero answer means one
    // more. If it answers 0 at once, nothing is printed and the request still succeeds.
    if (d.code == AL_PRINT_NOW_FLAGGED) {
        // The owner sets up the next window before it answers.
        while (ok && !cancelled && wl_send_message(owner, job->next_message, 0, reinterpret_cast<LPARAM>(job)) != 0) {
            ok = printOnce();
            cancelled = al_print_cancelled(job) != 0;
        }
    } else {
        ok = printOnce();
        cancelled = al_print_cancelled(job) != 0;
    }
    // Leaves before the settings are copied, so a failed or cancelled print does not change the
    // saved ones.
    if (!ok || cancelled) return 0;
    *al_get_print_settings(0) = *d.settings;
    return 1;
}

}  // namespace al

// Both public procedures lead to RequestDialog, which tells a table from a report by the request's
// own flag, not by the procedure it came through.
LRESULT al_table_print_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return RequestDialog(w, message, wParam, lParam);
}

LRESULT al_report_print_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return RequestDialog(w, message, wParam, lParam);
}

// The result is 1 however the dialog ends, so it does not tell whether a printer was chosen. A
// null job is allowed.
int32_t al_print_setup(HWND owner, al_print_job* job) {
    al::AddPrintResources();
    alc::RunModal(owner, kDlgSetup, "Print Setup", kDialogStyle, al_print_setup_proc, reinterpret_cast<intptr_t>(job));
    return 1;
}

// The record is a Setup owned by the window, made at the first creation message and deleted at
// WM_DESTROY. A second creation message finds it and makes no other.
LRESULT al_print_setup_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        if (!al::RecordOf<Setup>(w)) SetupCreated(w, CreateParam<al_print_job>(lParam));
        return wl_default_window_proc(w, message, wParam, lParam);
    }
    Setup* s = al::RecordOf<Setup>(w);
    if (!s) return wl_default_window_proc(w, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND: {
        const int32_t id = static_cast<int32_t>(wParam & 0xFFFF), code = static_cast<int32_t>(wParam >> 16);
        switch (id) {
        case 103: {
            QListWidget* list = ListControl(w, 104);
            // Changes only the line's private record and notes its orientation; nothing reaches
            // the current printer until OK or a double click. A record without a devMode counts as
            // portrait, 0.
            if (TK_PRINTER* r = Attached(*s, list ? list->currentRow() : -1))
                if (tk_printer_properties(w, r, 1) == 1)
                    s->landscape = r->devMode && r->devMode->orientation == TK_DMORIENT_LANDSCAPE ? 1 : 0;
            return 0;
        }
        case 104:
            if (code == LBN_DBLCLK) SetupChoose(w, *s);
            return 0;
        case 201: SetupChoose(w, *s); return 0;
        case 2:
        case 202:
            s->landscape = al_get_print_settings(0)->landscape;
            wl_close_window(w);
            return 0;
        case 1001: AskFrame(w, 1, 301); return 0;
        case 3: return 0;  // F1: no help of our own
        default: return 0;
        }
    }
    case kHelp: return AskFrame(w, wParam, lParam);
    case WM_DESTROY:
        // Null slots are lines never opened or the record that SetupChoose handed over. The
        // window's record is cleared before the delete, so that a later message cannot find the
        // dead Setup.
        for (TK_PRINTER* r : s->attached)
            if (r) tk_printer_free(r);
        al::SetRecord<Setup>(w, nullptr);
        delete s;
        break;
    default: break;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

// Works directly on the caller's queue, which the window borrows as its record and does not free.
// List rows and queue indexes are the same numbers, so each change to the queue must be shown in
// the list at once.
LRESULT al_queue_dialog_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* q = CreateParam<al_print_queue>(lParam);
        if (!q || al::RecordOf<al_print_queue>(w)) return 0;
        al::SetRecord(w, q);
        OfferHelp(w, 3, 302);
        if (QListWidget* list = ListControl(w, 203)) {
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            FillQueue(w, q);
            // Connected after the filling, like the setup list; extended selection is what allows
            // several jobs to be deleted together.
            NotifyList(w, list, 203);
        }
        return wl_default_window_proc(w, message, wParam, lParam);
    }
    auto* q = al::RecordOf<al_print_queue>(w);
    if (!q) return wl_default_window_proc(w, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND: {
        const int32_t id = static_cast<int32_t>(wParam & 0xFFFF), code = static_cast<int32_t>(wParam >> 16);
        switch (id) {
        case 203:
            // A selection change only updates the buttons and returns below; a double click goes
            // on into the Modify case.
            if (code == LBN_SELCHANGE) QueueButtons(w);
            if (code != LBN_DBLCLK) return 0;
            [[fallthrough]];
        case 205: {
            const std::vector<int32_t> rows = SelectedRows(ListControl(w, 203));
            if (rows.size() != 1) return 0;
            // Only the changed row gets new text, which keeps the selection and the buttons as
            // they are.
            if (al_queue_modify(w, q, rows[0]))
                if (QListWidget* list = ListControl(w, 203))
                    list->item(rows[0])->setText(QString::fromUtf8(al_queue_job_text(q, rows[0])));
            return 0;
        }
        case 206: {
            const std::vector<int32_t> rows = SelectedRows(ListControl(w, 203));
            if (rows.empty()) return 0;
            if (tk_message_box_style(w, MB_YESNO | MB_ICONQUESTION, "Delete Items in Queue", "%s", "Are you sure?") !=
                IDYES)
                return 0;
            // Highest row first, because each removal moves the later jobs down: with rows 1 and 3
            // selected, removing 1 first would turn job 3 into job 2.
            for (auto it = rows.rbegin(); it != rows.rend(); ++it) al::QueueRemove(q, *it);
            FillQueue(w, q);
            // The refill sent no selection change and left nothing selected, so this call is what
            // disables Modify and Delete again.
            QueueButtons(w);
            return 0;
        }
        // No job is being measured here, so the setup has no context to renew.
        case 207: al_print_setup(w, nullptr); return 0;
        case 1:
            // An empty queue skips the printing, but the dialog closes in both cases.
            if (al_queue_count(q) > 0) al_queue_print(w, q, 1);
            wl_close_window(w);
            return 0;
        case 2: wl_close_window(w); return 0;
        case 3: AskFrame(w, 1, 302); return 0;
        default: return 0;
        }
    }
    case kHelp: return AskFrame(w, wParam, lParam);
    // Only detaches the queue; it belongs to whoever opened the dialog.
    case WM_DESTROY: al::SetRecord<al_print_queue>(w, nullptr); break;
    default: break;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}
