// Feeds arbitrary bytes to the .xlsx reader, held whole and a row at a time:
// it must answer a sheet or an xlsx::Error, never crash or read out of bounds.
#include "platform/xlsx/Workbook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        xlsx::Sheet s = xlsx::ReadXlsx(data, size, xlsx::SheetRef::At(0));
        (void)s.at(0, 0);
    } catch (const xlsx::Error&) {
    }
    try {
        int rows = 0;
        xlsx::ReadXlsxRows(data, size, xlsx::SheetRef::At(0), [&](int row, const xlsx::Sheet& cells, double) {
            (void)cells.at(0, cells.cols - 1);
            return row >= 0 && ++rows < 100000;
        });
    } catch (const xlsx::Error&) {
    }
    return 0;
}
