/*
 * Moves settings between the registry and the running program through a list of rows, each pairing
 * a key with a getter, a setter and a default. Rows are added by chained calls; Load, Save and
 * Reset then walk them in that order, passing each row's work to modCommand::Quietly. Values are
 * stored as text, which storedText produces and Read turns back and checks.
 */
#include "app/core/SettingsTable.h"

#include <algorithm>

#include "app/core/modCommand.h"
#include "app/core/modRegistry.h"

namespace settingstable {

bool ParseBool(const std::string& text, bool defaultValue) {
    try {
        return Variant(text).ToBool();
    } catch (const RuntimeError&) {
        return defaultValue;
    }
}

int32_t ParseInt(const std::string& text, int32_t defaultValue, int32_t minValue, int32_t maxValue) {
    double d = 0;
    // The d != d test catches NaN, which would pass both range comparisons below and reach the
    // cast.
    if (!ParseNumber(text, d) || d != d) return defaultValue;
    d = RoundHalfEven(d);
    // Clamping happens while the value is still a double, so 3000000000 gives maxValue instead of
    // overflowing the cast.
    if (d < minValue) return minValue;
    if (d > maxValue) return maxValue;
    return static_cast<int32_t>(d);
}

namespace {

// The text a value is stored as: "True"/"False", decimal numbers, texts as they are.
std::string storedText(const Row& row, const Variant& v) {
    switch (row.kind) {
    case Kind::Bool: return v.ToBool() ? "True" : "False";
    case Kind::Int: return std::to_string(v.ToInt32());
    case Kind::Text: break;
    }
    return v.ToString();
}

}  // namespace

Table& Table::add(Row row) {
    rows_.push_back(std::move(row));
    return *this;
}

Table& Table::Bool(std::string key, bool defaultValue, std::function<bool()> get, std::function<void(bool)> set) {
    Row r;
    r.key = std::move(key);
    r.kind = Kind::Bool;
    r.defaultValue = Variant(defaultValue);
    r.get = [get = std::move(get)] { return Variant(get()); };
    r.set = [set = std::move(set)](const Variant& v) { set(v.ToBool()); };
    return add(std::move(r));
}

Table& Table::Int(std::string key, int32_t defaultValue, int32_t min, int32_t max, std::function<int32_t()> get,
                  std::function<void(int32_t)> set) {
    Row r;
    r.key = std::move(key);
    r.kind = Kind::Int;
    r.defaultValue = Variant(defaultValue);
    r.min = min;
    r.max = max;
    r.get = [get = std::move(get)] { return Variant(get()); };
    r.set = [set = std::move(set)](const Variant& v) { set(v.ToInt32()); };
    return add(std::move(r));
}

Table& Table::Text(std::string key, std::string defaultValue, std::function<std::string()> get,
                   std::function<void(const std::string&)> set) {
    Row r;
    r.key = std::move(key);
    r.kind = Kind::Text;
    r.defaultValue = Variant(std::move(defaultValue));
    r.get = [get = std::move(get)] { return Variant(get()); };
    r.set = [set = std::move(set)](const Variant& v) { set(v.ToString()); };
    return add(std::move(r));
}

Table& Table::OneOf(std::vector<int32_t> allowed) {
    // Applies to the row added last, so it must directly follow that row in the chain; on an empty
    // table it does nothing.
    if (!rows_.empty()) rows_.back().allowed = std::move(allowed);
    return *this;
}

Table& Table::LoadsApart() {
    if (!rows_.empty()) rows_.back().loadWithTable = false;
    return *this;
}

const Row* Table::Find(const std::string& key) const {
    // With duplicate keys the first row wins. The pointer refers into rows_, so adding another row
    // can invalidate it.
    for (const Row& r : rows_)
        if (r.key == key) return &r;
    return nullptr;
}

std::vector<std::string> Table::Keys() const {
    std::vector<std::string> out;
    for (const Row& r : rows_) out.push_back(r.key);
    return out;
}

Variant Table::Read(const Row& row) const {
    // The default takes the same text form as a stored value, so a missing key goes through the
    // same parsing.
    const std::string fallback = storedText(row, row.defaultValue);
    const std::string text = modRegistry::GetRegSetting("", section_, row.key, fallback);
    switch (row.kind) {
    case Kind::Bool: return Variant(ParseBool(text, row.defaultValue.ToBool()));
    case Kind::Int: {
        const int32_t def = row.defaultValue.ToInt32();
        int32_t v = ParseInt(text, def, row.min, row.max);
        // Runs after clamping: with range 0 to 10 and allowed values 0, 5 and 10, a stored 99
        // becomes 10 and is kept, while 7 gives the default.
        if (!row.allowed.empty() && std::find(row.allowed.begin(), row.allowed.end(), v) == row.allowed.end())
            v = def;
        return Variant(v);
    }
    case Kind::Text: break;
    }
    return Variant(text);
}

void Table::Load() const {
    for (const Row& r : rows_)
        if (r.loadWithTable) modCommand::Quietly(section_ + "\\" + r.key, [&] { r.set(Read(r)); });
}

void Table::Save() const {
    for (const Row& r : rows_)
        modCommand::Quietly(section_ + "\\" + r.key, [&] {
            // The live value is written without a range check; the limits apply when Read next
            // loads it.
            modRegistry::SaveRegSetting("", section_, r.key, Variant(storedText(r, r.get())));
        });
}

void Table::Reset() const {
    // Hands the defaults to the setters and writes nothing to the registry itself, so the stored
    // texts stay until Save.
    for (const Row& r : rows_) modCommand::Quietly(section_ + "\\" + r.key, [&] { r.set(r.defaultValue); });
}

}  // namespace settingstable
