#!/usr/bin/env python3
"""Generates the entity classes of the data-object layer from schema files.

Usage:
  gen_entities.py --types TYPES.toml [--class-table CLASSES.toml] --out DIR
                  [--namespace-list NS] FAMILY.toml ...

Writes into DIR:
  <Family>.gen.h / <Family>.gen.cpp  for every family file;
  <Family>.itf.gen.h                 its interfaces and class ids alone;
  EntityTypeTable.gen.cpp            the type table (EntityTypes.h) from TYPES;
  ClassTable.gen.cpp                 with --class-table: the module's class table.

Schema format (TOML, read with the standard library's tomllib)
--------------------------------------------------------------

TYPES (schema/types.toml): one line per entity type under [types], keyed by
the collection name:
  ARTypes = { record = "ARType", tn = "TN_ARTYPE", ids = true, delete = true,
              hidden = "UID PutUID ID", own = "", begin = 0, by = "DataEngine" }
  record  record class name
  tn      the TABLENAME its collection draws new ids under (omitted: none)
  begin   begin mode, 0 or 1 (default 0)
  ids     get_NewIDs is published in the collection's interface
  delete  Delete is published in the record's interface
  hidden  template members the record's interface leaves out, of
          UID PutUID ID PutID Edit Update Delete
  own     departures from the template, of GetItem GetCount InsertCursor
          SetKey OnBegin CollectionExtraVirtual RecordExtraVirtual OpensNoCursor;
          GetItem, GetCount, InsertCursor, SetKey and OnBegin make the
          generator declare that member for the family's .cpp to define
  by      the classes whose getters hand the collection out
  record_only  true: the record class alone, no collection class is made
          (the key names the type all the same)

CLASSES (schema/classtable.toml): the module's class table.
  order        the creatable classes in table order (index 0 first)
  upper_until  classes before this index take the prefix "TESSOR", later ones
               "Tessor"
  progid       { Class = "Full.ProgID" } for classes registering another one
  upper        classes taking "TESSOR" beyond upper_until
  own_prefix   classes whose prefix is their own name
  threading    { Class = "Both" | "Free" }; others "Apartment"
  older_until  classes before this index use the older registration form
  not_creatable coclasses with no entry (refused by the class factory)
  external     { Class = { header = "...", type = "ns::Class", clsid = "ns::CLSID_Class",
                           iid = "ns::IID_IClass" } }
               for classes written by hand elsewhere (DataEngine; type omitted for
               a coclass that is not creatable)

FAMILY (one file per entity family):
  [family]      (the outputs are named after the file: <stem>.gen.h, <stem>.gen.cpp)
  namespace   C++ namespace of the generated classes (default "tessor")
  includes    headers the generated header includes (table records, other
              families' generated headers the members hand out)
  cpp_includes headers only the generated .cpp includes: the generated headers
              of other families whose interfaces the members hand out or whose
              classes the slots hold (the generated header only declares them,
              so two families may refer to each other); "<name>" for a
              standard header its cursors' expressions use

  [types]     optional: types of this family that are not in TYPES (same form)

  [[class]]   one record class with its collection
  record      the record class; its collection and parameters come from the
              type table
  table       the table record class (an SL_TABLE with Open, e.g. CustomerRecord)
  columns     number of column VARIANTs (default: highest property column + 1);
              or, for a table with no record declarations (the data
              dictionary's), the Variants' names in position order, which
              the properties then name and the header declares as
              <Record>Columns (kCount in all) for the family's code
  iid, clsid, collection_iid, collection_clsid
              "{...}" uuids; generated from the class names when omitted
  numbering   "template" (default): properties from 1, the template members and
              further members at the framework's numbers (kDispatch* in
              framework/Dbo.h: UID 101, ID 102, Edit 104, Update 105, Delete
              106, further members from 200);
              "sequential": every member of the interface from 1 in order
  properties  lines "Name column [put type]": get_Name/put_Name over the column's
              VARIANT; the put converts to the type (long short double date
              string bool currency; omitted: stored unconverted). With
              --records the column is the table record's column name and
              takes its position from the declarations; a number is refused
              there unless it is a slot past the record's columns, and
              "slot:N" is slot N the family's code fills, whatever the
              record's columns
  members     lines of the record's further members, in interface order:
                get Name(params) -> type [@dispid] [unimp]
                put Name(params, type value) [@dispid] [unimp]
                method Name(params) [-> type] [@dispid] [unimp]
              params "type name [= default]" separated by commas; types:
              long short double date bool string variant dispatch, or an
              interface name (out only); "out date name" is a DATE the member
              writes through a pointer (on the dispatch side a reference
              Variant, read first and always written back; any other
              argument takes nothing back). A get and a put of one name share a
              DISPID. "unimp" members answer DBO_E_UNIMP (DBO_E_NOTSET without
              an engine); the others are declared for the family's .cpp.
  dispids     optional { Name = DISPID, ... }: the DISPID of any member of the
              record interface (property, template member or further member),
              over the numbering and "@N"
  collection_dispids  the same for the collection's own members, and
              NewIDs = N to publish NewIDs at another DISPID than the template's
  order       optional: the record interface's member names in order
              (properties, UID, ID, Edit, Update, Delete, members); default
              properties, template members, members
  own         record members the family's .cpp defines instead of the
              generated ones, of OpenCursor Transfer SetKey Clear Destructor
  select      the collection's condition when no parent key is set
              (default "1 = 1"); may end with "order by ..."
  select_parent the condition with one "?" for the parent key (default: the
              parent key is not used)
  generic_test  how far the test over every generated class goes with this
              class: "row" (default: a row inserted with every column filled,
              integers 1, found through the collection with parent key 1, every
              property read, a text property saved), "open" (an iterator begins,
              rows read when there are any), "none"
  slots       lines "Class name_": child slots of the record (released by the
              generated destructor, used with GetChild)
  cursor      the record's OpenCursor as a selection (instead of the row of
              its uid): a list of alternatives, the first whose "when" (a C++
              condition) holds positions the table, one without "when" last
              as the otherwise; each either "where" (a condition with '?'
              values, "order by" allowed) and "values" (the C++ expressions
              bound, comma-separated), with "dates" when the condition holds
              {ts} or {d} (the C++ expressions, doubles holding OLE dates, in
              the order of those marks: each goes into the text as a
              timestamp or a date literal, compared by each back end with its
              stored form, where a bound value's fraction may not match; the
              condition then holds no '%'), "key" (the expressions of the key in
              key order), "columns" ({ column = "expression", ... }: the
              rows whose named columns of the table record hold the values),
              "selection" (a RowSelection expression of
              AccountsSelections.h, applied to the table; found when a row is
              current) or "all = true" (every row); none holding leaves no
              row found
  cursor_by   the record's OpenCursor by a shared shape instead of a
              selection: "id" (the row of its uid, else of the number its
              text key is) or "id or name" (the row of its uid, else the row
              whose name_where, one "?", holds its text key)
  no_cursor_when  a C++ condition under which the record opens no cursor
  collection_cursor, collection_no_cursor_when  the same for the collection
              (in place of select and select_parent)
  children    lines "Member slot_ [always] [Call(args); ...]": the getter
              `get Member(...) -> IChild` of members hands out the child in
              the slot (GetChild), made on first request and bound by the
              calls on it, which may read the getter's parameters; "always":
              bound on every call, so the child follows an edited or
              reloaded row
  record_public, record_private, collection_public, collection_private
              C++ declarations added to the class as they stand
  collection_members  lines like members, for the collection's interface
              (DISPIDs from 4 by default)
  collection_own  collection members the family's .cpp defines, of OpenCursor
              GetItem GetCount OpenInsertCursor SetParentKey OnBegin Destructor
"""

import argparse
import os
import re
import sys
import tomllib
import uuid

NS_UUID = uuid.UUID("5e1a0000-7e55-4f0a-9d3b-2b7e0c4d1a00")

TEMPLATE_BITS = {"UID": 1, "PutUID": 2, "ID": 4, "PutID": 8, "Edit": 16, "Update": 32, "Delete": 64}
OWN_BITS = {
    "GetItem": "kOwnGetItem", "GetCount": "kOwnGetCount", "InsertCursor": "kOwnInsertCursor",
    "SetKey": "kOwnSetKey", "OnBegin": "kOwnOnBegin", "CollectionExtraVirtual": "kCollectionExtraVirtual",
    "RecordExtraVirtual": "kRecordExtraVirtual", "OpensNoCursor": "kOpensNoCursor",
}
RECORD_OWN = {"OpenCursor", "Transfer", "SetKey", "Clear", "Destructor"}
COLLECTION_OWN = {"OpenCursor", "GetItem", "GetCount", "OpenInsertCursor", "SetParentKey", "OnBegin", "Destructor"}
PUT_TYPES = {"long": "vtLong", "short": "vtInteger", "double": "vtDouble", "date": "vtDate", "string": "vtString",
             "bool": "vtBoolean", "currency": "vtCurrency", "": "vtEmpty"}
# type: (parameter, out pointer, argument reader, result writer)
VALUE_TYPES = {
    "long": ("std::int32_t", "std::int32_t*"),
    "short": ("std::int16_t", "std::int16_t*"),
    "double": ("double", "double*"),
    "date": ("double", "double*"),
    "bool": ("bool", "bool*"),
    "string": ("const std::string&", "std::string*"),
    "variant": ("const Variant&", "Variant*"),
    "dispatch": ("com::IDispatch*", "com::IDispatch**"),
}
LOCAL_TYPES = {"long": "std::int32_t", "short": "std::int16_t", "double": "double", "date": "double", "bool": "bool",
               "string": "std::string", "variant": "Variant", "dispatch": "com::IDispatch*"}


class SchemaError(Exception):
    pass


# The template members' dispatch numbers, as the framework declares them.
FRAMEWORK_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "framework", "Dbo.h")


def read_dispatch_numbers(path=FRAMEWORK_HEADER):
    with open(path, encoding="utf-8") as f:
        found = dict(re.findall(r"inline constexpr com::DISPID kDispatch(\w+) = (-?\d+);", f.read()))
    names = ["NewEnum", "Item", "Count", "NewIterator", "NewIDs", "UID", "ID", "Edit", "Update", "Delete",
             "FirstMember"]
    missing = [n for n in names if n not in found]
    if missing:
        raise SchemaError(f"{path}: no dispatch number for {', '.join(missing)}")
    return {n: int(found[n]) for n in names}


DISPATCH = None


def dispatch_numbers():
    global DISPATCH
    if DISPATCH is None:
        DISPATCH = read_dispatch_numbers()
    return DISPATCH


def fail(where, text):
    raise SchemaError(f"{where}: {text}")


def words(s):
    return s.split() if isinstance(s, str) else list(s or [])


def lines(s):
    out = []
    for raw in (s or "").splitlines():
        line = raw.split("#", 1)[0].strip()
        if line:
            out.append(line)
    return out


def guid_of(text):
    return uuid.UUID(text.strip("{}"))


def make_guid(name):
    return uuid.uuid5(NS_UUID, name)


def guid_cpp(u):
    b = u.bytes
    d4 = ", ".join(f"0x{x:02X}" for x in b[8:])
    return f"com::Guid{{0x{b[0:4].hex().upper()}, 0x{b[4:6].hex().upper()}, 0x{b[6:8].hex().upper()}, {{{d4}}}}}"


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---- the type table

class EntityType:
    def __init__(self, collection, row, where):
        self.collection = collection
        self.record = row.get("record") or fail(where, f"{collection} has no record")
        self.tn = row.get("tn")
        self.begin = int(row.get("begin", 0))
        if self.begin not in (0, 1):
            fail(where, f"{collection}: begin mode {self.begin}")
        self.ids = bool(row.get("ids", False))
        self.delete = bool(row.get("delete", False))
        self.hidden = words(row.get("hidden", ""))
        for h in self.hidden:
            if h not in TEMPLATE_BITS:
                fail(where, f"{collection}: unknown hidden member {h}")
        self.own = words(row.get("own", ""))
        for o in self.own:
            if o not in OWN_BITS:
                fail(where, f"{collection}: unknown departure {o}")
        self.by = row.get("by", "")
        self.record_only = bool(row.get("record_only", False))
        if self.delete and "Delete" in self.hidden:
            fail(where, f"{collection}: Delete both published and hidden")

    def hidden_bits(self):
        bits = 0
        for h in self.hidden:
            bits |= TEMPLATE_BITS[h]
        if not self.delete:
            bits |= TEMPLATE_BITS["Delete"]
        return bits

    def published(self, member):
        return not (self.hidden_bits() & TEMPLATE_BITS[member])


def read_types(table, where):
    types = {}
    for collection, row in table.items():
        types[collection] = EntityType(collection, row, where)
    return types


# ---- members

class Param:
    def __init__(self, ty, name, default, out=False):
        self.ty, self.name, self.default, self.out = ty, name, default, out


class Member:
    def __init__(self, kind, name, params, result, dispid, unimp, source="member"):
        self.kind, self.name, self.params, self.result = kind, name, params, result
        self.dispid, self.unimp, self.source = dispid, unimp, source
        self.column = None
        self.put_type = None
        self.child = False

    def cpp_name(self):
        if self.kind == "get":
            return "get_" + self.name
        if self.kind == "put":
            return "put_" + self.name
        return self.name

    def signature(self, interfaces):
        ps = []
        for p in self.params:
            if p.ty not in VALUE_TYPES:
                fail(self.name, f"parameter type {p.ty}")
            ps.append(f"{VALUE_TYPES[p.ty][1 if p.out else 0]} {p.name}")
        if self.result:
            if self.result in VALUE_TYPES:
                ps.append(f"{VALUE_TYPES[self.result][1]} out")
            elif self.result in interfaces or re.fullmatch(r"I[A-Za-z0-9_]+", self.result):
                ps.append(f"{self.result}** out")
            else:
                fail(self.name, f"result type {self.result}")
        return f"HRESULT {self.cpp_name()}({', '.join(ps)})"


MEMBER_RE = re.compile(r"^(get|put|method)\s+([A-Za-z_][A-Za-z0-9_]*)\s*\(([^)]*)\)\s*(?:->\s*([A-Za-z_][A-Za-z0-9_]*))?"
                       r"\s*(?:@\s*(-?\d+))?\s*(unimp)?\s*$")


def parse_member(line, where):
    m = MEMBER_RE.match(line)
    if not m:
        fail(where, f"cannot read member line: {line}")
    kind, name, params, result, dispid, unimp = m.groups()
    ps = []
    for part in [p.strip() for p in params.split(",") if p.strip()]:
        pm = re.fullmatch(r"(out\s+)?([A-Za-z_][A-Za-z0-9_]*)\s+([A-Za-z_][A-Za-z0-9_]*)\s*(?:=\s*(.+))?", part)
        if not pm:
            fail(where, f"cannot read parameter '{part}' of {name}")
        out = pm.group(1) is not None
        if out and (pm.group(2) != "date" or pm.group(4) is not None or kind != "method"):
            fail(where, f"{name}: only a method's out parameter of type date without a default")
        ps.append(Param(pm.group(2), pm.group(3), pm.group(4), out))
    if kind == "get" and not result:
        fail(where, f"get {name} names no result type")
    if kind == "put" and (result or not ps):
        fail(where, f"put {name} takes its value as the last parameter and has no result")
    return Member(kind, name, ps, result, int(dispid) if dispid is not None else None, bool(unimp))


# ---- classes

def assign(used, dispid, name, members, where):
    """Gives the members of one name their DISPID, refusing one taken already."""
    if dispid in used:
        raise SchemaError(f"{where}: DISPID {dispid} of {name} also belongs to {used[dispid]}")
    used[dispid] = name
    for m in members:
        m.dispid = dispid


# The column names of each table record class (--records), in position order.
RECORD_COLUMNS = {}


def read_record_columns(path):
    with open(path, "rb") as f:
        for r in tomllib.load(f).get("record", []):
            RECORD_COLUMNS[r["class"]] = [l.split()[0].split(".")[-1] for l in lines(r.get("columns"))]


def column_position(prop, column, known, where, cls):
    """A property's column slot: the named column's position, or a slot past the record's columns."""
    if column.startswith("slot:") and column[len("slot:"):].isdigit():
        return int(column[len("slot:"):])
    if known is None:
        return int(column)
    if column.isdigit():
        if int(column) < len(known):
            fail(where, f"{cls.record}: property {prop} gives column {column} ({known[int(column)]}) of "
                        f"{cls.table} by number; name the column")
        return int(column)
    if column not in known:
        fail(where, f"{cls.record}: property {prop}: {cls.table} has no column {column}")
    return known.index(column)


class EntityClass:
    def __init__(self, row, types, where, family):
        self.where = where
        self.family = family
        self.record = row.get("record") or fail(where, "a class without record")
        t = next((t for t in types.values() if t.record == self.record), None)
        if not t:
            fail(where, f"{self.record} is not in the type table")
        self.type = t
        self.collection = t.collection
        self.table = row.get("table") or fail(where, f"{self.record} names no table record class")
        self.iid = guid_of(row["iid"]) if "iid" in row else make_guid(f"I{self.record}")
        self.clsid = guid_of(row["clsid"]) if "clsid" in row else make_guid(f"CLSID.{self.record}")
        self.ciid = guid_of(row["collection_iid"]) if "collection_iid" in row else make_guid(f"I{self.collection}")
        self.cclsid = (guid_of(row["collection_clsid"]) if "collection_clsid" in row
                       else make_guid(f"CLSID.{self.collection}"))
        self.numbering = row.get("numbering", "template")
        if self.numbering not in ("template", "sequential"):
            fail(where, f"{self.record}: numbering {self.numbering}")
        self.properties = []
        known = RECORD_COLUMNS.get(self.table.removeprefix("tessor::"))
        self.named_columns = None
        if isinstance(row.get("columns"), str):
            if known is not None:
                fail(where, f"{self.record}: {self.table} declares its columns already")
            self.named_columns = [w for l in lines(row["columns"]) for w in l.split()]
            if len(set(self.named_columns)) != len(self.named_columns):
                fail(where, f"{self.record}: a column is named twice")
            known = self.named_columns
        for line in lines(row.get("properties")):
            parts = line.split()
            if len(parts) not in (2, 3) or (not parts[1].isdigit() and known is None
                                               and not parts[1].startswith("slot:")):
                fail(where, f"{self.record}: cannot read property line: {line}")
            put = parts[2] if len(parts) == 3 else ""
            if put not in PUT_TYPES:
                fail(where, f"{self.record}: put type {put}")
            self.properties.append((parts[0], column_position(parts[0], parts[1], known, where, self), put))
        if self.named_columns is not None:
            self.columns = len(self.named_columns)
        else:
            self.columns = int(row.get("columns", max([p[1] for p in self.properties], default=0) + 1))
        for p in self.properties:
            if p[1] >= self.columns:
                fail(where, f"{self.record}: property {p[0]} beyond {self.columns} columns")
        self.members = [parse_member(l, where) for l in lines(row.get("members"))]
        self.cmembers = [parse_member(l, where) for l in lines(row.get("collection_members"))]
        self.order = words(row.get("order", ""))
        self.own = set(words(row.get("own", "")))
        if "SetKey" in t.own:
            self.own.add("SetKey")
        for o in self.own:
            if o not in RECORD_OWN:
                fail(where, f"{self.record}: unknown own record member {o}")
        self.cown = set(words(row.get("collection_own", "")))
        if "GetItem" in t.own:
            self.cown.add("GetItem")
        if "GetCount" in t.own:
            self.cown.add("GetCount")
        if "InsertCursor" in t.own:
            self.cown.add("OpenInsertCursor")
        if "OnBegin" in t.own:
            self.cown.add("OnBegin")
        for o in self.cown:
            if o not in COLLECTION_OWN:
                fail(where, f"{self.collection}: unknown own collection member {o}")
        self.generic = row.get("generic_test", "row")
        if self.generic not in ("row", "open", "none"):
            fail(where, f"{self.record}: generic_test {self.generic}")
        self.select = row.get("select", "1 = 1")
        self.select_parent = row.get("select_parent")
        if self.select_parent is not None and self.select_parent.count("?") != 1:
            fail(where, f"{self.collection}: select_parent needs exactly one '?'")
        self.slots = []
        for line in lines(row.get("slots")):
            parts = line.split()
            if len(parts) != 2:
                fail(where, f"{self.record}: cannot read slot line: {line}")
            self.slots.append((parts[0], parts[1]))
        self.cursor = self.read_selection(row, "cursor", where)
        self.ccursor = self.read_selection(row, "collection_cursor", where)
        if self.cursor and "OpenCursor" in self.own:
            fail(where, f"{self.record}: a cursor selection and an own OpenCursor")
        self.cursor_by = row.get("cursor_by")
        self.name_where = row.get("name_where")
        if self.cursor_by is not None:
            if self.cursor_by not in ("id", "id or name"):
                fail(where, f"{self.record}: cursor_by {self.cursor_by}")
            if self.cursor or "OpenCursor" in self.own:
                fail(where, f"{self.record}: cursor_by and another OpenCursor")
            if (self.cursor_by == "id or name") != (self.name_where is not None):
                fail(where, f"{self.record}: name_where goes with cursor_by \"id or name\" only")
            if self.name_where is not None and self.name_where.count("?") != 1:
                fail(where, f"{self.record}: name_where needs exactly one '?'")
        for selection in (self.cursor, self.ccursor):
            for a in selection[1] if selection else []:
                for column in a.get("columns", {}):
                    if known is not None and column not in known:
                        fail(where, f"{self.record}: a cursor names column {column}, which {self.table} lacks")
        if self.ccursor and ("OpenCursor" in self.cown or "select" in row or "select_parent" in row):
            fail(where, f"{self.collection}: a collection_cursor selection and another OpenCursor")
        self.children = []
        slot_classes = dict((name, cls) for cls, name in self.slots)
        for line in lines(row.get("children")):
            parts = line.split(None, 2)
            if len(parts) < 2:
                fail(where, f"{self.record}: cannot read child line: {line}")
            name, slot, rest = parts[0], parts[1], parts[2] if len(parts) == 3 else ""
            always = rest.split(None, 1)[0:1] == ["always"]
            if always:
                rest = rest[len("always"):].strip()
            member = next((m for m in self.members if m.kind == "get" and m.name == name), None)
            if (not member or member.unimp or member.result in VALUE_TYPES
                    or any(p.out or p.default is not None for p in member.params)):
                fail(where, f"{self.record}: child {name} is no getter of an interface with plain parameters")
            if slot not in slot_classes:
                fail(where, f"{self.record}: child {name}: no slot {slot}")
            member.child = True
            calls = [c.strip() for c in rest.split(";") if c.strip()]
            self.children.append((member, slot_classes[slot], slot, calls, always))
        self.record_public = row.get("record_public", "")
        self.record_private = row.get("record_private", "")
        self.collection_public = row.get("collection_public", "")
        self.collection_private = row.get("collection_private", "")
        self.dispids = dict(row.get("dispids", {}))
        self.cdispids = dict(row.get("collection_dispids", {}))
        self.build_record_interface()
        self.build_collection_interface()

    def read_selection(self, row, key, where):
        alternatives = row.get(key)
        none_key = key.replace("cursor", "no_cursor_when")
        refuse = row.get(none_key)
        if alternatives is None:
            if refuse is not None:
                fail(where, f"{self.record}: {none_key} without {key}")
            return None
        if not isinstance(alternatives, list) or not alternatives:
            fail(where, f"{self.record}: {key} is no list of alternatives")
        for n, a in enumerate(alternatives):
            kinds = [k for k in ("where", "key", "columns", "selection", "all") if k in a]
            unknown = set(a) - {"when", "where", "values", "dates", "key", "columns", "selection", "all"}
            if len(kinds) != 1 or unknown or (("values" in a or "dates" in a) and "where" not in a):
                fail(where, f"{self.record}: {key} alternative {n + 1} needs one of where, key, columns, selection, "
                            "all")
            if "columns" in a and (not isinstance(a["columns"], dict) or not a["columns"]):
                fail(where, f"{self.record}: {key} alternative {n + 1}: columns is no table of column values")
            if "when" not in a and n != len(alternatives) - 1:
                fail(where, f"{self.record}: {key} alternative {n + 1} without when is not the last")
            if "where" in a and a["where"].count("?") != len(split_values(a.get("values", ""))):
                fail(where, f"{self.record}: {key} alternative {n + 1}: its '?' and values differ in number")
            if "where" in a and len(DATE_MARK.findall(a["where"])) != len(split_values(a.get("dates", ""))):
                fail(where, f"{self.record}: {key} alternative {n + 1}: its date marks and dates differ in number")
            if "dates" in a and "%" in a["where"]:
                fail(where, f"{self.record}: {key} alternative {n + 1}: a condition with dates holds no '%'")
        return (refuse, alternatives)

    def itf(self):
        return "I" + self.record

    def citf(self):
        return "I" + self.collection

    def template_members(self):
        t = self.type
        out = []
        if t.published("UID"):
            out.append(Member("get", "UID", [], "long", None, False, "template"))
        if t.published("PutUID"):
            out.append(Member("put", "UID", [Param("long", "value", None)], None, None, False, "template"))
        if t.published("ID"):
            out.append(Member("get", "ID", [], "variant", None, False, "template"))
        if t.published("PutID"):
            out.append(Member("put", "ID", [Param("variant", "value", None)], None, None, False, "template"))
        if t.published("Edit"):
            out.append(Member("method", "Edit", [Param("long", "editMode", "0")], None, None, False, "template"))
        if t.published("Update"):
            out.append(Member("method", "Update", [], None, None, False, "template"))
        if t.published("Delete"):
            out.append(Member("method", "Delete", [], None, None, False, "template"))
        return out

    def build_record_interface(self):
        props = []
        for name, col, put in self.properties:
            g = Member("get", name, [], "variant", None, False, "property")
            g.column = col
            p = Member("put", name, [Param("variant", "value", None)], None, None, False, "property")
            p.column, p.put_type = col, put
            props += [g, p]
        groups = {}
        for m in props + self.template_members() + self.members:
            groups.setdefault(m.name, []).append(m)
        names = list(dict.fromkeys(m.name for m in props + self.template_members() + self.members))
        if self.order:
            if sorted(self.order) != sorted(names):
                fail(self.where, f"{self.record}: order names {sorted(self.order)}, the interface has {sorted(names)}")
            names = self.order
        for name in self.dispids:
            if name not in groups:
                fail(self.where, f"{self.record}: dispids names {name}, no member of its interface")
        numbers = dispatch_numbers()
        fixed = {n: numbers[n] for n in ("UID", "ID", "Edit", "Update", "Delete")}
        nxt_prop, nxt_extra, seq = 1, numbers["FirstMember"], 1
        self.interface = []
        used = {}
        for name in names:
            ms = groups[name]
            explicit = [m.dispid for m in ms if m.dispid is not None]
            if name in self.dispids:
                explicit = [int(self.dispids[name])]
            if explicit:
                d = explicit[0]
            elif self.numbering == "sequential":
                d = seq
            elif ms[0].source == "property":
                d = nxt_prop
                nxt_prop += 1
            elif ms[0].source == "template":
                d = fixed[name]
            else:
                d = nxt_extra
                nxt_extra += 1
            seq = max(seq, d) + 1
            assign(used, d, name, ms, f"{self.where}: {self.record}")
            self.interface += ms

    def build_collection_interface(self):
        numbers = dispatch_numbers()
        self.newids_dispid = int(self.cdispids.get("NewIDs", numbers["NewIDs"]))
        used = {numbers["NewEnum"]: "_NewEnum", numbers["Item"]: "Item", numbers["Count"]: "Count",
                numbers["NewIterator"]: "NewIterator"}
        if self.type.ids:
            used[self.newids_dispid] = "NewIDs"
        nxt = numbers["NewIDs"] + 1  # own members follow the template's
        groups = {}
        for m in self.cmembers:
            groups.setdefault(m.name, []).append(m)
        for name in self.cdispids:
            if name != "NewIDs" and name not in groups:
                fail(self.where, f"{self.collection}: collection_dispids names {name}, no member of its interface")
        for name, ms in groups.items():
            explicit = [m.dispid for m in ms if m.dispid is not None]
            if name in self.cdispids:
                explicit = [int(self.cdispids[name])]
            d = explicit[0] if explicit else nxt
            nxt = max(nxt, d) + 1
            assign(used, d, name, ms, f"{self.where}: {self.collection}")


class Family:
    def __init__(self, path, types):
        with open(path, "rb") as f:
            try:
                data = tomllib.load(f)
            except tomllib.TOMLDecodeError as e:
                fail(path, str(e))
        fam = data.get("family") or fail(path, "no [family] table")
        self.path = path
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.namespace = fam.get("namespace", "tessor")
        self.includes = list(fam.get("includes", []))
        self.cpp_includes = list(fam.get("cpp_includes", []))
        self.types = dict(types)
        own_types = read_types(data.get("types", {}), path)
        for k in own_types:
            if k in self.types:
                fail(path, f"type {k} is already in the type table")
        self.types.update(own_types)
        self.classes = [EntityClass(row, self.types, path, self) for row in data.get("class", [])]


# ---- emitting

def interface_decl(name, iid, members, interfaces, base_members=""):
    out = [f"struct {name} : com::IDispatch {{", f"    static constexpr com::Guid kIid = {guid_cpp(iid)};"]
    out += ["    " + l for l in base_members.splitlines() if l]
    for m in members:
        out.append(f"    virtual {m.signature(interfaces)} = 0;")
    out += ["", "protected:", f"    ~{name}() = default;", "};", ""]
    return out


HIDDEN_DECLS = [
    ("UID", "virtual HRESULT get_UID(std::int32_t* out) = 0;"),
    ("PutUID", "virtual HRESULT put_UID(std::int32_t value) = 0;"),
    ("ID", "virtual HRESULT get_ID(Variant* out) = 0;"),
    ("PutID", "virtual HRESULT put_ID(const Variant& value) = 0;"),
    ("Edit", "virtual HRESULT Edit(std::int32_t editMode = 0) = 0;"),
    ("Update", "virtual HRESULT Update() = 0;"),
    ("Delete", "virtual HRESULT Delete() = 0;"),
]


def hidden_template_decls(c):
    """The template members the interface leaves out: still virtual, after its own."""
    return [decl for member, decl in HIDDEN_DECLS if not c.type.published(member)]


def record_itf_members(c, interfaces):
    decls = []
    for m in c.interface:
        if m.source == "template" and m.name == "Edit":
            decls.append("virtual HRESULT Edit(std::int32_t editMode = 0) = 0;")
        else:
            decls.append(f"virtual {m.signature(interfaces)} = 0;")
    hidden = hidden_template_decls(c)
    if hidden:
        decls.append("// Not published on the dispatch side:")
        decls += hidden
    return decls


def emit_header(fam, out_dir, all_interfaces):
    emit_interface_header(fam, out_dir, all_interfaces)
    g = []
    g.append("// Generated by dataobjects/entities/gen/gen_entities.py from " + os.path.basename(fam.path) +
             "; do not edit.")
    g.append("#pragma once")
    g += ["#include <cstdint>", "#include <memory>", "#include <string>", "",
          '#include "dataobjects/core/UniqueIds.h"', '#include "dataobjects/entities/GenSupport.h"', '#include "dataobjects/framework/Dbo.h"',
          '#include "dataobjects/framework/DboIterator.h"', f'#include "{interface_header(fam)}"']
    g += [f'#include "{h}"' for h in fam.includes]
    g += ["", f"namespace {fam.namespace} {{", "", "using tessor::HRESULT;", ""]
    for c in fam.classes:
        g += [f"class {c.record};"]
        if not c.type.record_only:
            g += [f"class {c.collection};"]
    slot_types = sorted({s[0] for c in fam.classes for s in c.slots} - {x for c in fam.classes for x in (c.record, c.collection)})
    g += [f"class {s};" for s in slot_types]
    g.append("")
    for c in fam.classes:
        g += emit_record_class(c, all_interfaces)
        if not c.type.record_only:
            g += emit_collection_class(c, all_interfaces)
    g += [f"}}  // namespace {fam.namespace}", ""]
    write(os.path.join(out_dir, fam.name + ".gen.h"), "\n".join(g))


def interface_header(fam):
    return rel_header(fam).replace(".gen.h", ".itf.gen.h")


# The family's interfaces and class ids alone, for clients that reach the
# objects through their interfaces only.
def emit_interface_header(fam, out_dir, all_interfaces):
    g = []
    g.append("// Generated by dataobjects/entities/gen/gen_entities.py from " + os.path.basename(fam.path) +
             "; do not edit.")
    g.append("#pragma once")
    g += ["#include <cstdint>", "#include <string>", "",
          '#include "dataobjects/core/Results.h"', '#include "dataobjects/framework/IteratorInterface.h"',
          '#include "platform/com/Com.h"', '#include "platform/oleaut/Variant.h"']
    g += ["", f"namespace {fam.namespace} {{", "", "using tessor::HRESULT;", ""]
    for c in fam.classes:
        g += [f"struct {c.itf()};"]
        if not c.type.record_only:
            g += [f"struct {c.citf()};"]
    own_itfs = {x for c in fam.classes for x in (c.itf(), c.citf())}
    foreign = sorted({m.result for c in fam.classes for m in c.members + c.cmembers
                      if m.result and m.result not in LOCAL_TYPES and m.result not in own_itfs})
    g += [f"struct {i};" for i in foreign]
    g.append("")
    for c in fam.classes:
        g.append(f"inline constexpr com::Guid CLSID_{c.record} = {guid_cpp(c.clsid)};")
        if not c.type.record_only:
            g.append(f"inline constexpr com::Guid CLSID_{c.collection} = {guid_cpp(c.cclsid)};")
    g.append("")
    for c in fam.classes:
        g.append(f"// The dual interface of {c.record} (DISPIDs: "
                 + ", ".join(f"{m.name} {m.dispid}" for m in c.interface if m.kind != "put" or
                             not any(x.name == m.name and x.kind == "get" for x in c.interface)) + ").")
        g.append(f"struct {c.itf()} : com::IDispatch {{")
        g.append(f"    static constexpr com::Guid kIid = {guid_cpp(c.iid)};")
        g += ["    " + d for d in record_itf_members(c, all_interfaces)]
        g += ["", "protected:", f"    ~{c.itf()}() = default;", "};", ""]
        if c.type.record_only:
            continue
        g.append(f"struct {c.citf()} : com::IDispatch {{")
        g.append(f"    static constexpr com::Guid kIid = {guid_cpp(c.ciid)};")
        g.append("    virtual HRESULT get__NewEnum(com::IUnknown** out) = 0;")
        g.append(f"    virtual HRESULT get_Item(const Variant& index, {c.itf()}** out) = 0;")
        g.append("    virtual HRESULT get_Count(std::int32_t* out) = 0;")
        g.append("    virtual HRESULT get_NewIterator(tessor::IIterator** out) = 0;")
        g.append("    virtual HRESULT get_NewIDs(std::int32_t count, std::int32_t* out) = 0;")
        for m in c.cmembers:
            g.append(f"    virtual {m.signature(all_interfaces)} = 0;")
        g += ["", "protected:", f"    ~{c.citf()}() = default;", "};", ""]
    g += [f"}}  // namespace {fam.namespace}", ""]
    write(os.path.join(out_dir, fam.name + ".itf.gen.h"), "\n".join(g))


THREADING = {}


def threading_note(cls):
    model = THREADING.get(cls, "Apartment")
    if model == "Apartment":
        return ("// Threading: used on the thread that made it; the count is atomic and the members take no "
                "lock.")
    return (f"// Threading: registered \"{model}\", so any thread may call it; the count is atomic and the "
            "members take no lock, so callers serialise their calls.")


def emit_record_class(c, interfaces):
    g = []
    if c.named_columns is not None:
        g += [f"// The positions of {c.record}'s column Variants, named once in its schema.",
              f"struct {c.record}Columns {{",
              f"    enum : unsigned short {{ {', '.join(c.named_columns)}, kCount }};", "};", ""]
    g += [f"// One row of {c.type.collection}'s table ({c.table}).", threading_note(c.record),
         f"class {c.record} : public tessor::DboRecordOf<{c.itf()}> {{", "public:", f"    {c.record}() = default;",
         f"    ~{c.record}() override;", ""]
    for m in c.interface:
        if m.source == "property":
            if m.kind == "get":
                g.append(f"    HRESULT get_{m.name}(Variant* out) override {{ return GetField(columns_[{m.column}], out); }}")
            else:
                g.append(f"    HRESULT put_{m.name}(const Variant& value) override {{ return PutField(columns_[{m.column}], "
                         f"value, {PUT_TYPES[m.put_type]}); }}")
        elif m.source == "member":
            note = "  // DBO_E_UNIMP" if m.unimp else ""
            g.append(f"    {m.signature(interfaces)} override;{note}")
    g.append("")
    g.append("    HRESULT Transfer(tessor::TableCursorBase* cursor, bool save) override"
             + (";" if "Transfer" in c.own else " { return TransferColumns(cursor, save); }"))
    g.append("    std::unique_ptr<tessor::TableCursorBase> OpenCursor(int mode, bool* found) override;")
    if "SetKey" in c.own:
        g.append("    bool SetKey(std::int32_t parentKey, const Variant& key) override;")
    if "Clear" in c.own:
        g.append("    int Clear() override;")
    g += [f"    Variant* Columns() override {{ return columns_; }}",
          f"    unsigned short ColumnCount() const override {{ return {c.columns}; }}",
          "    const com::DispatchMembers& Members() const override;",
          "    std::uint32_t PublishedMembers() const override;"]
    if own_members(c):
        g += ["    com::HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,",
              "                        const com::DispParams& params, Variant* result) override;"]
    g += ["    static const tessor::gen::ClassInfo& Info();"]
    if c.record_public.strip():
        g += ["    " + l if l.strip() else "" for l in c.record_public.rstrip().splitlines()]
    g += ["", "private:", f"    Variant columns_[{c.columns}];"]
    for cls, name in c.slots:
        g.append(f"    {cls}* {name} = nullptr;")
    if c.record_private.strip():
        g += ["    " + l if l.strip() else "" for l in c.record_private.rstrip().splitlines()]
    g += ["};", ""]
    return g


def own_members(c):
    """The record's members its Invoke answers itself; the framework serves the column and template rows."""
    return [m for m in c.interface if m.source == "member"]


def emit_collection_class(c, interfaces):
    t = c.type
    g = [f"// A selection of {c.record} rows.", threading_note(c.collection),
         f"class {c.collection} : public tessor::DboCollectionOf<{c.citf()}, {c.record}, {c.itf()}> {{", "public:",
         f"    {c.collection}() : DboCollectionOf({('tessor::' + t.tn) if t.tn else 0}) {{}}"]
    if "Destructor" in c.cown:
        g.append(f"    ~{c.collection}() override;")
    g.append("    std::unique_ptr<tessor::TableCursorBase> OpenCursor(int mode, bool* found) override;")
    if "GetItem" in c.cown:
        g.append(f"    HRESULT get_Item(const Variant& index, {c.itf()}** out) override;")
    if "GetCount" in c.cown:
        g.append("    HRESULT get_Count(std::int32_t* out) override;")
    if "OpenInsertCursor" in c.cown:
        g.append("    std::unique_ptr<tessor::TableCursorBase> OpenInsertCursor(int mode) override;")
    if "SetParentKey" in c.cown:
        g.append("    bool SetParentKey(std::int32_t key) override;")
    if "OnBegin" in c.cown:
        g.append("    void OnBegin(tessor::DboRecord* item) override;")
    if t.begin != 0:
        g.append(f"    int GetBeginMode() override {{ return {t.begin}; }}")
    for m in c.cmembers:
        note = "  // DBO_E_UNIMP" if m.unimp else ""
        g.append(f"    {m.signature(interfaces)} override;{note}")
    g += ["    com::HRESULT GetIDsOfNames(const std::string& name, com::DISPID* id) override;",
          "    com::HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,",
          "                        const com::DispParams& params, Variant* result) override;",
          "    static const tessor::gen::ClassInfo& Info();"]
    if c.collection_public.strip():
        g += ["    " + l if l.strip() else "" for l in c.collection_public.rstrip().splitlines()]
    if c.collection_private.strip():
        g += ["", "private:"]
        g += ["    " + l if l.strip() else "" for l in c.collection_private.rstrip().splitlines()]
    g += ["};", ""]
    return g


def kind_flags(ms):
    f = []
    if any(m.kind == "get" for m in ms):
        f.append("com::DISPATCH_PROPERTYGET")
    if any(m.kind == "put" for m in ms):
        f.append("com::DISPATCH_PROPERTYPUT")
    if any(m.kind == "method" for m in ms):
        f.append("com::DISPATCH_METHOD")
    return " | ".join(f)


def member_table(name, members):
    groups = {}
    for m in members:
        groups.setdefault(m.dispid, []).append(m)
    rows = []
    for d, ms in groups.items():
        lo = min(sum(1 for p in m.params if p.default is None) for m in ms)
        hi = max(len(m.params) for m in ms)
        column = ms[0].column if ms[0].column is not None else -1
        put = next((m.put_type for m in ms if m.put_type), "")
        tail = f", {column}, {PUT_TYPES[put]}" if column >= 0 else ""
        rows.append(f"    {{{d}, {cstr(ms[0].name)}, {kind_flags(ms)}, {lo}, {hi}{tail}}},")
    if not rows:
        return [f"constexpr const com::DispatchMember* {name} = nullptr;", f"constexpr size_t {name}Count = 0;"]
    return [f"constexpr com::DispatchMember {name}[] = {{"] + rows + ["};",
            f"constexpr size_t {name}Count = std::size({name});"]


def call_member(m, this_call, interfaces):
    """The statements of one Invoke case calling m; returns lines."""
    body = []
    need = sum(1 for p in m.params if p.default is None)
    low = f"params.Count() < {need} || " if need else ""
    body.append(f"if ({low}params.Count() > {len(m.params)}) return com::DISP_E_BADPARAMCOUNT;")
    args = []
    for i, p in enumerate(m.params):
        if p.out:
            # The caller's reference Variant: read first, written back after the
            # call; a value that is no reference takes nothing back.
            body.append(f"Variant s{i} = {i} < params.Count() ? params.Arg({i}) : Variant();")
            body.append(f"Variant* o{i} = s{i}.Type() == vtByRef && s{i}.RawRef() ? s{i}.RawRef() : &s{i};")
            body.append(f"double a{i} = tessor::VariantToDate(*o{i}, 0.0);")
            args.append(f"&a{i}")
            continue
        local = LOCAL_TYPES[p.ty]
        init = f" = {p.default}" if p.default is not None else "{}"
        body.append(f"{local} a{i}{init};")
        reader = "tessor::gen::DateArg" if p.ty == "date" else "tessor::gen::Arg"
        body.append(f"if (const HRESULT e = {reader}(params, {i}, &a{i}); e != com::S_OK) return e;")
        args.append(f"a{i}")
    if m.result:
        if m.result in LOCAL_TYPES:
            body.append(f"{LOCAL_TYPES[m.result]} r{{}};")
        else:
            body.append(f"{m.result}* r = nullptr;")
        args.append("&r")
    body.append(f"const HRESULT hr = {this_call}{m.cpp_name()}({', '.join(args)});")
    for i, p in enumerate(m.params):
        if p.out:
            body.append(f"*o{i} = Variant::Date(a{i});")
    if m.result:
        if m.result == "date":
            body.append("tessor::gen::GiveDate(result, hr, r);")
        elif m.result in LOCAL_TYPES:
            body.append("tessor::gen::Give(result, hr, r);")
        else:
            body.append("tessor::gen::Give(result, hr, static_cast<com::IDispatch*>(r));")
    body.append("return hr;")
    return body


def invoke_cases(members, this_call, interfaces):
    groups = {}
    for m in members:
        groups.setdefault(m.dispid, []).append(m)
    g = []
    for d, ms in groups.items():
        g.append(f"    case {d}: {{  // {ms[0].name}")
        put = next((m for m in ms if m.kind == "put"), None)
        get = next((m for m in ms if m.kind == "get"), None)
        method = next((m for m in ms if m.kind == "method"), None)
        if put:
            g.append("        if (flags & com::DISPATCH_PROPERTYPUT) {")
            g += ["            " + l for l in call_member(put, this_call, interfaces)]
            g.append("        }")
        if get:
            g.append("        if (flags & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD)) {")
            g += ["            " + l for l in call_member(get, this_call, interfaces)]
            g.append("        }")
        if method:
            g.append("        if (flags & (com::DISPATCH_METHOD | com::DISPATCH_PROPERTYGET)) {")
            g += ["            " + l for l in call_member(method, this_call, interfaces)]
            g.append("        }")
        g.append("        return com::DISP_E_MEMBERNOTFOUND;")
        g.append("    }")
    return g


def defined_signature(m, interfaces, cls):
    return m.signature(interfaces).replace(f"HRESULT {m.cpp_name()}(", f"HRESULT {cls}::{m.cpp_name()}(", 1)


def unimp_body(m, interfaces, cls):
    sig = defined_signature(m, interfaces, cls)
    g = [sig + " {"]
    if m.result:
        g.append("    if (!out) return com::E_POINTER;")
        if m.result == "dispatch" or m.result not in LOCAL_TYPES:
            g.append("    *out = nullptr;")
    g += ["    if (!Linked()) return tessor::DBO_E_NOTSET;", "    return tessor::SetLastResult(*this, tessor::DBO_E_UNIMP);",
          "}", ""]
    # silence unused parameters
    names = [p.name for p in m.params]
    if names:
        g.insert(1, "    " + " ".join(f"(void){n};" for n in names))
    return g


def split_values(text):
    """The comma-separated C++ expressions of a selection, commas inside brackets kept."""
    out, depth, cur = [], 0, ""
    for ch in text:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        out.append(cur.strip())
    return out


# The marks of dates in a condition, and the formatter's literal each becomes.
DATE_MARK = re.compile(r"\{(ts|d)\}")
DATE_LITERAL = {"ts": "%_T_S_TS_ODT", "d": "%_T_SDT_ODT"}


def where_text(a):
    """The condition of a "where" alternative as the C++ expression passed on."""
    if "dates" not in a:
        return cstr(a["where"])
    fmt = DATE_MARK.sub(lambda m: DATE_LITERAL[m.group(1)], a["where"])
    return f"tessor::FormatCondition({cstr(fmt)}, {', '.join(split_values(a['dates']))}).c_str()"


def has_dates(c):
    return any("dates" in a for sel in (c.cursor, c.ccursor) if sel for a in sel[1])


def emit_selection(cls, table, selection):
    """An OpenCursor that positions the table record by the first alternative that holds."""
    refuse, alternatives = selection
    g = [f"std::unique_ptr<tessor::TableCursorBase> {cls}::OpenCursor(int mode, bool* found) {{", "    *found = false;"]
    if refuse:
        g.append(f"    if ({refuse}) return nullptr;")
    g += [f"    std::unique_ptr<{table}> table = tessor::OpenTableRecord<{table}>(*this, mode);",
          "    if (!table) return nullptr;"]
    for n, a in enumerate(alternatives):
        if "all" in a:
            find = "table->all() && table->can_get()"
        elif "key" in a:
            find = f"tessor::TableFindByKey(*table, {{{', '.join(split_values(a['key']))}}}) != 0"
        elif "columns" in a:
            pairs = ", ".join(f"{{{table}Columns::{col}, {value}}}" for col, value in a["columns"].items())
            find = f"tessor::TableFindByColumns(*table, {{{pairs}}}) != 0"
        elif "selection" in a:
            find = f"tessor::ApplySelection(*table, {a['selection']}) && table->can_get()"
        else:
            values = split_values(a.get("values", ""))
            find = (f"tessor::TableFindWhere(*table, {where_text(a)}"
                    + (f", {{{', '.join(values)}}}" if values else "") + ") != 0")
        if "when" in a:
            g.append(f"    {'if' if n == 0 else 'else if'} ({a['when']})")
        elif n:
            g.append("    else")
        g.append(f"    {'    ' if len(alternatives) > 1 or 'when' in a else ''}*found = {find};")
    g += [f"    return std::make_unique<tessor::TableCursor<{table}>>(std::move(table));", "}", ""]
    return g


def emit_collection_source(c, all_interfaces):
    """The collection class's own members."""
    col = c.collection
    g = []
    if "OpenCursor" not in c.cown:
        selection = c.ccursor
        if not selection:
            otherwise = {"where": c.select}
            selection = (None, [{"when": "ParentKey() != -1", "where": c.select_parent, "values": "ParentKey()"},
                                otherwise] if c.select_parent else [otherwise])
        g += emit_selection(col, c.table, selection)
    nid = c.newids_dispid if c.type.ids else None
    g += [f"com::HRESULT {col}::GetIDsOfNames(const std::string& name, com::DISPID* id) {{",
          f"    static const com::DispatchMembers own(k{col}Members, k{col}MembersCount);",
          "    if (own.IdOfName(name, id) == com::S_OK) return com::S_OK;",
          f"    return tessor::gen::CollectionIdOfName(name, {nid if nid is not None else 'tessor::gen::kNotPublished'}, id);",
          "}", ""]
    g += [f"com::HRESULT {col}::Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,",
          "                        const com::DispParams& params, Variant* result) {", "    switch (id) {"]
    g += invoke_cases(c.cmembers, "", all_interfaces)
    template_newids = dispatch_numbers()["NewIDs"]
    if nid is not None and nid != template_newids:
        g += [f"    case {nid}:  // NewIDs",
              "        return DboCollectionOf::Invoke(tessor::kDispatchNewIDs, iid, lcid, flags, params, result);"]
    if nid != template_newids and not any(m.dispid == template_newids for m in c.cmembers):
        g += ["    case tessor::kDispatchNewIDs:", "        return com::DISP_E_MEMBERNOTFOUND;"]
    g += ["    default:",
          "        return DboCollectionOf::Invoke(id, iid, lcid, flags, params, result);", "    }", "}", ""]
    for m in c.cmembers:
        if m.unimp:
            g += unimp_body(m, all_interfaces, col)
    return g


def emit_source(fam, out_dir, all_interfaces):
    g = ["// Generated by dataobjects/entities/gen/gen_entities.py from " + os.path.basename(fam.path) +
         "; do not edit.", f'#include "{rel_header(fam)}"', ""]
    g += sorted(["#include <iterator>"] + [f"#include {h}" for h in fam.cpp_includes if h.startswith("<")])
    g += ["", '#include "dataobjects/core/Query.h"']
    if any(c.cursor_by or has_dates(c) for c in fam.classes):
        g.append('#include "dataobjects/entities/RowStatements.h"')
    if any("selection" in a for c in fam.classes for sel in (c.cursor, c.ccursor) if sel for a in sel[1]):
        g.append('#include "dataobjects/entities/AccountsSelections.h"')
    g += [f'#include "{h}"' for h in fam.cpp_includes if not h.startswith("<")]
    g += ["", f"namespace {fam.namespace} {{", "", "namespace {", ""]
    for c in fam.classes:
        g += member_table(f"k{c.record}Members", c.interface)
        if not c.type.record_only:
            g += member_table(f"k{c.collection}Members", c.cmembers)
        g.append("")
    g += ["}  // namespace", ""]
    for c in fam.classes:
        r, col = c.record, c.collection
        # destructor
        if "Destructor" not in c.own:
            g.append(f"{r}::~{r}() {{")
            for cls, name in c.slots:
                g.append(f"    tessor::ReleaseSlot({name});")
            g.append(f"    for (int i = {c.columns - 1}; i >= 0; --i) columns_[i] = Variant();")
            g += ["}", ""]
        g += [f"const com::DispatchMembers& {r}::Members() const {{",
              f"    static const com::DispatchMembers members(k{r}Members, k{r}MembersCount);", "    return members;",
              "}", ""]
        bits = 127 & ~c.type.hidden_bits()
        g += [f"std::uint32_t {r}::PublishedMembers() const {{ return {bits}; }}", ""]
        if own_members(c):
            g += [f"com::HRESULT {r}::Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags,",
                  "                        const com::DispParams& params, Variant* result) {", "    switch (id) {"]
            g += invoke_cases(own_members(c), "", all_interfaces)
            g += ["    default: return DispatchInvoke(id, flags, params, result);", "    }", "}", ""]
        if c.cursor_by == "id":
            g += [f"std::unique_ptr<tessor::TableCursorBase> {r}::OpenCursor(int mode, bool* found) {{",
                  f"    return tessor::OpenById<{c.table}>(*this, *this, mode, found);", "}", ""]
        elif c.cursor_by:
            g += [f"std::unique_ptr<tessor::TableCursorBase> {r}::OpenCursor(int mode, bool* found) {{",
                  f"    return tessor::OpenByIdOrName<{c.table}>(*this, *this, mode, {cstr(c.name_where)}, found);",
                  "}", ""]
        elif "OpenCursor" not in c.own:
            g += emit_selection(r, c.table, c.cursor or ("Uid() == -1", [{"key": "Uid()"}]))
        for m in c.members:
            if m.unimp:
                g += unimp_body(m, all_interfaces, r)
        for m, cls, slot, calls, always in c.children:
            bind = " ".join(f"child.{call};" for call in calls)
            # The getter's own arguments are read only when the calls bind the child.
            capture = "&" if m.params else "this"
            lam = f"[{capture}]({cls}& child) {{ {bind} }}" if calls else f"[]({cls}&) {{}}"
            g += [defined_signature(m, all_interfaces, r) + " {",
                  "    if (!out) return com::E_POINTER;", "    *out = nullptr;", "    com::IDispatch* d = nullptr;",
                  f"    const HRESULT hr = GetChild(&{slot}, &d, {lam}{', true' if always else ''});",
                  f"    *out = static_cast<{m.result}*>(d);", "    return hr;", "}", ""]
        if not c.type.record_only:
            g += emit_collection_source(c, all_interfaces)
        # class information
        level = {"none": 0, "open": 1, "row": 2}[c.generic]
        infos = [(r, c.itf(), c.clsid, c.iid, f"k{r}Members", False)]
        if not c.type.record_only:
            infos.append((col, c.citf(), c.cclsid, c.ciid, f"k{col}Members", True))
        for cls, itf, clsid, iid, table, is_coll in infos:
            parent = f"&tessor::gen::SetParentOf<{cls}, {itf}>" if is_coll else "nullptr"
            g += [f"com::Ptr<com::IClassFactory> {factory_function(cls)}(com::Module* module) {{",
                  f"    return tessor::gen::MakeFactory<{cls}>(module);", "}", ""]
            g += [f"const tessor::gen::ClassInfo& {cls}::Info() {{",
                  f"    static const tessor::gen::ClassInfo info{{{cstr(cls)}, {guid_cpp(clsid)}, {guid_cpp(iid)},",
                  f"        {cstr(c.collection)}, {'true' if is_coll else 'false'}, {cstr(c.table)}, "
                  f"{table}, {table}Count,",
                  f"        &tessor::gen::MakeFactory<{cls}>, &tessor::gen::MakeObject<{cls}>,",
                  f"        &tessor::gen::MakeTable<{c.table}>, {parent}, {level}}};",
                  "    return info;", "}", ""]
    g += [f"}}  // namespace {fam.namespace}", ""]
    write(os.path.join(out_dir, fam.name + ".gen.cpp"), "\n".join(g))


def factory_function(cls):
    """The function a family's source defines for its class's row of the class
    table, so that the table instantiates no class's factory and object code
    once more (which made it the slowest source of the library)."""
    return f"ClassTableFactoryOf{cls}"


def rel_header(fam):
    return f"{fam.out_prefix}{fam.name}.gen.h"


def emit_class_list(families, out_dir, name, function):
    """A list of every generated class of these families (for tests and the class table)."""
    g = ["// Generated by dataobjects/entities/gen/gen_entities.py; do not edit.",
         '#include "dataobjects/entities/GenSupport.h"']
    g += [f'#include "{rel_header(f)}"' for f in families]
    g += ["", "namespace tessor::gen {", "", f"std::span<const ClassInfo* const> {function}() {{",
          "    static const ClassInfo* const classes[] = {"]
    n = 0
    for f in families:
        for c in f.classes:
            if c.type.record_only:
                g.append(f"        &{f.namespace}::{c.record}::Info(),")
                n += 1
            else:
                g.append(f"        &{f.namespace}::{c.record}::Info(), &{f.namespace}::{c.collection}::Info(),")
                n += 2
    if n == 0:
        g.append("        nullptr,")
    g += ["    };", f"    return std::span<const ClassInfo* const>(classes, {n});", "}", "",
          "}  // namespace tessor::gen", ""]
    write(os.path.join(out_dir, name), "\n".join(g))


def emit_type_table(types, out_dir):
    g = ["// Generated by dataobjects/entities/gen/gen_entities.py from the type table; do not edit.",
         '#include "dataobjects/framework/EntityTypes.h"', "", '#include "dataobjects/core/UniqueIds.h"',
         '#include "dataobjects/framework/Dbo.h"', "", "namespace tessor {", "",
         "extern const EntityType kEntityTypeTable[];", "extern const size_t kEntityTypeCount;", "",
         "const EntityType kEntityTypeTable[] = {"]
    for name in sorted(types):
        t = types[name]
        tn = f"{t.tn}, {cstr(t.tn)}" if t.tn else "0, nullptr"
        own = " | ".join(OWN_BITS[o] for o in t.own) or "0"
        g.append(f"    {{{cstr(t.collection)}, {cstr(t.record)}, {tn}, {t.begin}, {str(t.ids).lower()}, "
                 f"{str(t.delete).lower()}, {t.hidden_bits()}, {own}, {cstr(t.by)}}},")
    g += ["};", "const size_t kEntityTypeCount = std::size(kEntityTypeTable);", "", "}  // namespace tessor", ""]
    write(os.path.join(out_dir, "EntityTypeTable.gen.cpp"), "\n".join(g))


def emit_class_table(table_path, families, out_dir):
    with open(table_path, "rb") as f:
        data = tomllib.load(f)
    order = data["order"]
    if len(set(order)) != len(order):
        fail(table_path, "a class appears twice in order")
    upper_until = int(data.get("upper_until", 0))
    older_until = int(data.get("older_until", 0))
    progids = data.get("progid", {})
    upper = set(data.get("upper", []))
    own_prefix = set(data.get("own_prefix", []))
    threading = data.get("threading", {})
    external = data.get("external", {})
    not_creatable = data.get("not_creatable", [])
    built = {}
    for fam in families:
        for c in fam.classes:
            for cls in (c.record,) if c.type.record_only else (c.record, c.collection):
                built[cls] = f"{fam.namespace}::{cls}"
    for cls in built:
        if cls not in order and cls not in not_creatable:
            fail(table_path, f"{cls} is generated but neither in order nor in not_creatable")
    g = ["// Generated by dataobjects/entities/gen/gen_entities.py from classtable.toml; do not edit.",
         '#include "dataobjects/entities/ClassTable.h"', "", "#include <iterator>", "",
         '#include "dataobjects/entities/GenSupport.h"']
    g += [f'#include "{rel_header(f)}"' for f in families]
    g += sorted({f'#include "{e["header"]}"' for e in external.values()})
    g += [""]
    for ns in sorted({q.rsplit("::", 1)[0] for cls, q in built.items() if cls in order}):
        g += [f"namespace {ns} {{"]
        g += [f"com::Ptr<com::IClassFactory> {factory_function(cls)}(com::Module* module);"
              for cls, q in built.items() if cls in order and q.rsplit("::", 1)[0] == ns]
        g += [f"}}  // namespace {ns}", ""]
    g += ["namespace tessor {", "", "namespace {", "", "constexpr ClassTableRow kRows[] = {"]
    for i, cls in enumerate(order):
        if cls in progids:
            progid = progids[cls]
        elif cls in own_prefix:
            progid = f"{cls}.{cls}"
        else:
            progid = ("TESSOR." if i < upper_until or cls in upper else "Tessor.") + cls
        desc = progid.rsplit(".", 1)[1] + " Class"
        model = threading.get(cls, "Apartment")
        if cls in external:
            factory = f"&gen::MakeFactory<{external[cls]['type']}>"
        elif cls in built:
            factory = f"&{built[cls].rsplit('::', 1)[0]}::{factory_function(cls)}"
        else:
            factory = "nullptr"
        if cls in external:
            clsid, iid = external[cls]["clsid"], external[cls].get("iid", "com::IDispatch::kIid")
        elif cls in built:
            ns = built[cls].rsplit("::", 1)[0]
            clsid, iid = f"{ns}::CLSID_{cls}", f"{ns}::I{cls}::kIid"
        else:
            clsid, iid = guid_cpp(make_guid(f"CLSID.{cls}")), guid_cpp(make_guid(f"I{cls}"))
        g.append(f"    {{{i}, {cstr(cls)}, {clsid}, {iid}, {cstr(progid)}, {cstr(desc)}, {cstr(model)}, "
                 f"{'true' if i >= older_until else 'false'}, {factory}}},")
    g += ["};", ""]
    g.append("constexpr NotCreatableRow kNotCreatable[] = {")
    for cls in not_creatable:
        clsid = (external[cls]["clsid"] if cls in external else
                 f"{built[cls].rsplit('::', 1)[0]}::CLSID_{cls}" if cls in built else
                 guid_cpp(make_guid(f"CLSID.{cls}")))
        g.append(f"    {{{cstr(cls)}, {clsid}}},")
    g += ["};", "", "}  // namespace", "",
          "std::span<const ClassTableRow> ClassTable() { return kRows; }",
          "std::span<const NotCreatableRow> NotCreatableClasses() { return kNotCreatable; }", "",
          "}  // namespace tessor", ""]
    write(os.path.join(out_dir, "ClassTable.gen.cpp"), "\n".join(g))


def write(path, text):
    # Unchanged outputs keep their time stamps, so nothing recompiles needlessly.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--types", required=True)
    ap.add_argument("--class-table")
    ap.add_argument("--class-list", help="function name of the generated list of classes")
    ap.add_argument("--out", required=True)
    ap.add_argument("--include-prefix", default="dataobjects/entities/",
                    help="include path of the output folder as the generated files include it")
    ap.add_argument("--no-type-table", action="store_true")
    ap.add_argument("--records", action="append", default=[],
                    help="table record declarations (dataobjects/core/schema/*.toml) properties name columns of")
    ap.add_argument("families", nargs="*")
    a = ap.parse_args()
    try:
        with open(a.types, "rb") as f:
            types = read_types(tomllib.load(f).get("types", {}), a.types)
        for path in a.records:
            read_record_columns(path)
        os.makedirs(a.out, exist_ok=True)
        families = []
        for path in sorted(a.families, key=os.path.basename):
            fam = Family(path, types)
            fam.out_prefix = a.include_prefix
            families.append(fam)
        names = [f.name for f in families]
        if len(set(names)) != len(names):
            fail(a.out, "two families share a name")
        if a.class_table:
            with open(a.class_table, "rb") as f:
                THREADING.update(tomllib.load(f).get("threading", {}))
        interfaces = {c.itf() for f in families for c in f.classes} | {c.citf() for f in families for c in f.classes}
        for fam in families:
            emit_header(fam, a.out, interfaces)
            emit_source(fam, a.out, interfaces)
        if not a.no_type_table:
            emit_type_table(types, a.out)
        if a.class_table:
            emit_class_table(a.class_table, families, a.out)
        if a.class_list:
            emit_class_list(families, a.out, a.class_list + ".gen.cpp", a.class_list)
    except SchemaError as e:
        print(f"gen_entities: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
