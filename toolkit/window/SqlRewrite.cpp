// The report bridge's SQL and location rewriting (no Qt, no engine).
#include "toolkit/window/SqlRewrite.h"

#include <algorithm>
#include <cctype>

namespace tk::report {
namespace {

constexpr size_t npos = std::string_view::npos;

char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from = 0) {
    if (pattern.size() > text.size()) return npos;
    for (size_t i = from; i + pattern.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, pattern.size()), pattern)) return i;
    return npos;
}

// The earliest of the markers from `from` on (npos: none).
size_t FindFirstOf(std::string_view text, std::initializer_list<std::string_view> markers, size_t from) {
    size_t best = npos;
    for (auto m : markers) best = std::min(best, FindNoCase(text, m, from));
    return best;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The FROM clause rebuilt entry by entry; false with the failure text when an
// entry's connection cannot be used.
bool RebuildFrom(std::string_view clause, bool addDbo, const NameForTable& nameFor, std::string& out,
                 const char*& failure) {
    std::vector<std::string_view> seen;
    size_t i = 0;
    std::string built;
    while (i < clause.size()) {
        size_t start = i;
        while (start < clause.size() && IsSpace(clause[start])) ++start;
        built.append(clause.substr(i, start - i));  // white space before an entry is kept
        if (start >= clause.size()) break;
        size_t end = clause.find_first_of(",\r", start);
        if (end == npos) end = clause.size();
        std::string_view entry = TrimRight(clause.substr(start, end - start));
        size_t next = end < clause.size() && clause[end] == ',' ? end + 1 : end;  // a CR stays white space
        bool repeated = std::any_of(seen.begin(), seen.end(), [&](std::string_view e) { return e == entry; });
        if (repeated || entry.empty()) {
            // A repeated entry's words go; the white space around them stays.
            built.append(clause.substr(start + entry.size(), end - start - entry.size()));
            i = next;
            continue;
        }
        seen.push_back(entry);
        size_t dot = entry.find('.');
        if (dot == npos) {
            built.append(clause.substr(start, next - start));
        } else {
            std::string name;
            if (!nameFor(entry.substr(1), '"', &name)) {
                failure = nullptr;
                return false;
            }
            built += '"';
            built += name;
            if (addDbo) built += "\".\"dbo";
            built += '"';
            built.append(clause.substr(start + dot, next - start - dot));
        }
        i = next;
    }
    // Trailing white space and commas are dropped; a line break ends the clause.
    while (!built.empty() && (IsSpace(built.back()) || built.back() == ',')) built.pop_back();
    out += built;
    out += '\n';
    return true;
}

}  // namespace

int ChooseConnection(unsigned flags, const std::vector<std::string>& qualifiers, std::string_view text,
                     char delimiter) {
    if (flags & (kAllConnection0 | kAllConnection0OneLogOn)) return 0;
    if (!(flags & (kQualifierEnds | kQualifierEquals))) return 0;
    size_t d = text.find(delimiter);
    if (d == npos) return 0;
    std::string_view first = text.substr(0, d);
    for (size_t c = 0; c < qualifiers.size(); ++c) {
        std::string_view q = qualifiers[c];
        std::string_view candidate = first;
        if (flags & kQualifierEnds) {
            if (q.size() > first.size()) continue;
            candidate = first.substr(first.size() - q.size());
        }
        if (EqualNoCase(candidate, q)) return static_cast<int>(c);
    }
    return 0;
}

std::string NewTableLocation(std::string_view location, std::string_view name) {
    size_t dot = location.find('.');
    if (dot == npos) return std::string(location);
    std::string out(name);
    if (location.find(".dbo.") == npos) out += ".dbo";
    out.append(location.substr(dot));
    return out;
}

Rewrite RewriteQuery(std::string_view query, std::string_view condition, bool applyCondition,
                     const NameForTable& nameFor) {
    Rewrite r;
    if (query.empty()) {
        r.ok = true;
        return r;
    }
    size_t from = FindNoCase(query, "\nFROM");
    if (from == npos) {
        r.failure = "No WHERE clause in the query";
        return r;
    }
    // The line break before FROM stays, so the select list's last word does
    // not run into the keyword.
    std::string out(query.substr(0, from + 1));
    out += "FROM ";
    size_t clauseStart = from + 5;
    // The clause ends at whichever of WHERE, ORDER and GROUP comes first.
    size_t clauseEnd = FindFirstOf(query, {"\nWHERE", "\nORDER", "\nGROUP"}, clauseStart);
    if (clauseEnd == npos) clauseEnd = query.size();
    std::string_view clause = query.substr(clauseStart, clauseEnd - clauseStart);
    if (clause.find('.') == npos) {
        out.append(clause);
    } else {
        bool addDbo = query.find(".dbo.") == npos && query.find(".\"dbo\".") == npos;
        if (!RebuildFrom(clause, addDbo, nameFor, out, r.failure)) return r;
    }

    size_t where = FindNoCase(query, "\nWHERE", clauseEnd);
    size_t tail = FindFirstOf(query, {"\nGROUP", "\nORDER"}, where == npos ? clauseEnd : where + 6);
    bool addCondition = applyCondition && !condition.empty();
    if (where != npos) {
        std::string_view part = query.substr(where, (tail == npos ? query.size() : tail) - where);
        if (addCondition) {
            // The keyword and the line breaks or tabs after it stay outside the brackets.
            size_t split = 6;
            while (split < part.size() && (part[split] == '\r' || part[split] == '\n' || part[split] == '\t')) ++split;
            out.append(part.substr(0, split));
            out += '(';
            out.append(part.substr(split));
            out += ") and (";
            out.append(condition);
            out += ')';
        } else {
            out.append(part);
        }
    } else if (addCondition) {
        out += " where ";
        out.append(condition);
    }
    if (tail != npos) {
        out += '\n';
        out.append(query.substr(tail + 1));
    }
    r.ok = true;
    r.sql = std::move(out);
    return r;
}

}  // namespace tk::report
