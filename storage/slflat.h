#pragma once
// Flat text files read as tables: a file layout (SL_SPEC) says how records and
// fields are separated, where the data begins and which columns it holds with
// their C types; SL_FLAT reads a file under a copy of it, record by record,
// converting each field into its column's slot of one bind buffer. Read-only
// and forward; the table operations it lacks report that they are undefined
// for SL_FLAT and answer 0.
#include <cstdarg>
#include <cstdint>

#include "storage/sltable.h"

class QWidget;

// One column of a file layout: whether the file's row holds it, and where
// a fixed-length field lies in its record (the width is also its text length).
struct SL_COLINFOSPEC {
    int32_t included;
    uint16_t start;
    uint16_t width;
};
static_assert(sizeof(SL_COLINFOSPEC) == 8);

struct SL_SPECDEF;

class SL_SPEC {
public:
    struct Body {
        int32_t fields_fixed = 0;   // 1: fields by start and width, else by separators
        int32_t records_fixed = 0;  // 1: records of record_length bytes, else lines
        uint16_t record_length = 80;
        uint32_t skip = 0;  // records before the data
        char separators[7] = ",";
        char text_qualifier = '"';  // 0: none
        int32_t merge_separators = 1;
        // One entry per record of the header; both owned (set_columns).
        SL_COLINFOSPEC* columns = nullptr;
        SL_COLINFOHEADER* header = nullptr;
        void* wizard = nullptr;
    };

    SL_SPEC();
    ~SL_SPEC();
    SL_SPEC(const SL_SPEC&) = delete;
    SL_SPEC& operator=(const SL_SPEC&) = delete;

    Body* body() const { return b_; }
    // Replaces the columns with copies of the header's records (their texts
    // copied, or loaded from the header's module) and one entry per record.
    int set_columns(SL_COLINFOHEADER* header, const SL_COLINFOSPEC* columns);
    void free_columns();
    unsigned short get_numcols() const;

    // The "ASCII Flat File" wizard over a preview of the request's file, run
    // modally. Finish answers 1 and stores what the steps set, with the
    // request's target columns; Cancel (or the close box) answers 0 and leaves
    // this layout as it was, as does a file that cannot be opened (said).
    int define(SL_SPECDEF* request);

private:
    Body* b_;
};

// What define asks of the user: the columns wanted (names, display names,
// descriptions and C types), the file to preview and the owner window.
struct SL_SPECDEF {
    explicit SL_SPECDEF(unsigned short value);
    uint16_t value;  // kept for the caller; the wizard does not read it
    SL_COLINFOHEADER* targets;
    const char* file_name;
    QWidget* owner;  // the window library's HWND
};

class SL_FLAT : public SL_ORIGIN {
public:
    // Copies the layout's included columns and lays out the bind
    // buffer; every column reads as NULL until a record gives it a field.
    explicit SL_FLAT(const SL_SPEC* spec);
    ~SL_FLAT();
    SL_FLAT(const SL_FLAT&) = delete;
    SL_FLAT& operator=(const SL_FLAT&) = delete;

    int open(const char* name, unsigned long reserved);
    int close();
    // Rewinds and reads past the records before the data.
    int all();
    int first();
    int next();
    // Fixed-length records step back one record; lines cannot, and read the
    // current record again after a message.
    int previous();
    // The column's slot; 1 when the current record gave the column a field.
    int get(unsigned short col, char** value);
    // A copy of the column's slot (get_size bytes).
    int get(unsigned short col, char* buffer);
    unsigned short get_size(unsigned short col) const;
    unsigned short get_numcols() const;

    // Table operations a flat file does not offer: each shows the library's
    // message naming itself and SL_FLAT, and answers 0.
    int create();
    int open(unsigned long flags);
    int vfind(short first, va_list values);
    int vorder(unsigned short count, const unsigned short* columns);
    int del();
    int insert(uint32_t code);
    int change(uint32_t code);
    int update();
    int last();
    int lock();
    int unlock();
    int get(unsigned short col, short type, void* buffer);
    int set(unsigned short col, const void* value);
    int set(unsigned short col, short type, const void* value);
    int set_null(unsigned short col);
    int set_rowsetsize(uint32_t rows);
    unsigned short get_rowstatus();
    int set_currentrow(unsigned short row);
    uint32_t get_bindlength();
    unsigned short get_numfields();
    const SL_INDEXPAIR* get_colfromfield(unsigned short field);
    const char* get_colname(unsigned short col);
    const char* get_uicolname(unsigned short col);
    short get_coltype(unsigned short col);
    unsigned short get_maxcolname();
    int can_get();
    unsigned short get_colindex(const char* name);
    int vwfind(const char* format, va_list args);
    int is_null(unsigned short col);

    struct Body;

private:
    Body* b_;
};
