#!/usr/bin/env python3
"""Generates the data engine's getters of collections.

Usage: gen_engine.py --getters engine.toml --types types.toml --out DIR FAMILY.toml...

GETTERS (engine.toml): `getters`, one line per getter in interface order (its
DISPID is 1000 plus its place):

  Name[(param, ...)] kind [Class] [flags] [Call(conv, ...) ...]

  kind      cached   made on first request and held by the engine
            fresh    a new object on every call
            filtered a new object on every call, selected by the arguments
            other    anything else (written by hand)
  Class     the class made; a cached or fresh getter's defaults to its name
  flags     all          every row first (the collection's parent key -1)
            core         the getter is written by hand in the engine
            hand         its selection is written by hand in the entity layer
                         (Select<Name> in EngineSelections.cpp)
            out=Itf      the getter answers Itf** rather than IDispatch**
            header=path  the header of a class outside the entity families
  Call      a filtered getter's selection: member calls on the new
            collection, in order, the arguments converted as
            long D | date D | givendate D | string | variant (D: the default;
            givendate: an Empty argument is no date, as one left out)

`extra`: classes the engine makes outside its getters (cached, all rows).

TYPES (types.toml): a class a getter makes must say by = "...DataEngine...",
and every class that says so must be made by a getter.

Writes into DIR:
  dataobjects/core/EngineGetters.gen.h        the interface and the class enums
  dataobjects/core/EngineGetterMembers.gen.inc  the overrides (inside the class)
  dataobjects/core/EngineGetters.gen.inc      the table, dispatch and getters
  dataobjects/entities/EngineClasses.gen.cpp  the makers and selections
"""

import argparse
import os
import re
import sys
import tomllib

KINDS = ("cached", "fresh", "filtered", "other")
KIND_ENUM = {"cached": "Cached", "fresh": "Fresh", "filtered": "Filtered", "other": "Other"}
CONVERSIONS = {
    "long": lambda a, d: f"VariantToLong({a}, {d})",
    "date": lambda a, d: f"VariantToDate({a}, {d})",
    "givendate": lambda a, d: f"VariantToGivenDate({a}, {d})",
    "string": lambda a, d: f"VariantToString({a})",
    "variant": lambda a, d: a,
}
DISPID_BASE = 1000


class Refused(Exception):
    pass


class Getter:
    def __init__(self, line, where):
        m = re.match(r"(\w+)(?:\(([^)]*)\))?\s+(.*)$", line)
        if not m:
            raise Refused(f"{where}: cannot read getter line: {line}")
        self.name = m.group(1)
        self.params = [p.strip() for p in m.group(2).split(",")] if m.group(2) else []
        rest = m.group(3)
        self.calls = []
        for call in re.finditer(r"(\w+)\(([^)]*)\)", rest):
            self.calls.append((call.group(1), self._conversions(call.group(2), where)))
        words = re.sub(r"\w+\([^)]*\)", " ", rest).split()
        if not words or words[0] not in KINDS:
            raise Refused(f"{where}: {self.name}: kind must be one of {', '.join(KINDS)}")
        self.kind = words[0]
        self.cls = None
        self.flags = set()
        self.out = "com::IDispatch"
        self.header = None
        for w in words[1:]:
            if w in ("all", "core", "hand"):
                self.flags.add(w)
            elif w.startswith("out="):
                self.out = w[4:]
            elif w.startswith("header="):
                self.header = w[7:]
            elif re.fullmatch(r"[A-Z]\w*", w) and self.cls is None:
                self.cls = w
            else:
                raise Refused(f"{where}: {self.name}: unknown word {w}")
        if self.kind in ("cached", "fresh") and self.cls is None:
            self.cls = self.name
        if self.kind in ("filtered", "other") and self.cls is None:
            raise Refused(f"{where}: {self.name}: a {self.kind} getter names its class")
        if self.kind == "filtered" and not self.flags & {"core", "hand"} and not self.calls:
            raise Refused(f"{where}: {self.name}: a filtered getter selects by calls, or is written by hand")
        if self.kind == "other" and not self.flags & {"core", "hand"}:
            raise Refused(f"{where}: {self.name}: an other getter is written by hand")
        used = sum(len(c[1]) for c in self.calls)
        if self.calls and used != len(self.params):
            raise Refused(f"{where}: {self.name}: its calls convert {used} arguments of {len(self.params)}")

    @staticmethod
    def _conversions(text, where):
        out = []
        for part in [p.strip() for p in text.split(",") if p.strip()]:
            words = part.split()
            if words[0] not in CONVERSIONS:
                raise Refused(f"{where}: unknown conversion {words[0]}")
            needs_default = words[0] in ("long", "date", "givendate")
            if needs_default != (len(words) == 2) or len(words) > 2:
                raise Refused(f"{where}: conversion {part}: long and the dates take a default, the others none")
            out.append((words[0], words[1] if len(words) == 2 else None))
        return out

    @property
    def generated_selection(self):
        return self.kind == "filtered" and not self.flags & {"core", "hand"}

    @property
    def hand_selection(self):
        return "hand" in self.flags

    def signature(self, owner=""):
        args = [f"const Variant& {p}" for p in self.params] + [f"{self.out}** out"]
        return f"HRESULT {owner}get_{self.name}({', '.join(args)})"


def read_types(path):
    with open(path, "rb") as f:
        return tomllib.load(f)["types"]


def engine_classes(types):
    return {name for name, row in types.items() if "DataEngine" in [b.strip() for b in row.get("by", "").split(",")]}


def read_getters(path, types):
    where = os.path.basename(path)
    with open(path, "rb") as f:
        doc = tomllib.load(f)
    getters = [Getter(line.strip(), where) for line in doc["getters"].splitlines() if line.strip()]
    names = set()
    for g in getters:
        if g.name in names:
            raise Refused(f"{where}: getter {g.name} is listed twice")
        names.add(g.name)
    handed = engine_classes(types)
    made = set()
    for g in getters:
        if g.header:
            continue
        if g.cls not in types:
            raise Refused(f"{where}: {g.name}: {g.cls} is not in the type table")
        if g.cls not in handed:
            raise Refused(f"{where}: {g.name}: types.toml does not say the engine hands out {g.cls}")
        made.add(g.cls)
    extra = doc.get("extra", [])
    for cls in extra:
        if cls not in handed:
            raise Refused(f"{where}: extra {cls}: types.toml does not say the engine hands out {cls}")
        made.add(cls)
    missing = sorted(handed - made)
    if missing:
        raise Refused(f"{where}: types.toml says the engine hands out {', '.join(missing)}, but no getter makes it")
    return getters, extra


def made_classes(getters, extra):
    """The classes the engine makes through the entity layer, in slot order."""
    out = []
    for g in getters:
        if g.kind in ("cached", "fresh") and "core" not in g.flags and g.cls not in out:
            out.append(g.cls)
    for g in getters:  # the core getters' own classes (MeteredReads, made by hand)
        if g.kind == "cached" and "core" in g.flags and g.out == "com::IDispatch" and g.cls not in out:
            out.append(g.cls)
    for cls in extra:
        if cls not in out:
            out.append(cls)
    return out


HEADER = "// Generated by dataobjects/core/gen/gen_engine.py from engine.toml and types.toml; do not edit.\n"


def emit_interface(getters, classes, selections):
    lines = [HEADER, "#pragma once", "#include \"dataobjects/core/Results.h\"", "#include \"platform/com/Com.h\"", "#include \"platform/oleaut/Variant.h\"", "",
             "namespace tessor {", "", "struct IConfigurations;", "", "struct IDataEngineCollections {"]
    lines += [f"    virtual {g.signature()} = 0;" for g in getters]
    lines += ["", "protected:", "    ~IDataEngineCollections() = default;", "};", ""]
    lines.append("// The classes the engine makes through the entity layer.")
    lines.append("enum class EngineClass : int {")
    lines += [f"    {c}," for c in classes]
    lines += ["};", f"inline constexpr int kEngineClassCount = {len(classes)};", ""]
    lines.append("// The filtered getters whose selection the entity layer makes.")
    lines.append("enum class EngineSelection : int {")
    lines += [f"    {g.name}," for g in selections]
    lines += ["};", f"inline constexpr int kEngineSelectionCount = {len(selections)};", "", "}  // namespace tessor", ""]
    return "\n".join(lines)


def emit_members(getters):
    lines = [HEADER.rstrip()]
    lines += [f"{g.signature()} override;" for g in getters]
    return "\n".join(lines) + "\n"


def emit_core(getters):
    lines = [HEADER, "namespace {", "", "const EngineGetter kGetters[] = {"]
    lines += [f"    {{\"get_{g.name}\", EngineGetterKind::{KIND_ENUM[g.kind]}, true}}," for g in getters]
    lines += ["};", "", "// The getters' rows of the engine's member table; a missing argument reads as Missing.",
              "const com::DispatchMember kGetterMembers[] = {"]
    lines += [f"    {{kCollectionGetterDispidBase + {i}, \"{g.name}\", com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD, 0, "
              f"{len(g.params)}}}," for i, g in enumerate(getters)]
    lines += ["};", "", "}  // namespace", ""]
    lines += ["template <class Base>",
              "HRESULT EngineCollectionsOf<Base>::CallGetter(size_t index, const com::DispParams& params,",
              "                                              com::IDispatch** other, IConfigurations** c) {",
              "    auto arg = [&](size_t i) { return i < params.Count() ? params.Arg(i) : Variant::Missing(); };",
              "    switch (index) {"]
    for i, g in enumerate(getters):
        args = [f"arg({k})" for k in range(len(g.params))]
        args.append("c" if g.out == "IConfigurations" else "other")
        lines.append(f"    case {i}:")
        lines.append(f"        return get_{g.name}({', '.join(args)});")
    lines += ["    default:", "        return com::DISP_E_MEMBERNOTFOUND;", "    }", "}", ""]
    for g in getters:
        if "core" in g.flags:
            continue
        lines += ["template <class Base>",
                  f"{g.signature('EngineCollectionsOf<Base>::')} {{"]
        if g.kind == "cached":
            all_rows = "true" if "all" in g.flags else "false"
            lines.append(f"    return Cached(EngineClass::{g.cls}, {all_rows}, out);")
        elif g.kind == "fresh":
            lines.append(f"    return Fresh(EngineClass::{g.cls}, out);")
        else:
            refs = ", ".join(f"&{p}" for p in g.params)
            if g.params:
                lines.append(f"    const Variant* const args[] = {{{refs}}};")
            lines.append(f"    return Select(EngineSelection::{g.name}, {'args' if g.params else 'nullptr'}, out);")
        lines += ["}", ""]
    return "\n".join(lines)


def family_headers(families, types):
    """The generated header of each family, by the collection classes it declares."""
    by_record = {}
    for path in families:
        with open(path, "rb") as f:
            doc = tomllib.load(f)
        stem = os.path.splitext(os.path.basename(path))[0]
        for cls in doc.get("class", []):
            by_record[cls.get("record")] = f"dataobjects/entities/{stem}.gen.h"
    return {name: by_record.get(row["record"]) for name, row in types.items()}


def emit_entities(getters, classes, selections, headers, types):
    outside = {g.cls: g.header for g in getters if g.header}
    includes = {"dataobjects/core/EngineCollections.h", "dataobjects/entities/EngineSelections.h"}
    for cls in classes:
        h = outside.get(cls) or headers.get(cls)
        if not h:
            raise Refused(f"no family declares {cls}")
        includes.add(h)
    for g in selections:
        if g.generated_selection:
            includes.add(headers[g.cls])
    lines = [HEADER] + [f"#include \"{h}\"" for h in sorted(includes)] + ["", "namespace tessor {", ""]
    for g in selections:
        if g.hand_selection:
            lines.append(f"HRESULT Select{g.name}(DataEngine* engine, const Variant* const* args, com::IDispatch** out);")
    lines += ["", "namespace {", ""]
    for g in selections:
        if not g.generated_selection:
            continue
        calls, k = [], 0
        for member, convs in g.calls:
            converted = []
            for conv, default in convs:
                converted.append(CONVERSIONS[conv](f"*args[{k}]", default))
                k += 1
            calls.append(f"c.{member}({', '.join(converted)});")
        all_rows = "true" if "all" in g.flags else "false"
        lines += [f"HRESULT Select{g.name}(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {{",
                  f"    return SelectNew<{g.cls}>(engine, {all_rows}, out, [&]({g.cls}& c) {{ {' '.join(calls)} }});",
                  "}", ""]
    lines += ["}  // namespace", "", "EngineMaker EngineMakerOf(EngineClass c) {",
              "    static const EngineMaker makers[kEngineClassCount] = {"]
    lines += [f"        &MakeForEngine<{c}>," for c in classes]
    lines += ["    };", "    return makers[static_cast<int>(c)];", "}", "",
              "EngineSelector EngineSelectorOf(EngineSelection s) {",
              "    static const EngineSelector selectors[kEngineSelectionCount] = {"]
    lines += [f"        &Select{g.name}," for g in selections]
    lines += ["    };", "    return selectors[static_cast<int>(s)];", "}", "", "}  // namespace tessor", ""]
    return "\n".join(lines)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path) as f:
            if f.read() == text:
                return  # unchanged: no recompile
    except FileNotFoundError:
        pass
    with open(path, "w") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--getters", required=True)
    p.add_argument("--types", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--stamp", help="touched on every run (the build's output; the files change only when new)")
    p.add_argument("families", nargs="*")
    a = p.parse_args()
    try:
        types = read_types(a.types)
        getters, extra = read_getters(a.getters, types)
        classes = made_classes(getters, extra)
        selections = [g for g in getters if g.generated_selection or g.hand_selection]
        headers = family_headers(a.families, types)
        interface = emit_interface(getters, classes, selections)
        members = emit_members(getters)
        core = emit_core(getters)
        entities = emit_entities(getters, classes, selections, headers, types)
    except Refused as e:
        print(f"gen_engine.py: {e}", file=sys.stderr)
        return 1
    write(os.path.join(a.out, "dataobjects/core/EngineGetters.gen.h"), interface)
    write(os.path.join(a.out, "dataobjects/core/EngineGetterMembers.gen.inc"), members)
    write(os.path.join(a.out, "dataobjects/core/EngineGetters.gen.inc"), core)
    write(os.path.join(a.out, "dataobjects/entities/EngineClasses.gen.cpp"), entities)
    if a.stamp:
        with open(a.stamp, "w") as f:
            f.write("")
    return 0


if __name__ == "__main__":
    sys.exit(main())
