#pragma once
// One statement text of several selects, its results read one after another
// over the statement's ODBC handle: the first by a table as it reads its own
// select (a query table whose definition the text resolved, SL_DEF_KEEPPROBE),
// each later one row by row into tables the caller opened, column by column
// under the table's own column names, in the C type each column reads in.
#include <memory>
#include <string>
#include <vector>

#include "storage/sltable.h"

// Whether the connection's server answers a text of several selects with
// their results in one round trip, so that sending them together saves
// trips. SQLite (in the process) gains nothing and is not asked.
int sl_sends_selects_together(SL_CONNECT* connection);

// The statement a query table's definition was resolved with, which the
// first open of that table reads (SL_DEF_KEEPPROBE); null once taken or when
// none was kept. Take it before that open: the statement then serves both.
std::shared_ptr<SL_STATEMENT> sl_kept_probe(SL_TABLECACHE* cache);

class SL_RESULTS {
public:
    explicit SL_RESULTS(std::shared_ptr<SL_STATEMENT> statement);
    ~SL_RESULTS();
    SL_RESULTS(const SL_RESULTS&) = delete;
    SL_RESULTS& operator=(const SL_RESULTS&) = delete;

    // Leaves the current result (whatever of it was not read) for the next:
    // 1 when there is one, 0 when the text gave no more or the driver failed
    // (its message reported as every statement's is).
    int next_result();
    // The next row of the current result into the row of `table`, an open
    // table (SL_OPEN_ONDEMAND is enough) with one column of the result for
    // each of its columns by name: 1 a row read, 0 at the end, -1 when the
    // row cannot be taken as the table's own select would read it (a column
    // missing or named twice, an array, a group, a binary) or the driver failed.
    int fetch_into(SL_TABLE& table);
    // The same for a table of a select whose columns may share a name (a
    // join's): the result's columns are the table's in its order, each name
    // checked past any "table." before it; -1 where they are not.
    int fetch_in_order(SL_TABLE& table);
    // The first column of the next row as a number (a count, say): 1 a row
    // read, 0 at the end, -1 when the column is null or the driver failed.
    int fetch_number(double* value);

private:
    bool MapColumns(SL_TABLE& table, bool inOrder);
    int Fetch(SL_TABLE& table, bool inOrder);

    std::shared_ptr<SL_STATEMENT> statement_;
    // For each column of the last table mapped, its result column (1-based).
    std::vector<unsigned short> map_;
    const SL_TABLE* mapped_ = nullptr;
    std::vector<char> value_;
};
