// The "ASCII Flat File" wizard: four steps over a live preview of the file in
// a toolkit grid (the general structure of records and fields, then the
// separators or the column boundaries, then which field fills which of the
// caller's columns). The steps work on a layout of their own; only Finish
// writes the caller's.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "appkit/WindowRecord.h"
#include "appkit/al.h"
#include "storage/slflat.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/TkFormat.h"

namespace {

// Control ids of the pages (step 1's 1025 and step 2's Tab share one, as the
// pages never stand together).
enum : uint16_t {
    // Values repeat across pages (kFixedFields and kTab are both 1025), so an id means something
    // only together with the current step. Command therefore switches on step_ before it compares
    // ids.
    kCancel = 2, kBack = 2106, kNext = 2107, kFinish = 4505, kLine = 2108, kFrame = 5401,
    kByLines = 1020, kFixedRecords = 1021, kRecordLength = 1022, kDataBegins = 1023, kSeparatedFields = 1024,
    kFixedFields = 1025,
    kTab = 1025, kSpace = 1026, kMerge = 1027, kOthers = 1028, kQualifier = 1030, kComma = 1031, kOthersText = 1032,
    kTargets = 1033,
    kStatic = 0xFFFF,
};
// The controls that survive a change of step. DestroyPage closes every other child that carries an
// id, so a control added to the frame must be listed here too.
constexpr uint16_t kFrameIds[] = {kLine, kCancel, kBack, kNext, kFinish, kFrame};

enum : uint16_t { kDlgWizard = 4500, kDlgFields = 5602, kDlgColumns = 5603, kDlgTargets = 5604 };
constexpr uint32_t kRecordLengthString = 60, kDataBeginsString = 61;
// What the preview grid posts for a click at a character position in step 3.
constexpr uint32_t kSplitMessage = 0x500;
// Notification codes, carried in the high word of WM_COMMAND's wParam. Button clicks are
// recognised by code 0.
constexpr uint16_t kEnChange = 0x300, kLbnSelChange = 1;

// The grid and the working layout of steps 2 to 4 both take their column count from kFieldColumns;
// a column number must mean the same in both.
constexpr int kFieldColumns = 64, kFieldWidth = 64;
// A record shown whole: step 1's one column, and step 3's first column for line records.
constexpr int kRecordWidth = 256;

// Dialog-template styles.
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
constexpr uint32_t kPush = kChild | WS_TABSTOP, kDefPush = kPush | BS_DEFPUSHBUTTON;
constexpr uint32_t kRadio = kChild | WS_TABSTOP | 9, kCheck = kChild | WS_TABSTOP | 3, kGroup = kChild | 7;
constexpr uint32_t kEdit = kChild | WS_TABSTOP | WS_BORDER | 0x80;
constexpr uint32_t kList = kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | 0x81;
constexpr uint32_t kDialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Dialog 4500: the frame, which stays for the whole wizard, then step 1.
const WL_DIALOG_ITEM kWizardItems[] = {
    {kGroup, 0, 7, 4, 304, 98, kFrame, 0x80, nullptr, ""},
    {kChild, 0, 7, 188, 304, 2, kLine, 0, "WL_LINE", ""},
    {kPush, 0, 100, 200, 50, 14, kCancel, 0x80, nullptr, "Cancel"},
    {kPush | WS_DISABLED, 0, 155, 200, 50, 14, kBack, 0x80, nullptr, "<&Back"},
    {kDefPush, 0, 205, 200, 50, 14, kNext, 0x80, nullptr, "&Next>"},
    {kPush | WS_DISABLED, 0, 261, 200, 50, 14, kFinish, 0x80, nullptr, "&Finish"},
    // Step 1.
    {kChild, 0, 12, 10, 290, 9, kStatic, 0x82, nullptr,
     "Step 1:  Enter information about the general structure of your file"},
    {kGroup, 0, 12, 20, 294, 34, kStatic, 0x80, nullptr, "Records"},
    {kRadio, 0, 18, 30, 180, 10, kByLines, 0x80, nullptr, "Records are separated by new lines"},
    {kRadio, 0, 18, 41, 126, 10, kFixedRecords, 0x80, nullptr, "Records are of fixed length:"},
    {kEdit, 0, 148, 40, 32, 12, kRecordLength, 0x81, nullptr, ""},
    {kChild, 0, 18, 59, 126, 9, kStatic, 0x82, nullptr, "Data begins in record number:"},
    {kEdit, 0, 148, 57, 32, 12, kDataBegins, 0x81, nullptr, ""},
    {kGroup, 0, 12, 70, 294, 28, kStatic, 0x80, nullptr, "Fields"},
    {kRadio, 0, 18, 82, 140, 10, kSeparatedFields, 0x80, nullptr, "Fields are separated by characters"},
    {kRadio, 0, 162, 82, 140, 10, kFixedFields, 0x80, nullptr, "Fields are fixed length"},
};
// The length of the frame's part at the head of kWizardItems. kGeneralPage starts right behind it,
// so a control added to or taken from the frame changes this number as well.
constexpr int kFrameItems = 6;

const WL_DIALOG_ITEM kFieldsItems[] = {
    {kChild, 0, 12, 12, 290, 9, kStatic, 0x82, nullptr, "Step 2:  Enter information about the fields"},
    {kCheck, 0, 18, 28, 60, 10, kTab, 0x80, nullptr, "Tab"},
    {kCheck, 0, 18, 42, 60, 10, kSpace, 0x80, nullptr, "Space"},
    {kCheck, 0, 18, 56, 60, 10, kComma, 0x80, nullptr, "Comma"},
    {kCheck, 0, 18, 70, 40, 10, kOthers, 0x80, nullptr, "Others:"},
    {kEdit, 0, 60, 69, 40, 12, kOthersText, 0x81, nullptr, ""},
    {kCheck, 0, 130, 28, 170, 10, kMerge, 0x80, nullptr, "Count adjacent separators as one"},
    {kChild, 0, 130, 46, 60, 9, kStatic, 0x82, nullptr, "Field delimitor:"},
    {kEdit, 0, 192, 44, 20, 12, kQualifier, 0x81, nullptr, ""},
};
const WL_DIALOG_ITEM kColumnsItems[] = {
    {kChild, 0, 12, 12, 290, 9, kStatic, 0x82, nullptr, "Step 2:  Enter information about the columns"},
};
const WL_DIALOG_ITEM kTargetsItems[] = {
    {kList, 0, 12, 12, 290, 84, kTargets, 0x83, nullptr, ""},
};

// The pages get the same size and font as the frame, which puts their item coordinates in the
// frame's own space. The template keeps only the pointer to the items, so the array must outlive
// it.
constexpr WL_DIALOG_TEMPLATE Page(const WL_DIALOG_ITEM* items, int count) {
    return {kDialog, 0, 0, 0, 318, 226, nullptr, "ASCII Flat File", 8, "MS Sans Serif", count, items};
}
const WL_DIALOG_TEMPLATE kWizard = Page(kWizardItems, static_cast<int>(std::size(kWizardItems)));
// Step 1 without the frame, used when the page is built into the standing dialog: 16 items less
// the 6 of the frame leave 10.
const WL_DIALOG_TEMPLATE kGeneralPage = Page(kWizardItems + kFrameItems, static_cast<int>(std::size(kWizardItems)) - kFrameItems);
const WL_DIALOG_TEMPLATE kFieldsPage = Page(kFieldsItems, static_cast<int>(std::size(kFieldsItems)));
const WL_DIALOG_TEMPLATE kColumnsPage = Page(kColumnsItems, static_cast<int>(std::size(kColumnsItems)));
const WL_DIALOG_TEMPLATE kTargetsPage = Page(kTargetsItems, static_cast<int>(std::size(kTargetsItems)));

// Packs a numeric resource id into a pointer. The result is a number to be passed on and must not
// be dereferenced.
const char* Id(uint16_t id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }

// The library's module, with the wizard's templates and messages added once.
TK_MODULE Module() {
    // The initialiser of a function-local static runs once, so later calls return the module
    // without adding the resources again.
    static const TK_MODULE module = [] {
        // Static, like the templates it points to, so the addresses handed to the toolkit stay
        // valid for the life of the process.
        static const TK_RESOURCE entries[] = {
            {TK_RT_DIALOG, kDlgWizard, nullptr, reinterpret_cast<const char*>(&kWizard), sizeof kWizard},
            {TK_RT_DIALOG, kDlgFields, nullptr, reinterpret_cast<const char*>(&kFieldsPage), sizeof kFieldsPage},
            {TK_RT_DIALOG, kDlgColumns, nullptr, reinterpret_cast<const char*>(&kColumnsPage), sizeof kColumnsPage},
            {TK_RT_DIALOG, kDlgTargets, nullptr, reinterpret_cast<const char*>(&kTargetsPage), sizeof kTargetsPage},
            {TK_RT_STRING, kRecordLengthString, nullptr, "Invalid record length specified.  Must be a positive number.",
             -1},
            {TK_RT_STRING, kDataBeginsString, nullptr,
             "Invalid \"data begins in . . .\" value specified.  Must be a positive number.", -1},
        };
        // Any address inside this library would identify its module; that of Id is simply at hand.
        const TK_MODULE m = tk_module_of(reinterpret_cast<const void*>(&Id));
        tk_add_module_resources(m, entries, static_cast<int32_t>(std::size(entries)));
        return m;
    }();
    return module;
}

// The preview's font, made on the first use and kept for the process.
HFONT Courier() {
    static const HFONT font = wl_create_font("Courier", 0x30, 10.0f, 0, 0, 0);
    return font;
}

// Null if the page has no such control or it is of another class. Ids are shared between pages, so
// callers test the result.
QAbstractButton* Button(HWND dialog, int id) { return qobject_cast<QAbstractButton*>(wl_get_dlg_item(dialog, id)); }
QLineEdit* Edit(HWND dialog, int id) { return qobject_cast<QLineEdit*>(wl_get_dlg_item(dialog, id)); }

// A missing button counts as not checked.
bool Checked(HWND dialog, int id) {
    QAbstractButton* b = Button(dialog, id);
    return b && b->isChecked();
}
void Check(HWND dialog, int id, bool on) {
    if (QAbstractButton* b = Button(dialog, id)) b->setChecked(on);
}
void Enable(HWND dialog, int id, bool on) {
    if (HWND w = wl_get_dlg_item(dialog, id)) w->setEnabled(on);
}
// Radio buttons are grouped by pairs, not by the dialog they share.
void Pair(HWND dialog, int a, int b) {
    QAbstractButton* first = Button(dialog, a);
    QAbstractButton* second = Button(dialog, b);
    if (!first || !second) return;
    // Two groups are needed because auto-exclusive Qt buttons under one parent exclude each other:
    // choosing a kind of field would clear the kind of record. The group is a child of the first
    // button and goes with it when the page is closed.
    auto* group = new QButtonGroup(first);
    group->addButton(first);
    group->addButton(second);
}
// Latin-1 bytes of an edit's text (the file's own single-byte characters).
std::string Bytes(HWND dialog, int id) {
    QLineEdit* e = Edit(dialog, id);
    // A missing edit reads like an empty one.
    return e ? e->text().toLatin1().toStdString() : std::string();
}

// Runs one session of the dialog. Each change on a page is read into work_, the preview is
// reopened on that layout and the grid is told to reload; the grid then fetches its rows through
// Cell and Answer. Step 4 records in map_ which grid column fills which target, and Finish turns
// work_ and map_ into the caller's layout. The object must outlive the modal loop in Run, as the
// dialog and the grid both hold pointers that lead back to it.
class Wizard {
public:
    // Needs a target header with at least one column and a file name that is not null.
    // SL_SPEC::define ensures both: a null name becomes an empty one there, which fails to open.
    Wizard(SL_SPEC& caller, const SL_SPECDEF& request);
    // Returns 1 after Finish and 0 for any other way out; the caller's layout is written only in
    // the first case.
    int Run(QWidget* owner);

    static LRESULT Procedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    static intptr_t Cell(HWND grid, al_table_notify* n);

private:
    // The choice made for one target; its index in map_ is the target's number in the request.
    // column is a zero-based grid column and means nothing while mapped is 0.
    struct Mapping {
        int32_t mapped = 0;
        uint16_t column = 0;
    };

    void Command(int id, int code);
    void Go(int step);
    void Display(bool build);
    void General(bool build);
    void Delimited(bool build);
    void Fixed(bool build);
    void Fields(bool build);
    bool ReadGeneral(bool report);
    void Split(int column, int position);
    void Finish();
    void Produce(SL_SPEC& out);

    void DestroyPage();
    void AddPage(const WL_DIALOG_TEMPLATE& page);
    void MakeGrid();
    void MakePreview();
    void Reload();
    void SetTextColumns(int count, int size, const std::vector<SL_COLINFOSPEC>& entries);
    std::vector<SL_COLINFOSPEC> Columns() const;
    const char* RowText(int row);
    const char* Heading(int column);
    intptr_t Answer(const al_table_notify& request);

    // Written only by Produce, so leaving through Cancel needs no undo.
    SL_SPEC& caller_;
    // The layout the preview reads by. Its body also holds the pointer by which the grid's
    // callback finds this object.
    SL_SPEC work_;
    SL_SPEC targets_;  // the request's header, its texts copied
    std::string file_;
    // previous_ lets step 3 tell a return from step 4 from a fresh entry.
    int step_ = 1, previous_ = 1;
    // Opened on work_, so it is made anew whenever work_ changes. It is declared after work_ and
    // hence destroyed before it.
    std::unique_ptr<SL_FLAT> preview_;
    int previewRow_ = 0;  // the row the preview's next record fills
    // grid_ is null while no grid stands; users of it outside the building of a page test for
    // that.
    HWND dialog_ = nullptr, grid_ = nullptr;
    std::vector<Mapping> map_;
    // Setting controls from code can raise the same notifications as the user does; while this is
    // set, Command does not answer them with another Display.
    bool inDisplay_ = false;  // a page being built or read back
    // Holds the row last handed to the grid; the next RowText overwrites it and MakeGrid resizes
    // it.
    std::vector<char> text_;
    // Keeps the text behind the pointer Heading returns, until its next call.
    std::string heading_;
};

Wizard::Wizard(SL_SPEC& caller, const SL_SPECDEF& request) : caller_(caller), file_(request.file_name) {
    const unsigned short n = request.targets->get_count();
    // Only the header of targets_ is read later on, so the entries carry no positions in the file.
    targets_.set_columns(request.targets, std::vector<SL_COLINFOSPEC>(n, SL_COLINFOSPEC{1, 0, 0}).data());
    map_.assign(n, Mapping{});
    // A new layout: lines of separated fields, the data from the first record.
    SL_SPEC::Body& w = *work_.body();
    // The number of records passed over, shown to the user as a record number: 0 here appears as 1
    // in step 1.
    w.skip = 0;
    w.fields_fixed = 0;
    w.records_fixed = 0;
    // Offered in step 1 as a starting value even while records end at new lines; it takes effect
    // once fixed records are chosen.
    w.record_length = 80;
    std::strcpy(w.separators, ",");
    w.text_qualifier = 0;
    w.merge_separators = 1;
    // Cell gets only the layout's address from the grid and comes back to this object through this
    // pointer.
    w.wizard = this;
}

int Wizard::Run(QWidget* owner) {
    WL_WINDOW_DESC d{};
    d.style = 0x90400000u;
    d.wl_flags = WL_MODAL | WL_TEMPLATE;
    d.reference = owner;
    d.x = d.y = 50;
    d.width = d.height = -1;
    d.place_flags = WL_PL_PERCENT | WL_PL_HCENTRE | WL_PL_VMIDDLE;
    d.parent = owner;
    d.module = Module();
    d.wnd_proc = &Wizard::Procedure;
    d.resource = Id(kDlgWizard);
    // Comes back in the creation message, where Procedure ties the window to this object.
    d.create_param = reinterpret_cast<intptr_t>(this);
    // The window is modal, so the call returns only when the dialog has ended, with the value
    // given to wl_end_dialog.
    const intptr_t answer = reinterpret_cast<intptr_t>(wl_create_window(&d));
    preview_.reset();
    // Finish ends the dialog with 1; any other value, a failed creation included, counts as
    // cancelled.
    return answer == 1 ? 1 : 0;
}

LRESULT Wizard::Procedure(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Null before the creation message has attached the object and again after WM_DESTROY, so each
    // case tests it.
    Wizard* z = al::RecordOf<Wizard>(w);
    try {
        switch (message) {
        case WL_CREATE_NOTICE:
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
            // Two creation messages share this case. The first attaches the object and builds step
            // 1; if the other follows, z is already set and the page is not built twice.
            if (z || !cs) break;
            z = reinterpret_cast<Wizard*>(cs->create_param);
            al::SetRecord(w, z);
            // Must be set before Display, which looks up its controls through dialog_.
            z->dialog_ = w;
            z->previous_ = 1;
            z->Display(true);
            break;
        }
        case WM_CLOSE:
            // The close box is Cancel.
            if (z) wl_end_dialog(w, 0);
            return 0;
        case kSplitMessage:
            // The click was posted, so the step may have changed before it arrives; the test drops
            // a late one.
            if (z && z->step_ == 3) z->Split(static_cast<int>(wParam), static_cast<int>(lParam));
            return 0;
        case WM_COMMAND:
            if (!z) break;
            z->Command(static_cast<int>(wParam & 0xFFFF), static_cast<int>((wParam >> 16) & 0xFFFF));
            return 0;
        case WM_DESTROY:
            if (z) {
                z->grid_ = nullptr;
                // Messages that still arrive during the teardown then find no object and go to the
                // default handling.
                al::SetRecord<Wizard>(w, nullptr);
            }
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        // Errors are shown here so that no standard exception leaves through the toolkit's code
        // that called the procedure; the message then gets its default handling.
        tk::ErrorBox(w, "%s", e.what());
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

// Moves between the steps: 1 leads to 2 for separated fields or to 3 for fixed ones, both lead to
// 4, and Back returns the same way. Any other relevant notification rereads the current page.
void Wizard::Command(int id, int code) {
    if (id == kCancel) {
        wl_end_dialog(dialog_, 0);
        return;
    }
    bool change = false;
    switch (step_) {
    case 1:
        if (id == kNext) {
            // Step 1 is read once more with reporting on, as the readings during typing passed
            // over bad numbers in silence. A refused value leaves the wizard on the page.
            if (ReadGeneral(true)) Go(work_.body()->fields_fixed ? 3 : 2);
            return;
        }
        change = ((id == kByLines || id == kFixedRecords || id == kSeparatedFields || id == kFixedFields) && code == 0) ||
                 ((id == kRecordLength || id == kDataBegins) && code == kEnChange);
        break;
    case 2:
        if (id == kBack) return Go(1);
        // Nothing is read here: each change on the page has already gone into work_ through
        // Display(false).
        if (id == kNext) return Go(4);
        change = ((id == kTab || id == kSpace || id == kOthers || id == kComma || id == kMerge) && code == 0) ||
                 ((id == kOthersText || id == kQualifier) && code == kEnChange);
        break;
    case 3:
        if (id == kBack) return Go(1);
        if (id == kNext) return Go(4);
        break;
    case 4:
        if (id == kBack) return Go(work_.body()->fields_fixed ? 3 : 2);
        if (id == kFinish) return Finish();
        change = id == kTargets && code == kLbnSelChange;
        break;
    default: break;
    }
    if (change && !inDisplay_) Display(false);
}

// previous_ must be taken before step_ changes, as building step 3 depends on where the user came
// from.
void Wizard::Go(int step) {
    previous_ = step_;
    step_ = step;
    Display(true);
}

// With build set, replaces the page by that of step_ and fills it from work_; without it, reads
// the standing page back and refreshes the preview.
void Wizard::Display(bool build) {
    inDisplay_ = true;
    if (build) {
        // The old page goes first: ids are shared between pages, and a lookup must not find a
        // control of the step just left.
        DestroyPage();
        Enable(dialog_, kBack, step_ != 1);
        Enable(dialog_, kNext, step_ != 4);
        Enable(dialog_, kFinish, step_ == 4);
    }
    switch (step_) {
    case 1: General(build); break;
    case 2: Delimited(build); break;
    case 3: Fixed(build); break;
    default: Fields(build); break;
    }
    inDisplay_ = false;
}

void Wizard::DestroyPage() {
    // Takes the focus off a control about to be closed. Cancel belongs to the frame and stays
    // enabled in every step.
    if (QWidget* cancel = wl_get_dlg_item(dialog_, kCancel)) cancel->setFocus();
    if (grid_) wl_close_window(grid_);  // its last notification ends the preview
    grid_ = nullptr;
    const QList<QWidget*> children = dialog_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* c : children) {
        // Children without a toolkit id are not part of a page and are left alone.
        if (!wl_is_window(c) || !c->property("wl_id").isValid()) continue;
        const auto id = static_cast<uint16_t>(c->property("wl_id").toInt());
        if (std::find(std::begin(kFrameIds), std::end(kFrameIds), id) != std::end(kFrameIds)) continue;
        wl_close_window(c);
    }
}

void Wizard::AddPage(const WL_DIALOG_TEMPLATE& page) {
    wl_add_dialog_controls(dialog_, 1, nullptr, &page, nullptr, nullptr, 0, 0, 0);
}

// Replaces the columns of work_ by count text columns of the given size; the entries say where
// each lies in the file. entries must hold at least count elements, as only its data pointer is
// passed on.
void Wizard::SetTextColumns(int count, int size, const std::vector<SL_COLINFOSPEC>& entries) {
    SL_COLINFOHEADER h(0, static_cast<unsigned short>(count));
    for (int i = 0; i < count; ++i)
        *h.colinfo(static_cast<unsigned short>(i)) = {SL_FIELD, SL_C_CHAR, 0, static_cast<int16_t>(size),
                                                      static_cast<int16_t>(size), 0, 0, nullptr, nullptr, nullptr, 0};
    work_.set_columns(&h, entries.data());
}

// A copy, so that callers can rearrange it and hand it back to SetTextColumns, which replaces the
// original.
std::vector<SL_COLINFOSPEC> Wizard::Columns() const {
    const SL_SPEC::Body& w = *work_.body();
    return std::vector<SL_COLINFOSPEC>(w.columns, w.columns + work_.get_numcols());
}

// ---- the pages ---------------------------------------------------------------------

void Wizard::General(bool build) {
    SL_SPEC::Body& w = *work_.body();
    if (!build) {
        // Silent, since a number being typed is often incomplete; an unreadable one leaves the
        // last good value in work_ and in the preview.
        ReadGeneral(false);
        Enable(dialog_, kRecordLength, w.records_fixed != 0);
        MakePreview();
        Reload();
        return;
    }
    // Step 1 shows each record whole, so one column replaces those of any later step. This comes
    // before MakeGrid, which takes its widths from the layout.
    SetTextColumns(1, kRecordWidth, {SL_COLINFOSPEC{1, 0, kRecordWidth}});
    AddPage(kGeneralPage);
    Pair(dialog_, kByLines, kFixedRecords);
    Pair(dialog_, kSeparatedFields, kFixedFields);
    wl_dlg_item_printf(dialog_, kRecordLength, "%d", static_cast<int32_t>(w.record_length));
    // Turns the count of skipped records into a record number: 2 skipped shows 3. The limit keeps
    // the addition within int32_t, the largest result being 0x7FFFFFFF.
    wl_dlg_item_printf(dialog_, kDataBegins, "%d", static_cast<int32_t>(std::min<uint32_t>(w.skip, 0x7FFFFFFE) + 1));
    Check(dialog_, w.records_fixed ? kFixedRecords : kByLines, true);
    Check(dialog_, w.fields_fixed ? kFixedFields : kSeparatedFields, true);
    Enable(dialog_, kRecordLength, w.records_fixed != 0);
    MakeGrid();
}

// Reads step 1 back. A value that is no positive number is left as it was;
// reported, it keeps the wizard on the page.
bool Wizard::ReadGeneral(bool report) {
    SL_SPEC::Body& w = *work_.body();
    w.records_fixed = Checked(dialog_, kFixedRecords) ? 1 : 0;
    w.fields_fixed = Checked(dialog_, kFixedFields) ? 1 : 0;
    int32_t length = 0, begins = 0;
    // The upper limit is that of the 16-bit record_length; 65536 would be stored as 0.
    const bool lengthRead = wl_dlg_item_scanf(dialog_, kRecordLength, "%d", &length) == 1 && length >= 1 &&
                            length <= 0xFFFF;
    const bool beginsRead = wl_dlg_item_scanf(dialog_, kDataBegins, "%d", &begins) == 1 && begins >= 1;
    if (lengthRead) w.record_length = static_cast<uint16_t>(length);
    // The reverse of the display in General: data beginning in record 3 means that 2 are skipped.
    if (beginsRead) w.skip = static_cast<uint32_t>(begins - 1);
    if (!report) return lengthRead && beginsRead;
    // The length matters only for fixed records, so a bad one does not hold up a file of lines.
    if (w.records_fixed && !lengthRead) {
        tk_error_box_res(dialog_, Module(), kRecordLengthString);
        return false;
    }
    if (!beginsRead) {
        tk_error_box_res(dialog_, Module(), kDataBeginsString);
        return false;
    }
    return true;
}

void Wizard::Delimited(bool build) {
    SL_SPEC::Body& w = *work_.body();
    if (build) {
        std::vector<SL_COLINFOSPEC> entries;
        // For separated fields the start is the field's ordinal, 0 to 63, not a character offset
        // as it is in step 3.
        for (int i = 0; i < kFieldColumns; ++i)
            entries.push_back({1, static_cast<uint16_t>(i), static_cast<uint16_t>(kFieldWidth)});
        SetTextColumns(kFieldColumns, kFieldWidth, entries);
        AddPage(kFieldsPage);
        std::string others;
        // Collects the separators that have no box of their own: from ",;|" Comma gets its tick
        // and Others shows ";|".
        for (const char* s = w.separators; *s; ++s)
            if (*s != '\t' && *s != ',' && *s != ' ') others += *s;
        Check(dialog_, kTab, std::strchr(w.separators, '\t') != nullptr);
        Check(dialog_, kComma, std::strchr(w.separators, ',') != nullptr);
        Check(dialog_, kSpace, std::strchr(w.separators, ' ') != nullptr);
        Check(dialog_, kOthers, !others.empty());
        if (QLineEdit* e = Edit(dialog_, kOthersText)) e->setText(QString::fromLatin1(others.data(), others.size()));
        Check(dialog_, kMerge, w.merge_separators != 0);
        if (QLineEdit* e = Edit(dialog_, kQualifier)) {
            // The layout stores the delimiter as a single character, with 0 for none.
            e->setMaxLength(1);
            e->setText(w.text_qualifier ? QString(QChar::fromLatin1(w.text_qualifier)) : QString());
        }
        // The preview splits the records as the boxes say.
        MakeGrid();
        return;
    }
    // Typing in Others means using it.
    if (QLineEdit* e = Edit(dialog_, kOthersText); e && !e->text().isEmpty() && !Checked(dialog_, kOthers))
        Check(dialog_, kOthers, true);
    // Rebuilt from the controls at each change. A character in Others that is already in the set
    // is not added again: with Comma ticked, ",;" in Others gives ",;".
    std::string set;
    if (Checked(dialog_, kTab)) set += '\t';
    if (Checked(dialog_, kComma)) set += ',';
    if (Checked(dialog_, kSpace)) set += ' ';
    if (Checked(dialog_, kOthers))
        for (char c : Bytes(dialog_, kOthersText))
            if (c && set.find(c) == std::string::npos) set += c;
    // Leaves room for the closing zero; characters beyond the array are dropped.
    set.resize(std::min(set.size(), sizeof w.separators - 1));
    // Clears what a longer earlier set left behind, and thereby ends the new one with a zero.
    std::memset(w.separators, 0, sizeof w.separators);
    std::memcpy(w.separators, set.data(), set.size());
    w.merge_separators = Checked(dialog_, kMerge) ? 1 : 0;
    const std::string q = Bytes(dialog_, kQualifier);
    w.text_qualifier = q.empty() ? 0 : q[0];
    // The open preview was made for the old settings, so it is replaced before the grid asks for
    // rows again.
    MakePreview();
    Reload();
}

void Wizard::Fixed(bool build) {
    if (build) {
        // Coming back from the last step keeps the boundaries set; otherwise
        // one column holds the whole record.
        if (previous_ != 4 || work_.get_numcols() != kFieldColumns) {
            const SL_SPEC::Body& w = *work_.body();
            // Line records have no set length, so the width shown in the grid stands in for it.
            const auto whole = static_cast<uint16_t>(w.records_fixed ? w.record_length : kRecordWidth);
            // The spare columns wait at the record's end with no width. For a length of 80, column
            // 0 is {1, 0, 80} and the other 63 are {1, 80, 0}. Split relies on the empty columns
            // standing last.
            std::vector<SL_COLINFOSPEC> entries(kFieldColumns, SL_COLINFOSPEC{1, whole, 0});
            entries[0] = {1, 0, whole};
            SetTextColumns(kFieldColumns, kFieldWidth, entries);
        }
        AddPage(kColumnsPage);
        MakeGrid();
        return;
    }
    // Reached from Split, after it has stored new boundaries.
    MakePreview();
    Reload();
}

void Wizard::Fields(bool build) {
    QListWidget* list = qobject_cast<QListWidget*>(wl_get_dlg_item(dialog_, kTargets));
    if (build) {
        AddPage(kTargetsPage);
        // The list exists only now; the lookup at the top of the method ran before the page was
        // added.
        list = qobject_cast<QListWidget*>(wl_get_dlg_item(dialog_, kTargets));
        SL_COLINFOHEADER& t = *targets_.body()->header;
        // Items are added in the order of the targets, so the list's current row serves directly
        // as an index into map_.
        for (unsigned short i = 0; list && i < t.get_count(); ++i) {
            const SL_COLINFO& c = *t.colinfo(i);
            const char* name = c.display_name ? c.display_name : c.name ? c.name : "";
            list->addItem(QString::fromUtf8(name) + QLatin1Char('\t') +
                          QString::fromUtf8(c.description ? c.description : ""));
        }
        // Each entry into step 4 starts with nothing assigned, as the fields may have changed in
        // the steps before.
        std::fill(map_.begin(), map_.end(), Mapping{});
        MakeGrid();
        return;
    }
    if (!list || !grid_) return;
    const int target = list->currentRow();
    if (target < 0 || target >= static_cast<int>(map_.size())) return;
    // The grid reports its current cell in one value, with the column in the upper 16 bits.
    const auto column = static_cast<uint16_t>((static_cast<uint32_t>(wl_send_message(grid_, AL_TM_GET_CURRENT, 0, 0)) >> 16));
    // Headings to refresh: that of the chosen column and, if the target had another one, that too.
    // Moving a target from column 5 to column 1 redraws both. The old column must be noted before
    // map_ is overwritten.
    std::vector<int> redraw{column};
    if (map_[target].mapped) redraw.push_back(map_[target].column);
    // One target a column: the one that had it gives it up.
    for (Mapping& m : map_)
        if (m.mapped && m.column == column) m = Mapping{};
    map_[target] = {1, column};
    for (int c : redraw) {
        al_table_range r{c, 0, c, 0};
        wl_send_message(grid_, AL_TM_RELOAD_HEADERS, 0, reinterpret_cast<LPARAM>(&r));
    }
}

// A click at a character position of a column in step 3: inside the column
// it becomes a boundary, on a boundary the boundary goes.
void Wizard::Split(int column, int position) {
    // Works on a copy that keeps two rules: the columns follow one another without gaps, and those
    // of no width stand at the end.
    std::vector<SL_COLINFOSPEC> c = Columns();
    const int n = static_cast<int>(c.size());
    if (column < 0 || column >= n) return;
    const int width = c[column].width;
    position = std::clamp(position, 0, width);
    int from;  // the first column whose width changed
    if (position != 0 && position != width) {
        // A last column with characters means that no spare one is left to take the second half.
        if (c[n - 1].width > 0) {
            tk::ErrorBox(dialog_, "A record is split into %d columns at most; join two columns before adding a boundary.",
                         static_cast<int32_t>(n));
            return;
        }
        // Runs from the end downwards so that each entry is moved before it is overwritten.
        for (int k = n - 1; k > column + 1; --k) c[k] = c[k - 1];
        // The right part of the split. In a column starting at 0 with width 80, a click at 30
        // leaves {1, 0, 30} and puts {1, 30, 50} behind it.
        c[column + 1] = {1, static_cast<uint16_t>(c[column].start + position), static_cast<uint16_t>(width - position)};
        c[column].width = static_cast<uint16_t>(position);
        from = column;
    } else {
        // The boundary clicked: the left one at 0, the right one at the width.
        const int left = position == 0 ? column - 1 : column;
        // Nothing happens at the record's outer edges or in an empty column, as there is no
        // boundary between two filled columns to remove.
        if (left < 0 || left + 1 >= n || c[left + 1].width == 0) return;
        // Joins the right neighbour to the left column: 30 and 50 become 80 again. The columns
        // behind it then move down by one.
        c[left].width = static_cast<uint16_t>(c[left].width + c[left + 1].width);
        for (int k = left + 1; k < n - 1; ++k) c[k] = c[k + 1];
        // The place freed at the end becomes a spare column, starting where the one before it
        // ends.
        c[n - 1] = {1, static_cast<uint16_t>(c[n - 2].start + c[n - 2].width), 0};
        from = left;
    }
    SetTextColumns(n, kFieldWidth, c);
    // Columns before from kept their width and need no message.
    for (int k = from; k < n; ++k) {
        // The flags lie above the low 16 bits that hold the width, and go only with the last
        // column of the run.
        const int32_t flags = k == n - 1 ? 0x40000 | 0x10000 : 0;
        wl_send_message(grid_, AL_TM_COL_WIDTH, static_cast<WPARAM>(k), c[k].width | flags);
    }
    Display(false);
}

// Checks all assignments before anything is written: after an error message the wizard stays on
// step 4 and the caller's layout is untouched.
void Wizard::Finish() {
    const SL_SPEC::Body& w = *work_.body();
    const std::vector<SL_COLINFOSPEC> c = Columns();
    bool any = false;
    for (const Mapping& m : map_) {
        if (!m.mapped) continue;
        any = true;
        // Only fixed fields can be empty in this sense; for separated ones the width here is that
        // of the display.
        if (w.fields_fixed && (m.column >= c.size() || c[m.column].width == 0)) {
            tk::ErrorBox(dialog_, "Column %d of the preview holds no characters; assign a column that does.",
                         static_cast<int32_t>(m.column + 1));
            return;
        }
    }
    if (!any) {
        tk::ErrorBox(dialog_,
                     "No field is assigned to a column yet.  Select a column in the preview, then the column it fills "
                     "in the list.");
        return;
    }
    // The result is written before the dialog ends, so it is complete when Run returns 1.
    Produce(caller_);
    wl_end_dialog(dialog_, 1);
}

// The caller's layout: the settings of the steps, and the targets as columns
// in the order of the file's fields. Separated fields are read one after the
// other, so a field no target takes before the last one taken stays as an
// unnamed text column of no width; targets no field fills follow, left out.
void Wizard::Produce(SL_SPEC& out) {
    const SL_SPEC::Body& w = *work_.body();
    SL_SPEC::Body& o = *out.body();
    o.fields_fixed = w.fields_fixed;
    o.records_fixed = w.records_fixed;
    o.record_length = w.record_length;
    o.skip = w.skip;
    std::memcpy(o.separators, w.separators, sizeof o.separators);
    o.text_qualifier = w.text_qualifier;
    o.merge_separators = w.merge_separators;
    const std::vector<SL_COLINFOSPEC> fields = Columns();
    SL_COLINFOHEADER& t = *targets_.body()->header;
    // Turns map_ round: for each field of the file the target it fills, or -1. One entry per field
    // suffices, since Fields lets a column serve a single target.
    std::vector<int> byField(fields.size(), -1);
    int last = -1;
    for (size_t i = 0; i < map_.size(); ++i)
        if (map_[i].mapped && map_[i].column < fields.size()) {
            byField[map_[i].column] = static_cast<int>(i);
            last = std::max(last, static_cast<int>(map_[i].column));
        }
    std::vector<SL_COLINFO> records;
    std::vector<SL_COLINFOSPEC> entries;
    // Say A takes field 3, B takes field 1 and C nothing. Separated fields give unnamed, B,
    // unnamed, A, C; fixed fields give B, A, C, as each carries its own start and width. The order
    // of the result thus differs from that of the request.
    for (int f = 0; f <= last; ++f) {
        if (byField[f] >= 0) {
            records.push_back(*t.colinfo(static_cast<unsigned short>(byField[f])));
            entries.push_back({1, fields[f].start, fields[f].width});
        } else if (!w.fields_fixed) {
            records.push_back({SL_FIELD, SL_C_CHAR, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0});
            entries.push_back({1, fields[f].start, 0});
        }
    }
    for (size_t i = 0; i < map_.size(); ++i)
        if (!map_[i].mapped) {
            records.push_back(*t.colinfo(static_cast<unsigned short>(i)));
            // The leading 0 marks a target that is left out, where columns in use have 1.
            entries.push_back({0, 0, 0});
        }
    SL_COLINFOHEADER h(0, static_cast<unsigned short>(records.size()));
    for (size_t i = 0; i < records.size(); ++i) *h.colinfo(static_cast<unsigned short>(i)) = records[i];
    out.set_columns(&h, entries.data());
}

// ---- the preview ----------------------------------------------------------------------

void Wizard::MakeGrid() {
    // Step 1 shows one column holding the whole record, the other steps many narrow ones in packed
    // rows.
    const bool packed = step_ != 1;
    const std::vector<SL_COLINFOSPEC> c = Columns();
    std::vector<int32_t> widths;
    int32_t rowBytes = 0;
    for (const SL_COLINFOSPEC& e : c) {
        widths.push_back(e.width);
        // One byte more per column for the zero that ends its text. Step 2 needs 64 * (64 + 1) =
        // 4160 bytes.
        rowBytes += e.width + 1;
    }
    // RowText fills this buffer, so it has to hold the longest row the grid expects, and at least
    // one whole record.
    text_.assign(static_cast<size_t>(std::max(rowBytes, kRecordWidth)) + 1, 0);
    al_table_desc d{};
    d.version = 1;
    d.owner = dialog_;
    d.title = "";
    d.window_style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    d.style = AL_TS_READONLY | AL_TS_ON_DEMAND | AL_TS_GROW | AL_TS_HSCROLL | AL_TS_VSCROLL | (packed ? uint32_t{AL_TS_PACKED} : 0u);
    d.rows = 32;
    d.cols = packed ? kFieldColumns : 1;
    d.char_width = packed ? kFieldWidth : kRecordWidth;
    // Headings name the target a column fills, so only step 4 has them.
    d.header_lines = step_ == 4 ? 1 : 0;
    d.x = 11, d.y = 106, d.width = 296, d.height = 76;
    d.place_flags = WL_PL_DLG_UNITS | WL_PL_DEFAULT_FONT;  // the dialog's own units
    d.callback = &Wizard::Cell;
    d.wparam = reinterpret_cast<intptr_t>(&work_);
    d.font = Courier();
    // Fixed fields are drawn at their own widths, separated ones at the common char_width. widths
    // is local and lives until the grid has been created below.
    if (packed && work_.body()->fields_fixed) d.col_chars = widths.data();
    d.row_bytes = packed ? rowBytes : 0;
    grid_ = al_table_create(&d);
}

void Wizard::MakePreview() {
    // The old preview goes before the new one is tried: if the file does not open, RowText finds
    // none and the grid gets no text.
    preview_.reset();
    previewRow_ = 0;
    auto flat = std::make_unique<SL_FLAT>(&work_);
    if (!flat->open(file_.c_str(), 0)) return;
    flat->all();
    preview_ = std::move(flat);
}

void Wizard::Reload() {
    if (grid_) wl_send_message(grid_, AL_TM_RELOAD, 0, 0);
}

// The record of a preview row with its fields joined, each ended by a zero;
// control characters and bytes from 127 show as ".".
const char* Wizard::RowText(int row) {
    if (!preview_) return nullptr;
    // The preview reads forwards only, and previewRow_ is one past the row read last. After row 10
    // it is 11: row 12 takes two more reads, while row 4, or row 10 again, starts over from the
    // first record.
    if (row < previewRow_) {
        preview_->all();
        previewRow_ = 0;
    }
    for (; previewRow_ <= row; ++previewRow_)
        if (!preview_->next()) return nullptr;
    std::fill(text_.begin(), text_.end(), 0);
    size_t at = 0;
    for (unsigned short col = 0; col < preview_->get_numcols(); ++col) {
        char* field = nullptr;
        preview_->get(col, &field);
        const size_t room = preview_->get_size(col);
        // A field ends at its zero or at its column size, whichever comes first; the test on at
        // keeps the last byte of the buffer free.
        for (size_t i = 0; field && i < room && field[i] && at + 1 < text_.size(); ++i) {
            // Through unsigned char, since a byte from 128 up would be negative where char is
            // signed.
            const auto b = static_cast<unsigned char>(field[i]);
            text_[at++] = b < 0x20 || b >= 0x7F ? '.' : static_cast<char>(b);
        }
        // The zero is written for an empty field as well, which keeps the later ones in their
        // columns: "ab", "" and "c" become ab, zero, zero, c, zero.
        if (at < text_.size()) text_[at++] = 0;
    }
    return text_.data();
}

const char* Wizard::Heading(int column) {
    SL_COLINFOHEADER& t = *targets_.body()->header;
    // Stays for a column that no target has taken.
    heading_ = "Undefined";
    for (size_t i = 0; i < map_.size(); ++i)
        if (map_[i].mapped && map_[i].column == column) {
            const SL_COLINFO& c = *t.colinfo(static_cast<unsigned short>(i));
            heading_ = c.display_name ? c.display_name : c.name ? c.name : "";
        }
    return heading_.c_str();
}

intptr_t Wizard::Cell(HWND grid, al_table_notify* n) {
    // The grid hands back the address of work_ that MakeGrid gave it; the layout's body then leads
    // to the wizard.
    auto* spec = reinterpret_cast<SL_SPEC*>(n->wparam);
    auto* z = spec ? static_cast<Wizard*>(spec->body()->wizard) : nullptr;
    if (!z) return 0;
    try {
        return z->Answer(*n);
    } catch (const std::exception& e) {
        // Shown here so that no standard exception passes through the grid that made the call.
        tk::ErrorBox(grid, "%s", e.what());
        return 0;
    }
}

// The grid's requests: row texts, headings, its creation and destruction,
// and a click at a character position.
intptr_t Wizard::Answer(const al_table_notify& n) {
    switch (n.code) {
    case 0: return reinterpret_cast<intptr_t>(RowText(n.row));
    case 4: return step_ == 4 ? reinterpret_cast<intptr_t>(Heading(n.col)) : 0;
    case 9: preview_.reset(); return 0;
    case 10: MakePreview(); return 0;
    case 19:
        // Posted and not handled on the spot, because Split changes the widths and reloads the
        // very grid that is still in the middle of this notification.
        if (step_ == 3) wl_post_message(dialog_, kSplitMessage, static_cast<WPARAM>(n.col), n.position);
        return 0;
    default: return 0;
    }
}

}  // namespace

// The pointers start as null; define answers 0 until targets has been filled in.
SL_SPECDEF::SL_SPECDEF(unsigned short v) : value(v), targets(nullptr), file_name(nullptr), owner(nullptr) {}

int SL_SPEC::define(SL_SPECDEF* request) {
    // A wizard pointer already set means that a session is running on this layout; a second one is
    // refused.
    if (!request || !request->targets || request->targets->get_count() == 0 || b_->wizard) return 0;
    // The file must open before there is anything to show.
    const char* name = request->file_name ? request->file_name : "";
    // Opened only to learn whether it can be read and closed again at once; the preview opens the
    // file by name for itself.
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved first, as the calls that follow may change errno.
        const int error = errno;
        tk::ErrorBox(request->owner, "The file \"%s\" could not be opened: %s.", name, std::strerror(error));
        return 0;
    }
    ::close(fd);
    static uint16_t uses = 0;
    if (uses++ == 0) Courier();
    Wizard wizard(*this, *request);
    // Marks the layout as busy while the dialog runs. The wizard is a local object, so the pointer
    // is cleared before it goes out of scope.
    b_->wizard = &wizard;
    const int answer = wizard.Run(request->owner);
    b_->wizard = nullptr;
    return answer;
}
