/*
 * Reads and writes one tariff between the CRate object tree and five SQL tables linked by numeric
 * ids. SetRateDBName must open a database first; the prepared statements for reading and writing
 * are then built on first use and dropped with the connection. A read builds a fresh CRate level
 * by level, general data, seasons, periods with hours, then blocks, since each level is looked up
 * in the one before. Its rows are kept and taken again while the database's change counters stand
 * still. Saving and deleting run in one transaction each and mark the kept rows as stale.
 */
#include "app/tariff/CRateIO.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/dao/Dao.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/Prompts.h"

namespace {

// Serves as the error source and as a marker: the catch at the end of the reader passes on errors
// with this source unchanged and wraps others as ReadFailed.
constexpr const char* ReadSource = "RateIO:nGetRateValuesFromDatabase";
constexpr long DuplicateKey = 3022;  // the classic "would create duplicate values" number
// A season holds at most four time-of-use periods (off peak to on peak), ids 0 to 3.
constexpr int32_t LastTouID = 3;

// checkSchema walks this list in order, and NeededColumns must have a branch for each name; a
// table it does not know would be checked against BlockData's columns.
const char* const Tables[] = {"GeneralData", "SeasonData", "TimeOfUseData", "BlockData", "TOUHour"};

// SeasonData's mask columns and the component each holds; the names and the
// codes do not line up one to one.
struct MaskColumn {
    // The columns of a season row are written and read through these tables, so the name and its
    // component must stay paired.
    const char* name;
    // Index into the season's masks, numbered like the charge indexes of CRate: 2 is demand, 3 is
    // adjustment. It must be within 0..4 for surcharges and 0..6 for taxes, because the Let
    // members ignore a higher one without an error.
    int component;
};
// The order here is the column order used by SeasonColumns, and saving appends its values by
// walking the same table. The third entry therefore carries component 3 and the fourth component
// 2, and both directions still agree.
const MaskColumn SurchargeColumns[] = {{"nApplySurchargeToCustomerCharge", 0},
                                       {"nApplySurchargeToEnergyCharge", 1},
                                       {"nApplySurchargeToAdjustmentCharge", 3},
                                       {"nApplySurchargeToDemandCharge", 2},
                                       {"nApplySurchargeToFirstSurcharge", 4}};
const MaskColumn TaxColumns[] = {{"nTaxCustomerCharge", 0}, {"nTaxEnergyCharge", 1},   {"nTaxAdjustmentCharge", 3},
                                 {"nTaxDemandCharge", 2},   {"nTaxSurcharge", 4},      {"nTaxFirstSurcharge", 5},
                                 {"nTaxFirstTax", 6}};
const char* const RatchetColumns[] = {"bRatchetJan", "bRatchetFeb", "bRatchetMar", "bRatchetApr",
                                      "bRatchetMay", "bRatchetJun", "bRatchetJul", "bRatchetAug",
                                      "bRatchetSep", "bRatchetOct", "bRatchetNov", "bRatchetDec"};

// A stored Yes/No as the model's Boolean.
int16_t YesNo(const Variant& v) { return CBool(v) ? -1 : 0; }
// Turns the model's Boolean into 1 or 0 for storage, so True goes out as 1 and YesNo brings it
// back as -1, the one value that the hour test accepts.
Variant Flag(int16_t b) { return Variant(int32_t{b != 0 ? 1 : 0}); }

std::string Columns(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

// An INSERT of `rows` rows in one statement (a row value list, which SQLite
// and PostgreSQL both take).
std::string Insert(const std::string& table, const std::vector<std::string>& names, int rows = 1) {
    // For two names and two rows this gives marks "?, ?" and values "(?, ?), (?, ?)". The caller
    // then binds names x rows values, row after row, in the order of the names.
    std::string marks;
    for (size_t i = 0; i < names.size(); ++i) marks += i ? ", ?" : "?";
    std::string values;
    for (int r = 0; r < rows; ++r) values += (r ? ", (" : "(") + marks + ")";
    return "INSERT INTO " + table + " (" + Columns(names) + ") VALUES " + values;
}

// The order is a contract with nSaveRateToDatabase, which binds its values by position: the rate
// type comes before the rate name here, although the table is created the other way round.
std::vector<std::string> GeneralColumns() {
    return {"sReferenceName", "sUtilityName", "sCityState",     "sRateClass", "sRateType",
            "sRateName",      "bElectricRate", "sEffectiveDate", "sComments"};
}

std::vector<std::string> SeasonColumns() {
    // Saving must build its values in exactly this sequence: 11 fixed columns, 12 ratchet months,
    // the ratchet percentage, 5 surcharge masks, the percent mask and 7 tax masks, 37 in all. A
    // column added here needs its value at the same place there.
    std::vector<std::string> c = {"nRateID",        "nSeasonID",       "oSeasonStart",
                                  "oSeasonEnd",     "fCustomerCharge", "fAdjustPercent",
                                  "fAdjustPercent2", "fSurchargeDollarsPerKWh", "fTaxRate",
                                  "fTaxRate2",      "fMinimumBill"};
    for (const char* r : RatchetColumns) c.emplace_back(r);
    c.emplace_back("fRatchetPercentOfPeakKW");
    for (const auto& m : SurchargeColumns) c.emplace_back(m.name);
    c.emplace_back("nAdjustInPercent");
    for (const auto& m : TaxColumns) c.emplace_back(m.name);
    return c;
}

const char* const TouColumns[] = {"nRateID", "nSeasonID", "nTouID"};
const char* const HourColumns[] = {"TouDataID", "nHourOfDay", "bActiveWeekday", "bActiveWeekend"};
// Bound by position when a block is saved. The season, period and rate ids are repeated in each
// block row, which lets the reader fetch a tariff's blocks without a join.
const char* const BlockColumns[] = {"TouDataID", "nRateID", "nSeasonID", "nTouID", "nBlockID",
                                    "bDemandBlock", "fLimit", "fPricePerUnit", "fExpansionMultiplier"};

[[noreturn]] void Corrupt(long number, const std::string& text) { throw RateError(number, text, ReadSource); }

// The index of a column the reader needs: a file without it is damaged, and
// the message says which file and what it lacks.
int ColumnIn(const dao::Recordset& rs, const std::string& file, const char* table, const char* column) {
    // FieldIndex's own error is replaced by a RateError whose source is ReadSource, so the
    // reader's catch lets this message through as it stands.
    try {
        return rs.FieldIndex(column);
    } catch (const RuntimeError&) {
        Corrupt(rateerr::ReadFailed, "The rates database " + file + " is damaged: its table " + table +
                                         " has no column " + column + ".");
    }
}

// The corrupt-data question: true to skip the row, false to abort.
bool SkipCorruptRow(bool season) {
    const char* text = season ? "Corrupt Rates Database, some season data may be corrupt! Click OK to ignore error "
                                "or cancel to abort"
                              : "Corrupt Rates Database, some block rate data may be corrupt! Click OK to ingnore "
                                "error or cancel to abort";
    // Any answer other than OK counts as abort, and the caller then raises its own corrupt-data
    // error.
    return ui::prompts().MsgBox(text, ui::mb::OKCancel, "Utility Rate Calculator: Critical Warning") == ui::mb::OK;
}

}  // namespace

// The writer's statements, prepared together by statements(). They belong to the open connection
// and are released before it.
struct CRateIO::Statements {
    std::unique_ptr<dao::Statement> findName, general, season, tou, hour, block;
    std::unique_ptr<dao::Statement> delHours, delBlocks, delTou, delSeasons, delGeneral, delPeriodHours;
};

CRateIO::CRateIO() : rate_(std::make_shared<CRate>()) {}
CRateIO::~CRateIO() = default;

dao::Database& CRateIO::Database() {
    // Every access to the connection passes through here, so a call made before a database is open
    // ends in an error instead of a null dereference.
    if (!db_) throw RuntimeError(vberr::ObjectVarNotSet, "The rates database is not open.");
    return *db_;
}

void CRateIO::CreateSchema(dao::Database& db) {
    // SQLite numbers with AUTOINCREMENT (never reusing a key); other servers
    // take the standard identity column.
    const std::string id = db.IsSqlite() ? "ID INTEGER PRIMARY KEY AUTOINCREMENT"
                                         : "ID INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    // The defaults with NOT NULL mean a row inserted without these columns still reads back as an
    // empty text or 0. The reference name has no default, so a row without it is refused.
    const std::string text = " VARCHAR(255) NOT NULL DEFAULT ''";
    const std::string yesNo = " SMALLINT NOT NULL DEFAULT 0";
    const std::string single = " REAL NOT NULL DEFAULT 0";
    const std::string lng = " INTEGER NOT NULL DEFAULT 0";
    std::vector<std::string> ddl;
    ddl.push_back("CREATE TABLE GeneralData (" + id + ", bElectricRate" + yesNo + ", sReferenceName VARCHAR(255) NOT NULL" +
                  ", sUtilityName" + text + ", sCityState" + text + ", sRateClass" + text + ", sRateName" + text +
                  ", sRateType" + text + ", sEffectiveDate" + text + ", sComments VARCHAR(4000) NOT NULL DEFAULT '')");
    std::string season = "CREATE TABLE SeasonData (" + id + ", nRateID" + lng + ", nSeasonID" + lng +
                         ", oSeasonStart TIMESTAMP, oSeasonEnd TIMESTAMP";
    for (const char* c : {"fCustomerCharge", "fAdjustPercent", "fAdjustPercent2", "fSurchargeDollarsPerKWh", "fTaxRate",
                          "fTaxRate2", "fMinimumBill"})
        season += std::string(", ") + c + single;
    for (const char* r : RatchetColumns) season += std::string(", ") + r + yesNo;
    season += ", fRatchetPercentOfPeakKW" + single;
    for (const auto& m : SurchargeColumns) season += std::string(", ") + m.name + lng;
    season += ", nAdjustInPercent" + lng;
    for (const auto& m : TaxColumns) season += std::string(", ") + m.name + lng;
    ddl.push_back(season + ")");
    // No foreign keys are declared: the links between the tables are kept by the save and delete
    // code alone, which has to remove child rows itself.
    ddl.push_back("CREATE TABLE TimeOfUseData (" + id + ", nRateID" + lng + ", nSeasonID" + lng + ", nTouID" + lng + ")");
    // An hour row knows just its period row, not the tariff. Finding or deleting a tariff's hours
    // therefore goes through TimeOfUseData.
    ddl.push_back("CREATE TABLE TOUHour (" + id + ", TouDataID" + lng + ", nHourOfDay" + lng + ", bActiveWeekday" +
                  yesNo + ", bActiveWeekend" + yesNo + ")");
    ddl.push_back("CREATE TABLE BlockData (" + id + ", TouDataID" + lng + ", nRateID" + lng + ", nSeasonID" + lng +
                  ", nTouID" + lng + ", nBlockID" + lng + ", bDemandBlock" + yesNo + ", fLimit" + single +
                  ", fPricePerUnit" + single + ", fExpansionMultiplier" + single + ")");
    // One tariff per name whatever its letter case, as the Access engine matched names.
    ddl.push_back("CREATE UNIQUE INDEX GeneralDataReferenceName ON GeneralData (lower(sReferenceName))");
    // Seasons, periods and blocks are fetched and deleted by nRateID, and hours by their period
    // row, so these are the columns indexed.
    ddl.push_back("CREATE INDEX SeasonDataRate ON SeasonData (nRateID)");
    ddl.push_back("CREATE INDEX TimeOfUseDataRate ON TimeOfUseData (nRateID)");
    ddl.push_back("CREATE INDEX TOUHourPeriod ON TOUHour (TouDataID)");
    ddl.push_back("CREATE INDEX BlockDataRate ON BlockData (nRateID)");
    // Tables and indexes are committed together. A half-made schema would leave a file that is no
    // longer empty, and SetRateDBName creates the schema only in a missing or empty file.
    dao::Transaction t(db);
    for (const auto& s : ddl) db.Execute(s);
    t.Commit();
}

// The rates file of the Windows program, which SQLite would only call "not a
// database".
bool CRateIO::IsAccessDatabase(const std::string& path) {
    // Reads the first 19 bytes: 4 are skipped and the next 15 are compared with the two format
    // names, each 15 characters long. A missing or shorter file gives false and goes on to be
    // treated as a possible SQLite file.
    std::ifstream in(path, std::ios::binary);
    char head[19] = {};
    if (!in.read(head, sizeof head)) return false;
    const std::string_view kind(head + 4, 15);
    return kind == "Standard Jet DB" || kind == "Standard ACE DB";
}

void CRateIO::SetRateDBName(const std::string& path) {
    // Prepared statements must go before the connection they were made on, so the order is
    // statements, reads, database. The former database is closed before the new path is examined;
    // if that path is refused as an Access file, none is open afterwards.
    st_.reset();
    reads_.reset();
    db_.reset();
    dbName_ = path;
    if (IsAccessDatabase(path))
        throw RateError(rateerr::TablesMissing,
                        "The rates database " + path +
                            " is a Microsoft Access database, which this program cannot read. Choose a rates "
                            "database made by this program (*.db), or a new name for an empty one.",
                        "CDBInterface::Initialize");
    std::error_code ec;
    // Has to be decided before the open, which can itself create the file. An existing file of
    // zero length counts as new and gets the tables too; a file with content is left as it is and
    // merely checked.
    const bool fresh = !std::filesystem::exists(path, ec) || std::filesystem::file_size(path, ec) == 0;
    db_ = dao::Database::OpenSqlite(path);
    if (fresh) CreateSchema(*db_);
    checkSchema(false);
}

namespace {
// Every column the program reads or writes, table by table.
std::vector<std::string> NeededColumns(const std::string& table) {
    // The key column ID is needed in each table but is missing from the insert lists, because the
    // database assigns it.
    std::vector<std::string> c = {"ID"};
    // Generic because the column lists come both as vectors of strings and as arrays of C strings.
    auto add = [&c](const auto& names) {
        for (const auto& n : names) c.emplace_back(n);
    };
    if (table == "GeneralData") add(GeneralColumns());
    else if (table == "SeasonData") add(SeasonColumns());
    else if (table == "TimeOfUseData") add(TouColumns);
    else if (table == "TOUHour") add(HourColumns);
    else add(BlockColumns);
    return c;
}
}  // namespace

void CRateIO::checkSchema(bool columns) {
    // With columns false it proves only that each table can be opened; with true it also looks for
    // each needed column, which is done after a failure to find a better message. An unreadable
    // table does not stop the loop, so the text names the last one that failed, while a missing
    // column is reported at once.
    std::string lastFailure;
    for (const char* table : Tables) {
        try {
            // The condition is false for every row, so the query returns the column names without
            // fetching data.
            const dao::Recordset rs = Database().OpenRecordset(std::string("SELECT * FROM ") + table + " WHERE 1 = 0");
            if (columns)
                for (const std::string& column : NeededColumns(table)) ColumnIn(rs, dbName_, table, column.c_str());
        } catch (const RateError&) {
            // RateError derives from RuntimeError, so this handler must stand first; otherwise the
            // precise missing-column message would be wrapped as an unreadable table.
            throw;
        } catch (const RuntimeError& e) {
            lastFailure = "The rates database " + dbName_ + " is damaged: its table " + table + " cannot be read (" +
                          e.Description() + ").";
        }
    }
    if (!lastFailure.empty()) throw RateError(rateerr::TablesMissing, lastFailure, "CDBInterface::Initialize");
}

CollectionRef CRateIO::textsOf(const char* sql) {
    // Collects the first column of each row in query order. The name and description queries use
    // the same filter and ORDER BY ID, so on an unchanged database entry n of one list belongs to
    // entry n of the other.
    auto texts = std::make_shared<Collection>();
    try {
        for (dao::Recordset rs = Database().OpenRecordset(sql); !rs.IsEOF(); rs.MoveNext())
            texts->Add(Variant(CStr(rs.Field(0))));
    } catch (const RuntimeError&) {
        // A file damaged outside the program says what it lacks, instead of
        // the driver's words; anything else as it came.
        checkSchema(true);
        throw;
    }
    return texts;
}

// The reader's queries, prepared once per open database, and the rows of the
// last whole read with the database's change counters from just before it.
// While the counters stay the same the stored rows are what the queries would
// return, so a read takes them again instead; any change, by this connection
// or another, schema or rows, moves a counter, and the next read queries anew.
struct CRateIO::Reads {
    std::unique_ptr<dao::Statement> counters, general, season, tou, hours, blocks;
    // True only after a read has gone through all five tables; a read that fails part way leaves
    // it false, and its rows are not used again.
    bool held = false;
    // The name as it was asked for, compared exactly. Asking for the same tariff in another letter
    // case queries again.
    std::string name;
    std::vector<int64_t> heldCounters;
    dao::Recordset gd, sd, td, hr, bd;

    // Whether the rows held are still those of `tariff`; when not, they are
    // dropped and the counters of now kept for the rows read next.
    bool stillHeld(const std::string& tariff) {
        // The counters are taken before the rows are fetched. If another connection commits during
        // the read, the kept counters are already out of date and the next read queries anew;
        // counters taken afterwards would hide that change.
        std::vector<int64_t> now;
        if (counters) {
            const dao::Recordset rs = counters->Open();
            for (int i = 0; i < rs.FieldCount(); ++i) now.push_back(rs.Field(i).ToInt64());
        }
        // Without counters nothing can show that the rows are still current, so the answer is then
        // false whatever is held.
        if (held && counters && name == tariff && now == heldCounters) return true;
        held = false;
        heldCounters = std::move(now);
        return false;
    }
};

CRateIO::Reads& CRateIO::reads() {
    dao::Database& db = Database();
    if (reads_) return *reads_;
    // Built in a local and stored in reads_ only when every statement is prepared. If one fails,
    // reads_ stays empty and the next call starts over instead of finding a half-filled set.
    auto r = std::make_unique<Reads>();
    // Rows changed by this connection; the schema's version; commits by other
    // connections. Without them (another server, an old SQLite) every read queries.
    if (db.IsSqlite()) {
        try {
            r->counters = db.Prepare(
                "SELECT total_changes(), (SELECT schema_version FROM pragma_schema_version), "
                "(SELECT data_version FROM pragma_data_version)");
        } catch (const dao::Error&) {
            r->counters.reset();
        }
    }
    // Compares lower() on both sides, the same expression as the unique index, so names match
    // whatever their case and the index can serve the lookup. SQLite's built-in lower() folds
    // ASCII letters only.
    r->general = db.Prepare("SELECT * FROM GeneralData WHERE lower(sReferenceName) = lower(?) ORDER BY ID");
    r->season = db.Prepare("SELECT * FROM SeasonData WHERE nRateID = ? ORDER BY ID");
    // The order by ID has to match the order by TouDataID in the hours query below, since the
    // reader walks both record sets side by side in one pass.
    r->tou = db.Prepare("SELECT ID, nSeasonID, nTouID FROM TimeOfUseData WHERE nRateID = ? ORDER BY ID");
    r->hours = db.Prepare(
        "SELECT TouDataID, nHourOfDay, bActiveWeekday, bActiveWeekend FROM TOUHour WHERE TouDataID IN "
        "(SELECT ID FROM TimeOfUseData WHERE nRateID = ?) ORDER BY TouDataID, ID");
    r->blocks = db.Prepare(
        "SELECT nSeasonID, nTouID, nBlockID, bDemandBlock, fLimit, fPricePerUnit, fExpansionMultiplier "
        "FROM BlockData WHERE nRateID = ? ORDER BY ID");
    reads_ = std::move(r);
    return *reads_;
}

std::string CRateIO::unreadable(const std::string& why) const {
    return "The rates database " + dbName_ + " cannot be read: " + why;
}

void CRateIO::forgetRows() {
    // Only the flag is cleared; the old rows stay in memory until the next read replaces them.
    if (reads_) reads_->held = false;
}

CRateIO::Statements& CRateIO::statements() {
    dao::Database& db = Database();
    if (st_) return *st_;
    // As in reads(), the set is handed to st_ only when complete.
    auto s = std::make_unique<Statements>();
    s->findName = db.Prepare("SELECT ID FROM GeneralData WHERE lower(sReferenceName) = lower(?) ORDER BY ID");
    // PrepareInsert is used for the tariff and period rows because their new ids are needed as
    // links in the child rows; the other inserts need no id back.
    s->general = db.PrepareInsert(Insert("GeneralData", GeneralColumns()));
    s->season = db.Prepare(Insert("SeasonData", SeasonColumns()));
    s->tou = db.PrepareInsert(Insert("TimeOfUseData", {std::begin(TouColumns), std::end(TouColumns)}));
    // A period's 24 hours go in with one statement.
    s->hour = db.Prepare(Insert("TOUHour", {std::begin(HourColumns), std::end(HourColumns)}, 24));
    s->block = db.Prepare(Insert("BlockData", {std::begin(BlockColumns), std::end(BlockColumns)}));
    s->delHours = db.Prepare("DELETE FROM TOUHour WHERE TouDataID IN (SELECT ID FROM TimeOfUseData WHERE nRateID = ?)");
    s->delBlocks = db.Prepare("DELETE FROM BlockData WHERE nRateID = ?");
    s->delTou = db.Prepare("DELETE FROM TimeOfUseData WHERE nRateID = ?");
    s->delSeasons = db.Prepare("DELETE FROM SeasonData WHERE nRateID = ?");
    s->delGeneral = db.Prepare("DELETE FROM GeneralData WHERE ID = ?");
    s->delPeriodHours = db.Prepare("DELETE FROM TOUHour WHERE TouDataID = ?");
    st_ = std::move(s);
    return *st_;
}

CollectionRef CRateIO::sGetRateNames(bool bElectric) {
    return textsOf(bElectric ? "SELECT sReferenceName FROM GeneralData WHERE bElectricRate <> 0 ORDER BY ID"
                             : "SELECT sReferenceName FROM GeneralData WHERE bElectricRate = 0 ORDER BY ID");
}

CollectionRef CRateIO::sGetAllRateNames() { return textsOf("SELECT sReferenceName FROM GeneralData ORDER BY ID"); }

CollectionRef CRateIO::sGetRateDescriptions(bool bElectric) {
    return textsOf(bElectric ? "SELECT sComments FROM GeneralData WHERE bElectricRate <> 0 ORDER BY ID"
                             : "SELECT sComments FROM GeneralData WHERE bElectricRate = 0 ORDER BY ID");
}

void CRateIO::nGetRateValuesFromDatabase() {
    // Only the name of the current tariff is used, as the search key. The object is then replaced
    // rather than refilled, so other holders of the former one keep it unchanged. When the read
    // fails, rate_ holds what was read up to that point, not the former tariff.
    const std::string name = rate_ ? rate_->s_ReferenceName : std::string();
    rate_ = std::make_shared<CRate>();
    rate_->s_ReferenceName = name;
    CRate& rate = *rate_;
    try {
        Reads& q = reads();
        // Held rows spare the queries, not the work: the tree is built again from them, and a
        // question about a corrupt row is asked again.
        const bool again = q.stillHeld(name);
        // The rows of one query: held from the last read, or fetched and held.
        auto rows = [again](dao::Recordset& held, dao::Statement& query, const Variant& key) -> dao::Recordset& {
            // The last read left the record set at its end, so it is rewound. Rows are held only
            // after a read that found something in all five sets, so none of them is empty here.
            if (again) held.MoveFirst();
            else held = query.Open({key});
            return held;
        };
        // The columns of one table's rows, by name.
        auto columnsOf = [this](const dao::Recordset& rs, const char* table) {
            return [this, &rs, table](const char* column) { return ColumnIn(rs, dbName_, table, column); };
        };
        dao::Recordset& gd = rows(q.gd, *q.general, Variant(name));
        // A name that is not stored ends here, under the same error number as a reading out of
        // order.
        if (gd.IsEOF()) Corrupt(rateerr::AddReadingOrder, "Corrupt Rates Database. Critical Error");
        const auto general = columnsOf(gd, "GeneralData");
        rateID_ = CLng(gd.Field(general("ID")));
        rate.b_ElectricRate = YesNo(gd.Field(general("bElectricRate")));
        // The lookup ignores case, so the name asked for is replaced by its stored spelling.
        rate.s_ReferenceName = CStr(gd.Field(general("sReferenceName")));
        rate.s_UtilityName = CStr(gd.Field(general("sUtilityName")));
        rate.s_CityState = CStr(gd.Field(general("sCityState")));
        rate.s_RateClass = CStr(gd.Field(general("sRateClass")));
        rate.s_RateName = CStr(gd.Field(general("sRateName")));
        rate.s_RateType = CStr(gd.Field(general("sRateType")));
        rate.s_EffectiveDate = CStr(gd.Field(general("sEffectiveDate")));
        rate.s_Comments = CStr(gd.Field(general("sComments")));
        const Variant id(rateID_);

        // Seasons. Column indexes are found once per record set, not per row.
        while (rate.nGetLastSeasonIndex() >= 0) rate.nDeleteLastSeason();
        dao::Recordset& sd = rows(q.sd, *q.season, id);
        // A tariff without seasons cannot be used, so this is an error rather than a question to
        // the user.
        if (sd.IsEOF()) Corrupt(rateerr::MonthIndex, "Corrupt Season Data in Rates Database. Critical Error");
        const auto season = columnsOf(sd, "SeasonData");
        const int sStart = season("oSeasonStart"), sEnd = season("oSeasonEnd");
        const int sID = season("nSeasonID"), sCustomer = season("fCustomerCharge");
        const int sAdjust = season("fAdjustPercent"), sAdjust2 = season("fAdjustPercent2");
        const int sSurcharge = season("fSurchargeDollarsPerKWh");
        const int sTax = season("fTaxRate"), sTax2 = season("fTaxRate2");
        const int sMinimum = season("fMinimumBill");
        int sRatchet[12];
        for (int m = 0; m < 12; ++m) sRatchet[m] = season(RatchetColumns[m]);
        const int sRatchetPercent = season("fRatchetPercentOfPeakKW");
        std::vector<int> sApply, sTaxed;
        for (const auto& c : SurchargeColumns) sApply.push_back(season(c.name));
        const int sInPercent = season("nAdjustInPercent");
        for (const auto& c : TaxColumns) sTaxed.push_back(season(c.name));
        for (; !sd.IsEOF(); sd.MoveNext()) {
            // CRate starts with a season of its own, removed above, so the list now holds the
            // stored seasons alone, in row order. The stored id need not equal the position, which
            // is why periods and blocks look their season up with nFindSeasonByID.
            rate.nAddSeason(CDate(sd.Field(sStart)), CDate(sd.Field(sEnd)));
            CRateSeasonElement& s = *rate.o_SeasonRate(rate.nGetLastSeasonIndex());
            s.n_SeasonID = CLng(sd.Field(sID));
            s.f_CustomerCharge = CSng(sd.Field(sCustomer));
            s.f_AdjustPercent(0, CSng(sd.Field(sAdjust)));
            s.f_AdjustPercent(1, CSng(sd.Field(sAdjust2)));
            s.f_SurchargeDollarsPerKWh = CSng(sd.Field(sSurcharge));
            s.f_TaxRate(0, CSng(sd.Field(sTax)));
            s.f_TaxRate(1, CSng(sd.Field(sTax2)));
            s.f_MinimumBill = CSng(sd.Field(sMinimum));
            for (int m = 0; m < 12; ++m) s.b_RatchetMonth(m, YesNo(sd.Field(sRatchet[m])));
            s.f_RatchetPercentOfPeakKW = CSng(sd.Field(sRatchetPercent));
            for (size_t c = 0; c < std::size(SurchargeColumns); ++c)
                s.n_ApplySurchargeTo(SurchargeColumns[c].component, CLng(sd.Field(sApply[c])));
            s.n_AdjustInPercent(CLng(sd.Field(sInPercent)));
            for (size_t c = 0; c < std::size(TaxColumns); ++c)
                s.n_ApplyTaxTo(TaxColumns[c].component, CLng(sd.Field(sTaxed[c])));
        }

        // Periods and their hours. The hours of all the tariff's periods come
        // in one query, ordered by period row, and are taken period by period.
        for (int32_t i = 0; i <= rate.nGetLastSeasonIndex(); ++i) {
            // A new season brings one period in force at every hour. It is dropped so that the
            // periods come from the stored rows.
            CRateSeasonElement& s = *rate.o_SeasonRate(i);
            while (s.nGetLastTouIndex() >= 0) s.nDeleteLastTou();
        }
        // Set by the first hour row that is used. It catches a tariff with no period rows, which
        // the check inside the loop would not see.
        bool hourTaken = false;
        dao::Recordset& td = rows(q.td, *q.tou, id);
        dao::Recordset& hr = rows(q.hr, *q.hours, id);
        if (!td.IsEOF()) {
            const auto period = columnsOf(td, "TimeOfUseData"), hour = columnsOf(hr, "TOUHour");
            const int tID = period("ID"), tSeason = period("nSeasonID"), tTou = period("nTouID");
            const int hPeriod = hour("TouDataID"), hHour = hour("nHourOfDay");
            const int hWeekday = hour("bActiveWeekday"), hWeekend = hour("bActiveWeekend");
            for (; !td.IsEOF(); td.MoveNext()) {
                const int32_t si = rate.nFindSeasonByID(CLng(td.Field(tSeason)));
                if (si < 0) {
                    // Skipping leaves this period's hours unread in hr; the next period passes
                    // over them by their lower row number.
                    if (SkipCorruptRow(true)) continue;
                    Corrupt(rateerr::MonthIndex, "Corrupt Season Data in Rates Database. Critical Error");
                }
                CRateSeasonElement& s = *rate.o_SeasonRate(si);
                const int32_t touID = CLng(td.Field(tTou));
                // A damaged id must not make the reader add a period for every number below it.
                if (touID < 0 || touID > LastTouID)
                    Corrupt(rateerr::CorruptTou, "Corrupt Tou Data in Rates Database: the tariff '" +
                                                     rate.s_ReferenceName + "' has a time-of-use period numbered " +
                                                     std::to_string(touID) + "; a season holds periods 0 to " +
                                                     std::to_string(LastTouID) + ".");
                while (touID > s.nGetLastTouIndex()) s.nAddTou();
                // The loop above has filled the list up to touID, so the id doubles as the index.
                // If the first row of a season is numbered 2, periods 0, 1 and 2 are added and
                // this takes the last.
                const CRateTOURef tou = s.o_TouRate(touID);
                tou->n_TouID = touID;
                // Hours are matched by the period's row id. With period rows 5, 7 and 9, where 7
                // was skipped for an unknown season, row 9 first moves past the hours of 7 and
                // then takes its own. This works in one pass because both sets rise by that id.
                const int32_t row = CLng(td.Field(tID));
                while (!hr.IsEOF() && CLng(hr.Field(hPeriod)) < row) hr.MoveNext();
                // A period without a single hour row is corrupt; it is not taken as a period that
                // is never active, which would be stored as 24 rows of zeros.
                if (hr.IsEOF() || CLng(hr.Field(hPeriod)) != row)
                    Corrupt(rateerr::CorruptTou, "Corrupt Tou Data in Rates Database. Critical Error");
                for (; !hr.IsEOF() && CLng(hr.Field(hPeriod)) == row; hr.MoveNext()) {
                    const int32_t h = CLng(hr.Field(hHour));
                    // A negative hour would raise error 9 in the setters and hour 24 is never
                    // consulted, so rows outside 0..23 are passed over. They do not count towards
                    // hourTaken.
                    if (h < 0 || h > 23) continue;
                    tou->b_ActiveWeekday(h, YesNo(hr.Field(hWeekday)));
                    tou->b_ActiveWeekend(h, YesNo(hr.Field(hWeekend)));
                    hourTaken = true;
                }
            }
        }
        if (!hourTaken) Corrupt(rateerr::CorruptTou, "Corrupt Tou Data in Rates Database. Critical Error");

        // Blocks.
        for (int32_t i = 0; i <= rate.nGetLastSeasonIndex(); ++i) {
            // A new period starts with one zero energy block and one zero demand block. Left in
            // place, they would stand ahead of the stored steps and shift each of them by one.
            CRateSeasonElement& s = *rate.o_SeasonRate(i);
            for (int32_t t = 0; t <= s.nGetLastTouIndex(); ++t) {
                CRateTOUElement& tou = *s.o_TouRate(t);
                while (tou.nGetLastBlockIndex(false) >= 0) tou.nDeleteLastBlock(false);
                while (tou.nGetLastBlockIndex(true) >= 0) tou.nDeleteLastBlock(true);
            }
        }
        bool blockTaken = false;
        dao::Recordset& bd = rows(q.bd, *q.blocks, id);
        if (!bd.IsEOF()) {
            const auto block = columnsOf(bd, "BlockData");
            const int bSeason = block("nSeasonID"), bTou = block("nTouID");
            const int bDemand = block("bDemandBlock"), bLimit = block("fLimit");
            const int bPrice = block("fPricePerUnit"), bMultiplier = block("fExpansionMultiplier");
            const int bID = block("nBlockID");
            for (; !bd.IsEOF(); bd.MoveNext()) {
                const int32_t si = rate.nFindSeasonByID(CLng(bd.Field(bSeason)));
                if (si < 0) {
                    if (SkipCorruptRow(true)) continue;
                    Corrupt(rateerr::MonthIndex, "Corrupt Season Data in Rates Database. Critical Error");
                }
                CRateSeasonElement& s = *rate.o_SeasonRate(si);
                // Looked up by the stored period id within the season, so a block whose period was
                // not read is offered to the user as a corrupt row.
                const int32_t ti = s.nFindTouIndex(CLng(bd.Field(bTou)));
                if (ti < 0) {
                    if (SkipCorruptRow(false)) continue;
                    Corrupt(rateerr::CorruptTou, "Corrupt Tou Data in Rates Database. Critical Error");
                }
                CRateTOUElement& tou = *s.o_TouRate(ti);
                const bool demand = CBool(bd.Field(bDemand));
                const float limit = CSng(bd.Field(bLimit)), price = CSng(bd.Field(bPrice));
                const float multiplier = CSng(bd.Field(bMultiplier));
                if (demand) tou.nAddDemandBlockRate(limit, price);
                else tou.nAddEnergyBlockRate(limit, multiplier, price);
                // The add calls append, so the block just made is the last of its list. Its fields
                // are then set directly from the row, including the stored block id.
                const int32_t last = tou.nGetLastBlockIndex(demand);
                CRateBlockElement& b = demand ? *tou.o_DemandBlockRate(last) : *tou.o_EnergyBlockRate(last);
                b.n_BlockID = CLng(bd.Field(bID));
                b.f_Limit = limit;
                b.f_PricePerUnit = price;
                // A demand step keeps no multiplier, whatever the row holds, so fGetLimit returns
                // its plain limit.
                b.f_ExpansionMultiplier = demand ? 0.0f : multiplier;
                blockTaken = true;
            }
        }
        if (!blockTaken) Corrupt(rateerr::CorruptTou, "Corrupt Tou Data in Rates Database. Critical Error");
        // Stores the name asked for, not the stored spelling, because the next call compares its
        // own request with it. Reached only when the whole tariff has been read.
        q.name = name;
        q.held = true;
    } catch (const RateError& e) {
        // The reader's own errors keep their numbers. Other failures become ReadFailed with their
        // description inside, so errors of the RuntimeError family leave with ReadSource as their
        // source.
        if (e.Source() == ReadSource) throw;
        throw RateError(rateerr::ReadFailed, unreadable(e.Description()), ReadSource);
    } catch (const RuntimeError& e) {
        // A file damaged outside the program says what it lacks.
        try {
            // If the schema is whole this returns quietly, and the original description is
            // reported below.
            checkSchema(true);
        } catch (const RateError& damaged) {
            throw RateError(rateerr::ReadFailed, damaged.Description(), ReadSource);
        }
        throw RateError(rateerr::ReadFailed, unreadable(e.Description()), ReadSource);
    }
}

void CRateIO::deleteChildren(int32_t rateID) {
    Statements& s = statements();
    const std::vector<Variant> id = {Variant(rateID)};
    // Hours must go first: their DELETE finds them through the tariff's TimeOfUseData rows, and
    // once those are gone the hours could no longer be reached. There is no transaction here; the
    // callers hold one.
    s.delHours->Execute(id);
    s.delBlocks->Execute(id);
    s.delTou->Execute(id);
    s.delSeasons->Execute(id);
}

void CRateIO::deleteRate(int32_t rateID) {
    // The tariff's own row goes last, after everything that refers to its id.
    deleteChildren(rateID);
    statements().delGeneral->Execute({Variant(rateID)});
}

int32_t CRateIO::nSaveRateToDatabase(bool bReplace) {
    // With bReplace the tariff must exist already, and -1 comes back when it does not; without it
    // an existing name raises DuplicateKey. Success returns 0.
    if (!rate_) throw RuntimeError(vberr::ObjectVarNotSet);
    forgetRows();
    Statements& st = statements();
    const CRate& rate = *rate_;
    dao::Transaction t(Database());
    // The search ignores case, so replacing "Peak" while "PEAK" is stored removes "PEAK" and
    // stores the new spelling.
    dao::Recordset existing = st.findName->Open({Variant(rate.s_ReferenceName)});
    if (bReplace) {
        if (existing.IsEOF()) return -1;
        // Removes every match, so a file that holds the name twice ends up with one tariff. The
        // replacement is inserted as a new row with a new id, and in a SQLite file made here it
        // moves to the end of the name lists.
        for (; !existing.IsEOF(); existing.MoveNext()) deleteRate(CLng(existing.Field(0)));
    } else if (!existing.IsEOF()) {
        throw RuntimeError(DuplicateKey, "A tariff named '" + rate.s_ReferenceName + "' is stored already.");
    }

    const int32_t rateID = static_cast<int32_t>(st.general->ExecuteReturningId(
        {Variant(rate.s_ReferenceName), Variant(rate.s_UtilityName), Variant(rate.s_CityState),
         Variant(rate.s_RateClass), Variant(rate.s_RateType), Variant(rate.s_RateName), Flag(rate.b_ElectricRate),
         Variant(rate.s_EffectiveDate), Variant(rate.s_Comments)}));
    const Variant id(rateID);
    // A damaged or converted file may hold rows that name a rate id no tariff
    // had yet; the new tariff must not take them over.
    deleteChildren(rateID);

    for (int32_t i = 0; i <= rate.nGetLastSeasonIndex(); ++i) {
        const CRateSeasonElement& s = *rate.o_SeasonRate(i);
        // Values follow SeasonColumns position by position; the loops below append the months and
        // masks in the same order as that list.
        std::vector<Variant> v = {id,
                                  Variant(s.n_SeasonID),
                                  Variant::Date(s.o_StartDate),
                                  Variant::Date(s.o_EndDate),
                                  Variant(s.f_CustomerCharge),
                                  Variant(s.f_AdjustPercent(0)),
                                  Variant(s.f_AdjustPercent(1)),
                                  Variant(s.f_SurchargeDollarsPerKWh),
                                  Variant(s.f_TaxRate(0)),
                                  Variant(s.f_TaxRate(1)),
                                  Variant(s.f_MinimumBill)};
        for (int m = 0; m < 12; ++m) v.push_back(Flag(s.b_RatchetMonth(m)));
        v.emplace_back(s.f_RatchetPercentOfPeakKW);
        for (const auto& c : SurchargeColumns) v.emplace_back(s.n_ApplySurchargeTo(c.component));
        v.emplace_back(s.n_AdjustInPercent());
        for (const auto& c : TaxColumns) v.emplace_back(s.n_ApplyTaxTo(c.component));
        st.season->Execute(v);
    }

    for (int32_t i = 0; i <= rate.nGetLastSeasonIndex(); ++i) {
        const CRateSeasonElement& s = *rate.o_SeasonRate(i);
        const Variant seasonID(s.n_SeasonID);
        for (int32_t j = 0; j <= s.nGetLastTouIndex(); ++j) {
            const CRateTOUElement& tou = *s.o_TouRate(j);
            // The period's own id is written, not its position j. The reader accepts ids 0 to 3
            // and uses them as positions.
            const Variant touID(tou.n_TouID);
            const Variant touRow(static_cast<int32_t>(st.tou->ExecuteReturningId({id, seasonID, touID})));
            st.delPeriodHours->Execute({touRow});  // stray hours of a period id not used before
            std::vector<Variant> hours;
            // One statement takes 24 rows of 4 values, 96 in all, so all 24 hours are bound even
            // when none is active. Flag 24 of the model is not stored.
            hours.reserve(24 * 4);
            for (int32_t h = 0; h < 24; ++h) {
                hours.push_back(touRow);
                hours.emplace_back(h);
                hours.push_back(Flag(tou.b_ActiveWeekday(h)));
                hours.push_back(Flag(tou.b_ActiveWeekend(h)));
            }
            st.hour->Execute(hours);
            // Demand steps are written before energy steps. The reader separates them by
            // bDemandBlock, so what matters is the order within each kind, which the rising row
            // ids preserve.
            for (bool demand : {true, false}) {
                for (int32_t k = 0; k <= tou.nGetLastBlockIndex(demand); ++k) {
                    const CRateBlockElement& b = demand ? *tou.o_DemandBlockRate(k) : *tou.o_EnergyBlockRate(k);
                    st.block->Execute({touRow, id, seasonID, touID, Variant(b.n_BlockID), Flag(demand ? -1 : 0),
                                       Variant(b.f_Limit), Variant(b.f_PricePerUnit), Variant(b.f_ExpansionMultiplier)});
                }
            }
        }
    }
    t.Commit();
    // Set after the commit, so a save that fails leaves the former id in place.
    rateID_ = rateID;
    return 0;
}

int32_t CRateIO::nDeleteRateFromDatabase(const std::string& sReferenceName) {
    forgetRows();
    // Deletes by name, ignoring case, and returns -1 when nothing matches. The tariff held in
    // rate_ is not touched.
    Statements& st = statements();
    dao::Transaction t(Database());
    dao::Recordset existing = st.findName->Open({Variant(sReferenceName)});
    if (existing.IsEOF()) return -1;
    const int32_t first = CLng(existing.Field(0));
    for (; !existing.IsEOF(); existing.MoveNext()) deleteRate(CLng(existing.Field(0)));
    t.Commit();
    // Keeps the id of the first row found, although that row no longer exists.
    rateID_ = first;
    return 0;
}
