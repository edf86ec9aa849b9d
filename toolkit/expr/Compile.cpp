// The compiler of expression texts: a longest-match scanner and a recursive
// descent parser that builds the parse tree, flattened into postfix items.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/expr/ExprCodes.h"
#include "toolkit/expr/ExprInternal.h"

namespace tkexpr {
namespace {

// Punctuation tokens use their own character code, so the named ones start at 257, above any byte
// value. The end is 0, which no character of the text can be.
enum Token : int32_t {
    tEnd = 0, tName = 257, tNumber, tBadName, tSqrt, tIf, tMin, tMax, tSum, tAvg, tRpt, tDiv, tIlen, tIlens,
    tCvtilen, tAvgz, tSumic, tSumi, tAvgi, tMini, tMaxi, tEq, tLe, tLt, tGe, tGt, tNe, tTime, tDate,
    tDatetime, tAnd, tOr, tNot, tIsMissing, tIsSunday, tIsMonday, tIsWednesday, tIsTuesday, tIsThursday,
    tIsFriday, tIsSaturday, tIsHoliday, tIsWeekday, tIsWeekend, tBirthday, tSumpeak, tDayset, tPf
};

// The calendar flag marks words that make a successful compile return 2 instead of 0.
struct Keyword {
    const char* word;
    int32_t token;
    bool calendar;
};
// A word matches only a whole run of name characters, so the order of MIN and MINI does not
// matter. The match is case sensitive: SUM is the function, sum is a name.
const Keyword kKeywords[] = {
    {"SQRT", tSqrt, false},       {"IF", tIf, false},           {"MIN", tMin, false},
    {"MINI", tMini, false},       {"MAXI", tMaxi, false},       {"MAX", tMax, false},
    {"SUM", tSum, false},         {"AVG", tAvg, false},         {"SUMI", tSumi, false},
    {"SUMIC", tSumic, false},     {"AVGI", tAvgi, false},       {"AVGZ", tAvgz, false},
    {"SUMPEAK", tSumpeak, false}, {"PF", tPf, false},           {"AND", tAnd, false},
    {"OR", tOr, false},           {"NOT", tNot, false},         {"ISMISSING", tIsMissing, false},
    {"ILEN", tIlen, false},       {"ILENS", tIlens, false},     {"CVTILEN", tCvtilen, false},
    {"RPT", tRpt, false},         {"DIV", tDiv, false},         {"ISSUNDAY", tIsSunday, true},
    {"ISMONDAY", tIsMonday, true}, {"ISTUESDAY", tIsTuesday, true}, {"ISWEDNESDAY", tIsWednesday, true},
    {"ISTHURSDAY", tIsThursday, true}, {"ISFRIDAY", tIsFriday, true}, {"ISSATURDAY", tIsSaturday, true},
    {"ISHOLIDAY", tIsHoliday, true}, {"ISWEEKEND", tIsWeekend, true}, {"ISWEEKDAY", tIsWeekday, true},
    {"TIME", tTime, false},       {"DATE", tDate, true},        {"BIRTHDAY", tBirthday, false},
};

// The compile buffer holds 2047 characters; that also bounds the recursion depth.
constexpr size_t kMaxText = 2047;

bool IsWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(unsigned char c) {
    // Zero is ruled out first because strchr would find it as the end of its own list.
    if (IsWhite(c) || c == 0) return false;
    // Everything not listed here may be part of a name, digits and bytes above 127 included. A
    // name with a blank or one of these characters has to be quoted.
    return !strchr("\"#()*+,-./:<=>[]^", c);
}

// The parser reads number for numbers and for date or time literals, and code for names and day
// sets.
struct Tok {
    int32_t token = tEnd;
    double number = 0;
    int16_t code = 0;  // slot number or day mask
};

// Children are indexes into the node list, with -1 for none. Pointers would not survive the list
// growing while the tree is built.
struct Node {
    TK_EXPR_ITEM item{};
    int32_t left = -1, right = -1;
};

// Scanning happens on demand, one token ahead of the parser, and both share the state of one
// compile. An object serves a single text: position, tokens and nodes are never reset.
class Compiler {
public:
    Compiler(Set& set, const char* text) : set_(set), text_(text), length_(strlen(text)) {}

    int32_t Run(std::vector<TK_EXPR_ITEM>& items);

private:
    // Scanner.
    Tok Scan();
    const Tok& Peek() {
        if (next_ == tokens_.size()) tokens_.push_back(Scan());
        return tokens_[next_];
    }
    // Returns a copy, since a later Peek may grow the token list and move its elements.
    Tok Take() {
        Tok t = Peek();
        ++next_;
        return t;
    }
    bool Accept(int32_t token) {
        if (Peek().token != token) return false;
        ++next_;
        return true;
    }
    Tok NameToken(const std::string& name);

    // Parser: every value is an expression, a condition or a time value.
    enum Cat { kExpr, kCond, kTimeVal };
    // The category is checked while parsing, so a condition used as a number, or a time inside a
    // sum, fails the compile and never reaches the items.
    struct Val {
        int32_t node = -1;
        Cat cat = kExpr;
    };
    bool ParseCompare(Val& out);
    bool ParseAdditive(Val& out);
    bool ParseTerm(Val& out);
    bool ParsePower(Val& out);
    bool ParsePostfix(Val& out);
    bool ParsePrimary(Val& out);
    // Parses a full value and then checks its category, for arguments and subscripts that accept
    // just one kind.
    bool Expect(Cat cat, Val& out) { return ParseCompare(out) && out.cat == cat; }

    int32_t Make(int16_t kind, int16_t code, int32_t left = -1, int32_t right = -1);
    // An operator node, with the category its table row gives.
    Val MakeOp(int16_t code, int32_t left = -1, int32_t right = -1) {
        return Val{Make(kOperator, code, left, right), OperatorInfo(code).result == Result::Boolean ? kCond : kExpr};
    }
    int32_t MakeNumber(int16_t kind, double value);

    void Count(int32_t n, size_t& count) const;
    void Emit(int32_t n, std::vector<TK_EXPR_ITEM>& items) const;

    Set& set_;
    const char* text_;
    size_t length_;
    size_t pos_ = 0;
    int bracket_ = 0;
    bool calendar_ = false;
    bool broken_ = false;  // a date literal that does not make a date
    std::vector<Tok> tokens_;
    size_t next_ = 0;
    std::vector<Node> nodes_;
};

Tok Compiler::NameToken(const std::string& name) {
    Tok t;
    // Inside square brackets a name becomes a token that no grammar rule accepts, so a subscript
    // cannot refer to a name. The name is not resolved either.
    if (bracket_ > 0) {
        t.token = tBadName;
        return t;
    }
    t.token = tName;
    // Names are resolved while scanning, before the rest of the text is known to be valid. A
    // compile that fails later has already passed its earlier names to the set.
    t.code = static_cast<int16_t>(set_.Resolve(name));
    return t;
}

// Length of the number of rule 48 at p (0 when none), blanks excluded.
size_t NumberLength(const char* s, size_t p, size_t n) {
    size_t i = p;
    if (i < n && s[i] == '-') ++i;
    size_t d = i;
    while (i < n && IsDigit(s[i])) ++i;
    bool digits = i > d;
    // A point belongs to the number only when a digit follows. "1.25" has length 4 and ".5" length
    // 2, but "12." has length 2 and its point is left for the scanner to skip.
    if (i + 1 < n + 1 && i < n && s[i] == '.' && i + 1 < n && IsDigit(s[i + 1])) {
        ++i;
        while (i < n && IsDigit(s[i])) ++i;
        return i - p;
    }
    return digits ? i - p : 0;
}

// Numbers are read in single precision and widened later, so 16777217 becomes 16777216. The
// conversion does not depend on the locale.
float ReadFloat(const char* first, const char* last) {
    bool negative = first < last && *first == '-';
    if (negative) ++first;
    // Larger than the longest text allowed, so the digits and an added leading zero fit.
    char buf[2100] = {};
    size_t n = 0;
    if (first < last && *first == '.') buf[n++] = '0';
    while (first < last && n < sizeof buf) buf[n++] = *first++;
    float f = 0;
    std::from_chars(buf, buf + n, f);
    return negative ? -f : f;
}

Tok Compiler::Scan() {
    const char* s = text_;
    const size_t n = length_;
    while (pos_ < n) {
        const size_t p = pos_;
        const unsigned char c = s[p];
        // Rule 1: a quoted name.
        if (c == '"') {
            // Quotes are handled before keywords, so a quoted "SUM" is a name. There is no escape
            // for a quote inside a name.
            const char* close = static_cast<const char*>(memchr(s + p + 1, '"', n - p - 1));
            if (close) {
                pos_ = close - s + 1;
                return NameToken(std::string(s + p + 1, close));
            }
            // Without a closing quote the quote itself becomes a token. No grammar rule takes it,
            // so the compile fails.
            pos_ = p + 1;
            Tok t;
            t.token = '"';
            return t;
        }
        size_t run = 0;
        while (p + run < n && IsNameChar(s[p + run])) ++run;
        // Keywords: only a whole run of name characters.
        if (run > 0) {
            for (const Keyword& k : kKeywords)
                if (strlen(k.word) == run && memcmp(k.word, s + p, run) == 0) {
                    pos_ = p + run;
                    if (k.calendar) calendar_ = true;
                    Tok t;
                    t.token = k.token;
                    return t;
                }
        }
        // Rules 16-21.
        if (c == '<' || c == '>' || c == '=') {
            Tok t;
            char d = p + 1 < n ? s[p + 1] : 0;
            if (c == '<' && d == '=') t.token = tLe, pos_ = p + 2;
            else if (c == '>' && d == '=') t.token = tGe, pos_ = p + 2;
            else if (c == '<' && d == '>') t.token = tNe, pos_ = p + 2;
            else t.token = c == '<' ? tLt : c == '>' ? tGt : tEq, pos_ = p + 1;
            return t;
        }
        // Rules 43-45: literals between #.
        if (c == '#') {
            size_t i = p + 1;
            uint16_t mask = 0;
            // Letters add up to one mask: #MWF# sets Monday, Wednesday and Friday. T is Tuesday
            // and R Thursday, U is Sunday and S Saturday. Any other character before the closing #
            // makes the text fall through to the time and date forms.
            while (i < n && strchr("AEFHKMRSTUW", s[i]) && s[i]) {
                switch (s[i]) {
                    case 'U': mask |= day::Sunday; break;
                    case 'M': mask |= day::Monday; break;
                    case 'T': mask |= day::Tuesday; break;
                    case 'W': mask |= day::Wednesday; break;
                    case 'R': mask |= day::Thursday; break;
                    case 'F': mask |= day::Friday; break;
                    case 'S': mask |= day::Saturday; break;
                    case 'H': mask |= day::Holiday; break;
                    case 'E': mask |= day::Weekend; break;
                    case 'K': mask |= day::Weekday; break;
                    case 'A': mask |= day::All; break;
                }
                ++i;
            }
            if (i > p + 1 && i < n && s[i] == '#') {
                pos_ = i + 1;
                Tok t;
                t.token = tDayset;
                t.code = static_cast<int16_t>(mask);
                return t;
            }
            // #h:mm# or #hh:mm#
            auto dig = [&](size_t k) { return k < n && IsDigit(s[k]); };
            auto val = [&](size_t k) { return s[k] - '0'; };
            // Tries one digit for the hour, then two. In #09:30# the first try finds a 9 where the
            // colon should be, and the second reads hour 9 and minute 30. An hour above 23 matches
            // neither way.
            for (int hl = 1; hl <= 2; ++hl) {
                size_t h = p + 1;
                if (!dig(h) || (hl == 2 && !dig(h + 1))) continue;
                int hour = hl == 1 ? val(h) : val(h) * 10 + val(h + 1);
                if (hour > 23) continue;
                size_t k = h + hl;
                if (k < n && s[k] == ':' && dig(k + 1) && dig(k + 2) && val(k + 1) <= 5 && k + 3 < n &&
                    s[k + 3] == '#') {
                    int minute = val(k + 1) * 10 + val(k + 2);
                    TK_TIMESTAMP_STRUCT ts{1900, 1, 1, static_cast<uint16_t>(hour), static_cast<uint16_t>(minute), 0, 0};
                    double d = 0;
                    tk_timestamp_to_date(&ts, &d);
                    pos_ = k + 4;
                    Tok t;
                    t.token = tDatetime;
                    // Keeps only the fraction, so the whole days of the 1900-01-01 used for the
                    // conversion drop out.
                    t.number = d - static_cast<double>(static_cast<int64_t>(d));
                    return t;
                }
            }
            // #m/d/yyyy#
            {
                size_t k = p + 1;
                int part[3] = {0, 0, 0};
                bool ok = true;
                // Month and day take one or two digits, the year exactly four: #1/2/2020# gives
                // the parts 1, 2 and 2020, in the order month, day, year.
                for (int f = 0; f < 3 && ok; ++f) {
                    size_t from = k;
                    while (dig(k) && k - from < (f == 2 ? 4u : 2u)) part[f] = part[f] * 10 + val(k), ++k;
                    size_t got = k - from;
                    ok = f == 2 ? got == 4 : got >= 1;
                    if (ok && f < 2) ok = k < n && s[k] == '/', ++k;
                }
                if (ok && k < n && s[k] == '#') {
                    TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(part[2]), static_cast<uint16_t>(part[0]),
                                           static_cast<uint16_t>(part[1]), 0, 0, 0, 0};
                    double d = 0;
                    // The form is right but there is no such date. Scanning goes on with a normal
                    // token, and Run fails the compile once the parse is done.
                    if (!tk_timestamp_to_date(&ts, &d)) broken_ = true;
                    pos_ = k + 1;
                    Tok t;
                    t.token = tDatetime;
                    t.number = d;
                    return t;
                }
            }
            pos_ = p + 1;  // a # that starts no literal is skipped
            continue;
        }
        // Rules 47-49 against 52, longest first, earlier rule on a tie.
        size_t zeroName = 0;
        // Two or more digits starting with a zero are a name, so 007 keeps its zeros, while a
        // single 0 is a number.
        if (c == '0' && p + 1 < n && IsDigit(s[p + 1])) {
            size_t i = p + 1;
            while (i < n && IsDigit(s[i])) ++i;
            zeroName = i - p;
        }
        size_t number = NumberLength(s, p, n);
        size_t seconds = 0;
        {
            size_t i = p;
            while (i < n && IsDigit(s[i])) ++i;
            // Digits followed directly by an s are seconds, counted with the s. A lone s also
            // matches, with no digits.
            if (i < n && s[i] == 's') seconds = i + 1 - p;
        }
        auto blanks = [&](size_t end) {
            while (end < n && s[end] == ' ') ++end;
            return end;
        };
        // Trailing blanks count towards the match and are consumed with it, but stay out of the
        // name or number itself.
        size_t zeroEnd = zeroName ? blanks(p + zeroName) : 0;
        size_t numberEnd = number ? blanks(p + number) : 0;
        // The order of the tests below settles ties. "30s" has number 2, seconds 3 and name run 3,
        // so seconds win. "12abc" has number 2 and run 5 and is a name. "007" ties at 3 as zero
        // name and number, and the name wins.
        size_t best = std::max<size_t>({zeroName ? zeroEnd - p : 0, number ? numberEnd - p : 0, seconds, run});
        if (best > 0) {
            if (zeroName && zeroEnd - p == best) {
                pos_ = zeroEnd;
                return NameToken(std::string(s + p, s + p + zeroName));
            }
            if (number && numberEnd - p == best) {
                pos_ = numberEnd;
                Tok t;
                t.token = tNumber;
                t.number = ReadFloat(s + p, s + p + number);
                return t;
            }
            if (seconds == best) {
                pos_ = p + seconds;
                Tok t;
                t.token = tNumber;
                float v = seconds > 1 ? ReadFloat(s + p, s + p + seconds - 1) : 0.0f;
                // Seconds are divided by 60, so 30s gives 0.5 and 90s gives 1.5. A lone s gives 0.
                t.number = v / 60.0f;
                return t;
            }
            pos_ = p + run;
            return NameToken(std::string(s + p, s + p + run));
        }
        if (IsWhite(c)) {
            pos_ = p + 1;
            continue;
        }
        // A minus gets here only when no number starts at it: "-5" was already taken as one
        // number, while "- 5" gives a minus and then 5.
        if (strchr("()*+,/[]^-", c)) {
            pos_ = p + 1;
            // The depth changes as the bracket is scanned, before the token after it, so the first
            // name inside is already refused.
            if (c == '[') ++bracket_;
            if (c == ']') --bracket_;
            Tok t;
            t.token = c;
            return t;
        }
        pos_ = p + 1;  // a colon or a lone point
    }
    Tok t;
    t.token = tEnd;
    return t;
}

// Adds a node and returns its index. The index stays valid as the list grows; a reference to a
// node does not.
int32_t Compiler::Make(int16_t kind, int16_t code, int32_t left, int32_t right) {
    Node node;
    node.item.kind = kind;
    node.item.direct = 1;
    node.item.value.code = code;
    node.left = left;
    node.right = right;
    nodes_.push_back(node);
    // Arguments of SUMIC are marked as not direct. In SUMIC(A,B,C) the inner list node marks A and
    // B, the outer one marks that list and C, and the aggregate marks the outer list. With a
    // single argument the aggregate node marks it.
    if (code == agg::SumIC || code == op::SumicList) {
        if (left >= 0) nodes_[left].item.direct = 0;
        if (right >= 0) nodes_[right].item.direct = 0;
    }
    return static_cast<int32_t>(nodes_.size() - 1);
}

int32_t Compiler::MakeNumber(int16_t kind, double value) {
    int32_t n = Make(kind, 0);
    nodes_[n].item.value.number = value;
    return n;
}

bool IsCompare(int32_t t) { return t == tLe || t == tGe || t == tLt || t == tGt || t == tEq || t == tNe; }
int16_t CompareCode(int32_t t) {
    switch (t) {
        case tLe: return op::Le;
        case tGe: return op::Ge;
        case tLt: return op::Lt;
        case tGt: return op::Gt;
        case tEq: return op::Eq;
        // Callers test IsCompare first, so what remains here is the unequal token.
        default: return op::Ne;
    }
}

// The keyword of a token.
const char* WordOf(int32_t token) {
    for (const Keyword& k : kKeywords)
        if (k.token == token) return k.word;
    return "";
}

bool Compiler::ParseCompare(Val& out) {
    Val a;
    if (!ParseAdditive(a)) return false;
    // At most one comparison per level: in A<B<C the second sign is left over and the compile
    // fails. Brackets do not help, because a condition cannot be compared.
    if (IsCompare(Peek().token)) {
        int32_t compare = Take().token;
        Val b;
        if (!ParseAdditive(b)) return false;
        // Both sides must be numbers or both time values, so DATE compares with a date literal but
        // not with a plain number.
        if (a.cat != b.cat || a.cat == kCond) return false;
        out = MakeOp(CompareCode(compare), a.node, b.node);
    } else {
        out = a;
    }
    return true;
}

bool Compiler::ParseAdditive(Val& out) {
    if (!ParseTerm(out)) return false;
    for (;;) {
        int32_t t = Peek().token;
        if (t != '+' && t != '-') return true;
        ++next_;
        Val b;
        if (out.cat != kExpr || !ParseTerm(b) || b.cat != kExpr) return false;
        // The result becomes the left side of the next round, so 8 - 3 - 2 is (8 - 3) - 2 = 3.
        out = MakeOp(t == '+' ? op::Add : op::Sub, out.node, b.node);
    }
}

bool Compiler::ParseTerm(Val& out) {
    if (!ParsePower(out)) return false;
    for (;;) {
        int32_t t = Peek().token;
        if (t != '*' && t != '/') return true;
        ++next_;
        Val b;
        if (out.cat != kExpr || !ParsePower(b) || b.cat != kExpr) return false;
        out = MakeOp(t == '*' ? op::Mul : op::Div, out.node, b.node);
    }
}

bool Compiler::ParsePower(Val& out) {
    if (!ParsePostfix(out)) return false;
    while (Peek().token == '^') {
        ++next_;
        Val b;
        if (out.cat != kExpr || !ParsePostfix(b) || b.cat != kExpr) return false;
        // Powers also group from the left: 2^3^2 is (2^3)^2 = 64, not 512. A sign scanned with its
        // number binds tighter still, so -2^2 is the square of -2.
        out = MakeOp(op::Pow, out.node, b.node);
    }
    return true;
}

bool Compiler::ParsePostfix(Val& out) {
    if (!ParsePrimary(out)) return false;
    while (Peek().token == '[') {
        ++next_;
        Val sub;
        if (out.cat != kExpr || !Expect(kExpr, sub) || !Accept(']')) return false;
        // The subscript is the left child: its items come first.
        out = MakeOp(op::Subscript, sub.node, out.node);
    }
    return true;
}

bool Compiler::ParsePrimary(Val& out) {
    Tok t = Take();
    // The default category. Branches that set only the node rely on it, and those that yield a
    // condition or a time value replace it.
    out.cat = kExpr;
    switch (t.token) {
        case '(':
            if (!ParseCompare(out) || !Accept(')')) return false;
            break;
        case tName:
            out.node = Make(kRef, t.code);
            break;
        case tNumber:
            out.node = MakeNumber(kNumber, t.number);
            break;
        case tBirthday:
            out.node = Make(kBirthday, 0);
            break;
        case tTime:
            out.node = Make(kTime, 0);
            out.cat = kTimeVal;
            break;
        case tDate:
            out.node = Make(kDate, 0);
            out.cat = kTimeVal;
            break;
        case tDatetime:
            out.node = MakeNumber(kLiteral, t.number);
            out.cat = kTimeVal;
            break;
        case tDayset:
            out.node = Make(kDayTest, t.code);
            // Tells a day set written between # signs from the keyword tests below, which use the
            // same kind of item.
            nodes_[out.node].item.literal = 1;
            out.cat = kCond;
            break;
        case tIsSunday: case tIsMonday: case tIsTuesday: case tIsWednesday: case tIsThursday:
        case tIsFriday: case tIsSaturday: case tIsHoliday: case tIsWeekend: case tIsWeekday: {
            int16_t mask = t.token == tIsSunday ? day::Sunday : t.token == tIsMonday ? day::Monday
                         : t.token == tIsTuesday ? day::Tuesday : t.token == tIsWednesday ? day::Wednesday
                         : t.token == tIsThursday ? day::Thursday : t.token == tIsFriday ? day::Friday
                         : t.token == tIsSaturday ? day::Saturday : t.token == tIsHoliday ? day::Holiday
                         : t.token == tIsWeekend ? day::Weekend : day::Weekday;
            out.node = Make(kDayTest, mask);
            out.cat = kCond;
            break;
        }
        case tNot: {
            Val c;
            if (!Accept('(') || !Expect(kCond, c) || !Accept(')')) return false;
            out = MakeOp(op::Not, c.node);
            break;
        }
        case tAnd: case tOr: {
            Val a, b;
            if (!Accept('(') || !Expect(kCond, a) || !Accept(',') || !Expect(kCond, b) || !Accept(')')) return false;
            out = MakeOp(t.token == tAnd ? op::And : op::Or, a.node, b.node);
            break;
        }
        case tIsMissing: {
            Val a;
            if (!Accept('(') || !Expect(kExpr, a) || !Accept(')')) return false;
            out = MakeOp(op::IsMissing, a.node);
            break;
        }
        case tIf: {
            Val c, a, b;
            if (!Accept('(') || !Expect(kCond, c) || !Accept(',') || !Expect(kExpr, a) || !Accept(',') ||
                !Expect(kExpr, b) || !Accept(')'))
                return false;
            // A node has two children and IF has three arguments, so a pair node holds both
            // values. In the items the two values come first, then the condition, then the
            // operator.
            int32_t pair = Make(kOperator, op::IfPair, a.node, b.node);
            out = MakeOp(op::If, pair, c.node);
            break;
        }
        case tSum: case tSumi: case tAvg: case tAvgi: case tAvgz: case tMin: case tMini: case tMax: case tMaxi: {
            const AggInfo& f = *AggregateByWord(WordOf(t.token));
            if (!Accept('(')) return false;
            // The star form has no argument list, so it becomes one plain operator item instead of
            // an aggregate with its marker.
            if (Accept('*')) {
                if (!Accept(')')) return false;
                out.node = Make(kOperator, f.star);
                break;
            }
            Val a;
            if (!Expect(kExpr, a)) return false;
            int32_t args = a.node;
            while (Accept(',')) {
                if (!Expect(kExpr, a)) return false;
                // Each further argument hangs the list so far on the left, so the arguments keep
                // the order of the text.
                args = Make(kOperator, op::List, args, a.node);
            }
            if (!Accept(')')) return false;
            out.node = Make(kAggregate, f.list, args);
            break;
        }
        case tSumic: {
            Val a;
            if (!Accept('(') || !Expect(kExpr, a)) return false;
            int32_t args = a.node;
            while (Accept(',')) {
                if (!Expect(kExpr, a)) return false;
                args = Make(kOperator, op::SumicList, args, a.node);
            }
            if (!Accept(')')) return false;
            out.node = Make(kAggregate, agg::SumIC, args);
            break;
        }
        case tSqrt: case tIlen: case tIlens: {
            Val a;
            if (!Accept('(') || !Expect(kExpr, a) || !Accept(')')) return false;
            out = MakeOp(t.token == tSqrt ? op::Sqrt : t.token == tIlen ? op::Ilen : op::Ilens, a.node);
            break;
        }
        case tCvtilen: {
            Val n, a;
            if (!Accept('(') || !Expect(kExpr, n) || !Accept(',')) return false;
            // The second argument is the bare word of an aggregate, taken as a token and not
            // parsed as a value. Aggregates with a negative conversion code cannot be used here.
            const AggInfo* method = AggregateByWord(WordOf(Take().token));
            if (!method || method->convert < 0) return false;
            if (!Accept(',') || !Expect(kExpr, a) || !Accept(')')) return false;
            // The operands are swapped against the text: the value comes first in the items and
            // the length after it.
            out = MakeOp(method->convert, a.node, n.node);
            break;
        }
        case tSumpeak: {
            Val a, c, t1, t2;
            if (!Accept('(') || !Expect(kExpr, a) || !Accept(',') || !Expect(kCond, c) || !Accept(',') ||
                !Expect(kTimeVal, t1) || !Accept(',') || !Expect(kTimeVal, t2) || !Accept(')'))
                return false;
            // Four arguments are folded into nested pairs. The items come out as value, start
            // time, end time, condition and operator, although the text puts the condition before
            // the times.
            int32_t window = Make(kOperator, op::Window, t1.node, t2.node);
            int32_t pair = Make(kOperator, op::PeakPair, window, c.node);
            out = MakeOp(op::SumPeak, a.node, pair);
            break;
        }
        case tPf: {
            Val a, b;
            if (!Accept('(') || !Expect(kExpr, a) || !Accept(',') || !Expect(kExpr, b) || !Accept(')')) return false;
            out = MakeOp(op::Pf, a.node, b.node);
            break;
        }
        default:
            // There is no sign operator for values, so -A ends here while -5 is scanned as a
            // number.
            return false;  // BADNAME, a stray token or the end
    }
    return true;
}

// Structural operators exist in the tree only to hold more than two children together. They are
// neither counted nor emitted.
bool Structural(const TK_EXPR_ITEM& it) {
    return it.kind == kOperator && OperatorInfo(it.value.code).kernel == Kernel::Structural;
}

void Compiler::Count(int32_t n, size_t& count) const {
    if (n < 0) return;
    const Node& node = nodes_[n];
    // An aggregate takes two items, the marker before its arguments and the aggregate after them.
    // The count must follow the same rules as Emit, though it only sizes the reservation.
    count += node.item.kind == kAggregate ? 2 : Structural(node.item) ? 0 : 1;
    Count(node.left, count);
    Count(node.right, count);
}

// Writes children before their operator, left before right. An aggregate also puts a marker ahead
// of its arguments, so its items are enclosed on both sides.
void Compiler::Emit(int32_t n, std::vector<TK_EXPR_ITEM>& items) const {
    if (n < 0) return;
    const Node& node = nodes_[n];
    if (node.item.kind == kAggregate) {
        TK_EXPR_ITEM marker{};
        marker.kind = kAggregate;
        marker.value.code = node.item.value.code == op::SumicList ? int16_t{op::SumicList} : int16_t{agg::Marker};
        items.push_back(marker);
    }
    Emit(node.left, items);
    Emit(node.right, items);
    if (!Structural(node.item)) items.push_back(node.item);
}

// Returns 1 on failure, 0 on success and 2 on success when a calendar word was scanned. The items
// are touched only after the parse has succeeded, so a failure leaves the caller's old ones in
// place.
int32_t Compiler::Run(std::vector<TK_EXPR_ITEM>& items) {
    if (length_ > kMaxText) return 1;
    Val root;
    // The whole text must be one value: anything left over fails, and so does a bare condition
    // such as #MWF#, which is valid only as an argument.
    if (!ParseCompare(root) || root.cat != kExpr || Peek().token != tEnd || broken_) return 1;
    size_t count = 0;
    Count(root.node, count);
    items.clear();
    items.reserve(count);
    Emit(root.node, items);
    for (auto& it : items) it.left.node = nullptr, it.right = nullptr;
    // The first item carries the number of items. This has to follow the loop above, which resets
    // the links of each item, the first included.
    items[0].left.count = static_cast<int32_t>(items.size());
    return calendar_ ? 2 : 0;
}

}  // namespace

// A null text fails like a malformed one. The compiler keeps a reference to the set and a pointer
// to the text, and both are needed only during this call.
int32_t Compile(Set& set, const char* text, std::vector<TK_EXPR_ITEM>& items) {
    if (!text) return 1;
    Compiler c(set, text);
    return c.Run(items);
}

}  // namespace tkexpr
