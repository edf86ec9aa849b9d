// The system user classes' departures: the user's row keyed by entity id or
// name, its password check, and the preferences whose rows make one item.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/Privileges.gen.h"
#include "dataobjects/entities/RowStatements.h"
#include "dataobjects/entities/SystemUsers.gen.h"
#include "platform/oleaut/OleDate.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

// The text columns of the tables hold this many characters.
constexpr size_t kTextColumnWidth = 255;
using UserColumns = SystemUserRecordColumns;
constexpr unsigned short kUserColumns = UserColumns::kCount, kEntityIdColumn = UserColumns::entityid,
                         kUserNameColumn = UserColumns::username, kUserPassColumn = UserColumns::userpass,
                         kClearTextColumn = UserColumns::is_cleartext;
constexpr auto kFailedCheckTime = std::chrono::milliseconds(2000);

void SleepUntil(std::chrono::steady_clock::time_point deadline) { std::this_thread::sleep_until(deadline); }
std::atomic<SystemUser::WaitUntil> waitUntil{&SleepUntil};

// Compares without stopping at the first difference, so the time taken says
// nothing about how much of a password was right.
bool SameText(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

std::string TextOf(const Variant& v) { return VariantToString(v).value_or(std::string()); }

// A stored value as text: numbers as they read, dates in ISO form, so that a
// value read typed saves as it was.
std::string ValueText(const Variant& v) {
    if (std::optional<std::string> text = VariantToString(v)) return *text;
    if (v.IsEmpty() || v.IsNull()) return {};
    try {
        if (v.Type() != vtDate) return v.ToString();
        const double d = v.ToDouble();
        return d == static_cast<double>(static_cast<long long>(d)) ? oledate::IsoDate(d) : oledate::IsoDateTime(d);
    } catch (const RuntimeError&) {
        return {};
    }
}

// A name or password that fits its column, or nullopt.
std::optional<std::string> FittingText(const Variant& v) {
    std::string text = TextOf(v);
    if (text.size() > kTextColumnWidth) return std::nullopt;
    return text;
}

}  // namespace

// ---- SystemUser

void SystemUser::SetWaitUntil(WaitUntil wait) { waitUntil = wait ? wait : &SleepUntil; }

std::unique_ptr<TableCursorBase> SystemUser::OpenCursor(int mode, bool* found) {
    *found = false;
    name_ = TextOf(Id());
    if (Uid() == -1 && name_.empty()) return nullptr;
    std::unique_ptr<SystemUserRecord> table = OpenTableRecord<SystemUserRecord>(*this, mode);
    if (!table) return nullptr;
    if (Uid() == -1)
        *found = TableFindWhere(*table, "username = ?", {name_}) != 0;
    else
        *found = TableFindByColumns(*table, {{kEntityIdColumn, Uid()}}) != 0;
    return std::make_unique<TableCursor<SystemUserRecord>>(std::move(table));
}

// The UID is the entity id (column 5); every column goes as it stands, the
// user type only where the database's version has it (Null when loaded below).
HRESULT SystemUser::Transfer(TableCursorBase* cursor, bool save) {
    auto* typed = dynamic_cast<TableCursor<SystemUserRecord>*>(cursor);
    SystemUserRecord* table = typed ? typed->typed() : nullptr;
    if (!table) return DBO_E_FAIL;
    const unsigned short count = std::min<unsigned short>(table->DeclaredCount(), kUserColumns);
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), count, save);
    if (save || com::Failed(hr)) return hr;
    for (unsigned short i = count; i < kUserColumns; ++i) Columns()[i] = Variant::Null();
    SetUid(VariantToLong(Columns()[kEntityIdColumn], -1));
    if (privileges_) privileges_->SetParentKey(Uid());
    SetLoaded(true);
    return com::S_OK;
}

HRESULT SystemUser::get_UserName(Variant* out) { return GetField(Columns()[kUserNameColumn], out); }

HRESULT SystemUser::put_UserName(const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!FittingText(value)) return SetLastResult(*this, DBO_E_BADVALUE);
    return PutField(Columns()[kUserNameColumn], value, vtEmpty);
}

// The stored password or digest never leaves the library: it reads as "".
HRESULT SystemUser::get_UserPass(Variant* out) {
    const HRESULT hr = GetField(Variant(), out);
    if (out && com::Succeeded(hr)) *out = Variant(std::string());
    return hr;
}

// "" (what the getter hands out) or nothing keeps the stored password, so a
// client that writes back every property it read cannot wipe it; Null
// clears it on purpose (a user without one admits nobody).
HRESULT SystemUser::put_UserPass(const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    const Variant& v = VariantTarget(value);
    if (v.IsEmpty() || (v.IsString() && v.RawString().empty())) {
        const Variant kept = Columns()[kUserPassColumn];
        return PutField(Columns()[kUserPassColumn], kept, vtEmpty);
    }
    if (!v.IsNull() && !FittingText(v)) return SetLastResult(*this, DBO_E_BADVALUE);
    return PutField(Columns()[kUserPassColumn], v, vtEmpty);
}

HRESULT SystemUser::get_RightsID(Variant* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    return SetLastResult(*this, com::E_NOTIMPL);
}

HRESULT SystemUser::put_RightsID(const Variant&) {
    if (!Linked()) return DBO_E_NOTSET;
    return SetLastResult(*this, com::E_NOTIMPL);
}

// Right: S_OK. Every failure with a row loaded answers no sooner than 2 s
// after the call began, so failures cannot be tried quickly or told apart by
// their time.
HRESULT SystemUser::AuthenticatePassword(const Variant& cleartext) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    const auto deadline = std::chrono::steady_clock::now() + kFailedCheckTime;
    auto fail = [&](HRESULT hr) {
        waitUntil.load()(deadline);
        return SetLastResult(*this, hr);
    };
    // Reached by id or by a walk, the user goes by its row's name.
    const std::string name = name_.empty() ? TextOf(Columns()[kUserNameColumn]) : name_;
    const std::optional<std::string> typed = FittingText(cleartext);
    if (name.size() > kTextColumnWidth || !typed) return fail(DBO_E_BADVALUE);
    // A user without a stored password (a group row, a half-made user) lets
    // nobody in. A stored empty password is compared like any other: an
    // empty typed one matches it in clear text, and so does the digest of an
    // empty password; a password that was set never matches an empty one.
    const Variant& stored = Columns()[kUserPassColumn];
    if (stored.IsNull() || stored.IsEmpty()) return fail(DBO_E_AUTHENTICATIONFAILED);
    // Anything but 0, NULL or a value that does not read included, is clear text.
    const bool clear = VariantArgToLong(Columns()[kClearTextColumn]) != 0;
    std::string expected;
    if (clear) {
        expected = *typed;
    } else {
        char digest[16] = {};
        if (!tk_password_digest(0, name.c_str(), typed->c_str(), digest)) return fail(DBO_E_FAIL);
        expected = digest;
    }
    if (!SameText(TextOf(Columns()[kUserPassColumn]), expected)) return fail(DBO_E_AUTHENTICATIONFAILED);
    return SetLastResult(*this, com::S_OK);
}

// ---- preferences

namespace {

using PrefColumns = SystemUserPreferencesRecordColumns;
constexpr unsigned short kPrefSuid = PrefColumns::SUID, kPrefApp = PrefColumns::AppName, kPrefMaj = PrefColumns::MajID,
                         kPrefMin = PrefColumns::MinID, kPrefValue = PrefColumns::Value;
// The Variant of the preference's type follows those of the record's columns.
constexpr unsigned short kPrefType = PrefColumns::kCount;
constexpr const char* kPrefOrder = " order by suid, appname, majid, minid";

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

bool ContainsNoCase(const std::string& text, const char* word) {
    const size_t n = strlen(word);
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, word, n) == 0) return true;
    return false;
}

struct PrefKey {
    std::int32_t user = -1;
    std::optional<std::string> app;
    std::int16_t maj = -1;
    bool Complete() const { return user != -1 && app && maj != -1; }
};

// The key columns of the current row.
struct PrefRow {
    std::int32_t user, minId;
    std::string app;
    std::int16_t maj;
    std::string value;
};

PrefRow ReadRow(SL_TABLE& t) {
    PrefRow r{-1, 0, {}, -1, {}};
    Variant v;
    t.get(kPrefSuid, SL_C_VARIANT, &v);
    r.user = VariantToLong(v, -1);
    v = Variant();
    t.get(kPrefApp, SL_C_VARIANT, &v);
    r.app = TrimRight(TextOf(v));
    v = Variant();
    t.get(kPrefMaj, SL_C_VARIANT, &v);
    r.maj = static_cast<std::int16_t>(VariantToLong(v, -1));
    v = Variant();
    t.get(kPrefMin, SL_C_VARIANT, &v);
    r.minId = VariantToLong(v, 0);
    v = Variant();
    t.get(kPrefValue, SL_C_VARIANT, &v);
    r.value = TrimRight(TextOf(v));
    return r;
}

bool SameKey(const PrefRow& a, const PrefRow& b) {
    return a.user == b.user && a.maj == b.maj && strcasecmp(a.app.c_str(), b.app.c_str()) == 0;
}

// Selects the rows of a key, ordered; nonzero when there is one.
int FindKey(SL_TABLE& t, const PrefKey& key) {
    const std::string condition = std::string("suid = ? and appname = ? and majid = ?") + kPrefOrder;
    return TableFindWhere(t, condition.c_str(), {key.user, key.app.value_or(std::string()), key.maj});
}

// A cursor over the preference rows that steps one preference at a time and
// writes a preference's rows on update.
class PreferenceCursor final : public TableCursorBase {
public:
    // The key is the selection's (an item's whole key, or a user's) until the
    // cursor stands on a row.
    PreferenceCursor(std::unique_ptr<SystemUserPreferencesRecord> table, SL_CONNECT* connection, PrefKey key)
        : table_(std::move(table)), connection_(connection), key_(std::move(key)) {
        TakeKey();
    }

    int first() override {
        ended_ = false;
        if (!table_->first()) return 0;
        TakeKey();
        return 1;
    }
    int last() override {
        ended_ = false;
        if (!table_->last()) return 0;
        TakeKey();
        return FindKey(*table_, key_);
    }
    int next() override {
        if (ended_ || !table_->can_get()) return 0;
        const PrefRow here = ReadRow(*table_);
        while (table_->next())
            if (!SameKey(ReadRow(*table_), here)) {
                TakeKey();
                return 1;
            }
        return 0;
    }
    // A preference spans rows: there is no way back, and trying ends the walk.
    int previous() override {
        ended_ = true;
        return 0;
    }
    int eof() override { return ended_ || !table_->can_get() ? 1 : 0; }
    int change() override {
        if (!key_.Complete()) return 0;
        FindKey(*table_, key_);
        pending_.reset();
        changing_ = true;
        return 1;
    }
    int insert() override {
        key_ = PrefKey{};
        pending_.reset();
        inserting_ = true;
        return 1;
    }
    int update() override;
    int del() override;
    SL_TABLE* table() override { return table_.get(); }

    bool Writable() const { return changing_ || inserting_; }
    void SetPending(const Variant* values) { pending_ = std::vector<Variant>(values, values + 6); }

private:
    void TakeKey() {
        if (!table_->can_get()) return;
        const PrefRow r = ReadRow(*table_);
        key_ = PrefKey{r.user, r.app, r.maj};
    }
    // A table of its own for the writes, so the cursor's selection stays.
    std::unique_ptr<SystemUserPreferencesRecord> Writer() {
        auto t = std::make_unique<SystemUserPreferencesRecord>(connection_);
        if (!t->Open(1)) return nullptr;
        return t;
    }
    bool WriteRow(SystemUserPreferencesRecord& t, std::int16_t minId, const std::string& text);

    std::unique_ptr<SystemUserPreferencesRecord> table_;
    SL_CONNECT* connection_;
    PrefKey key_;
    std::optional<std::vector<Variant>> pending_;
    bool changing_ = false, inserting_ = false, ended_ = false;
};

bool PreferenceCursor::WriteRow(SystemUserPreferencesRecord& t, std::int16_t minId, const std::string& text) {
    if (text.size() > kTextColumnWidth) return false;
    const std::string& app = *key_.app;
    if (TableFindByKey(t, {key_.user, app, key_.maj, minId})) {
        // A row that reads as the text already stays as stored: a NULL, the
        // blanks a fixed-width column pads with.
        Variant stored;
        t.get(kPrefValue, SL_C_VARIANT, &stored);
        if (TrimRight(TextOf(stored)) == text) return true;
        if (!t.change(SL_EDIT_CHANGE)) return false;
    } else {
        // A changed preference gains no row for a text that is empty.
        if (changing_ && text.empty()) return true;
        if (!t.insert(0)) return false;
        const std::int32_t user = key_.user;
        const std::int16_t maj = key_.maj;
        if (!t.set(kPrefSuid, SL_C_LONG, &user) || !t.set(kPrefApp, SL_C_CHAR, app.c_str()) ||
            !t.set(kPrefMaj, SL_C_SHORT, &maj) || !t.set(kPrefMin, SL_C_SHORT, &minId))
            return false;
    }
    return t.set(kPrefValue, SL_C_CHAR, text.c_str()) && t.update();
}

int PreferenceCursor::update() {
    if (!Writable() || !pending_) return 0;
    const std::vector<Variant>& p = *pending_;
    key_ = PrefKey{VariantToLong(p[0], -1), VariantToString(p[1]), static_cast<std::int16_t>(VariantToLong(p[2], -1))};
    if (!key_.Complete() || key_.app->size() > kTextColumnWidth) return 0;
    const std::string value = ValueText(p[3]), description = TextOf(p[4]), type = TextOf(p[5]);
    std::unique_ptr<SystemUserPreferencesRecord> t = Writer();
    if (!t || !WriteRow(*t, -2, type) || !WriteRow(*t, -1, description)) return 0;
    if (type.find("Array") == std::string::npos) return WriteRow(*t, 0, value) ? 1 : 0;
    std::vector<long> elements;
    if (value.find_first_not_of(" \t") != std::string::npos) {
        size_t start = 0;
        for (;;) {
            const size_t comma = value.find(',', start);
            elements.push_back(std::atol(value.substr(start, comma - start).c_str()));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    if (!WriteRow(*t, 0, std::to_string(elements.size()))) return 0;
    for (size_t i = 0; i < elements.size(); ++i)
        if (!WriteRow(*t, static_cast<std::int16_t>(i + 1), std::to_string(elements[i]))) return 0;
    return 1;
}

int PreferenceCursor::del() {
    if (!key_.Complete()) return 0;
    std::unique_ptr<SystemUserPreferencesRecord> t = Writer();
    if (!t) return 0;
    for (int ok = FindKey(*t, key_); ok && t->can_get(); ok = t->next())
        if (!t->del()) return 0;
    return 1;
}

std::unique_ptr<TableCursorBase> OpenPreferences(const DboLink& link, int mode, bool* found, PrefKey key,
                                                 const char* condition, std::initializer_list<FindValue> values) {
    *found = false;
    if (!link.session) return nullptr;
    SL_CONNECT* connection = link.session->GetConnection(0);
    std::unique_ptr<SystemUserPreferencesRecord> table = OpenTableRecord<SystemUserPreferencesRecord>(link, mode);
    if (!table || !connection) return nullptr;
    *found = TableFindWhere(*table, (std::string(condition) + kPrefOrder).c_str(), values) != 0;
    return std::make_unique<PreferenceCursor>(std::move(table), connection, std::move(key));
}

}  // namespace

bool SystemUserPreference::SetWholeKey(const Variant& suid, const Variant& appName, const Variant& majId) {
    keyUser_ = VariantToLong(suid, -1);
    keyApp_ = VariantToString(appName);
    keyMaj_ = static_cast<std::int16_t>(VariantToLong(majId, -1));
    return keyUser_ != -1 && keyApp_ && keyMaj_ != -1;
}

std::unique_ptr<TableCursorBase> SystemUserPreference::OpenCursor(int mode, bool* found) {
    *found = false;
    const PrefKey key{keyUser_, keyApp_, keyMaj_};
    if (!key.Complete()) return nullptr;
    return OpenPreferences(*this, mode, found, key, "suid = ? and appname = ? and majid = ?",
                           {key.user, *key.app, key.maj});
}

// Load: the rows of the current preference, from its type row to its value
// (or last element); S_FALSE, keeping the earlier state, when they end early.
HRESULT SystemUserPreference::Transfer(TableCursorBase* cursor, bool save) {
    Variant* columns = Columns();
    if (save) {
        auto* prefs = dynamic_cast<PreferenceCursor*>(cursor);
        if (!prefs || !prefs->Writable()) return com::S_FALSE;
        prefs->SetPending(columns);
        return com::S_OK;
    }
    SL_TABLE* t = cursor ? cursor->table() : nullptr;
    if (!t || !t->can_get()) return DBO_E_FAIL;
    const PrefRow first = ReadRow(*t);
    SetUid(first.user);
    columns[kPrefSuid] = Variant(first.user);
    columns[kPrefApp] = Variant(first.app);
    columns[kPrefMaj] = Variant(static_cast<std::int32_t>(first.maj));
    keyUser_ = first.user;
    keyApp_ = first.app;
    keyMaj_ = first.maj;
    int flags = 0;
    long count = 0;
    std::string joined;
    bool found = false;
    for (;;) {
        const PrefRow r = ReadRow(*t);
        if (r.user != keyUser_ || r.maj != keyMaj_ || strncasecmp(r.app.c_str(), keyApp_->c_str(), keyApp_->size()) != 0)
            break;
        const bool array = flags & 8;
        if (r.minId == -2) {
            columns[kPrefType] = Variant(r.value);
            flags = 0;
            if (ContainsNoCase(r.value, "Integer")) flags = 1;
            if (ContainsNoCase(r.value, "Text")) flags = 2;
            if (ContainsNoCase(r.value, "Date")) flags = 4;
            if (ContainsNoCase(r.value, "Array")) flags |= 8;
        } else if (r.minId == -1) {
            columns[kPrefValue] = Variant(r.value);
        } else if (r.minId == 0 && !array) {
            columns[kPrefMin] = Variant(r.value);
            found = true;
            break;
        } else if (r.minId == 0) {
            count = std::atol(r.value.c_str());
            if (count == 0) {
                found = true;
                break;
            }
        } else if (r.minId > 0) {
            if (!array || r.minId > count) return com::S_FALSE;
            if (r.minId > 1) joined += ",";
            joined += r.value;
            if (r.minId == count) {
                found = true;
                break;
            }
        }
        if (!t->next()) return com::S_FALSE;
    }
    if (found) {
        if (flags & 8) {
            columns[kPrefMin] = Variant(joined);
        } else {
            const VarType type = flags & 1 ? vtLong : flags & 2 ? vtString : flags & 4 ? vtDate : vtEmpty;
            if (type != vtEmpty) try {
                    columns[kPrefMin] = columns[kPrefMin].ChangeType(type);
                } catch (const RuntimeError&) {
                    // the text stays
                }
        }
    }
    SetLoaded(found);
    return com::S_OK;
}

std::unique_ptr<TableCursorBase> SystemUserPreferences::OpenCursor(int mode, bool* found) {
    const PrefKey key{ParentKey(), std::nullopt, -1};
    if (ParentKey() == -1) return OpenPreferences(*this, mode, found, key, "1 = 1", {});
    return OpenPreferences(*this, mode, found, key, "suid = ?", {ParentKey()});
}

HRESULT SystemUserPreferences::get_ItemByWholeKey(const Variant& suid, const Variant& appName, const Variant& majId,
                                                  ISystemUserPreference** out) {
    return ItemByWholeKey<SystemUserPreference>(
        *this, out, [&](SystemUserPreference& item) { return item.SetWholeKey(suid, appName, majId); });
}

}  // namespace tessor
