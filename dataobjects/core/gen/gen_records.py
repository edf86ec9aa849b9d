#!/usr/bin/env python3
"""Generates the table record classes (Records.h, Records.cpp) from the
column declarations of the metering schema.

Usage:
  gen_records.py --out DIR RECORDS.toml ...

Writes DIR/Records.h and DIR/Records.cpp. A file the generator cannot use is
refused with "<file>: <fault>" on stderr and exit status 1.

Format (TOML): one [[record]] table per record class, in name order.
  class        the C++ class ("AccountRecord")
  table        the table as the database names it; omitted for a select
  by_version   true: the record reads the database version first and
               declares only the columns that version has
  columns      one line per column, in position order (keys first):
                 name type [key] [oracle=NAME] [above=N] [below=N]
               type: long ulong short tiny utiny double date timestamp text
               text1 memo binary255; above=N: only on databases above version
               N; below=N: only below N. A column bounded by version may be
               followed only by columns the same versions or fewer have, so
               a position never depends on the version.
  views        the columns the record hands out as pointer members after
               Open, in member order; "name:ctype" views through another C type
               (int16, int32, date, timestamp, ...)
  comment      lines put above the constructor
  extra        C++ lines of the class's public part, after the views
  statement    true: the constructor takes a select to read instead
  create_args  the arguments after the connection with which the class list
               makes a record (default: none)
  hand_written true: the class itself is written by hand (RecordsSpecial.h);
               its columns and class entry are generated all the same

Each class also gets <Class>Columns, an enumeration of its column positions
named after the columns (a name a C++ keyword takes gets a trailing "_"),
with kCount, the number of columns, and kEveryVersion, the number of leading
columns every database version has.
"""
import argparse
import os
import re
import sys
import tomllib

TYPES = {
    "long": ("Long", "std::int32_t"),
    "ulong": ("ULong", "std::uint32_t"),
    "short": ("Short", "std::int16_t"),
    "tiny": ("Tiny", "std::uint8_t"),
    "utiny": ("UTiny", "std::uint8_t"),
    "double": ("Double", "double"),
    "date": ("Date", "DATE_STRUCT"),
    "timestamp": ("Timestamp", "TIMESTAMP_STRUCT"),
    "text": ("Text", "char"),
    "text1": ("Text1", "char"),
    "memo": ("Memo", "char"),
    "binary255": ("Binary255", "unsigned char"),
}
CTYPES = {
    "int16": "std::int16_t", "int32": "std::int32_t", "uint32": "std::uint32_t", "uint8": "std::uint8_t",
    "double": "double", "date": "DATE_STRUCT", "timestamp": "TIMESTAMP_STRUCT", "char": "char",
    "bytes": "unsigned char",
}
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq""".split())
RECORD_KEYS = {"class", "table", "by_version", "columns", "views", "comment", "extra", "statement", "create_args",
               "hand_written"}


class Refused(Exception):
    pass


class Column:
    def __init__(self, line, where):
        parts = line.split()
        if len(parts) < 2:
            raise Refused(f"{where}: a column needs a name and a type: {line.strip()!r}")
        self.name, tname = parts[0], parts[1]
        if tname not in TYPES:
            raise Refused(f"{where}: column {self.name} has no type {tname!r}")
        self.type, self.ctype = TYPES[tname]
        self.key, self.oracle, self.above, self.below = False, None, -1, 0
        for flag in parts[2:]:
            if flag == "key":
                self.key = True
            elif flag.startswith("oracle="):
                self.oracle = flag[len("oracle="):]
            elif re.fullmatch(r"above=\d+", flag):
                self.above = int(flag[len("above="):])
            elif re.fullmatch(r"below=\d+", flag):
                self.below = int(flag[len("below="):])
            else:
                raise Refused(f"{where}: column {self.name} has an unknown mark {flag!r}")
        base = self.name.split(".")[-1]
        self.ident = base + "_" if base in CPP_KEYWORDS else base
        if not re.fullmatch(r"[A-Za-z_]\w*", self.ident):
            raise Refused(f"{where}: column {self.name} makes no C++ name")

    def versioned(self):
        return self.above >= 0 or self.below > 0

    def within(self, other):
        """Whether every version that has this column has `other` too."""
        lo_ok = other.above < 0 or (self.above >= other.above)
        hi_ok = other.below == 0 or (self.below != 0 and self.below <= other.below)
        return lo_ok and hi_ok


class Record:
    def __init__(self, data, where):
        unknown = set(data) - RECORD_KEYS
        if unknown:
            raise Refused(f"{where}: unknown key {sorted(unknown)[0]!r}")
        if "class" not in data or "columns" not in data:
            raise Refused(f"{where}: a record needs class and columns")
        self.name = data["class"]
        where = f"{where}: {self.name}"
        self.table = data.get("table")
        self.by_version = data.get("by_version", False)
        self.comment = data.get("comment", "").strip("\n")
        self.extra = data.get("extra", "").strip("\n")
        self.statement = data.get("statement", False)
        self.create_args = data.get("create_args", "")
        self.hand_written = data.get("hand_written", False)
        self.columns = [Column(l, where) for l in data["columns"].splitlines() if l.strip()]
        seen = {}
        for i, c in enumerate(self.columns):
            if c.ident in seen or c.ident in ("kCount", "kEveryVersion"):
                raise Refused(f"{where}: column {c.name} is declared twice")
            seen[c.ident] = i
        for i, c in enumerate(self.columns):
            if not c.versioned():
                continue
            if not self.by_version:
                raise Refused(f"{where}: column {c.name} is bounded by version but the record is not by_version")
            for later in self.columns[i + 1:]:
                if not later.within(c):
                    raise Refused(f"{where}: column {later.name} follows {c.name}, which fewer versions have: "
                                  f"its position would depend on the version")
        self.views = []
        seen = {c.name.split(".")[-1]: i for i, c in enumerate(self.columns)}
        for v in data.get("views", "").split():
            name, _, ctype = v.partition(":")
            if name not in seen:
                raise Refused(f"{where}: view {name} names no column")
            col = self.columns[seen[name]]
            if ctype and ctype not in CTYPES:
                raise Refused(f"{where}: view {name} has no C type {ctype!r}")
            self.views.append((seen[name], col, CTYPES[ctype] if ctype else col.ctype))


def load(paths):
    records = []
    for path in paths:
        where = os.path.basename(path)
        try:
            with open(path, "rb") as f:
                data = tomllib.load(f)
        except tomllib.TOMLDecodeError as e:
            raise Refused(f"{where}: {e}")
        records += [Record(r, where) for r in data.get("record", [])]
    names = [r.name for r in records]
    for n in names:
        if names.count(n) > 1:
            raise Refused(f"{os.path.basename(paths[-1])}: record {n} is declared twice")
    return records


def c_str(s):
    return f'"{s}"' if s is not None else "nullptr"


def header(records):
    out = ["// Generated by dataobjects/core/gen/gen_records.py from dataobjects/core/schema/*.toml; do not edit.",
           "#pragma once",
           "// The table record classes of the metering schema, one per table (see",
           "// TableRecord.h). Each declares its table's columns in the order the entity",
           "// classes index them; the members are the views Open takes, null until then.",
           "// <Class>Columns names each column's position; kCount columns in all, the",
           "// first kEveryVersion of them on every database version.",
           "#include <sqltypes.h>", "", "#include <cstdint>", "",
           '#include "dataobjects/core/TableRecord.h"', "", "namespace tessor {", ""]
    for r in records:
        out.append(f"struct {r.name}Columns {{")
        out.append("    enum : unsigned short {")
        out += [f"        {c.ident}," for c in r.columns]
        every = next((i for i, c in enumerate(r.columns) if c.versioned()), len(r.columns))
        out.append("        kCount,")
        out.append(f"        kEveryVersion = {every}")
        out.append("    };")
        out.append("};")
    out.append("")
    for r in records:
        if r.hand_written:
            continue
        out.append(f"class {r.name} : public TableRecord {{")
        out.append("public:")
        if r.comment:
            out += ["    // " + l if l else "    //" for l in r.comment.splitlines()]
        stmt = ", const char* statement = nullptr" if r.statement else ""
        out.append(f"    explicit {r.name}(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr{stmt});")
        if r.extra:
            out += r.extra.splitlines()
        out += [f"    {ctype}* {col.ident} = nullptr;" for _, col, ctype in r.views]
        if r.views:
            out += ["", "protected:", "    void TakeViews() override;"]
        out += ["};", ""]
    out += ["}  // namespace tessor", "", "// The classes not of the generated shape.",
            '#include "dataobjects/core/RecordsSpecial.h"']
    return "\n".join(out) + "\n"


def version_test(col):
    tests = []
    if col.above >= 0:
        tests.append(f"Version() > {col.above}")
    if col.below > 0:
        tests.append(f"Version() < {col.below}")
    return " && ".join(tests)


def source(records):
    out = ["// Generated by dataobjects/core/gen/gen_records.py from dataobjects/core/schema/*.toml; do not edit.",
           '#include "dataobjects/core/Records.h"', "", "#include <array>", "#include <memory>", "",
           "namespace tessor {", "", "namespace {", ""]
    for r in records:
        out.append(f"const ColumnDecl k{r.name}Columns[] = {{")
        for c in r.columns:
            out.append(f"    {{{c_str(c.name)}, ColumnType::{c.type}, {'true' if c.key else 'false'}, "
                       f"{c_str(c.oracle)}, {c.above}, {c.below}}},")
        out.append("};")
    out.append("")
    # The hand-written classes' entries are declared in RecordsSpecial.h.
    for hand_written in (False, True):
        if hand_written:
            out += ["}  // namespace", ""]
        for r in records:
            if r.hand_written != hand_written:
                continue
            args = "c" + (", " + r.create_args if r.create_args else "")
            out.append(f"const RecordClass k{r.name} = {{{c_str(r.name)}, {c_str(r.table)}, k{r.name}Columns, "
                       f"{'true' if r.by_version else 'false'},")
            out.append(f"    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> {{ "
                       f"return std::make_unique<{r.name}>({args}); }}}};")
    out.append("")
    out.append("std::span<const RecordClass* const> RecordClasses() {")
    out.append(f"    static const std::array<const RecordClass*, {len(records)}> all = {{")
    out += [f"        &k{r.name}," for r in records]
    out += ["    };", "    return all;", "}", ""]
    for r in records:
        if r.hand_written:
            continue
        if r.statement:
            out.append(f"{r.name}::{r.name}(SL_CONNECT* connection, SL_TABLECACHE* cache, const char* statement)")
            out.append(f"    : TableRecord(k{r.name}, connection, cache, statement) {{}}")
        else:
            out.append(f"{r.name}::{r.name}(SL_CONNECT* connection, SL_TABLECACHE* cache)")
            out.append(f"    : TableRecord(k{r.name}, connection, cache) {{}}")
        if r.views:
            out.append(f"void {r.name}::TakeViews() {{")
            for index, col, _ in r.views:
                cond = version_test(col) if r.by_version else ""
                view = f"View({r.name}Columns::{col.ident}, {col.ident});"
                out.append(f"    if ({cond}) {view}" if cond else f"    {view}")
            out.append("}")
        out.append("")
    out.append("}  // namespace tessor")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path) as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".tmp", "w") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("files", nargs="+")
    a = p.parse_args()
    try:
        records = load(a.files)
    except Refused as e:
        print(e, file=sys.stderr)
        return 1
    os.makedirs(a.out, exist_ok=True)
    write_if_changed(os.path.join(a.out, "Records.h"), header(records))
    write_if_changed(os.path.join(a.out, "Records.cpp"), source(records))
    return 0


if __name__ == "__main__":
    sys.exit(main())
