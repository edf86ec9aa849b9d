/*
 * Turns a field, an operation code and a value into a database condition, and carries lists of
 * such rules to and from the settings store. KindOf decides both the phrases OperationsFor offers
 * and the type BoundValue converts a value to. Values stay as entered until SQLComparison runs, so
 * a bad one surfaces there as an exception, while ReadRules reports its own failures by return
 * value and error text. LoadStoredRules feeds ReadRules, and SaveRules writes what RuleTexts
 * builds. The operation codes are shared by the phrase lists, SQLComparison and the stored texts,
 * so they must change together.
 */
#include "app/download/OdbcRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace odbcdl {

namespace {

constexpr long NoField = 50000;
constexpr long TypeMismatch = 13;
constexpr long BadArgument = 5;
constexpr const char* RulesSection = "ODBCRules";

bool IsDateType(int32_t t) { return t == daotype::Date || t == daotype::Time || t == daotype::TimeStamp; }

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

[[noreturn]] void Mismatch(const clsODBCField& f, const std::string& value, const char* what) {
    throw RuntimeError(TypeMismatch, "The value '" + value + "' of the rule on '" + f.Name + "' is not " + what + ".");
}

// A number as the rule's box shows it: "." decimals, "," grouping, negatives
// also in parentheses.
bool ReadNumber(std::string text, double& out) {
    // "(1,250.5)" loses its parentheses, then its comma, is parsed as 1250.5 and returned as
    // -1250.5. The result counts only when true is returned, since a refused text such as "12abc"
    // may already have written to out.
    text = Trim(text);
    bool negative = false;
    if (text.size() > 2 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = text.substr(1, text.size() - 2);
    }
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    // from_chars takes a leading minus but not a plus.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Parsing must use up the whole text, and the finite test turns away "inf" and "nan", which
    // from_chars accepts.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return false;
    if (negative) out = -out;
    return true;
}

// ISO 8601 first, then the old locale form.
bool ReadDate(const Variant& v, double& out) {
    if (v.Type() == vtDate) {
        out = v.ToDate();
        return true;
    }
    const std::string text = Trim(v.ToString());
    return dao::ReadStoredDate(text, out) || modDate::ReadStoredDate(text, out, modDate::BadIsoDate::Fails);
}

// A time of midnight is dropped, so a date without a time is stored as the date alone.
std::string DateText(double d) { return oledate::TimePart(d) == 0 ? oledate::IsoDate(d) : oledate::IsoDateTime(d); }

// The value bound for a comparison (operations 0-5 and 12).
Variant BoundValue(const clsODBCField& f, const Variant& value) {
    const std::string text = value.ToString();
    if (f.IsLookup) {
        double n = 0;
        // An ID already held as an integer skips the text parsing. Otherwise "7" and "7.0" both
        // give 7, while "7.5" raises error 13.
        if (value.Type() == vtLong || value.Type() == vtInteger) return Variant(value.ToInt32());
        if (!ReadNumber(text, n) || n != std::floor(n)) Mismatch(f, text, "an ID");
        return Variant(static_cast<int32_t>(n));
    }
    switch (KindOf(f)) {
    case FieldKind::Boolean:
        // The phrases offered for this kind have codes 13 to 15 and bind no value. This case
        // serves a rule still at operation 0, as SetODBCField leaves it.
        return Variant(value.ToBool());
    case FieldKind::Numeric: {
        double n = 0;
        if (!ReadNumber(text, n)) Mismatch(f, text, "a number");
        return Variant(n);
    }
    case FieldKind::Date: {
        double d = 0;
        if (!ReadDate(value, d)) Mismatch(f, text, "a date");
        return Variant::Date(d);
    }
    default:
        return Variant(text);
    }
}

}  // namespace

FieldKind KindOf(const clsODBCField& f) {
    // Being a lookup outranks the column's type: a lookup on a numeric column is compared by ID
    // and gets no "greater than" phrases.
    if (f.IsLookup) return FieldKind::Lookup;
    switch (f.FieldType) {
    case daotype::Boolean:
        return FieldKind::Boolean;
    case daotype::Integer:
    case daotype::Long:
    case daotype::Single:
    case daotype::Double:
    case daotype::Numeric:
    case daotype::Float:
        return FieldKind::Numeric;
    case daotype::Date:
    case daotype::Time:
    case daotype::TimeStamp:
        return FieldKind::Date;
    case daotype::Text:
        return FieldKind::Text;
    default:
        return FieldKind::Other;
    }
}

std::vector<std::pair<std::string, int32_t>> OperationsFor(const clsODBCField& field) {
    switch (KindOf(field)) {
    case FieldKind::Lookup:
        return {{"is", 0}, {"is not", 1}, {"is missing", 15}};
    case FieldKind::Numeric:
        return {{"equals", 0},
                {"does not equal", 1},
                {"is greater than", 2},
                {"is greater than or equal to", 3},
                {"is less than", 4},
                {"is less than or equal to", 5},
                {"is missing", 15}};
    case FieldKind::Date:
        return {{"is equal to", 0}, {"is not equal to", 1},      {"is after", 2}, {"is after or equal to", 3},
                {"is before", 4},   {"is before or equal to", 5}, {"is missing", 15}};
    case FieldKind::Text:
        return {{"is", 0},
                {"is not", 1},
                {"begins with", 6},
                {"does not begin with", 7},
                {"ends with", 8},
                {"does not end with", 9},
                {"contains", 10},
                {"does not contain", 11},
                {"is like", 12},
                {"is missing", 15}};
    case FieldKind::Other:
        return {{"is", 0}, {"is not", 1}, {"is like", 12}, {"is missing", 15}};
    case FieldKind::Boolean:
        return {{"is true", 13}, {"is false", 14}, {"is missing", 15}};
    }
    return {};
}

Variant DefaultComparisonValue(const clsODBCField& f) {
    if (f.IsLookup) return Variant(int32_t{1});
    switch (f.FieldType) {
    case daotype::Boolean:
        return Variant(true);
    case daotype::Integer:
    case daotype::Long:
    case daotype::Single:
    case daotype::Double:
        return Variant(int16_t{0});
    default:
        // The day is fixed when the rule is made; StoredValue then writes that date out, so a
        // saved rule does not move on with the calendar.
        if (IsDateType(f.FieldType)) return Variant::Date(modDate::Today());
        return Variant(std::string());
    }
}

// The field is copied, so the rule does not depend on the catalogue staying alive. Operation and
// value are reset, so callers must set theirs after this call.
void clsODBCRule::SetODBCField(const clsODBCField& field) {
    field_ = field;
    Operation = 0;
    ComparisonValue = DefaultComparisonValue(field);
}

std::string clsODBCRule::StoredValue() const {
    double d = 0;
    // A date that cannot be read falls through and is stored as the text it was, rather than
    // raising an error here.
    if (field_ && IsDateType(field_->FieldType) && ReadDate(ComparisonValue, d)) return DateText(d);
    return ComparisonValue.ToString();
}

BoundSql clsODBCRule::SQLComparison() const {
    if (!field_) throw RuntimeError(NoField, "The rule has no field.");
    const clsODBCField& f = *field_;
    const std::string& F = f.Column;
    const std::string& Fshown = f.FieldName;
    // The text form quotes as the database's dialect writes literals.
    const std::string t = StoredValue();
    // With quote false the text comes back bare, because the Like forms put their own quotes
    // around value and wildcards together. A date shows as #2024-03-01# in mode 0 and as
    // '2024-03-01' in the others.
    auto shown = [&](bool quote) {
        if (IsDateType(f.FieldType)) return SQLQueryMode == 0 ? "#" + t + "#" : "'" + t + "'";
        if (f.FieldType == daotype::Text && quote) return "'" + t + "'";
        return t;
    };
    static const char* const compare[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
    BoundSql c;
    // The code itself indexes the operator table, so this range test also guards the array.
    // Operation 3 on a numeric field with the value "1,200" gives "(column >= ?)" with 1200 bound,
    // while the shown text keeps "1,200".
    if (Operation >= 0 && Operation <= 5) {
        c.sql = "(" + F + compare[Operation] + "?)";
        c.params.push_back(BoundValue(f, ComparisonValue));
        c.text = "(" + Fshown + compare[Operation] + shown(true) + ")";
        return c;
    }
    const std::string v = ComparisonValue.ToString();
    // The wildcards travel inside the parameter, not in the statement. Operation 7 with "No" gives
    // "(NOT (column Like ?))" bound to "No%". In codes 6 to 11 the odd one of each pair is the
    // negated form.
    auto like = [&](bool negate, const std::string& before, const std::string& after) {
        const std::string open = negate ? "(NOT (" : "(";
        const std::string close = negate ? "))" : ")";
        c.sql = open + F + " Like ?" + close;
        c.params.push_back(Variant(before + v + after));
        c.text = open + Fshown + " Like '" + before + shown(false) + after + "'" + close;
    };
    switch (Operation) {
    case 6:
    case 7:
        like(Operation == 7, "", "%");
        break;
    case 8:
    case 9:
        like(Operation == 9, "%", "");
        break;
    case 10:
    case 11:
        like(Operation == 11, "%", "%");
        break;
    case 12:
        // No wildcard is added here: the value is the whole pattern, so the user writes the
        // wildcards.
        c.sql = "(" + F + " Like ?)";
        c.params.push_back(Variant(v));
        c.text = "(" + Fshown + " Like " + shown(true) + ")";
        break;
    case 13:
    case 14: {
        const std::string tail = Operation == 13 ? " Is True)" : " Is False)";
        c.sql = "(" + F + tail;
        c.text = "(" + Fshown + tail;
        break;
    }
    case 15:
        c.sql = "(" + F + " Is Null)";
        c.text = "(" + Fshown + " Is Null)";
        break;
    // ReadRules accepts any whole number as a code, so a stored 99 arrives here and leaves sql
    // empty. A caller that joins conditions must allow for that.
    default:
        break;
    }
    return c;
}

bool ReadRules(const std::vector<StoredRule>& stored, const FieldCatalogue& catalogue, int32_t sqlQueryMode,
               std::vector<clsODBCRule>& rules, std::string& error) {
    rules.clear();
    // The store lists values by name ("Item10" before "Item2"); the rules go
    // in the order they were written.
    auto number = [](const std::string& name) {
        long n = -1;
        if (name.size() > 4 && name.compare(0, 4, "Item") == 0) {
            const auto [end, ec] = std::from_chars(name.data() + 4, name.data() + name.size(), n);
            if (ec != std::errc() || end != name.data() + name.size()) n = -1;
        }
        // Names that are not "Item" followed by a plain number sort last, and the stable sort
        // keeps them in the store's order.
        return n < 0 ? std::numeric_limits<long>::max() : n;
    };
    std::vector<StoredRule> ordered = stored;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const StoredRule& a, const StoredRule& b) { return number(a.name) < number(b.name); });
    for (const StoredRule& s : ordered) {
        // Only the first two commas separate, so a value holding commas stays whole.
        const auto c1 = s.value.find(',');
        // The test keeps a missing first comma from wrapping round to position 0. "12,10,Smith,
        // Jones" splits into field 12, operation 10 and the value "Smith, Jones".
        const auto c2 = c1 == std::string::npos ? c1 : s.value.find(',', c1 + 1);
        // An entry with fewer than two commas is passed over silently, whereas an unknown field or
        // a bad operation ends the reading.
        if (c2 == std::string::npos) continue;
        const clsODBCField* field = catalogue.Find(Trim(s.value.substr(0, c1)));
        if (!field) {
            error = RuntimeError::StandardDescription(BadArgument);
            return false;
        }
        const std::string op = Trim(s.value.substr(c1 + 1, c2 - c1 - 1));
        int32_t code = 0;
        const auto [end, ec] = std::from_chars(op.data(), op.data() + op.size(), code);
        if (op.empty() || ec != std::errc() || end != op.data() + op.size()) {
            error = RuntimeError::StandardDescription(TypeMismatch);
            return false;
        }
        clsODBCRule rule;
        // This comes first because it resets the operation and value set below.
        rule.SetODBCField(*field);
        rule.Operation = code;
        // The value is kept as trimmed text and not checked against the field's kind, so an
        // unsuitable one is noticed only in SQLComparison.
        rule.ComparisonValue = Variant(Trim(s.value.substr(c2 + 1)));
        rule.SQLQueryMode = sqlQueryMode;
        rules.push_back(std::move(rule));
    }
    // Also reached when every stored entry was passed over, so success always leaves at least one
    // rule.
    if (rules.empty()) {
        if (catalogue.Empty()) {
            error = RuntimeError::StandardDescription(BadArgument);
            return false;
        }
        clsODBCRule rule;
        rule.SetODBCField(catalogue.Entries().front());
        rule.SQLQueryMode = sqlQueryMode;
        rules.push_back(std::move(rule));
    }
    return true;
}

std::vector<std::string> RuleTexts(const std::vector<clsODBCRule>& rules) {
    std::vector<std::string> texts;
    for (const clsODBCRule& r : rules) {
        if (!r.ODBCField()) throw RuntimeError(NoField, "The rule has no field.");
        // The ID and operation hold no commas, so ReadRules can split the text again whatever the
        // value contains.
        texts.push_back(std::to_string(r.ODBCField()->ID) + "," + std::to_string(r.Operation) + "," + r.StoredValue());
    }
    return texts;
}

std::vector<StoredRule> LoadStoredRules() {
    std::vector<StoredRule> stored;
    const CollectionRef section = modRegistry::GetRegSection("", RulesSection);
    // The section counts from 1. The key is kept with the value because ReadRules sorts by it.
    for (long i = 1; i <= section->Count(); ++i)
        stored.push_back({section->KeyAt(i), section->Item(i).ToString()});
    return stored;
}

bool SaveRules(const std::vector<clsODBCRule>& rules) {
    auto items = std::make_shared<Collection>();
    // All texts are built before the store is touched, so a rule without a field throws while the
    // saved section is still as it was.
    for (const std::string& t : RuleTexts(rules)) items->Add(Variant(t));
    return modRegistry::SaveRegSection("", RulesSection, items);
}

}  // namespace odbcdl
