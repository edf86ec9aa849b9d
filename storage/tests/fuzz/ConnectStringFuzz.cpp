/*
 * Feeds any bytes to the connection string parser, exercises the getters and a value change on
 * strings it accepts, and masks passwords either way.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/sulkan3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    SL_CONSTR c;
    if (c.set_string(text.c_str())) {
        c.get_string();
        c.get_short_name();
        c.set_value("pwd", "x");
    }
    char out[256];
    sl_mask_passwords(text.c_str(), out, sizeof out);
    return 0;
}
