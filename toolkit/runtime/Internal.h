#pragma once
// Shared inside the toolkit library only.
#include <cstdarg>
#include <cstdint>

#include "toolkit/runtime/tk.h"

namespace tk {

// The routing step: callback and/or message box.
int32_t ShowMessage(void* owner, const char* text, const char* caption, int32_t style);
// Formats and ends the process.
[[noreturn]] void Fatal(const char* format, ...);
[[noreturn]] void FatalText(const char* text);
// A string resource of a module, or null.
const char* FindString(TK_MODULE module, uint32_t id);
// The process-wide decimal point and grouping characters of the formatter.
char DecimalPoint();
char GroupChar();
// Calendar fields of a date: fails outside -657434 ... 2958465.
bool SplitDate(double date, TK_TIMESTAMP_STRUCT& ts, int* weekday, int* yearDay);
bool JoinDate(int year, int month, int day, int hour, int minute, int second, double fractionSeconds,
              double& out);
// Wide/narrow (UTF-16 / UTF-8); false when the text cannot be converted.
bool ToUtf8(const char16_t* text, int32_t maxChars, char* out, int32_t outSize, int32_t* written);
// The window library (toolkit/window, libmarlix3w.so) answers its own
// ordinals, one lookup a module (null when not its ordinal); a process without
// it answers none of them. Its unload takes them away again.
using OrdinalLookup = void* (*)(int32_t ordinal);
void AddWindowOrdinals(OrdinalLookup lookup);
void ClearWindowOrdinals();
// The steps of loading and unloading the library, in the order they ran
// ("load 1, load 2, ..."), for the library's own checks.
void NoteLoadStep(const char* step);
const char* LoadSteps();

}  // namespace tk

// The window library's steps of the load, run between the runtime's own steps
// when the program links that library (found by name: the runtime does not
// link it); a library loaded later runs them at its own load, once.
extern "C" void tk_window_load_steps(void);
