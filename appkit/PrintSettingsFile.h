#pragma once
// The print settings block and its file layouts, without Qt or the toolkit so
// that the reader can be fuzzed on its own.
#include <cstdint>
#include <functional>

struct al_print_settings {
    int16_t table_fit, table_maxrows, table_maxcols, table_printlater;
    int16_t report_fit, report_maxrows, report_maxcols, report_printlater;
    char device[32];
    int32_t landscape;
};

namespace al {

// Reads exactly length bytes into buffer; false when they are not there.
using ReadBytes = std::function<bool(void* buffer, int32_t length)>;
using WriteBytes = std::function<bool(const void* data, int32_t length)>;

// Version 2: the eight 16-bit settings, the device name and the low 16 bits of
// landscape; version 0 holds the table group only, version 1 both groups. A
// later version is accepted without reading its settings. False when a read
// failed (the block then keeps what was read before the failure).
bool ReadPrintSettings(al_print_settings& s, const ReadBytes& read);
bool WritePrintSettings(const al_print_settings& s, const WriteBytes& write);

}  // namespace al
