#pragma once
// The database side of one engine: three connection slots (0 the main
// database, 1 the ID database, 2 the unique-id counters), connected on first
// use; the ADO connections on the same databases; table caches; the fourteen
// predefined queries; and the conversions of VARIANT arguments to C values.
//
// Slots whose connect strings name the same database share one connection,
// so a transaction over them is one transaction (a second connection would
// wait on the first's locks). The ID tables are read on the main connection,
// joined with the main tables: slot 1 names the database of slot 0, or on
// SQLite another database file, attached to the main connection (ODBC and
// ADO) as kIdSchema; its tables are then named as they are, so none of them
// may share a name with a table of the main database.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/Ado.h"
#include "platform/oleaut/Variant.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/TkFormat.h"

namespace tessor {

class EngineLog;

// ---- VARIANT arguments (a missing or unconvertible value is the default)

// What a reference refers to (through up to 8 references); other values themselves.
const Variant& VariantTarget(const Variant& v);
// I1, I2 sign-extended; UI1, UI2 zero-extended; I4, UI4 as they are; R4, R8
// plus 0.5 truncated toward zero (out of range: the default); a non-empty text
// by its leading number (atol); the default for every other type.
std::int32_t VariantToLong(const Variant& v, std::int32_t defaultValue);
// DATE and R8 as they are; other types converted to a date; else the default.
double VariantToDate(const Variant& v, double defaultValue);
// As VariantToDate, but Empty (an uninitialised VARIANT, or the column of a
// record that read no row) names no date: the default.
double VariantToGivenDate(const Variant& v, double defaultValue);
// A text's copy; nothing for any other type.
std::optional<std::string> VariantToString(const Variant& v);
// The numeric types as a double; -1.0 for every other type.
double VariantToDouble(const Variant& v);
// Non-zero numbers and true; false for every other type.
bool VariantToBool(const Variant& v);
bool VariantToBoolOrDefault(const Variant& v, bool defaultValue);
inline std::int32_t VariantArgToLong(const Variant& v) { return VariantToLong(v, -1); }
inline double VariantArgToDouble(const Variant& v) { return VariantToDouble(v); }
inline double VariantArgToDate(const Variant& v) { return VariantToDate(v, -1.0); }
inline std::optional<std::string> VariantArgToString(const Variant& v) { return VariantToString(v); }
// A column of the table's current row as a Variant; DBO_E_FAIL (and an error
// Variant in the destination) when it cannot be read.
std::int32_t ReadColumnVariant(Variant* destination, SL_TABLE* table, unsigned short column);

// Whether two connect strings name one database (driver or data source,
// server, port and database; a SQLite file by its real path).
bool SameDatabase(const std::string& a, const std::string& b);

// The fourteen predefined queries: a slot and a formatter text each.
struct PredefinedQuery {
    int slot;
    const char* sql;
};
inline constexpr int kPredefinedQueryCount = 14;
extern const PredefinedQuery kPredefinedQueries[kPredefinedQueryCount];

class DboSession {
public:
    static constexpr int kSlots = 3;
    static constexpr int kSpareCaches = 10;

    // The log receives the storage library's diagnostics and the session's own
    // messages (null: none).
    explicit DboSession(EngineLog* log = nullptr);
    ~DboSession();
    DboSession(const DboSession&) = delete;
    DboSession& operator=(const DboSession&) = delete;

    static constexpr const char* kIdSchema = "iddb";

    // 1, or 0 for a slot outside 0..2. Drops the slot's own hold on its
    // connection (the connection closes when no other slot shares it).
    int SetConnectString(int slot, const char* text);
    // Why `idString` cannot serve as the ID database beside the main one
    // (connecting the main slot to know its server); empty when it can. A
    // SQLite file must be a database holding the tables `idTables` names
    // (asked only once such a file is found).
    std::string IdDatabaseRefusal(const std::string& idString,
                                  const std::function<std::vector<std::string>()>& idTables = {});
    // Null when never put or a bad slot.
    const char* GetConnectString(int slot) const;

    // Created on first use: no windows, diagnostics to the log, no prompting.
    SL_ENVIRON* GetEnvironment();
    // Connects the slot on first use; null without a connect string or when the
    // connect fails (the next call tries again).
    SL_CONNECT* GetConnection(int slot);
    // The slot's ADO connection, opened on first use with the client-side
    // cursor; not counted for the caller. Null without a connect string; an
    // open that fails raises com::Error.
    ado::Connection* GetAdoConnection(int slot);
    // Spare caches 0-9, created on first use; null outside.
    SL_TABLECACHE* GetTableCache(int index);

    // Formats the query's text once and opens the table over it; 0 for a bad
    // index or a failed open.
    template <typename... A>
    int OpenPredefinedTable(SL_TABLE* table, std::uint32_t mode, int query, A... args) {
        static_assert((tk::kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers");
        if (query < 0 || query >= kPredefinedQueryCount || !table) return 0;
        if (!Format([&](char* buffer, std::int32_t size) {
                return tk::Snprintf(buffer, size, kPredefinedQueries[query].sql, args...);
            }))
            return 0;
        return OpenFormatted(table, mode, query);
    }
    // Formats and runs the query as it stands (no second formatting); the
    // statement's result, 0 for a bad index.
    template <typename... A>
    int ExecutePredefined(int query, A... args) {
        static_assert((tk::kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers");
        if (query < 0 || query >= kPredefinedQueryCount) return 0;
        if (!Format([&](char* buffer, std::int32_t size) {
                return tk::Snprintf(buffer, size, kPredefinedQueries[query].sql, args...);
            }))
            return 0;
        return ExecuteFormatted(query);
    }
    // The text of the last formatted predefined query.
    const std::string& SqlBuffer() const { return sql_; }

    // Oracle: the database's stored function hands out the block; -1 on any failure.
    std::int32_t NextIds(std::int32_t tableNumber, std::int32_t count);

    EngineLog* Log() const { return log_; }

private:
    template <class F>
    bool Format(F&& format) {
        sql_.resize(kSqlReserve);
        std::int32_t n = format(sql_.data(), static_cast<std::int32_t>(sql_.size()));
        if (n < 0) return false;
        if (static_cast<size_t>(n) >= sql_.size()) {
            sql_.resize(static_cast<size_t>(n) + 1);
            n = format(sql_.data(), static_cast<std::int32_t>(sql_.size()));
            if (n < 0 || static_cast<size_t>(n) >= sql_.size()) return false;
        }
        sql_.resize(static_cast<size_t>(n));
        return true;
    }
    int OpenFormatted(SL_TABLE* table, std::uint32_t mode, int query);
    int ExecuteFormatted(int query);
    // Lets go of a slot's hold on its connection; the last holder resets the
    // caches resolved over it before the connection closes.
    void DropConnection(int slot);
    // The slot whose connection this slot may share, or -1.
    int SharingSlot(int slot) const;
    // Whether slot 1 names another database than slot 0.
    bool IdDatabaseApart() const;
    // Attaches slot 1's file to the main connection (once per file and
    // connection); false with the reason when it cannot be.
    bool AttachIdDatabase(SL_CONNECT* main, std::string* why);
    bool AttachIdDatabase(ado::Connection* main, std::string* why);

    static constexpr size_t kSqlReserve = 2048;

    EngineLog* log_;
    std::unique_ptr<SL_ENVIRON> env_;
    std::array<std::shared_ptr<SL_CONNECT>, kSlots> connections_;
    std::array<std::optional<std::string>, kSlots> strings_;
    std::array<std::unique_ptr<SL_TABLECACHE>, kPredefinedQueryCount> queryCaches_;
    std::array<SL_CONNECT*, kPredefinedQueryCount> queryCacheConnections_{};
    std::array<std::unique_ptr<SL_TABLECACHE>, kSpareCaches> spareCaches_;
    std::array<com::Ptr<ado::Connection>, kSlots> ado_;
    // Which main connections hold which ID database file.
    SL_CONNECT* attachedOn_ = nullptr;
    std::string attachedFile_;
    ado::Connection* adoAttachedOn_ = nullptr;
    std::string adoAttachedFile_;
    std::string sql_;
};

}  // namespace tessor
