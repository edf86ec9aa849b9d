#pragma once
// The current row of an open table as a one-row form in a grid window of the
// application toolkit: one grid column per field, headings from the fields'
// display names, cells edited in place and written when the program moves to
// another row or the grid is destroyed.
#include <cstdint>
#include <memory>

#include "storage/sltable.h"
#include "toolkit/window/wl.h"

// Optional creation values; each is passed to the grid as it stands.
struct SL_DTABLECREATE {
    uint32_t reserved;
    uint32_t window_style;
    uint32_t grid_style;  // combined with 0xC000
    int32_t window_kind;
    const char* title;
    uint16_t value16;
    int32_t position;  // the grid takes no position reference: not passed
    int32_t left, top, width, height;
    uint16_t place_flags;
};

class SL_DTABLE {
public:
    SL_DTABLE(HWND parent, SL_TABLE* table, const SL_DTABLECREATE* create = nullptr);
    ~SL_DTABLE();
    SL_DTABLE(const SL_DTABLE&) = delete;
    SL_DTABLE& operator=(const SL_DTABLE&) = delete;

    // A move, insert or delete writes a pending edit first; when that write
    // fails the edit stays pending, the table stays on its row and the call
    // answers 0.
    int next();
    int previous();
    int first();
    int last();
    int insert();
    int del();
    int sync();
    HWND get_hwnd() const;
    SL_TABLE* get_sltable() const;

    struct State;

private:
    void do_everything(const SL_DTABLECREATE* create);
    void empty_table(int available);
    int update_changes();
    std::unique_ptr<State> s_;
};
