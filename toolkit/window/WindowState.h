#pragma once
// What the library keeps for each of its windows, and the pieces the window,
// control and message-loop sources share.
#include <QEvent>

#include <map>
#include <string>
#include <vector>

#include "toolkit/window/WindowInternal.h"

class QEventLoop;

namespace wl {

struct WindowState {
    HWND window = nullptr;
    WL_WNDPROC proc = nullptr;
    std::vector<uint8_t> data;  // the data block; empty: none
    bool hasData = false;
    std::string className;
    std::string resource;     // the descriptor's CONTROL list or template name
    intptr_t resourceId = 0;  // or its integer id
    TK_MODULE module = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    bool dialog = false;
    bool ended = false;
    intptr_t endValue = 0;
    HFONT ownFont = nullptr;  // a dialog template's font, deleted with the window
    std::vector<QEventLoop*> loops;
    WL_CREATESTRUCT create{};
    std::map<uint32_t, int> timers;  // the caller's timer id -> Qt's
};

// The library's state of a window (null: not a library window, or destroyed).
WindowState* State(HWND window);
int32_t Flags(HWND window);
// The resource field of a descriptor as a lookup key.
const char* ResourceKey(const WindowState& s);
// Calls the window's procedure (a control's messages go nowhere).
LRESULT Dispatch(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// The system's DestroyWindow for a library window or control.
void DestroyWindow(HWND window);

// Tests: runs the window's timer id once, as its interval ending would (false: no such timer).
bool FireTimer(HWND window, uint32_t id);

// The wParam of the last posted message taken from the queue (what a loop answers).
WPARAM& LastRetrieved();

// A posted message travels as this event.
struct PostedMessage : QEvent {
    static QEvent::Type Kind();
    PostedMessage(uint32_t m, WPARAM w, LPARAM l) : QEvent(Kind()), message(m), wParam(w), lParam(l) {}
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};

// Controls: a Qt widget per kind, with the id, style and class kept on it.
HWND CreateControlWidget(HWND parent, int32_t kind, const std::string& className, uint32_t style, uint32_t exStyle,
                         const char* text, uint16_t id, int x, int y, int width, int height, HFONT font);
void SetFont(HWND window, HFONT font);
void SetText(HWND window, const QString& text);
QString Text(HWND window);
uint32_t Style(HWND window);
int32_t ControlId(HWND window);

// A CONTROL list or a dialog template, read into one form.
struct TemplateItem {
    uint32_t style = 0, exStyle = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint16_t id = 0;
    int32_t kind = 0;        // 1-8, 0: by class name
    std::string className;   // "BUTTON", ...
    std::string text;
    uint16_t placeFlags = 0;  // CONTROL lists only
};
struct Template {
    uint32_t style = 0, exStyle = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
    std::string title;
    bool setFont = false;
    float points = 8;
    std::string face;
    int32_t options = 0;  // CONTROL lists: 1 filter, 2 default font
    std::vector<TemplateItem> items;
};
// A CONTROL list by name, in the module or else in the parent's; false
// (after the library's message) when there is none.
bool ReadControlList(HWND window, TK_MODULE module, const char* name, Template& out, bool report = true);
bool ParseControlList(const uint8_t* data, size_t size, Template& out);
// A dialog template resource (TK_RT_DIALOG) by name, or null.
const WL_DIALOG_TEMPLATE* FindDialogTemplate(TK_MODULE module, const char* name);
Template FromDialogTemplate(const WL_DIALOG_TEMPLATE& t);
const char* KindClass(int32_t kind);
int32_t KindOfOrdinal(uint16_t ordinal);
uint16_t MapId(uint16_t id, const uint16_t* ids, const uint16_t* replacements, int32_t count);

// The modal rules, as an application-wide event filter while a loop runs.
void AttachDefaultFilter(HWND control, HWND notify);

}  // namespace wl
