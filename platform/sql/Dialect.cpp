/*
 * Rewrites SQL that uses `top`, bracketed names and `dbo` prefixes into text for SQLite or
 * PostgreSQL, and answers questions about names and reserved words. Translate cuts the text into
 * tokens and hands them to a Translator, whose Run splits the statement at its outer set operators
 * and sends each piece through Range. Range copies tokens and replaces those that differ, while a
 * row limit it meets is carried along until the end of its select is reached. For PostgreSQL, the
 * ORDER BY items also pass through MayBeNull, which parses the query around them. The first
 * refusal is kept in error_ and makes Run give up the whole text.
 */
#include "platform/sql/Dialect.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace sql {

namespace {

// Str is single-quoted, Ident double-quoted and Bracket in square brackets. A Sym is one
// character, so `<=` makes two tokens.
enum class Kind { Space, Word, Number, Str, Ident, Bracket, Sym };

// The text is a view into the caller's SQL, quotes included, so that SQL must outlive the tokens.
// Joined in order, the tokens give back the source exactly.
struct Token {
    Kind kind;
    std::string_view text;
};

// '@' and '#' count as letters so that `@@identity` and `#tmp` each arrive as one word. The cast
// is needed because isalpha is undefined for negative char values.
bool WordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#'; }
bool WordChar(char c) { return WordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }

// Compares byte by byte without regard to case; different lengths never match.
bool IEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Splits the text; an unterminated quote runs to the end.
std::vector<Token> Tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    // Each pass takes at least one character, so the loop ends and no token is empty. Code that
    // reads text[0] relies on this.
    while (i < s.size()) {
        const size_t start = i;
        const char c = s[i];
        Kind kind;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
            kind = Kind::Space;
        } else if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            ++i;
            while (i < s.size()) {
                if (s[i] == close) {
                    // A doubled quote belongs to the literal: `'it''s'` stays one token of 7
                    // characters. Ending at the first quote would expose the rest to keyword
                    // rewriting.
                    if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = c == '\'' ? Kind::Str : c == '"' ? Kind::Ident : Kind::Bracket;
        } else if (WordStart(c)) {
            while (i < s.size() && WordChar(s[i])) ++i;
            kind = Kind::Word;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
            // Only digits and dots are taken: `1.5` is one token, while `1e5` becomes the number
            // `1` and the word `e5`, which are copied out side by side again.
            kind = Kind::Number;
        } else {
            ++i;
            kind = Kind::Sym;
        }
        out.push_back({kind, s.substr(start, i - start)});
    }
    return out;
}

// One date part: the spellings DATEPART accepts, with nullptr filling unused places, the field for
// PostgreSQL's EXTRACT and the format for SQLite's strftime.
struct DatePart {
    const char* names[3];
    const char* pgField;
    const char* sqliteFormat;
};

// DOW and %w both count Sunday as 0; Range adds the 1 that the source dialect expects.
constexpr DatePart kDateParts[] = {
    {{"year", "yy", "yyyy"}, "YEAR", "%Y"},    {{"month", "mm", "m"}, "MONTH", "%m"},
    {{"day", "dd", "d"}, "DAY", "%d"},         {{"hour", "hh", nullptr}, "HOUR", "%H"},
    {{"minute", "mi", "n"}, "MINUTE", "%M"},   {{"second", "ss", "s"}, "SECOND", "%S"},
    {{"dayofyear", "dy", "y"}, "DOY", "%j"},   {{"weekday", "dw", nullptr}, "DOW", "%w"},
};

// Serves one statement: derived_ and error_ carry over from piece to piece, so a second Run would
// start with the first one's state.
class Translator {
public:
    Translator(std::vector<Token> tokens, Dialect dialect, std::string_view database, const NotNullColumn& notNull)
        : t_(std::move(tokens)), dialect_(dialect), database_(database), notNull_(notNull) {}

    Translation Run() {
        Translation r;
        // A set operator at the outer level makes each branch's `top` its own:
        // the branch becomes a derived table with its limit inside.
        std::vector<size_t> ops = SetOperators(0, t_.size());
        // Without a set operator the limit goes at the end of the statement: `select top 5 a from
        // t` leaves Range as `select a from t` with limit `5`, and becomes `select a from t limit
        // 5`.
        if (ops.empty()) {
            std::string limit;
            r.text = Range(0, t_.size(), &limit);
            if (!limit.empty()) AppendLimit(r.text, limit);
        } else {
            size_t begin = 0;
            // There is one more branch than there are operators, hence `<=`; the last branch runs
            // to the end of the tokens.
            for (size_t k = 0; k <= ops.size(); ++k) {
                size_t end = k < ops.size() ? ops[k] : t_.size();
                size_t tail = end;
                // Only the last branch can be followed by the ORDER BY of the whole statement. It
                // is split off here so that it stays outside a derived table and still sorts all
                // the branches.
                if (k == ops.size()) tail = OuterOrderBy(begin, end);
                std::string limit;
                std::string branch = Range(begin, tail, &limit);
                if (!limit.empty()) branch = DerivedWithLimit(branch, limit);
                r.text += branch;
                if (tail < end) {
                    std::string none;
                    r.text += Range(tail, end, &none);
                }
                if (k < ops.size()) {
                    const size_t after = AfterSetOperator(ops[k], t_.size());
                    // The operator's own words are copied between the branches; a null limit is
                    // enough because no select can stand among them.
                    r.text += Range(ops[k], after, nullptr);
                    begin = after;
                }
            }
        }
        // Range goes on copying after a refusal, so r.text may be half translated here and is not
        // returned.
        if (!error_.empty()) return {false, {}, error_};
        return r;
    }

private:
    // Gives `end` when only spaces remain. IsWord and IsSym answer false for `end`, so lookups can
    // be chained without a check after each.
    size_t Next(size_t i, size_t end) const {
        while (i < end && t_[i].kind == Kind::Space) ++i;
        return i;
    }
    // Looks strictly before `i`. SIZE_MAX means there is nothing, since 0 is a valid index.
    size_t Prev(size_t i, size_t begin) const {
        while (i > begin) {
            --i;
            if (t_[i].kind != Kind::Space) return i;
        }
        return SIZE_MAX;
    }
    // Quoted names have another kind, so `"select"` or `[top]` is never taken for a keyword.
    bool IsWord(size_t i, size_t end, std::string_view w) const {
        return i < end && t_[i].kind == Kind::Word && IEquals(t_[i].text, w);
    }
    bool IsSym(size_t i, size_t end, char c) const {
        return i < end && t_[i].kind == Kind::Sym && t_[i].text[0] == c;
    }
    // The index of the parenthesis closing the one at `open`, or `end`.
    size_t Close(size_t open, size_t end) const {
        // Token `open` must be the parenthesis itself. For `(a(b)c)` the depth goes 1, 2, 1, 0,
        // and the index where it reaches 0 is returned.
        int depth = 0;
        for (size_t i = open; i < end; ++i) {
            if (IsSym(i, end, '(')) ++depth;
            if (IsSym(i, end, ')') && --depth == 0) return i;
        }
        return end;
    }
    void Refuse(std::string why) {
        // The first reason wins; later ones may only be its consequences.
        if (error_.empty()) error_ = std::move(why);
    }
    bool IsSetOperator(size_t i, size_t end) const {
        return IsWord(i, end, "union") || IsWord(i, end, "except") || IsWord(i, end, "intersect");
    }
    // The set operators outside parentheses.
    std::vector<size_t> SetOperators(size_t begin, size_t end) const {
        std::vector<size_t> out;
        // A union inside a subquery stands at depth 1 or more and is left to the Range call that
        // covers the subquery.
        int depth = 0;
        for (size_t i = begin; i < end; ++i) {
            if (IsSym(i, end, '(')) ++depth;
            else if (IsSym(i, end, ')')) --depth;
            else if (depth == 0 && IsSetOperator(i, end)) out.push_back(i);
        }
        return out;
    }
    // The token after a set operator's words ("union", "union all").
    size_t AfterSetOperator(size_t op, size_t end) const {
        // For `union all select` this is the token after `all`. For a plain `union select` it is
        // the space after `union`, which then opens the next branch and keeps the words apart.
        const size_t next = Next(op + 1, end);
        return IsWord(next, end, "all") || IsWord(next, end, "distinct") ? next + 1 : op + 1;
    }
    // Where an ORDER BY outside parentheses starts (it sorts the whole
    // compound statement), or `end`.
    size_t OuterOrderBy(size_t begin, size_t end) const {
        // Depth matters because the ORDER BY of a subquery or of an `over (...)` clause does not
        // sort the compound statement.
        int depth = 0;
        for (size_t i = begin; i < end; ++i) {
            if (IsSym(i, end, '(')) ++depth;
            else if (IsSym(i, end, ')')) --depth;
            else if (depth == 0 && IsWord(i, end, "order") && IsWord(Next(i + 1, end), end, "by")) {
                // Keep the space before it with the clause.
                while (i > begin && t_[i - 1].kind == Kind::Space) --i;
                return i;
            }
        }
        return end;
    }
    static void AppendLimit(std::string& text, std::string_view limit) {
        // Goes in before closing spaces and semicolons: `select a from t;` becomes `select a from
        // t limit 5;`.
        text.insert(StatementEnd(text), " limit " + std::string(limit));
    }
    // One branch of a compound select with a limit of its own; SQLite takes
    // no parentheses around a branch, so it is selected from.
    std::string DerivedWithLimit(const std::string& branch, std::string_view limit) {
        size_t first = 0;
        while (first < branch.size() && std::isspace(static_cast<unsigned char>(branch[first]))) ++first;
        size_t last = branch.size();
        while (last > first && std::isspace(static_cast<unsigned char>(branch[last - 1]))) --last;
        // The outer spaces stay outside, so the branch does not run into the set operator beside
        // it. With limit 3, ` select a from t ` becomes ` select * from (select a from t limit 3)
        // as top_1 `. The counter gives each derived table its own alias.
        return branch.substr(0, first) + "select * from (" + branch.substr(first, last - first) + " limit " +
               std::string(limit) + ") as top_" + std::to_string(++derived_) + branch.substr(last);
    }
    // PostgreSQL sorts NULL above every value; the program's SQL expects it
    // lowest, as SQLite has it.
    struct OrderList {
        // The depth of parentheses at which the list stands; commas and keywords at another depth
        // do not belong to it.
        int depth;
        size_t orderAt;    // the token "order"
        size_t itemBegin;  // the current item's first token
        bool desc = false;
        bool hasNulls = false;
    };
    // Ends the item that runs to token `itemEnd`.
    void EndOrderItem(std::string& out, OrderList& o, size_t itemEnd) {
        // An item with its own NULLS clause is left alone, and so is a column known to be NOT
        // NULL, which needs no clause.
        if (!o.hasNulls && MayBeNull(o.orderAt, o.itemBegin, itemEnd)) {
            size_t at = out.size();
            while (at > 0 && std::isspace(static_cast<unsigned char>(out[at - 1]))) --at;
            // Lowest means first when ascending and last when descending. The clause goes in
            // before trailing spaces, so `a desc ` becomes `a desc NULLS LAST `.
            out.insert(at, o.desc ? " NULLS LAST" : " NULLS FIRST");
        }
        // The flags describe one item only, so the next starts clean, just after the comma at
        // `itemEnd`.
        o.desc = o.hasNulls = false;
        o.itemBegin = itemEnd + 1;
    }

    // ---- whether an ORDER BY item may be NULL: true unless it is plainly
    // a NOT NULL column of a table read whole (no outer join, no derived table)

    static bool IsName(const Token& t) {
        return t.kind == Kind::Word || t.kind == Kind::Ident || t.kind == Kind::Bracket;
    }
    // A name as the server spells it: an unquoted one in lower case.
    static std::string NameOf(const Token& t) {
        // The leading '#' of a temporary table is dropped here, as Range drops it from the output,
        // so both speak of the same table.
        if (t.kind == Kind::Word) return Lower(t.text[0] == '#' ? t.text.substr(1) : t.text);
        // Quoted names lose their quotes but keep their case. The size check keeps the subtraction
        // from wrapping on a token that is a lone quote.
        const std::string_view in = t.text.substr(1, t.text.size() >= 2 ? t.text.size() - 2 : 0);
        std::string out;
        for (size_t i = 0; i < in.size(); ++i) {
            out += in[i];
            // A doubled quote stands for one, so the second is skipped: `"a""b"` gives `a"b`.
            if (t.kind == Kind::Ident && in[i] == '"' && i + 1 < in.size() && in[i + 1] == '"') ++i;
        }
        return out;
    }
    // The non-space tokens of [b, e) with their depth of parentheses.
    struct Solid {
        // The two vectors run in parallel: depth[k] belongs to the token at[k].
        std::vector<size_t> at;
        std::vector<int> depth;
    };
    Solid SolidTokens(size_t b, size_t e) const {
        Solid s;
        int d = 0;
        for (size_t i = b; i < e; ++i) {
            if (t_[i].kind == Kind::Space) continue;
            // Both parentheses carry the depth outside them: `f ( a )` gives 0, 0, 1, 0. That is
            // why closing lowers the depth before the entry and opening raises it after.
            if (IsSym(i, e, ')')) --d;
            s.at.push_back(i);
            s.depth.push_back(d);
            if (IsSym(i, e, '(')) ++d;
        }
        return s;
    }
    // The last two parts (qualifier and name) of a dotted name in tokens
    // [b, e) (indices into `at`); empty where they are something else.
    std::vector<std::string> DottedName(const std::vector<size_t>& at, size_t b, size_t e) const {
        std::vector<std::string> parts;
        for (size_t k = b; k < e; ++k) {
            const Token& t = t_[at[k]];
            // Names must stand at even places and dots at odd ones: `db.dbo.t.c` passes and yields
            // `t` and `c`.
            if ((k - b) % 2 == 0) {
                // An unquoted reserved word such as `null` or `current_date` is a value or syntax,
                // not a column, so it must not be looked up as one.
                if (!IsName(t) || (t.kind == Kind::Word && IsReserved(t.text, Dialect::Postgres))) return {};
                parts.push_back(NameOf(t));
            } else if (!(t.kind == Kind::Sym && t.text[0] == '.')) {
                return {};
            }
        }
        // An even count means no tokens at all or a name that ends in a dot.
        if ((e - b) % 2 == 0) return {};
        if (parts.size() > 2) parts.erase(parts.begin(), parts.end() - 2);
        return parts;
    }
    // The table is the last part of its dotted name; the alias is empty when none was given.
    struct Source {
        std::string table, alias;
    };
    // For `t.a as x`, ref holds `t` and `a` and output is `x`. For `count(*)` both are empty. For
    // `*` or `t.*` only star is set.
    struct SelectItem {
        std::vector<std::string> ref;  // a column named as it stands, else empty
        std::string output;             // its output name, empty when unknown
        bool star = false;
    };
    // What MayBeNull needs of one select: its output columns, and the tables they can come from.
    struct Branch {
        std::vector<SelectItem> items;
        std::vector<Source> from;
    };
    // One select of [b, e): its select list and its tables; false where it
    // is another statement or reads anything but tables joined inner.
    bool ParseBranch(size_t b, size_t e, Branch& out) const {
        const Solid s = SolidTokens(b, e);
        const std::vector<size_t>& at = s.at;
        // Both helpers see only tokens outside parentheses and answer false past the end. Commas
        // in a function call and keywords in a subquery therefore do not split the select.
        auto word = [&](size_t k, const char* w) { return k < at.size() && s.depth[k] == 0 && IsWord(at[k], e, w); };
        auto sym = [&](size_t k, char c) { return k < at.size() && s.depth[k] == 0 && IsSym(at[k], e, c); };
        size_t k = 0;
        if (!word(k++, "select")) return false;
        if (word(k, "distinct") || word(k, "all")) ++k;
        // Steps over `top` and its count, so they are not read as part of the first column.
        if (word(k, "top")) k += 2;
        size_t from = k;
        while (from < at.size() && !word(from, "from")) ++from;
        if (from >= at.size()) return false;
        for (size_t item = k; item < from;) {
            size_t stop = item;
            while (stop < from && !sym(stop, ',')) ++stop;
            // An empty item, as in `a,,b`, means the list was not understood, so the branch is
            // given up.
            if (stop == item) return false;
            SelectItem x;
            const Token& last = t_[at[stop - 1]];
            if (last.kind == Kind::Sym && last.text[0] == '*') {
                x.star = true;
            } else {
                // "[q.]c", "[q.]c [as] a" or an expression "[as] a".
                size_t refEnd = stop;
                // A name after something other than a dot is an alias: `t.a x` has output `x`,
                // while in `t.a` the last name belongs to the reference itself.
                if (stop - item >= 2 && IsName(last) && !sym(stop - 2, '.')) {
                    x.output = NameOf(last);
                    refEnd = word(stop - 2, "as") ? stop - 2 : stop - 1;
                }
                x.ref = DottedName(at, item, refEnd);
                // A column without an alias is known by its own name: `t.a` is output as `a`.
                if (x.output.empty() && !x.ref.empty()) x.output = x.ref.back();
            }
            out.items.push_back(std::move(x));
            item = stop + 1;
        }
        static const char* const kEnds[] = {"where", "group", "having", "order", "limit", "window", "offset", "fetch", "for"};
        static const char* const kNotAlias[] = {"join", "inner", "cross", "on", "using", "left", "right", "full", "natural", "outer"};
        // The table list ends at the first word outside parentheses that opens a later clause, or
        // at the end of the branch.
        size_t end = from + 1;
        while (end < at.size() && !std::any_of(std::begin(kEnds), std::end(kEnds), [&](const char* w) { return word(end, w); }))
            ++end;
        // Each pass reads one table, its alias and its join condition, then the comma or join
        // words that lead to the next.
        for (k = from + 1; k < end;) {
            size_t n = k;
            while (n < end && (sym(n, '.') || (n == k || sym(n - 1, '.')))) ++n;
            std::vector<std::string> name = DottedName(at, k, n);
            // A derived table starts with a parenthesis and so gives no name. Its columns cannot
            // be traced, so the whole branch is given up.
            if (name.empty()) return false;
            Source src{name.back(), {}};
            k = n;
            if (word(k, "as")) ++k;
            // Join words are excluded because an alias may follow without `as`: in `a inner join
            // b`, `inner` must not become the alias of `a`.
            if (k < end && s.depth[k] == 0 && IsName(t_[at[k]]) &&
                !std::any_of(std::begin(kNotAlias), std::end(kNotAlias), [&](const char* w) { return word(k, w); }))
                src.alias = NameOf(t_[at[k++]]);
            out.from.push_back(std::move(src));
            if (word(k, "on") || word(k, "using")) {
                // The condition itself does not matter and is skipped up to the next table. An
                // outer join ends the parse, since it can yield NULL even from a NOT NULL column.
                while (k < end && !sym(k, ',') && !word(k, "join") && !word(k, "inner") && !word(k, "cross")) {
                    if (word(k, "left") || word(k, "right") || word(k, "full") || word(k, "natural")) return false;
                    ++k;
                }
            }
            if (k >= end) break;
            if (sym(k, ',')) {
                ++k;
            } else if (word(k, "join")) {
                ++k;
            } else if ((word(k, "inner") || word(k, "cross")) && word(k + 1, "join")) {
                k += 2;
            } else {
                // Outer and natural joins that follow a table without a condition end here.
                return false;
            }
        }
        return !out.from.empty();
    }
    // The table a qualifier names, or empty.
    static std::string TableOf(const Branch& b, const std::string& qualifier) {
        // A table with an alias answers only to that alias: after `from t x`, the qualifier `t`
        // names nothing.
        for (const Source& s : b.from)
            if (s.alias == qualifier || (s.alias.empty() && s.table == qualifier)) return s.table;
        return {};
    }
    bool NotNull(const std::string& table, const std::string& column) const {
        // Empty names come from lookups that failed and count as not proven, so the caller's
        // function is not asked about them.
        return !table.empty() && !column.empty() && notNull_(table, column);
    }
    bool MayBeNull(size_t orderAt, size_t itemBegin, size_t itemEnd) const {
        // True is the answer in every doubtful case: it costs one extra NULLS clause, whereas a
        // wrong false would let PostgreSQL sort the NULLs to the other end.
        if (!notNull_) return true;
        // The item's name, without its direction.
        const Solid item = SolidTokens(itemBegin, itemEnd);
        size_t n = item.at.size();
        // The direction is not part of the name; left in, `a desc` would fail as a dotted name.
        if (n > 0 && (IsWord(item.at[n - 1], itemEnd, "asc") || IsWord(item.at[n - 1], itemEnd, "desc"))) --n;
        const std::vector<std::string> name = DottedName(item.at, 0, n);
        // Expressions and positions such as `2` are not column names.
        if (name.empty()) return true;
        const std::string& column = name.back();
        // The query the ORDER BY ends: back to the parenthesis that opens it.
        size_t begin = 0;
        int depth = 0;
        // Walks back and counts closed pairs; the first parenthesis left unmatched opens this
        // query. The test comes before the decrement, so `i` also visits 0 without wrapping.
        for (size_t i = orderAt; i-- > 0;) {
            if (IsSym(i, orderAt, ')')) ++depth;
            if (IsSym(i, orderAt, '(') && --depth < 0) {
                begin = i + 1;
                break;
            }
        }
        std::vector<size_t> ops = SetOperators(begin, orderAt);
        std::vector<Branch> branches(ops.size() + 1);
        // The branches are cut at the same operators as in Run. One that cannot be parsed leaves
        // the whole question open.
        for (size_t k = 0; k <= ops.size(); ++k) {
            const size_t from = k == 0 ? begin : AfterSetOperator(ops[k - 1], orderAt);
            if (!ParseBranch(from, k < ops.size() ? ops[k] : orderAt, branches[k])) return true;
        }
        if (branches.size() > 1) {
            // A compound select sorts by its output columns: each branch
            // reads them all of one table first (`*`), the same in each, and
            // names no other column so.
            if (name.size() > 1) return true;
            for (const Branch& b : branches) {
                if (b.from.size() != 1 || b.from[0].table != branches[0].from[0].table || b.items.empty() ||
                    !b.items[0].star)
                    return true;
                for (size_t i = 1; i < b.items.size(); ++i)
                    if (b.items[i].star || b.items[i].output == column || b.items[i].output.empty()) return true;
            }
            return !NotNull(branches[0].from[0].table, column);
        }
        const Branch& b = branches[0];
        // A qualifier picks the table directly; an unknown one gives an empty name, which NotNull
        // rejects.
        if (name.size() > 1) return !NotNull(TableOf(b, name[0]), column);
        // An output column of that name first, then the table's own.
        for (const SelectItem& x : b.items) {
            // In `select b as a from t order by a` the sort is by `b`, so `b` is the column to
            // look up.
            if (x.output != column) continue;
            if (x.ref.empty()) return true;
            if (x.ref.size() > 1) return !NotNull(TableOf(b, x.ref[0]), x.ref[1]);
            // With several tables, an unqualified column could belong to any one of them, and
            // nothing here tells which.
            return b.from.size() != 1 || !NotNull(b.from[0].table, x.ref[0]);
        }
        // PostgreSQL names such a column itself, for instance `max` for `max(a)`, so it could be
        // the very column the item sorts by.
        for (const SelectItem& x : b.items)
            if (x.output.empty() && !x.star) return true;  // an expression of no known name
        return b.from.size() != 1 || !NotNull(b.from[0].table, column);
    }

    // `limit` takes the `top` of the select outside parentheses (null: none
    // may stand there); a `top` inside parentheses becomes a limit before
    // the one that closes them.
    std::string Range(size_t begin, size_t end, std::string* limit) {
        // The result is built in `out`, and clauses that depend on later tokens are inserted into
        // it afterwards. The loop index may jump ahead when several source tokens are replaced
        // together.
        std::string out;
        int depth = 0;
        // A count waiting for the parenthesis that closes its select, with the depth at which that
        // select stands.
        struct Pending {
            int depth;
            std::string_view count;
        };
        // Both vectors are used as stacks: parentheses nest, so the last entry is the innermost
        // and the first to end.
        std::vector<Pending> limits;
        std::vector<OrderList> orders;
        auto endOrderAt = [&](int d, size_t at) {
            // Does nothing unless the innermost list stands at depth `d`, so callers need not
            // check first.
            if (!orders.empty() && orders.back().depth == d) {
                EndOrderItem(out, orders.back(), at);
                orders.pop_back();
            }
        };
        for (size_t i = begin; i < end; ++i) {
            const Token& tok = t_[i];
            if (tok.kind == Kind::Sym && tok.text[0] == '(') {
                ++depth;
                out += tok.text;
                continue;
            }
            if (tok.kind == Kind::Sym && tok.text[0] == ')') {
                // The sort list ends before the limit is written, because NULLS belongs to the
                // item: for PostgreSQL `(select top 1 a from t order by a)` becomes `(select a
                // from t order by a NULLS FIRST limit 1)`. Without a catalog lookup the item may
                // be NULL.
                endOrderAt(depth, i);
                if (!limits.empty() && limits.back().depth == depth) {
                    size_t at = out.size();
                    while (at > 0 && std::isspace(static_cast<unsigned char>(out[at - 1]))) --at;
                    out.insert(at, " limit " + std::string(limits.back().count));
                    limits.pop_back();
                }
                --depth;
                out += tok.text;
                continue;
            }
            // Words and commas inside deeper parentheses, such as the arguments of a function, do
            // not touch this list.
            if (!orders.empty() && orders.back().depth == depth) {
                OrderList& o = orders.back();
                if (tok.kind == Kind::Sym && tok.text[0] == ',') {
                    EndOrderItem(out, o, i);
                } else if (tok.kind == Kind::Sym && tok.text[0] == ';') {
                    endOrderAt(depth, i);
                } else if (tok.kind == Kind::Word) {
                    const std::string w = Lower(tok.text);
                    // The direction is only noted here; the word itself is copied further down,
                    // and EndOrderItem reads the flag when the item ends.
                    if (w == "desc") o.desc = true;
                    else if (w == "asc") o.desc = false;
                    else if (w == "nulls") o.hasNulls = true;
                    else if (w == "limit" || w == "offset" || w == "option" || w == "fetch" || w == "for" ||
                             IsSetOperator(i, end))
                        endOrderAt(depth, i);
                }
            }
            // SQLite already sorts NULL lowest, so only PostgreSQL needs the list tracked. The
            // first item starts at the token after `by`.
            if (dialect_ == Dialect::Postgres && IsWord(i, end, "order") && IsWord(Next(i + 1, end), end, "by"))
                orders.push_back({depth, i, Next(i + 1, end) + 1});
            if (tok.kind == Kind::Bracket) {
                // An unterminated bracket runs to the end of the text, so there is only the
                // opening one to strip.
                std::string_view inner = tok.text.substr(1, tok.text.size() >= 2 && tok.text.back() == ']'
                                                                 ? tok.text.size() - 2
                                                                 : tok.text.size() - 1);
                out += '"';
                for (char c : inner) {
                    // A quote inside the name must be doubled once double quotes enclose it:
                    // `[a"b]` becomes `"a""b"`.
                    if (c == '"') out += '"';
                    out += c;
                }
                out += '"';
                continue;
            }
            if (tok.kind == Kind::Sym && tok.text[0] == '{' && dialect_ == Dialect::Sqlite) {
                // {ts '...'}: SQLite compares text, and bound timestamps are stored with milliseconds.
                const size_t kw = Next(i + 1, end), lit = Next(kw + 1, end), close = Next(lit + 1, end);
                if (IsWord(kw, end, "ts") && lit < end && t_[lit].kind == Kind::Str && IsSym(close, end, '}')) {
                    std::string value(t_[lit].text.substr(1, t_[lit].text.size() - 2));
                    // A value of the form yyyy-mm-dd hh:mm:ss has 19 characters. Without the added
                    // milliseconds it would not equal the same moment stored with them, since text
                    // is compared character by character.
                    if (value.find('.') == std::string::npos && value.size() == 19) value += ".000";
                    out += "'" + value + "'";
                    i = close;
                    continue;
                }
                // Date and time escapes keep only their literal; nothing is added to it.
                if ((IsWord(kw, end, "d") || IsWord(kw, end, "t")) && lit < end && t_[lit].kind == Kind::Str &&
                    IsSym(close, end, '}')) {
                    out += t_[lit].text;
                    i = close;
                    continue;
                }
            }
            // Literals, quoted names, numbers and remaining symbols go out as they stand, so a
            // keyword inside a string is not rewritten.
            if (tok.kind != Kind::Word) {
                out += tok.text;
                continue;
            }
            const std::string w = Lower(tok.text);
            if (w == "exec" || w == "execute" || w == "declare" || w == "dual") {
                Refuse(std::string(tok.text) + " is not supported on this database");
                out += tok.text;
                continue;
            }
            if (w == "top") {
                // `top` is a row limit only right after `select` or `distinct` and before a
                // number; elsewhere it may be a column's name and is copied.
                const size_t p = Prev(i, begin);
                const size_t n = Next(i + 1, end);
                if (p != SIZE_MAX && (IsWord(p, end, "select") || IsWord(p, end, "distinct")) && n < end &&
                    t_[n].kind == Kind::Number) {
                    // Inside parentheses the count waits for the closing one. Outside, it goes to
                    // the caller, which can take just one.
                    if (depth > 0)
                        limits.push_back({depth, t_[n].text});
                    else if (!limit || !limit->empty())
                        Refuse("'top' is supported only once in each select");
                    else
                        *limit = t_[n].text;
                    i = n;
                    // Drops the space after the count too, so that `select top 5 a` leaves one
                    // space and not two.
                    if (i + 1 < end && t_[i + 1].kind == Kind::Space) ++i;
                    continue;
                }
            }
            // The parenthesis separates the two-argument function from the postfix test `a
            // isnull`, which stays as it is.
            if (w == "isnull" && IsSym(Next(i + 1, end), end, '(')) {
                out += "COALESCE";
                continue;
            }
            if (w == "datepart" && IsSym(Next(i + 1, end), end, '(')) {
                const size_t open = Next(i + 1, end), close = Close(open, end);
                // When something is absent these indices stop at `close`, and the checks below
                // then fail.
                const size_t part = Next(open + 1, close), comma = Next(part + 1, close);
                const DatePart* dp = nullptr;
                if (part < close && t_[part].kind == Kind::Word)
                    for (const DatePart& d : kDateParts)
                        for (const char* name : d.names)
                            if (name && IEquals(t_[part].text, name)) dp = &d;
                if (!dp || !IsSym(comma, close, ',') || close == end) {
                    Refuse("DATEPART takes a date part and a value");
                    out += tok.text;
                    continue;
                }
                // The value is translated by a call of its own, so a nested `isnull(...)` or
                // bracketed name in it is converted too.
                const std::string expr = Range(comma + 1, close, nullptr);
                const bool weekday = std::string_view(dp->pgField) == "DOW";
                std::string r;
                // FLOOR is there because PostgreSQL returns seconds with their fraction and the
                // cast would round 59.7 up to 60. On SQLite `datepart(month, d)` becomes
                // `CAST(strftime('%m', d) AS INTEGER)`.
                if (dialect_ == Dialect::Postgres)
                    r = std::string("CAST(FLOOR(EXTRACT(") + dp->pgField + " FROM" + expr + ")) AS INTEGER)";
                else
                    r = std::string("CAST(strftime('") + dp->sqliteFormat + "'," + expr + ") AS INTEGER)";
                // Sunday is 1, as the source dialect counts.
                if (weekday) {
                    // The parentheses keep the sum together when an operator such as `* 2`
                    // follows.
                    out += '(';
                    out += r;
                    out += "+1)";
                } else {
                    out += r;
                }
                // Both parentheses of the call are skipped together, so `depth` stays right.
                i = close;
                continue;
            }
            // Both replacements give the last generated key of the current connection.
            if (w == "@@identity") {
                out += dialect_ == Dialect::Postgres ? "lastval()" : dialect_ == Dialect::Sqlite ? "last_insert_rowid()"
                                                                                                 : "@@identity";
                continue;
            }
            if (w == "table" && tok.text.size() == 5) {
                const size_t p = Prev(i, begin), n = Next(i + 1, end);
                // `create table #t` becomes `create temporary table t`; the '#' itself is removed
                // when the loop reaches the name.
                if (p != SIZE_MAX && IsWord(p, end, "create") && n < end && t_[n].kind == Kind::Word &&
                    t_[n].text[0] == '#') {
                    out += "temporary table";
                    continue;
                }
            }
            // The '#' marks a temporary table in the source dialect only; a lone '#' is no name
            // and is copied.
            if (w[0] == '#' && w.size() > 1) {
                out += tok.text.substr(1);
                continue;
            }
            if (w == "delete") {
                const size_t n = Next(i + 1, end);
                out += tok.text;
                if (n < end && (t_[n].kind == Kind::Word || t_[n].kind == Kind::Bracket || t_[n].kind == Kind::Ident) &&
                    !IsWord(n, end, "from"))
                    out += " from";
                continue;
            }
            if (w == "option" && IsSym(Next(i + 1, end), end, '(')) {
                const size_t open = Next(i + 1, end), close = Close(open, end);
                const size_t a = Next(open + 1, close), b = Next(a + 1, close);
                // Just this hint is dropped, together with the spaces before it: it advises on the
                // join method and does not change the rows. Anything more between the parentheses
                // leads to the refusal.
                if (IsWord(a, close, "loop") && IsWord(b, close, "join") && Next(b + 1, close) == close && close < end) {
                    while (!out.empty() && std::isspace(static_cast<unsigned char>(out.back()))) out.pop_back();
                    i = close;
                    continue;
                }
                Refuse("query hints other than OPTION (LOOP JOIN) are not supported");
            }
            // <db>.dbo.t and dbo.t
            if (IsSym(i + 1, end, '.') && IsWord(i + 2, end, "dbo") && IsSym(i + 3, end, '.')) {
                if (!database_.empty() && IEquals(tok.text, database_)) {
                    // Skips the database name, the dot, `dbo` and the second dot; the loop's own
                    // step then reaches the table. With database `db`, `db.dbo.t` becomes `t`.
                    i += 3;
                    continue;
                }
                Refuse(std::string(tok.text) + ": tables of another database cannot be reached from this connection");
            }
            // A `dbo` that follows a dot is the middle of a longer name and is not a prefix to
            // drop.
            if (w == "dbo" && IsSym(i + 1, end, '.') && !(i > begin && IsSym(i - 1, end, '.'))) {
                i += 1;
                continue;
            }
            out += tok.text;
        }
        // Lists not ended by a clause word, a semicolon or a parenthesis end with the range,
        // innermost first.
        while (!orders.empty()) {
            // At the end of the text: before any closing ";".
            const size_t at = StatementEnd(out);
            std::string rest = out.substr(at);
            out.erase(at);
            EndOrderItem(out, orders.back(), end);
            orders.pop_back();
            out += rest;
        }
        // A count still waiting has no closing parenthesis to stand before; leaving it out
        // silently would return too many rows.
        if (!limits.empty()) Refuse("'top' inside parentheses that do not close");
        return out;
    }

    std::vector<Token> t_;
    Dialect dialect_;
    // A view of the caller's name for the connected database; while empty, it matches no prefix.
    std::string_view database_;
    // Held by reference, so the caller's function must live until Run returns. It may be empty,
    // which MayBeNull checks.
    const NotNullColumn& notNull_;
    int derived_ = 0;
    // Empty as long as nothing has been refused.
    std::string error_;
};

// Words that cannot name a column unquoted, in lower case and sorted. SQLite:
// every keyword (some serve as names only where the parser cannot take them
// otherwise); PostgreSQL: the reserved ones, also those that may name a
// function or type. Quoting a word PostgreSQL does not reserve would make it
// case-sensitive there, so its list holds those words only.
constexpr std::string_view kSqliteWords[] = {
    "abort", "action", "add", "after", "all", "alter", "always", "analyze", "and", "as", "asc", "attach",
    "autoincrement", "before", "begin", "between", "by", "cascade", "case", "cast", "check", "collate", "column",
    "commit", "conflict", "constraint", "create", "cross", "current", "current_date", "current_time",
    "current_timestamp", "database", "default", "deferrable", "deferred", "delete", "desc", "detach", "distinct", "do",
    "drop", "each", "else", "end", "escape", "except", "exclude", "exclusive", "exists", "explain", "fail", "filter",
    "first", "following", "for", "foreign", "from", "full", "generated", "glob", "group", "groups", "having", "if",
    "ignore", "immediate", "in", "index", "indexed", "initially", "inner", "insert", "instead", "intersect", "into",
    "is", "isnull", "join", "key", "last", "left", "like", "limit", "match", "materialized", "natural", "no", "not",
    "nothing", "notnull", "null", "nulls", "of", "offset", "on", "or", "order", "others", "outer", "over",
    "partition", "plan", "pragma", "preceding", "primary", "query", "raise", "range", "recursive", "references",
    "regexp", "reindex", "release", "rename", "replace", "restrict", "returning", "right", "rollback", "row", "rows",
    "savepoint", "select", "set", "table", "temp", "temporary", "then", "ties", "to", "transaction", "trigger",
    "unbounded", "union", "unique", "update", "using", "vacuum", "values", "view", "virtual", "when", "where",
    "window", "with", "without",
};
constexpr std::string_view kPostgresWords[] = {
    "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric", "authorization", "binary", "both",
    "case", "cast", "check", "collate", "collation", "column", "concurrently", "constraint", "create", "cross",
    "current_catalog", "current_date", "current_role", "current_schema", "current_time", "current_timestamp",
    "current_user", "default", "deferrable", "desc", "distinct", "do", "else", "end", "except", "false", "fetch",
    "for", "foreign", "freeze", "from", "full", "grant", "group", "having", "ilike", "in", "initially", "inner",
    "intersect", "into", "is", "isnull", "join", "lateral", "leading", "left", "like", "limit", "localtime",
    "localtimestamp", "natural", "not", "notnull", "null", "offset", "on", "only", "or", "order", "outer",
    "overlaps", "placing", "primary", "references", "returning", "right", "select", "session_user", "similar",
    "some", "symmetric", "system_user", "table", "tablesample", "then", "to", "trailing", "true", "union", "unique",
    "user", "using", "variadic", "verbose", "when", "where", "window", "with",
};
// The binary search in Listed needs sorted lists. A word added in the wrong place stops the build
// here instead of being missed at run time.
static_assert(std::is_sorted(std::begin(kSqliteWords), std::end(kSqliteWords)));
static_assert(std::is_sorted(std::begin(kPostgresWords), std::end(kPostgresWords)));

template <size_t N>
bool Listed(const std::string_view (&words)[N], std::string_view lower) {
    // `lower` must already be in lower case, as the lists are.
    return std::binary_search(words, words + N, lower);
}

}  // namespace

bool IsReserved(std::string_view word, Dialect dialect) {
    // No reserved word is longer, or holds anything but letters and '_'.
    char lower[24];
    // The length check also keeps the loop below within the buffer.
    if (word.empty() || word.size() > sizeof lower) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        // Letters are folded by hand, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c < 'a' || c > 'z') && c != '_') return false;
        lower[i] = c;
    }
    const std::string_view w(lower, word.size());
    switch (dialect) {
    case Dialect::Sqlite: return Listed(kSqliteWords, w);
    case Dialect::Postgres: return Listed(kPostgresWords, w);
    // Text in the native dialect may later be translated to either database, so a word reserved in
    // one of them is enough. Translator turns the brackets into double quotes.
    case Dialect::Native: return Listed(kSqliteWords, w) || Listed(kPostgresWords, w);
    }
    return false;
}

std::string QuoteName(std::string_view name, Dialect dialect) {
    // Any other name comes back unchanged, whatever characters it holds; only reserved words are
    // quoted here.
    if (!IsReserved(name, dialect)) return std::string(name);
    // A reserved word holds no quote to double.
    const bool brackets = dialect == Dialect::Native;
    std::string out;
    out.reserve(name.size() + 2);
    // `order` becomes `[order]` for the native dialect and `"order"` for the others, with its case
    // kept.
    out += brackets ? '[' : '"';
    out += name;
    out += brackets ? ']' : '"';
    return out;
}

size_t StatementEnd(std::string_view text) {
    // Spaces and semicolons may be mixed: `select 1 ; ` gives 8. A text made only of them gives 0.
    size_t end = text.size();
    while (end > 0 && (std::isspace(static_cast<unsigned char>(text[end - 1])) || text[end - 1] == ';')) --end;
    return end;
}

bool IsQualifiedName(std::string_view name) {
    // Bytes from 0x80 up count as letters, so names in UTF-8 pass without being decoded.
    auto letter = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    size_t i = 0;
    for (;;) {
        // Reached for an empty text and after a trailing dot, as in `dbo.`: a further part is
        // required but absent.
        if (i >= name.size()) return false;
        const char c = name[i];
        if (c == '"' || c == '[') {
            const char close = c == '"' ? '"' : ']';
            size_t j = i + 1;
            for (;; ++j) {
                // A quoted part that never closes is not a name.
                if (j >= name.size()) return false;
                if (name[j] != close) continue;
                if (close == '"' && j + 1 < name.size() && name[j + 1] == '"') {
                    ++j;  // a doubled quote stands for one
                    continue;
                }
                break;
            }
            if (j == i + 1) return false;  // an empty name
            // Continues after the closing quote, where only a dot or the end of the text is
            // accepted.
            i = j + 1;
        } else if (letter(static_cast<unsigned char>(c))) {
            while (i < name.size() && (letter(static_cast<unsigned char>(name[i])) ||
                                       std::isdigit(static_cast<unsigned char>(name[i])) || name[i] == '$'))
                ++i;
        } else {
            return false;
        }
        if (i == name.size()) return true;
        // Spaces, operators and semicolons between or after the parts are refused here; inside
        // quotes they are allowed.
        if (name[i] != '.') return false;
        ++i;
    }
}

Dialect DialectOf(std::string_view dbmsName) {
    // The name is searched in lower case and only in part, so `PostgreSQL` matches `postgres`. A
    // name that matches neither means the native dialect, whose SQL is passed through untouched.
    const std::string n = Lower(dbmsName);
    if (n.find("sqlite") != std::string::npos) return Dialect::Sqlite;
    if (n.find("postgres") != std::string::npos) return Dialect::Postgres;
    return Dialect::Native;
}

Translation Translate(std::string_view sql, Dialect dialect, std::string_view database, const NotNullColumn& notNull) {
    // Native text is neither tokenized nor checked, so nothing is refused on this path.
    if (dialect == Dialect::Native) return {true, std::string(sql), {}};
    // The tokens are views into `sql`, which outlives this call; the result holds text of its own.
    return Translator(Tokenize(sql), dialect, database, notNull).Run();
}

}  // namespace sql
