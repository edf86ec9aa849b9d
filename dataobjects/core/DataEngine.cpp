/*
 * Implements the engine object that callers drive through IDataEngine or by name through Invoke.
 * Connect strings go to three session slots: 0 is the main database, 1 the ID database, and 2 gets
 * the same string as 0 and serves new ids. Setting the main string comes first in practice, since
 * it checks the database version and loads the time zones, and the dictionary needs its
 * connection. Configuration values and entity attributes share two templates that read or write
 * one row by its key columns. Many members leave their outcome in lastResult_, which
 * get_LastResult reports.
 */
#include "dataobjects/core/DataEngine.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dataobjects/core/GroupExpansion.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/UniqueIds.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

com::Module* DataEngine::OwningModule() { return &TheServer().Count(); }

com::Ptr<IDataEngine> DataEngine::Create() { return com::Ptr<IDataEngine>(com::Counted<DataEngine>::Create()); }

// Lets code that holds just an engine pointer record a result and return it in one expression. A
// null engine is accepted and the result is passed through unchanged.
HRESULT SetLastResult(DataEngine* engine, HRESULT hr) {
    if (engine) engine->StoreLastResult(hr);
    return hr;
}

// ---- construction

namespace {

// Time-zone messages (classes 0x1000 and 0x2000) go to the engine's log.
void TimeZoneMessage(void* user, int messageClass, const char* text) {
    // The cast relies on the constructor registering &log_ as the user pointer. Registering
    // another type there would break it without a compile error.
    static_cast<EngineLog*>(user)->SendLogMessage(messageClass, text);
}

}  // namespace

// The members are chained by address: the log reports through events_, and the session reports
// through log_. The time zones get the log as a callback, so these objects must stay in place as
// long as the engine lives.
DataEngine::DataEngine() : events_(this, DIID_LogEvents), log_(&events_), session_(&log_) {
    timeZones_.SetMessageCallback(&log_, TimeZoneMessage);
}

DataEngine::~DataEngine() = default;

// Calls may nest. Each one pushes the connection it began on, even a null one, so that EndCall
// pops exactly one entry per BeginCall. callNumber_ moves on at the outermost call, so nested
// calls share its number.
void DataEngine::BeginCall() {
    SL_CONNECT* c = session_.GetConnection(0);
    if (c) c->begin_call();
    if (calls_.empty()) ++callNumber_;
    calls_.push_back(c);
}

void DataEngine::EndCall() {
    // An EndCall without a matching BeginCall does nothing.
    if (calls_.empty()) return;
    SL_CONNECT* began = calls_.back();
    calls_.pop_back();
    // What was gathered for the call is dropped when the outermost call ends. A nested call that
    // ends leaves it in place for the caller around it.
    if (calls_.empty()) {
        callRows_.Clear();
        recordersAhead_.clear();
        timeZones_.ForgetTakenZones();
    }
    // A connection made again since keeps nothing of the call.
    if (began && session_.GetConnection(0) == began) began->end_call();
}

// The list is a hint about recorders that will be asked for soon. Outside a call it is ignored,
// because the outermost EndCall is what clears it. A new list replaces the previous one.
void DataEngine::WillAskRecorders(std::vector<std::string> idTexts) {
    if (!calls_.empty()) recordersAhead_ = std::move(idTexts);
}

// Hands out up to `most` ids that follow the asked one and removes them together with it, so none
// is handed out twice. With A, B, C, D ahead, asking for B with most 1 returns C and leaves A, D.
// An id that is not in the list gives an empty answer and changes nothing.
std::vector<std::string> DataEngine::TakeRecordersAfter(const std::string& asked, std::size_t most) {
    const auto at = std::find(recordersAhead_.begin(), recordersAhead_.end(), asked);
    if (at == recordersAhead_.end()) return {};
    const auto from = recordersAhead_.erase(at);
    // erase returned the position after the asked id, so the distance to the end counts what is
    // left behind it. Taking the smaller number keeps the range inside the list.
    const auto to = from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(most, recordersAhead_.end() - from));
    std::vector<std::string> out(from, to);
    recordersAhead_.erase(from, to);
    return out;
}

// The two casts yield different base subobjects, so the pointer has to match the interface asked
// for. IUnknown goes through IDataEngine each time, which keeps the object's COM identity a single
// pointer. An unknown id gives null.
void* DataEngine::InterfaceFor(const com::Guid& iid) {
    if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == IID_IDataEngine)
        return static_cast<IDataEngine*>(this);
    if (iid == com::IConnectionPointContainer::kIid) return static_cast<com::IConnectionPointContainer*>(this);
    return nullptr;
}

HRESULT DataEngine::EnumConnectionPoints(std::vector<com::Ptr<com::IConnectionPoint>>* points) {
    if (!points) return com::E_POINTER;
    // The engine has one connection point, the log events. assign replaces whatever the caller's
    // vector held.
    points->assign(1, com::Ptr<com::IConnectionPoint>(&events_));
    return com::S_OK;
}

HRESULT DataEngine::FindConnectionPoint(const com::Guid& iid, com::IConnectionPoint** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!(iid == DIID_LogEvents)) return com::CONNECT_E_NOCONNECTION;
    // The reference is added for the caller, who must release it. On an unknown id the caller's
    // pointer has already been set to null.
    events_.AddRef();
    *out = &events_;
    return com::S_OK;
}

// ---- plain properties

HRESULT DataEngine::get_MainConnectString(std::string* out) {
    // A string that was never put reads as empty text here. Inside, the optional keeps the two
    // apart, since put_IDConnectString checks a new value only once a main string has been put.
    if (!out) return com::E_POINTER;
    *out = mainConnectString_.value_or("");
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::get_IDConnectString(std::string* out) {
    if (!out) return com::E_POINTER;
    *out = idConnectString_.value_or("");
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_IDConnectString(const std::string& value) {
    // The ID tables are joined with the main ones in one statement: another
    // database serves only where the main connection can attach it.
    if (mainConnectString_) {
        // Another database must hold the tables of the recorders, their
        // channels and their intervals that the dictionary names.
        const std::string why = session_.IdDatabaseRefusal(value, [this] {
            // Names the tables that the other database must hold. Without a valid dictionary the
            // list stays empty, and a role that has no table is left out.
            std::vector<std::string> tables;
            const DataDictionary* d = GetDataDictionary();
            for (const int role : {kRoleRecorderTable, kRoleChannelTable, kRoleIntervalTable})
                if (const DictionaryTableDescription* t = d && d->Valid() ? d->Layout().Table(role) : nullptr)
                    tables.push_back(t->name);
            return tables;
        });
        if (!why.empty()) {
            // A refusal comes before anything is assigned, so the former ID string, its connection
            // and the kept rows stay in use.
            log_.LogErrorMessage("The ID connect string is refused: %s.", why.c_str());
            return lastResult_ = DBO_E_BADVALUE;
        }
    }
    idConnectString_ = value;
    // Kept rows are of the old connection, and the caches they use are reset.
    callRows_.Clear();
    session_.SetConnectString(1, value.c_str());
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::get_LastResult(HRESULT* out) {
    // Unlike its neighbours this getter does not reset lastResult_, so asking for the result does
    // not erase it.
    if (!out) return com::E_POINTER;
    *out = lastResult_;
    return com::S_OK;
}

HRESULT DataEngine::get_DSTExtraHourMode(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = dstExtraHourMode_;
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_DSTExtraHourMode(std::int32_t value) {
    dstExtraHourMode_ = value;
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::get_LogMessageLevel(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = log_.Level();
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_LogMessageLevel(std::int32_t value) {
    log_.SetLevel(value);
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_OwnerData(std::int32_t value) {
    log_.SetOwnerData(value);
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::get_OwnerData(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = log_.OwnerData();
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::get_SimpleSuccessResult(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    *out = simpleSuccess_ ? -1 : 0;
    // Flags go out as -1 and 0, the Automation values for true and false. The put below takes any
    // nonzero value as true.
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_SimpleSuccessResult(std::int32_t value) {
    simpleSuccess_ = value != 0;
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_DefinitionFilename(const Variant& value) {
    // Kept, never read: the dictionary comes from the database.
    definitionFile_ = VariantToString(value);
    lastResult_ = 0;
    return com::S_OK;
}

// Not built: the caller's pointer is left as it was.
HRESULT DataEngine::get_RightsGroups(com::IDispatch**) {
    return lastResult_ = com::E_NOTIMPL;
}

HRESULT DataEngine::get_UnitName(const Variant& unit, std::string* out) {
    if (!out) return com::E_POINTER;
    // A unit that gives no number falls back to -1. A code without a name is answered with empty
    // text and success, not with an error.
    const auto code = static_cast<std::int8_t>(VariantToLong(unit, -1));
    const char* name = tk_unit_name(code);
    *out = name ? name : "";
    lastResult_ = 0;
    return com::S_OK;
}

// ---- connect string and version

HRESULT DataEngine::put_MainConnectString(const std::string& value) {
    // The order matters. Time zones and kept rows let go of the old connection before the slots
    // change, and the ID slot is set after slot 0 because it may be attached to that connection.
    // The version is read last, through the new one.
    mainConnectString_ = value;
    // The zones' tables are open on the old main connection, which may close.
    timeZones_.Close();
    callRows_.Clear();
    session_.SetConnectString(0, value.c_str());
    session_.SetConnectString(2, value.c_str());
    // The ID slot lets go of the old main connection: it shares the new one,
    // or attaches its database to the new one where it can, else is refused.
    if (idConnectString_) session_.SetConnectString(1, idConnectString_->c_str());
    Variant version;
    const HRESULT hr = get_DatabaseVersion(&version);
    // An unreadable version counts as -1 and is refused like one below 92. The return comes before
    // databaseVersion_ is assigned and before the zones are loaded, although the slots already use
    // the new string.
    const std::int32_t v = com::Succeeded(hr) ? VariantToLong(version, -1) : -1;
    if (v < 92) return lastResult_ = DBO_E_DATABASEVERSION;
    databaseVersion_ = v;
    timeZones_.LoadTimeZones(session_.GetConnection(0), v);
    // Zone 1 is set first so that there is a default when the Import configuration value is
    // missing. A numeric value found there then replaces it.
    timeZones_.SetDefaultZone(1);
    Variant zone;
    if (com::Succeeded(get_Configuration(Variant("Import"), Variant(std::int32_t{0}), Variant(std::int32_t{62}), &zone))) {
        // A value that is no number leaves the default as it is.
        try {
            timeZones_.SetDefaultZone(zone.ChangeType(vtLong).RawInt32());
        } catch (const RuntimeError&) {
        }
    }
    // Needed even on this path: a missing Import value made get_Configuration store a failure,
    // which would otherwise show as the result of a successful put.
    lastResult_ = 0;
    return com::S_OK;
}

// The dictionary is made on first request, with the database version known at that moment. Without
// a main connection null is returned and nothing is stored, so a later request tries again. The
// engine keeps ownership of the pointer returned.
DataDictionary* DataEngine::GetDataDictionary() {
    if (!dictionary_) {
        SL_CONNECT* main = session_.GetConnection(0);
        if (!main) return nullptr;
        dictionary_ = std::make_unique<DataDictionary>(main, databaseVersion_);
    }
    return dictionary_.get();
}

HRESULT DataEngine::get_DataIsPulses(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    const DataDictionary* d = GetDataDictionary();
    // No main connection means no dictionary to ask, so the caller's value is left untouched.
    if (!d) return lastResult_ = DBO_E_NOTSET;
    *out = d->Pulses() != 0 ? -1 : 0;
    lastResult_ = 0;
    return com::S_OK;
}

void DataEngine::GenerateDaylightSavings() {
    // The state of the generation is kept in the configuration row "dst", 0, 0. The free function
    // gets it through two callbacks and so needs no knowledge of the engine.
    const Variant name("dst"), zero(std::int32_t{0});
    // The namespace is spelled out because the member of the same name hides the free function.
    // Without it the call would look up the member.
    tessor::GenerateDaylightSavings(
        session_.GetConnection(0),
        [this](std::int32_t messageClass, const std::string& text) { log_.SendLogMessage(messageClass, text.c_str()); },
        [&](std::string* value) {
            Variant v;
            // A missing row is reported as false, which the callee can tell from a row whose text
            // is empty.
            if (com::Failed(get_Configuration(name, zero, zero, &v)) || !v.IsString()) return false;
            *value = v.RawString();
            return true;
        },
        [&](const std::string& value) { return com::Succeeded(put_Configuration(name, zero, zero, Variant(value))); });
}

// Tries the version table first and the configuration value second. The first gives a number and
// the second a text, so callers convert the Variant, as put_MainConnectString does with
// VariantToLong. The inner block closes the first table before the second is opened.
HRESULT DataEngine::get_DatabaseVersion(Variant* out) {
    if (!out) return com::E_POINTER;
    {
        SL_TABLE versions;
        if (session_.OpenPredefinedTable(&versions, 0, 2, std::int32_t{0}) && versions.can_get()) {
            const unsigned short column = versions.get_colindex("Version");
            // A version table without this column ends the search with a failure. An empty table,
            // or one that does not open, goes on to the configuration value.
            if (column == SL_NOCOLUMN) return DBO_E_FAIL;
            std::int32_t version = 0;
            if (versions.get(column, SL_C_SLONG, &version)) {
                *out = Variant(version);
                lastResult_ = 0;
                return com::S_OK;
            }
        }
    }
    // Old schemas keep the version among the configuration values.
    SL_TABLE configuration;
    if (session_.OpenPredefinedTable(&configuration, 0, 3) && configuration.can_get()) {
        const unsigned short column = configuration.get_colindex("cvalue");
        Variant text;
        if (column != SL_NOCOLUMN && configuration.get(column, SL_C_VARIANT, &text) && !text.IsNull()) {
            try {
                *out = Variant(text.ToString());
                return com::S_OK;
            } catch (const RuntimeError&) {
                // Not a text: no version.
            }
        }
    }
    return DBO_E_FAIL;
}

// ---- configuration values and entity attributes

namespace {

// This pair of overloads lets WriteByKey store text and integer keys with the same expression; the
// key's type picks the binding.
bool SetColumn(SL_TABLE& t, unsigned short i, const char* text) { return t.set(i, SL_C_CHAR, text) != 0; }
bool SetColumn(SL_TABLE& t, unsigned short i, std::int32_t value) { return t.set(i, SL_C_SLONG, &value) != 0; }

// The text of a column of the row whose key columns hold the values (in
// declaration order); nothing when there is no such row. The values are bound,
// never written into the statement.
template <class Record, class... Keys>
std::optional<std::string> ReadByKey(SL_CONNECT* c, unsigned short column, Keys... keys) {
    // Having no value has two forms. nullopt stands for no connection, no such row or an
    // unreadable column, while a row whose column is null gives an empty string. The getters turn
    // the first into a failure and the second into success with empty text.
    if (!c) return std::nullopt;
    Record r(c);
    if (!r.Open(0) || !r.find(-1, keys...) || !r.can_get()) return std::nullopt;
    Variant v;
    if (!r.get(column, SL_C_VARIANT, &v)) return std::nullopt;
    if (v.IsNull() || v.IsEmpty()) return std::string();
    try {
        return v.ToString();
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

// Changes the row whose key columns hold the values, or inserts it: the keys
// in their columns (0, 1, ...) and the text in its column.
template <class Record, class... Keys>
bool WriteByKey(SL_CONNECT* c, unsigned short column, const std::string& text, Keys... keys) {
    // For put_Configuration("holiday", 0, 0, "5") the keys go into columns 0, 1 and 2 and the text
    // "5" into column 3. The order of the keys in the call must therefore be the order of the
    // columns in the table.
    if (!c) return false;
    Record r(c);
    if (!r.Open(SL_STMT_UPDATABLE)) return false;
    // find positions on the row and can_get confirms that there is one. That decides between
    // changing it and inserting a new one, so writing the same key again does not add a second
    // row.
    const bool found = r.find(-1, keys...) && r.can_get();
    if (!(found ? r.change(1) : r.insert(1))) return false;
    unsigned short i = 0;
    // ok stops the sequence at the first column that cannot be set, and update is then not called,
    // so a half-filled row is not sent.
    bool ok = true;
    ((ok = ok && SetColumn(r, i++, keys)), ...);
    return ok && SetColumn(r, column, text.c_str()) && r.update();
}

}  // namespace

// The keys are name, majid and minid, and column 3 is cvalue. An id that gives no number is looked
// up as -1. On failure the caller gets an empty Variant, so an old value cannot be mistaken for
// the answer.
HRESULT DataEngine::get_Configuration(const Variant& vName, const Variant& vMajid, const Variant& vMinid, Variant* out) {
    if (!out) return com::E_POINTER;
    const std::optional<std::string> name = VariantToString(vName);
    const std::int32_t majid = VariantToLong(vMajid, -1), minid = VariantToLong(vMinid, -1);
    std::optional<std::string> value;
    if (name) value = ReadByKey<ConfigurationRecord>(session_.GetConnection(0), 3, name->c_str(), majid, minid);
    if (!value) {
        *out = Variant();
        return lastResult_ = DBO_E_FAIL;
    }
    *out = Variant(*value);
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_Configuration(const Variant& vName, const Variant& vMajid, const Variant& vMinid,
                                      const Variant& value) {
    // Both the name and the value must have a text form. If either has none, nothing is written
    // and the failure is stored.
    const std::optional<std::string> name = VariantToString(vName), text = VariantToString(value);
    const std::int32_t majid = VariantToLong(vMajid, -1), minid = VariantToLong(vMinid, -1);
    if (!name || !text ||
        !WriteByKey<ConfigurationRecord>(session_.GetConnection(0), 3, *text, name->c_str(), majid, minid))
        return lastResult_ = DBO_E_FAIL;
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::get_EntityAttribute(const Variant& vNamespace, const Variant& vEid, const Variant& vGroupnum,
                                        const Variant& vMajid, const Variant& vMinid, Variant* out) {
    if (!out) return com::E_POINTER;
    // Works like get_Configuration with five keys in columns 0 to 4 and the text in column 5. Just
    // the namespace has to be readable as text; the four ids fall back to -1.
    const std::optional<std::string> ns = VariantToString(vNamespace);
    std::optional<std::string> value;
    if (ns)
        value = ReadByKey<EntityAttributeRecord>(session_.GetConnection(0), 5, ns->c_str(), VariantToLong(vEid, -1),
                                                 VariantToLong(vGroupnum, -1), VariantToLong(vMajid, -1),
                                                 VariantToLong(vMinid, -1));
    if (!value) {
        *out = Variant();
        return lastResult_ = DBO_E_FAIL;
    }
    *out = Variant(*value);
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::put_EntityAttribute(const Variant& vNamespace, const Variant& vEid, const Variant& vGroupnum,
                                        const Variant& vMajid, const Variant& vMinid, const Variant& value) {
    // The local strings own the characters whose pointers go to WriteByKey, so they have to live
    // until it returns.
    const std::optional<std::string> ns = VariantToString(vNamespace), text = VariantToString(value);
    if (!ns || !text ||
        !WriteByKey<EntityAttributeRecord>(session_.GetConnection(0), 5, *text, ns->c_str(), VariantToLong(vEid, -1),
                                           VariantToLong(vGroupnum, -1), VariantToLong(vMajid, -1),
                                           VariantToLong(vMinid, -1)))
        return lastResult_ = DBO_E_FAIL;
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::get_SystemHolidayDefinitionID(Variant* out) {
    if (!out) return com::E_POINTER;
    Variant value;
    // A missing definition is not an error here: the answer is -1 with success. The final reset of
    // lastResult_ also covers the failure that get_Configuration stores when the row is missing.
    std::int32_t id = -1;
    if (com::Succeeded(get_Configuration(Variant("holiday"), Variant(std::int32_t{0}), Variant(std::int32_t{0}), &value))) {
        // A value that is no number counts as no definition.
        try {
            id = value.ChangeType(vtLong).RawInt32();
        } catch (const RuntimeError&) {
            id = -1;
        }
    }
    *out = Variant(id);
    lastResult_ = 0;
    return com::S_OK;
}

// ---- transactions

std::vector<SL_CONNECT*> DataEngine::TransactionConnections(std::int32_t slot) {
    // Slot -1 selects all slots and another number selects that slot alone. A number outside the
    // slots gives an empty list. Slots without a connection are passed over.
    std::vector<SL_CONNECT*> connections;
    for (int s = 0; s < DboSession::kSlots; ++s) {
        if (slot != -1 && slot != s) continue;
        SL_CONNECT* c = session_.GetConnection(s);
        // Slots on one database share a connection: it takes part once.
        if (c && std::find(connections.begin(), connections.end(), c) == connections.end()) connections.push_back(c);
    }
    return connections;
}

HRESULT DataEngine::TransactBegin(const Variant& connection) {
    const std::vector<SL_CONNECT*> connections = TransactionConnections(VariantToLong(connection, -1));
    // Connections begin one after another. When one refuses, it and those begun before it get
    // transact(1): if the second of three fails, the first and second get the call and the third
    // is never touched.
    for (size_t i = 0; i < connections.size(); ++i) {
        if (connections[i]->transact(2)) continue;
        for (size_t j = 0; j <= i; ++j) connections[j]->transact(1);
        return com::E_FAIL;
    }
    lastResult_ = 0;
    return com::S_OK;
}

HRESULT DataEngine::EndTransactions(const Variant& connection, unsigned short code) {
    // A failure on one connection does not stop the others from being ended. It stays in hr, so a
    // later success cannot hide it.
    HRESULT hr = com::S_OK;
    for (SL_CONNECT* c : TransactionConnections(VariantToLong(connection, -1))) {
        if (!c->transact(code)) hr = DBO_E_FAIL;
        // Follows on each connection whether or not its commit or rollback succeeded.
        c->transact(1);
    }
    // The plain result is stored before Answer forms the value returned, so the two need not be
    // equal.
    lastResult_ = hr;
    return Answer(hr);
}

// Commit and rollback differ in the code passed to transact, 3 here and 4 below; the rest is
// shared.
HRESULT DataEngine::TransactCommit(const Variant& connection) { return EndTransactions(connection, 3); }
HRESULT DataEngine::TransactRollback(const Variant& connection) { return EndTransactions(connection, 4); }

// ---- ids

std::int32_t DataEngine::NewIds(std::int32_t tableNumber, std::int32_t count) {
    // Table numbers and counts start at 1. Anything lower gives -1 without touching the database.
    if (tableNumber < 1 || count < 1) return -1;
    SL_CONNECT* main = session_.GetConnection(0);
    // On Oracle the session draws the ids. Other databases, and the case of no main connection, go
    // through AllocateUniqueIds on slot 2.
    if (main && std::strstr(main->get_dbms_name(), "Oracle")) return session_.NextIds(tableNumber, count);
    return AllocateUniqueIds(session_.GetConnection(2), tableNumber, count);
}

// ---- groups

HRESULT DataEngine::get_GroupIDByElement(const Variant& element, const Variant& function, Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    std::int32_t elementId = 0, func = 0;
    // Both ids are converted before any database work. A value that is no number ends here, with
    // the caller's output already emptied.
    try {
        elementId = element.ChangeType(vtLong).ToInt32();
        func = function.ChangeType(vtLong).ToInt32();
    } catch (const RuntimeError&) {
        return lastResult_ = DBO_E_BADVALUE;
    }
    SL_CONNECT* main = session_.GetConnection(0);
    std::string message;
    // The expansion has to come before the select below, which reads #tempge, and both use the
    // main connection.
    if (!ExpandGroupElements(main, true, -1, -1, "", func, false, &message)) {
        log_.SendLogMessage(kLogError, message.c_str());
        // A group refused (a cycle) leaves the others expanded: look on.
        if (!main || !main->is_connected()) return lastResult_ = DBO_E_FAIL;
    }
    SL_STATEMENT s(main, 0, 1, 0);
    // ODBC binds parameters by address, so these arrays must stay alive and in place until the
    // statement has been executed.
    SQLINTEGER values[2] = {elementId, func};
    long indicators[2] = {0, 0};
    SQLINTEGER gid = 0;
    long gidIndicator = 0;
    // The chain stops at the first step that fails. One row is fetched from a result ordered by
    // gid, so an element in groups 7 and 12 of this function gives 7. A null gid has another
    // indicator than its size and counts as not found.
    if (s.get_hstmt() &&
        s.bind_param(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &values[0], 0, &indicators[0]) &&
        s.bind_param(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &values[1], 0, &indicators[1]) &&
        s.execute_direct("select ge.gid FROM #tempge as ge, GroupHdr as gh where ge.gid = gh.gid AND "
                         "ge.elementid = ? AND gh.func = ? order by ge.gid") &&
        s.fetch(SQL_FETCH_NEXT) && s.get_data(1, SQL_C_SLONG, &gid, sizeof gid, &gidIndicator) &&
        gidIndicator == sizeof gid) {
        *out = Variant(static_cast<std::int32_t>(gid));
        return lastResult_ = 0;
    }
    return lastResult_ = DBO_E_FAIL;
}

// ---- dispatch

namespace {

// The engine's own members, then its collection getters.
const com::DispatchMembers& Members() {
    constexpr std::uint16_t get = com::DISPATCH_PROPERTYGET, put = com::DISPATCH_PROPERTYPUT,
                            method = com::DISPATCH_METHOD;
    // Built once, on first use, and shared by all engines. The last two numbers of a row are the
    // fewest and most arguments, so Configuration with 3 and 4 covers a read with three keys and a
    // put with the value added.
    static const com::DispatchMembers members = [] {
        std::vector<com::DispatchMember> rows{
        {DISPID_MainConnectString, "MainConnectString", get | put, 0, 1},
        {DISPID_LastResult, "LastResult", get, 0, 0},
        {DISPID_IDConnectString, "IDConnectString", get | put, 0, 1},
        {DISPID_DSTExtraHourMode, "DSTExtraHourMode", get | put, 0, 1},
        {DISPID_Configuration, "Configuration", get | put, 3, 4},
        {DISPID_RightsGroups, "RightsGroups", get, 0, 0},
        {DISPID_DefinitionFilename, "DefinitionFilename", put, 1, 1},
        {DISPID_LogMessageLevel, "LogMessageLevel", get | put, 0, 1},
        {DISPID_OwnerData, "OwnerData", get | put, 0, 1},
        {DISPID_SimpleSuccessResult, "SimpleSuccessResult", get | put, 0, 1},
        {DISPID_UnitName, "UnitName", get, 1, 1},
        {DISPID_DataIsPulses, "DataIsPulses", get, 0, 0},
        {DISPID_TransactBegin, "TransactBegin", method, 0, 1},
        {DISPID_TransactCommit, "TransactCommit", method, 0, 1},
        {DISPID_TransactRollback, "TransactRollback", method, 0, 1},
        {DISPID_DatabaseVersion, "DatabaseVersion", get, 0, 0},
        {DISPID_SystemHolidayDefinitionID, "SystemHolidayDefinitionID", get, 0, 0},
        {DISPID_EntityAttribute, "EntityAttribute", get | put, 5, 6},
        {DISPID_GroupIDByElement, "GroupIDByElement", get, 2, 2},
        };
        // The collection getters are appended so that one lookup resolves their names together
        // with the engine's own members.
        const std::span<const com::DispatchMember> getters = CollectionGetterMembers();
        rows.insert(rows.end(), getters.begin(), getters.end());
        return com::DispatchMembers(std::move(rows));
    }();
    return members;
}

// An optional argument that was not given.
Variant ArgOrMissing(const com::DispParams& p, size_t i) { return i < p.Count() ? p.Arg(i) : Variant::Missing(); }

}  // namespace

HRESULT DataEngine::GetIDsOfNames(const std::string& name, com::DISPID* id) {
    return Members().IdOfName(name, id);
}

HRESULT DataEngine::Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags,
                           const com::DispParams& params, Variant* result) {
    // Ids from this base upwards belong to the collection getters, which have their own
    // dispatcher. They leave before the argument check for the engine's members.
    if (id >= kCollectionGetterDispidBase) return InvokeCollectionGetter(id, flags, params, result);
    if (const HRESULT hr = Members().Check(id, flags, params); com::Failed(hr)) return hr;
    const bool putting = (flags & com::DISPATCH_PROPERTYPUT) != 0;
    // A put's value is its last argument.
    const Variant value = putting && params.Count() ? params.Arg(params.Count() - 1) : Variant();
    // The caller may pass no result pointer, in which case the value is dropped.
    auto give = [&](Variant v) {
        if (result) *result = std::move(v);
    };
    try {
        HRESULT hr = com::S_OK;
        std::int32_t i = 0;
        std::string s;
        Variant v;
        switch (id) {
        case DISPID_MainConnectString:
            if (putting) return put_MainConnectString(value.ToString());
            hr = get_MainConnectString(&s);
            give(Variant(s));
            return hr;
        case DISPID_LastResult:
            hr = get_LastResult(&i);
            give(Variant(i));
            return hr;
        case DISPID_IDConnectString:
            if (putting) return put_IDConnectString(value.ToString());
            hr = get_IDConnectString(&s);
            give(Variant(s));
            return hr;
        case DISPID_DSTExtraHourMode:
            if (putting) return put_DSTExtraHourMode(value.ToInt32());
            hr = get_DSTExtraHourMode(&i);
            give(Variant(i));
            return hr;
        case DISPID_Configuration:
            if (putting) {
                // The member table lets both three and four arguments through, so the exact number
                // is checked here. With three, the last argument would serve as the minor id and
                // as the value at once.
                if (params.Count() != 4) return com::DISP_E_BADPARAMCOUNT;
                return put_Configuration(params.Arg(0), params.Arg(1), params.Arg(2), value);
            }
            if (params.Count() != 3) return com::DISP_E_BADPARAMCOUNT;
            hr = get_Configuration(params.Arg(0), params.Arg(1), params.Arg(2), &v);
            give(std::move(v));
            return hr;
        case DISPID_EntityAttribute:
            if (putting) {
                if (params.Count() != 6) return com::DISP_E_BADPARAMCOUNT;
                return put_EntityAttribute(params.Arg(0), params.Arg(1), params.Arg(2), params.Arg(3), params.Arg(4),
                                           value);
            }
            if (params.Count() != 5) return com::DISP_E_BADPARAMCOUNT;
            hr = get_EntityAttribute(params.Arg(0), params.Arg(1), params.Arg(2), params.Arg(3), params.Arg(4), &v);
            give(std::move(v));
            return hr;
        case DISPID_SystemHolidayDefinitionID:
            hr = get_SystemHolidayDefinitionID(&v);
            give(std::move(v));
            return hr;
        case DISPID_RightsGroups: {
            // The pointer is just a placeholder for the call. No result is given, and the
            // not-implemented code is returned.
            com::IDispatch* d = nullptr;
            return get_RightsGroups(&d);
        }
        case DISPID_DefinitionFilename: return put_DefinitionFilename(value);
        case DISPID_LogMessageLevel:
            if (putting) return put_LogMessageLevel(value.ToInt32());
            hr = get_LogMessageLevel(&i);
            give(Variant(i));
            return hr;
        case DISPID_OwnerData:
            if (putting) return put_OwnerData(value.ToInt32());
            hr = get_OwnerData(&i);
            give(Variant(i));
            return hr;
        case DISPID_SimpleSuccessResult:
            if (putting) return put_SimpleSuccessResult(value.ToInt32());
            hr = get_SimpleSuccessResult(&i);
            give(Variant(i));
            return hr;
        case DISPID_UnitName:
            hr = get_UnitName(params.Arg(0), &s);
            give(Variant(s));
            return hr;
        case DISPID_DataIsPulses:
            hr = get_DataIsPulses(&i);
            give(Variant(i));
            return hr;
        // An omitted argument becomes a missing Variant, for which the slot falls back to -1,
        // meaning all connections.
        case DISPID_TransactBegin: return TransactBegin(ArgOrMissing(params, 0));
        case DISPID_TransactCommit: return TransactCommit(ArgOrMissing(params, 0));
        case DISPID_TransactRollback: return TransactRollback(ArgOrMissing(params, 0));
        case DISPID_DatabaseVersion:
            hr = get_DatabaseVersion(&v);
            give(std::move(v));
            return hr;
        case DISPID_GroupIDByElement:
            hr = get_GroupIDByElement(params.Arg(0), params.Arg(1), &v);
            give(std::move(v));
            return hr;
        default: return com::DISP_E_MEMBERNOTFOUND;
        }
    } catch (const RuntimeError&) {
        // A put's value of the wrong kind.
        return com::DISP_E_TYPEMISMATCH;
    }
}

}  // namespace tessor
