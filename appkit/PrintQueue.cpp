// Printable window kinds, printing a window now and the print queue: a
// temporary file of jobs printed later as a batch.
#include <sys/statvfs.h>
#include <unistd.h>

#include <QPainter>
#include <QPrinter>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appkit/ControlsInternal.h"
#include "appkit/PrintPages.h"
#include "appkit/alprint.h"
#include "appkit/alreport.h"
#include "toolkit/window/WindowInternal.h"

// Registers printable window kinds, prints a window at once, and keeps a queue whose job data lie
// in a temporary file while texts and offsets stay in memory. A job is added by al_queue_add_job,
// which writes a header and leaves the file open, then al_queue_write for the kind's own data,
// then al_queue_end_job. Printing or modifying a job seeks to its offset, reads the header and
// calls the print function of the kind named there, with the file placed just after the header.
// The handle is valid only while an open is outstanding.
struct al_print_queue {
    std::string file;
    TK_FILE handle = -1;
    // Counts nested opens. The file is opened at the first and closed at the last, so a print
    // function may add a job while al_queue_modify holds the file.
    int32_t opens = 0;
    std::vector<std::string> texts;
    // Parallel to texts: entry i is the file position of job i's header. Each insertion or removal
    // must change both vectors.
    std::vector<int64_t> offsets;
    int32_t current = -1;  // the job being modified, -1: none
    // Set by DiskFull and kept until al_queue_disk_full finds free space or the whole queue has
    // printed.
    int32_t disk_full = 0;
    int32_t adding = 0;    // the last job is being added
};

namespace {

constexpr size_t kMaxKinds = 16;
constexpr uint32_t kFileWrite = 0x10000000;

// Holds its own copies of the strings, so the caller's registration record need not outlive the
// call. Job headers in the queue file store a kind's index, so entries must not be removed or
// reordered.
struct Kind {
    std::string class_name;  // up to 63 characters
    std::string description; // up to 23 characters
    AL_PRINT_FUNCTION function;
};
// Built on first use, so registration also works from another static object's constructor.
std::vector<Kind>& Kinds() {
    static std::vector<Kind> kinds;
    return kinds;
}

int FindKind(const std::string& name) {
    for (size_t i = 0; i < Kinds().size(); ++i)
        if (Kinds()[i].class_name == name) return static_cast<int>(i);
    return -1;
}

// A window decides alone: if its class is not registered the answer is -1, even when the job also
// has a name.
int KindOfJob(const al_print_job& job) {
    if (job.window) return FindKind(wl::ClassName(job.window));
    return job.name ? FindKind(job.name) : -1;
}

// The end of each older version of the job record.
size_t VersionBytes(int32_t version) {
    switch (version) {
    case 0: return offsetof(al_print_job, name) + sizeof(const char*);
    case 1: return offsetof(al_print_job, preview_height) + sizeof(int32_t);
    case 2: return offsetof(al_print_job, units_per_point_y) + sizeof(float);
    case 3: return offsetof(al_print_job, preview_ratio_y) + sizeof(float);
    default: return sizeof(al_print_job);
    }
}

// The caller's record as a current one.
al_print_job Current(const al_print_job& job) {
    // Zeroed first, so the fields an older caller lacks start as 0 or null.
    al_print_job out{};
    // Copies only as many bytes as the caller's version has; more would read past the end of an
    // older record.
    std::memcpy(&out, &job, VersionBytes(job.version));
    out.version = 4;
    return out;
}

// An older caller's record gets back what it can hold.
void GiveBack(const al_print_job& current, al_print_job& caller) {
    // Saved first because the copy overwrites the version field, and the caller's record must keep
    // the version that describes its size.
    const int32_t version = caller.version;
    std::memcpy(&caller, &current, VersionBytes(version));
    caller.version = version;
}

void CopyText(char (&to)[128], const char* from) {
    std::strncpy(to, from ? from : "", sizeof to - 1);
    // strncpy adds no terminator when the text fills the 127 bytes it may write.
    to[sizeof to - 1] = 0;
}

bool OpenFile(al_print_queue* q) {
    // Only the first open touches the file. Nested users share one handle and so one file
    // position.
    if (q->opens == 0) {
        q->handle = tk_file_open(q->file.c_str(), nullptr, 0, kFileWrite);
        if (q->handle == -1) return false;
    }
    ++q->opens;
    return true;
}

void CloseFile(al_print_queue* q) {
    // A close without an open is ignored, so the count cannot go below zero.
    if (q->opens > 0 && --q->opens == 0) {
        tk_file_close(q->handle);
        q->handle = -1;
    }
}

std::string Folder(const std::string& file) {
    size_t slash = file.rfind('/');
    // "/tmp/a" gives "/tmp", "/a" gives "/", and a bare "a" gives ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// Takes back the entry of a job whose data could not be written. When a job is being modified
// (current >= 0) nothing is removed, because al_queue_modify restores the old entry itself.
void DropAdded(al_print_queue* q) {
    if (q->adding && q->current < 0 && !q->texts.empty()) {
        q->texts.pop_back();
        q->offsets.pop_back();
    }
    q->adding = 0;
}

// The entry is dropped before the message appears, so the list no longer shows the failed job
// while the user reads it.
void DiskFull(al_print_queue* q) {
    DropAdded(q);
    q->disk_full = 1;
    tk_message_box(nullptr, nullptr, "Disk full.  Clear space on %s and try again.", Folder(q->file).c_str());
}

bool MakeFile(al_print_queue* q) {
    const char* dir = getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/VQPQXXXXXX";
    // mkstemp writes the final name over the six X characters, so it needs a writable buffer with
    // a terminator.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return false;
    // Only the created file and its name are kept; OpenFile opens it again by name whenever the
    // queue needs it.
    close(fd);
    q->file = name.data();
    return true;
}

}  // namespace

namespace al {

// On true the caller must call EndJobContext; on false no context is left to release. The driver,
// device and port names are cut to fit their 128-byte fields.
bool BeginJobContext(al_print_job& job, HWND owner) {
    TK_PRINTER* printer = al_current_printer();
    if (!printer) {
        tk_message_box(owner, nullptr, "%s",
                       "No default printer selected.  Please select a printer with the Control Panel.");
        return false;
    }
    // Nothing reaches the queue until a document starts (al_print_start_doc).
    job.printer_dc = tk_printer_create_ic(printer);
    if (!job.printer_dc) return false;
    CopyText(job.driver, printer->driver);
    CopyText(job.device, printer->device);
    CopyText(job.port, printer->port);
    al_print_metrics(&job);
    return true;
}

void EndJobContext(al_print_job& job) {
    if (job.printer_dc) tk_printer_dc_delete(job.printer_dc);
    // Cleared so that a second call does nothing and the job does not keep a deleted context.
    job.printer_dc = nullptr;
}

std::string KindDescription(const al_print_job& job) {
    const int kind = KindOfJob(job);
    return kind >= 0 ? Kinds()[static_cast<size_t>(kind)].description : std::string();
}

AL_PRINT_FUNCTION KindFunction(const al_print_job& job) {
    const int kind = KindOfJob(job);
    return kind >= 0 ? Kinds()[static_cast<size_t>(kind)].function : nullptr;
}

}  // namespace al

// Registering a known class again replaces its entry in place, which keeps the index that queued
// jobs refer to. With 16 kinds registered a new class is refused, but a replacement still works.
int32_t al_print_register_class(const al_print_class* kind) {
    if (!kind || !kind->class_name || !kind->function) return 0;
    Kind k{std::string(kind->class_name).substr(0, 63),
           std::string(kind->description ? kind->description : "").substr(0, 23), kind->function};
    int at = FindKind(k.class_name);
    if (at >= 0) Kinds()[static_cast<size_t>(at)] = k;
    else if (Kinds().size() < kMaxKinds) Kinds().push_back(k);
    else return 0;  // the table is full
    return 1;
}

int32_t al_print_is_printable(HWND window) {
    return window && FindKind(wl::ClassName(window)) >= 0 ? 1 : 0;
}

// Fills the job's page measures from the QPrinter behind its context. Returns 0 without changing
// the job when the context has no such painter.
int32_t al_print_metrics(al_print_job* job) {
    QPainter* painter = tk_printer_dc_painter(job->printer_dc);
    auto* printer = painter ? dynamic_cast<QPrinter*>(painter->device()) : nullptr;
    if (!printer) return 0;
    const QPageLayout layout = printer->pageLayout();
    const int res = printer->resolution();
    const QRect full = layout.fullRectPixels(res);
    const QRect paint = layout.paintRectPixels(res);
    // The device capabilities: resolution and size are the printable area's,
    // in pixels and in millimetres.
    const QRectF mm = layout.paintRect(QPageLayout::Millimeter);
    job->phys_width = full.width();
    job->phys_height = full.height();
    job->offset_x = paint.left();
    job->offset_y = paint.top();
    job->res_x = paint.width();
    job->res_y = paint.height();
    job->size_x_mm = static_cast<int32_t>(mm.width() + 0.5);
    job->size_y_mm = static_cast<int32_t>(mm.height() + 0.5);
    // These four are tested before they are used as divisors or factors below. The pixel and
    // millimetre fields are already set when this returns 0.
    if (job->res_x <= 0 || job->res_y <= 0 || job->size_x_mm <= 0 || job->size_y_mm <= 0) return 0;
    // Scales the printable millimetres up to the full sheet: 202 mm over 4760 printable pixels of
    // 4960 gives 202 * 4960 / 4760, about 210.5 mm.
    job->phys_width_mm = static_cast<float>(job->size_x_mm) * job->phys_width / job->res_x;
    job->phys_height_mm = static_cast<float>(job->size_y_mm) * job->phys_height / job->res_y;
    // Printer units per typographic point, 72 to the inch: 4960 units over 210.5 mm give about
    // 8.31.
    job->units_per_point_x = static_cast<float>(job->phys_width / (job->phys_width_mm / 25.4 * 72));
    job->units_per_point_y = static_cast<float>(job->phys_height / (job->phys_height_mm / 25.4 * 72));
    return 1;
}

int32_t al_print_now(HWND owner, al_print_job* caller) {
    if (!caller) return 0;
    // Works on a full-size copy, so the code below can use each field whatever version the caller
    // has.
    al_print_job job = Current(*caller);
    const int kind = KindOfJob(job);
    if (!al::BeginJobContext(job, owner)) return 0;
    int32_t answer = 0;
    // An unregistered kind gives 0, yet the caller still gets the printer's names and metrics
    // back.
    if (kind >= 0) {
        const AL_PRINT_FUNCTION f = Kinds()[static_cast<size_t>(kind)].function;
        answer = f(owner, (job.flags & 1) ? AL_PRINT_NOW_FLAGGED : AL_PRINT_NOW, &job);
    }
    // Ended before the copy goes back, so the caller receives a null context and not a deleted
    // one.
    al::EndJobContext(job);
    GiveBack(job, *caller);
    return answer;
}

al_print_queue* al_queue_create(int32_t) {
    auto* q = new al_print_queue;
    if (!MakeFile(q)) {
        delete q;
        return nullptr;
    }
    return q;
}

int32_t al_queue_destroy(al_print_queue* q) {
    if (!q) return 0;
    // Closes the file whatever the open count says, because the queue itself goes away. Jobs not
    // yet printed are lost with it.
    if (q->handle != -1) tk_file_close(q->handle);
    tk_file_delete(q->file.c_str());
    delete q;
    return 1;
}

// On success the file stays open for the kind's data, and al_queue_end_job must follow to close
// it. On failure the file is already closed again.
int32_t al_queue_add_job(HWND, al_print_job* job, const char* text) {
    if (!job || !job->queue) return 0;
    al_print_queue* q = job->queue;
    if (!OpenFile(q)) {
        tk_message_box(nullptr, nullptr, "Cannot open queue file '%s'.", q->file.c_str());
        return 0;
    }
    // New data go to the end of the file, also for a modified job. Its old bytes stay unused, and
    // only the offset moves.
    const int64_t at = tk_file_seek(q->handle, 0, 2);
    const int kind = KindOfJob(*job);
    const std::string line =
        (kind >= 0 ? Kinds()[static_cast<size_t>(kind)].description : std::string()) + ": " + (text ? text : "");
    // While al_queue_modify runs, the entry is replaced in place, so the job keeps its turn in the
    // printing order.
    if (q->current >= 0 && q->current < static_cast<int32_t>(q->texts.size())) {
        q->texts[static_cast<size_t>(q->current)] = line;
        q->offsets[static_cast<size_t>(q->current)] = at;
    } else {
        // An index outside the list is cleared, so DropAdded treats the job as a new one.
        q->current = -1;
        q->texts.push_back(line);
        q->offsets.push_back(at);
    }
    q->adding = 1;
    // The same two numbers that JobHeader reads back, so the two layouts must change together.
    const int32_t header[2] = {kind, static_cast<int32_t>(job->flags)};
    if (!tk_file_write_all(header, sizeof header, q->handle)) {
        CloseFile(q);
        DiskFull(q);
        return 0;
    }
    return 1;
}

int32_t al_queue_write(const void* data, int32_t length, al_print_queue* q) {
    return q && q->handle != -1 && tk_file_write_all(data, length, q->handle) ? 1 : 0;
}

int32_t al_queue_read(void* buffer, int32_t length, al_print_queue* q) {
    return q && q->handle != -1 && tk_file_read_all(buffer, length, q->handle) ? 1 : 0;
}

// Ends what al_queue_add_job began. Without success DiskFull takes a new job off the list again
// and tells the user.
int32_t al_queue_end_job(al_print_queue* q, int32_t success) {
    if (!q) return 0;
    CloseFile(q);
    if (success) q->adding = 0;
    else DiskFull(q);
    return 1;
}

int32_t al_queue_disk_full(al_print_queue* q) {
    if (!q) return 0;
    if (q->disk_full) {
        struct statvfs fs {};
        // The flag is cleared only when the file system reports free blocks. If it cannot be
        // asked, the queue still counts as full.
        if (statvfs(Folder(q->file).c_str(), &fs) == 0 && fs.f_bavail > 0) q->disk_full = 0;
    }
    return q->disk_full;
}

int32_t al_queue_count(al_print_queue* q) { return q ? static_cast<int32_t>(q->texts.size()) : 0; }

TK_FILE al_queue_file(al_print_queue* q) { return q ? q->handle : -1; }

// The pointer belongs to the queue and holds only until that entry is changed or removed.
const char* al_queue_job_text(al_print_queue* q, int32_t index) {
    if (!q || index < 0 || index >= static_cast<int32_t>(q->texts.size())) return nullptr;
    return q->texts[static_cast<size_t>(index)].c_str();
}

namespace {

// Reads a job's header at its offset: its kind and flags.
bool JobHeader(al_print_queue* q, size_t index, int32_t (&header)[2]) {
    // The kind index is checked against the registry here, so callers may use header[0] as an
    // index directly. On success the file stands at the first byte of the kind's own data.
    return tk_file_seek(q->handle, q->offsets[index], 0) == q->offsets[index] &&
           tk_file_read_all(header, sizeof header, q->handle) &&
           header[0] >= 0 && header[0] < static_cast<int32_t>(Kinds().size());
}

int32_t PrintAll(HWND owner, al_print_queue* q) {
    if (!OpenFile(q)) {
        tk_message_box(owner, nullptr, "Cannot open queue file '%s'.", q->file.c_str());
        return 0;
    }
    // Counts the jobs printed so far, and after a break is also the index of the job that failed.
    size_t done = 0;
    bool ok = true;
    for (; done < q->texts.size(); ++done) {
        int32_t header[2];
        if (!JobHeader(q, done, header)) {
            ok = false;
            break;
        }
        al_print_job job{};
        job.version = 4;
        job.flags = static_cast<uint32_t>(header[1]);
        job.queue = q;
        // A queued job has no window, so the class name lets KindOfJob find its kind.
        job.name = Kinds()[static_cast<size_t>(header[0])].class_name.c_str();
        if (!al::BeginJobContext(job, owner)) {
            ok = false;
            break;
        }
        const bool printed = Kinds()[static_cast<size_t>(header[0])].function(owner, AL_PRINT_QUEUED, &job) != 0;
        al::EndJobContext(job);
        if (!printed) {
            ok = false;
            break;
        }
    }
    CloseFile(q);
    if (ok) {
        // Every job printed: the queue starts again with an empty file.
        tk_file_delete(q->file.c_str());
        if (TK_FILE f = tk_file_open(q->file.c_str(), nullptr, 0, 0x08000000); f != -1) tk_file_close(f);
        q->texts.clear();
        q->offsets.clear();
        q->current = -1;
        q->disk_full = 0;
        return 1;
    }
    // Printed jobs leave the list and the failed one becomes the first: if the third of five
    // fails, done is 2 and three remain. Their offsets stay valid because the file is not
    // rewritten.
    q->texts.erase(q->texts.begin(), q->texts.begin() + static_cast<std::ptrdiff_t>(done));
    q->offsets.erase(q->offsets.begin(), q->offsets.begin() + static_cast<std::ptrdiff_t>(done));
    tk_message_box(owner, "Print Queue", "%s", "Printing Aborted");
    return 0;
}

}  // namespace

int32_t al_queue_print(HWND owner, al_print_queue* q, int32_t flags) {
    if (!q) return 0;
    // Bit 0 prints the whole queue without a dialog. Otherwise the queue dialog opens and the
    // answer is 1 whatever the user does there.
    if (flags & 1) return PrintAll(owner, q);
    al::AddPrintResources();
    alc::RunModal(owner, 200, "Print Queue", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                  al_queue_dialog_proc, reinterpret_cast<intptr_t>(q));
    return 1;
}

namespace al {

void QueueRemove(al_print_queue* q, int32_t index) {
    if (!q || index < 0 || index >= static_cast<int32_t>(q->texts.size())) return;
    // The other jobs' offsets are absolute file positions, so they need no adjustment.
    q->texts.erase(q->texts.begin() + index);
    q->offsets.erase(q->offsets.begin() + index);
}

}  // namespace al

// Runs the kind's function with AL_PRINT_MODIFY on a job rebuilt from its header. If the function
// queues the job again, al_queue_add_job overwrites this entry.
int32_t al_queue_modify(HWND owner, al_print_queue* q, int32_t index) {
    if (!q || index < 0 || index >= static_cast<int32_t>(q->texts.size())) return 0;
    if (!OpenFile(q)) {
        tk_message_box(owner, nullptr, "Cannot open queue file '%s'.", q->file.c_str());
        return 0;
    }
    const size_t i = static_cast<size_t>(index);
    // Text and offset are saved because al_queue_add_job changes both before the new data are
    // known to be complete.
    const std::string text = q->texts[i];
    const int64_t offset = q->offsets[i];
    int32_t header[2];
    bool ok = JobHeader(q, i, header);
    if (ok) {
        al_print_job job{};
        job.version = 4;
        job.flags = static_cast<uint32_t>(header[1]);
        job.queue = q;
        job.name = Kinds()[static_cast<size_t>(header[0])].class_name.c_str();
        // Tells al_queue_add_job to replace this entry and not append one.
        q->current = index;
        ok = Kinds()[static_cast<size_t>(header[0])].function(owner, AL_PRINT_MODIFY, &job) != 0;
    }
    // Reset on success and failure alike, or the next job added would overwrite this entry.
    q->current = -1;
    CloseFile(q);
    if (!ok) {
        // The old bytes are still in the file, so restoring the offset brings the whole former job
        // back.
        q->texts[i] = text;
        q->offsets[i] = offset;
    }
    return ok ? 1 : 0;
}


namespace {

// Ordinals 81 and 82 take two values and do nothing.
void NoOp2(int32_t, int32_t) {}

#define E(n, f) {n, reinterpret_cast<void*>(&f)}
// Pairs each number with a function's address, stored without its type. A caller must convert the
// pointer back to the right signature before calling it.
const alc::OrdinalEntry kPrintOrdinals[] = {
    E(54, al_queue_create),       E(55, al_queue_destroy),      E(56, al_print_now),
    E(57, al_print_register_class), E(58, al_queue_print),      E(59, al_print_is_printable),
    E(60, al_queue_count),        E(61, al_queue_add_job),      E(62, al_print_setup),
    E(63, al_print_setup_proc),   E(64, al_queue_write),        E(65, al_queue_read),
    E(66, al_queue_end_job),      E(67, al_queue_file),         E(68, al_queue_dialog_proc),
    E(69, al_preview_frame_proc), E(70, al_preview_page_proc),  E(71, al_print_preview),
    E(72, al_table_print),        E(74, al_table_print_proc),   E(75, al_print_abort_proc),
    E(79, al_queue_disk_full),    E(81, NoOp2),                 E(82, NoOp2),
    E(83, al_print_settings_read), E(84, al_print_settings_write), E(95, al_print_begin),
    E(96, al_print_cancelled),    E(97, al_print_end),          E(98, al_report_print),
    E(99, al_report_print_proc),  E(200, al_print_settings_registry),
};
#undef E

}  // namespace

void* al_print_ordinal(int32_t ordinal) {
    return alc::FindOrdinal(kPrintOrdinals, ordinal);
}
