/*
 * Opens the record classes and the rights query on freshly generated databases and compares what
 * they find with expectations written out here by hand. A database test first calls Schema, which
 * makes the database and connects conn_, then writes its rows with Run and reads them back through
 * records built on that connection. A test that loops over versions calls Fresh before each
 * Schema. The version drives most of the checks, since it decides which columns a record declares,
 * whether a table exists and which rights select is used. The suites on RecordFixture run once on
 * SQLite and once on PostgreSQL; the plain tests of select text and declarations need no database.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/tests/RecordFixture.h"

using namespace tessor;
using recordtest::Backend;
using recordtest::RecordFixture;

namespace {

// The expected shape of one record class. An empty keys list means that the class has no key, as
// for HolidayDateRecord.
struct ClassRow {
    const char* name;
    const char* table;
    // Can be smaller than the number of entries in the class's column list, because a declaration
    // may not apply at this version: Tax has 22 columns at version 93 but 16 here.
    unsigned short columns;  // at version 135
    // In key order. The test expects key k to be column k of the record, so the keys are also its
    // leading columns: configuration's name, majid and minid are columns 0, 1 and 2.
    std::vector<const char*> keys;
};

// Each record class with its table, its column count and its keys, as the
// class list states them (independently of the column declarations).
const ClassRow kClasses[] = {
    {"AccountARTotalRecord", "AR_AccountTotal", 5, {"aid", "ar_type_id"}},
    {"AccountRecord", "Account", 27, {"account.aid"}},
    {"AddressRecord", "Address", 7, {"eid", "addrtype"}},
    {"AlarmDefinitionRecord", "AlarmDefinition", 9, {"alarmdefid"}},
    {"ARTypeRecord", "AR_ARType", 3, {"ar_type_id"}},
    {"BillDetailRecord", "BillDetail", 25, {"oid"}},
    {"BillPayHistoryRecord", "AR_BillPayHistory", 9, {"bphid"}},
    {"BillRecord", "Bill", 25, {"bid"}},
    {"CalcGroupRecord", "CalcGroup", 3, {"cgroup"}},
    {"CalcQueueItemRecord", "CalcQueueItem", 29, {"cqiid"}},
    {"ChanCutHdrRecord", "ChanCutHdr", 3, {"ccid", "num"}},
    {"ChannelCutRecord", "ChannelCut", 17, {"rid", "channel", "dcid"}},
    {"ChannelTypeRecord", "ChannelType", 4, {"channeltypeid"}},
    {"ChannelValidationRecord", "ChannelValidation", 8, {"cvid"}},
    {"ChargeRecord", "Charge", 22, {"oid"}},
    {"ChargeTypeRecord", "ChargeType", 28, {"iid"}},
    {"ConfigurationRecord", "configuration", 4, {"name", "majid", "minid"}},
    {"ContractParamRecord", "CONTRACTPARAM", 6, {"contid", "paramid", "datestart"}},
    {"CustomerRecord", "Customer", 19, {"cid"}},
    {"CycleChannelRecord", "CycleChannel", 6, {"rid", "dateend", "channel"}},
    {"CycleCutRecord", "CycleCut", 20, {"rid", "dateend"}},
    {"CyclePeriodRecord", "CyclePeriod", 10, {"cycleid", "dateend"}},
    {"CycleRecord", "Cycle", 26, {"cycleid"}},
    {"DataCutRecord", "DataCut", 8, {"rid", "datestart"}},
    {"DaylightSavingsRecord", "DAYLIGHTSAVINGS", 6, {"timechgid", "year"}},
    {"DaylightSavingsZoneRecord", "DaylightSavings", 7, {"timechgid", "year"}},
    {"EntityAttributeRecord", "ENTITYATTRIBUTE", 6, {"namespace", "eid", "groupnum", "majid", "minid"}},
    {"EntityCycleRecord", "ENTITYCYCLE", 4, {"eid", "cycleid", "datestart"}},
    {"EntityEventRecord", "ENTITYEVENT", 6, {"eid", "etype", "timestart"}},
    {"EntityStreamRecord", "EntityStream", 5, {"eid", "streamid", "datestart"}},
    {"EventLogRecord", "EventLog", 13, {"eventid"}},
    {"EventQueueRecord", "EventQueue", 5, {"qid"}},
    {"ExportQueueGroupRecord", "ExportQueueGroup", 2, {"eqid", "gid"}},
    {"ExportQueueRecord", "ExportQueue", 15, {"eqid"}},
    {"ExportRecord", "Export", 7, {"eid"}},
    {"ExprElementRecord", "ExprElement", 6, {"exprid", "oid"}},
    {"ExprHdrRecord", "ExprHdr", 4, {"exprid"}},
    {"ExternalBillDetailRecord", "ExternalBillDetail", 15, {"ebid", "eoid"}},
    {"ExternalBillRecord", "ExternalBill", 17, {"ebid"}},
    {"ExternalChargeTypeRecord", "ExternalChargeType", 11, {"itacode", "chargecode", "chargedesc"}},
    {"FormatGroupRecord", "FormatGroup", 2, {"fgid"}},
    {"GroupElementRecord", "GroupElement", 2, {"gid", "elementid"}},
    {"GroupHdrRecord", "GroupHdr", 5, {"gid"}},
    {"HolidayDateRecord", "HolidayDate", 3, {}},
    {"HolidayDefnRecord", "HolidayDefn", 2, {"holdefid"}},
    {"ImportRecord", "Import", 6, {"iid"}},
    {"MeteredDataRecord", "MeteredData", 9, {"eid", "metereddate", "uom", "channel", "valuedescriptor"}},
    {"MeterPointRecord", "MeterPoint", 5, {"rid", "mpnum", "uom"}},
    {"PremiseRecord", "Premise", 10, {"pid"}},
    {"ProfileDayRecord", "ProfileDay", 4, {"pdsid", "daydate"}},
    {"ProfileOverrideRecord", "ProfileOverride", 11, {"ptid", "oid"}},
    {"ProfileResultDayRecord", "ProfileResultDay", 16, {"rid", "chan", "daydate", "refdaydate"}},
    {"ProfileResultRecord", "ProfileResult", 15, {"rid", "chan", "daydate"}},
    {"ProfileTypeRecord", "ProfileType", 30, {"ptid"}},
    {"RateAssignmentRecord", "RateAssignment", 22, {"eid", "datestart"}},
    {"RateRecord", "Rate", 4, {"rateid"}},
    {"RecorderRecord", "Recorder", 9, {"rid"}},
    {"RemittanceDetailRecord", "AR_RemittanceDetail", 3, {"remid", "bphid"}},
    {"RemittanceRecord", "AR_Remittance", 13, {"remid"}},
    {"RevenueCodeRecord", "RevenueCode", 5, {"revcode"}},
    {"RptTimelinessSummaryRecord", "RptTimelinessSummary", 11, {"cycleid", "enddate"}},
    {"RptValResultSummaryRecord", "RptValResultSummary", 13, {"cycleid", "enddate", "rid", "wtype"}},
    {"RTPContractRecord", "RTPContract", 3, {"contractid"}},
    {"RTPProgramRecord", "RTPProgram", 8, {"programid"}},
    {"ServiceTypeRecord", "ServiceType", 8, {}},
    {"SicnaicRecord", "Sicnaic", 5, {"sicnaicid"}},
    {"StatDetailRecord", "StatDetail", 15, {"statid", "oid"}},
    {"StatInfoRecord", "StatInfo", 6, {"statid", "oid"}},
    {"StatisticRecord", "Statistic", 24, {"statid"}},
    {"StreamRecord", "Stream", 5, {"streamid"}},
    {"SystemUserPreferencesRecord", "SystemUserPreferences", 5, {"SUID", "AppName", "MajID", "MinID"}},
    {"SystemUserRecord", "SystemUser", 15, {"username"}},
    {"TaxGroupMapRecord", "TaxGroupMap", 2, {"tgid", "tid"}},
    {"TaxGroupRecord", "TaxGroup", 4, {"tgid", "datestart"}},
    {"TaxItemRecord", "TaxItem", 2, {"tid", "iid"}},
    {"TaxRateRecord", "TaxRate", 7, {"tid", "datestart"}},
    {"TaxRecord", "Tax", 16, {"tid"}},
    {"TimeZoneOffsetRecord", "TimeZoneOffset", 5, {"timeid", "startgmt"}},
    {"TimeZoneRecord", "TimeZone", 5, {"timeid"}},
    {"UniqueIdRecord", "uniqueid", 2, {"uid"}},
    {"ValidationWarningRecord", "ValidationWarning", 14, {"vwid"}},
    {"VendorRecord", "Vendor", 4, {"vid"}},
    {"VirtualChannelRecord", "VirtualChannel", 7, {"rid", "channel", "datestart"}},
};

// The back end of each case comes from the instantiation at the end of this namespace, which
// refers to the suite by this name.
class RecordClassTest : public RecordFixture {};

// Walks the list and then compares the other way round, so a class missing on either side is
// found. An ASSERT on one class ends the whole test, and the classes after it are then not
// checked.
TEST_P(RecordClassTest, EveryClassOpensOnTheGeneratedSchemaWithItsTableColumnsAndKeys) {
    Schema(135);
    std::set<std::string> listed;
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.name);
        listed.insert(row.name);
        // Looked up by name, so a null result has to stop the test before the table name is read
        // through it.
        const RecordClass* cls = FindRecordClass(row.name);
        ASSERT_NE(cls, nullptr);
        ASSERT_NE(cls->table, nullptr);
        EXPECT_STREQ(cls->table, row.table);
        std::unique_ptr<TableRecord> rec = cls->create(conn_.get());
        ASSERT_EQ(rec->Open(0), 1) << env_.get_error_text();
        EXPECT_EQ(rec->DeclaredCount(), row.columns);
        // The table has the declared columns, in declaration order, and no
        // other but DaylightSavings' tzname, which DaylightSavingsRecord leaves
        // undescribed.
        const bool tzname = std::strcmp(row.name, "DaylightSavingsRecord") == 0;
        // For DaylightSavingsRecord this is 6 + 1 = 7, the number that DaylightSavingsZoneRecord
        // declares on the same table. It is asserted because the names below are read by index up
        // to this count.
        ASSERT_EQ(rec->get_numcols(), row.columns + (tzname ? 1 : 0));
        if (tzname) {
            EXPECT_STREQ(rec->get_colname(6), "tzname");
        }
        // Counts the columns in force at version 135. The position in cls->columns would run ahead
        // of the open table after the first declaration that is skipped.
        unsigned short i = 0;
        for (const ColumnDecl& d : cls->columns) {
            if (!RecordClass::Declares(d, 135)) continue;
            EXPECT_STREQ(rec->get_colname(i), d.name) << "column " << i;
            ++i;
        }
        // A wrong key count stops here, before columns beyond the real keys are compared as if
        // they were keys.
        ASSERT_EQ(rec->get_keycount(), row.keys.size());
        for (unsigned short k = 0; k < row.keys.size(); ++k) EXPECT_STREQ(rec->get_colname(k), row.keys[k]);
        EXPECT_FALSE(rec->first());  // an empty table
        rec->close();
    }
    // Every class of the list is in the class table and no other, but the
    // rights select, which is no table.
    std::set<std::string> all;
    // The rights select is recognised by its null table.
    for (const RecordClass* c : RecordClasses())
        if (c->table) all.insert(c->name);
    EXPECT_EQ(all, listed);
    // The set merges equal names, so a class registered twice would pass the comparison above. The
    // raw count catches it; the extra one is the rights select.
    EXPECT_EQ(RecordClasses().size(), listed.size() + 1);
}

// The versions lie on both sides of the changes that other tests pin down: Tax at 94, the account
// totals at 107 and 111, the time zone tables at 135 and the rights select at 197.
TEST_P(RecordClassTest, SchemasOfEveryVersionOpenTheirRecordsAndHoldTheirRows) {
    for (int version : {91, 93, 94, 106, 107, 111, 134, 135, 197}) {
        SCOPED_TRACE(version);
        Fresh();
        tessor::testing::SchemaOptions options;
        // The apostrophes in the name and the value must pass through the generated rows and, for
        // the name, through the key search below without ending a quoted string early.
        options.configuration = {{"Import", 0, 62, "5"}, {"it's", 1, 2, "quote 'kept'"}};
        // Counter 27 starts at 10500. Counter 3 gets no row, which the last Allocate in this loop
        // relies on.
        options.uniqueIds = {{27, 10500}};
        Schema(version, options);
        EXPECT_EQ(ReadDatabaseVersion(conn_.get()), version);
        const bool zones = version >= 135;
        for (const RecordClass* cls : RecordClasses()) {
            if (!cls->table) continue;
            SCOPED_TRACE(cls->name);
            // The first eight characters match both TimeZone and TimeZoneOffset, the two tables
            // that do not open before version 135.
            const bool zoneTable = std::strncmp(cls->table, "TimeZone", 8) == 0;
            std::unique_ptr<TableRecord> rec = cls->create(conn_.get());
            // Compares addresses, not names: a record must refer to the very object that
            // RecordClasses lists.
            EXPECT_EQ(&rec->Class(), cls) << "the class makes a record of another";
            // At version 134 the two zone tables give 0 and the other tables give 1; from 135 on
            // every table gives 1.
            EXPECT_EQ(rec->Open(0), zoneTable && !zones ? 0 : 1);
        }
        ConfigurationRecord config(conn_.get());
        ASSERT_EQ(config.Open(0), 1);
        // The values stand in key order: name, majid, minid.
        ASSERT_EQ(TableFindByKey(config, {"it's", 1, 2}), 1);
        EXPECT_STREQ(config.cvalue, "quote 'kept'");
        UniqueIdRecord ids(conn_.get());
        ASSERT_EQ(ids.Open(), 1);
        ASSERT_EQ(TableFindByKey(ids, {27}), 1);
        EXPECT_EQ(*ids.next, 10500);
        ids.close();
        // Allocate returns the first number of the block, so a request for 10 when next is 10500
        // gives 10500 and not the end of the block.
        EXPECT_EQ(ids.Allocate(27, 10), 10500);
        // A counter without a row is no error: its first number is 10000.
        EXPECT_EQ(ids.Allocate(3, 1), 10000);
    }
    // Without DB_VERSION a database can carry its version as a configuration row.
    Fresh();
    tessor::testing::SchemaOptions options;
    // Leaves the version out of the database, although Schema below still builds the tables as
    // they are at version 95.
    options.dbVersion = false;
    options.configuration = {{"version", 0, 0, "95"}};
    Schema(95, options);
    // The result is -1 although the configuration row says 95: ReadDatabaseVersion does not fall
    // back on that row, which has to be looked up as it is below.
    EXPECT_EQ(ReadDatabaseVersion(conn_.get()), -1);
    ConfigurationRecord config(conn_.get());
    ASSERT_EQ(config.Open(0), 1);
    ASSERT_EQ(TableFindByKey(config, {"version", 0, 0}), 1);
    EXPECT_STREQ(config.cvalue, "95");
}

// Neither constructor nor Open throws for a table that is not there; the return value of Open is
// the sign of failure. The test removes first one table and then the version itself.
TEST_P(RecordClassTest, AMissingTableConstructsQuietlyAndDoesNotOpen) {
    Schema(135);
    Run("drop table Vendor");
    VendorRecord vendor(conn_.get());
    EXPECT_EQ(vendor.Open(0), 0);
    // The view stays null when the record did not open, so a caller has to check Open before
    // reading through it.
    EXPECT_EQ(vendor.vid, nullptr);
    // Without DB_VERSION the classes by version have no definition at all.
    Run("drop table DB_VERSION");
    EXPECT_EQ(ReadDatabaseVersion(conn_.get()), -1);
    TaxRecord tax(conn_.get());
    EXPECT_EQ(tax.Version(), -1);
    // No column is in force at version -1, so the record is left with an empty definition and Open
    // fails even though the Tax table still exists.
    EXPECT_EQ(tax.DeclaredCount(), 0);
    EXPECT_EQ(tax.Open(0), 0);
    AccountARTotalRecord total(conn_.get());
    EXPECT_EQ(total.Open(0), 0);
    // The rights select is chosen by the version as well, so without one it fails to open in the
    // same way.
    SystemRightQuery rights(conn_.get(), 7, -1);
    EXPECT_EQ(rights.Open(0), 0);
}

// Takes the version table through a usable row, no row and a negative number. The last two both
// give -1, so a caller has one value to test for.
TEST_P(RecordClassTest, TheDatabaseVersionIsReadFromDbVersion) {
    Schema(135);
    EXPECT_EQ(ReadDatabaseVersion(conn_.get()), 135);
    Run("delete from DB_VERSION");
    EXPECT_EQ(ReadDatabaseVersion(conn_.get()), -1);  // an empty table
    Run("insert into DB_VERSION (ID, Version) values (0, -5)");
    EXPECT_EQ(ReadDatabaseVersion(conn_.get()), -1);  // no unsigned number
}

// The records made by version read it once a login, not once a record; a
// version that did not read is asked again, and a new login reads afresh.
TEST_P(RecordClassTest, RecordsByVersionReadTheVersionOnceALogin) {
    Schema(135);
    Run("delete from DB_VERSION");
    // This read fails. If its -1 were kept for the login, the next record would show -1 instead of
    // 93.
    TaxRecord missing(conn_.get());
    EXPECT_EQ(missing.Version(), -1);
    Run("insert into DB_VERSION (ID, Version) values (0, 93)");
    TaxRecord tax(conn_.get());
    EXPECT_EQ(tax.Version(), 93);
    // From here the table says 94 while the login has kept 93, so the checks below tell which of
    // the two a call used.
    Run("update DB_VERSION set Version = 94");
    // The two records between the counts are built without being opened, so what is counted comes
    // from their constructors.
    const SL_STATEMENT_COUNTS before = sl_statement_counts();
    TaxRecord again(conn_.get());
    SystemRightQuery rights(conn_.get(), 7, -1);
    const SL_STATEMENT_COUNTS after = sl_statement_counts();
    // Their definitions' probes only.
    EXPECT_EQ(after.executed - before.executed, after.probes - before.probes) << "the version was read again";
    EXPECT_EQ(again.Version(), 93);
    EXPECT_EQ(rights.Version(), 93);
    EXPECT_EQ(again.DeclaredCount(), tax.DeclaredCount());
    EXPECT_EQ(ReadDatabaseVersion(conn_.get()), 94);  // the table itself is read each time
    // The same SL_CONNECT object is used again, so it is the new login, and not a new object, that
    // has to drop the kept 93.
    conn_->disconnect();
    ASSERT_EQ(conn_->connect(db_->ConnectString().c_str()), 1);
    TaxRecord relogged(conn_.get());
    EXPECT_EQ(relogged.Version(), 94);
}

// The expected shape of Tax on one side of version 94. The two column names are null together, and
// the test looks at column16 alone to tell the cases apart.
struct TaxCase {
    int version;
    unsigned short columns, keys;
    const char* column16;  // null: outside the definition
    const char* column18;
};

// Follows one record class across the change at version 94, from the number of columns down to the
// views of a row that is found.
TEST_P(RecordClassTest, TaxDeclaresItsColumnsByTheDatabaseVersion) {
    // At 93 the key is tid and datestart, two columns; at 94 it is tid alone. With 16 columns the
    // valid indexes are 0 to 15, so 16 is the first one outside.
    const TaxCase cases[] = {{93, 22, 2, "datestart", "amount"}, {94, 16, 1, nullptr, nullptr}};
    for (const TaxCase& c : cases) {
        SCOPED_TRACE(c.version);
        Fresh();
        Schema(c.version);
        TaxRecord tax(conn_.get());
        EXPECT_EQ(tax.Version(), c.version);
        ASSERT_EQ(tax.Open(1), 1) << env_.get_error_text();
        EXPECT_EQ(tax.get_numcols(), c.columns);
        EXPECT_EQ(tax.get_keycount(), c.keys);
        if (c.column16) {
            EXPECT_STREQ(tax.get_colname(16), c.column16);
            EXPECT_STREQ(tax.get_colname(18), c.column18);
        } else {
            EXPECT_EQ(tax.get_colname(16), nullptr);
            char* p = nullptr;
            // An index outside the definition is refused through the return value, just as its
            // name above is null.
            EXPECT_EQ(tax.get(16, &p), 0);
        }
        // The insert has to follow the version: at 94 Tax has no datestart or amount, and naming
        // them would make Run fail.
        Run(c.version < 94 ? "insert into Tax (tid, servtype, datestart, amount) values (5, 'E', '2003-07-01 12:00:00', 1.5)"
                           : "insert into Tax (tid, servtype) values (5, 'E')");
        // Looks for 5 in column 0, tid. A search by column works for both versions, whereas a
        // search by key would need a second value at 93.
        ASSERT_EQ(TableFindByColumns(tax, {{0, 5}}), 1);
        ASSERT_NE(tax.tid, nullptr);
        EXPECT_EQ(*tax.tid, 5);
        if (c.version < 94) {
            ASSERT_NE(tax.datestart, nullptr);
            EXPECT_EQ(tax.datestart->year, 2003);
            EXPECT_EQ(tax.datestart->month, 7);
            EXPECT_EQ(tax.datestart->hour, 12);
        } else {
            // The member exists in the class at every version but points to nothing when its
            // column is not declared, so code that handles older and newer databases has to test
            // it for null.
            EXPECT_EQ(tax.datestart, nullptr);
        }
        tax.close();
    }
}

// The table grows twice, at 107 by unassigned and at 111 by initial_balance. Versions 106 and 110
// are the last ones before each step, so a limit that is off by one fails here.
TEST_P(RecordClassTest, AccountTotalsDeclareTheirColumnsByTheDatabaseVersion) {
    struct Case {
        int version;
        std::vector<const char*> columns;
    };
    const Case cases[] = {
        {106, {"aid", "ar_type_id", "total"}},
        {107, {"aid", "ar_type_id", "total", "unassigned"}},
        {110, {"aid", "ar_type_id", "total", "unassigned"}},
        {111, {"aid", "ar_type_id", "total", "unassigned", "initial_balance"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Fresh();
        Schema(c.version);
        AccountARTotalRecord total(conn_.get());
        ASSERT_EQ(total.Open(0), 1) << env_.get_error_text();
        ASSERT_EQ(total.get_numcols(), c.columns.size());
        for (unsigned short i = 0; i < c.columns.size(); ++i) EXPECT_STREQ(total.get_colname(i), c.columns[i]);
        EXPECT_EQ(total.get_keycount(), 2);
        // Names the three columns that exist at every version tried, so one insert serves the four
        // cases.
        Run("insert into AR_AccountTotal (aid, ar_type_id, total) values (3, 4, 10.5)");
        ASSERT_EQ(TableFindByKey(total, {3, 4}), 1);
        EXPECT_EQ(*total.aid, 3);
        EXPECT_EQ(*total.ar_type_id, 4);
        total.close();
    }
}

// Gives the record a select of its own over a join. The declared names, such as account.aid, must
// still lead to the first 27 columns, while the column added by the join is found under its plain
// name.
TEST_P(RecordClassTest, AccountOverItsJoinResolvesTheQualifiedNamesAndCustid) {
    Schema(135);
    Run("insert into Customer (cid, custid, lastnm) values (1, 'C-001', 'Smith')");
    Run("insert into Account (aid, pid, cid, acctid, name, balance, comment) values (10, 2, 1, 'A-10', 'Main', 4.5, 'x')");
    // There is no customer 9. The left join keeps this account with a null custid, which the
    // second row below checks; an inner join would drop it.
    Run("insert into Account (aid, pid, cid, acctid, name) values (11, 2, 9, 'A-11', 'Orphan')");
    // The order by puts account 10 before 11, as the reads below expect. With a.* first, the
    // account's columns keep indexes 0 to 26 and custid comes after them at 27.
    AccountRecord account(conn_.get(), nullptr,
                          "select a.*, c.custid from account a left join customer c on a.cid = c.cid order by a.aid");
    ASSERT_EQ(account.Open(0), 1) << env_.get_error_text();
    // 27 columns at this version, then custid.
    ASSERT_EQ(account.get_numcols(), 28);
    const RecordClass& cls = account.Class();
    for (unsigned short i = 0; i < 27; ++i) {
        // Indexes the declarations directly, without asking Declares. That works while the first
        // 27 of them are all in force at version 135; one that is skipped would shift the rest.
        EXPECT_STREQ(account.get_colname(i), cls.columns[i].name);
        EXPECT_EQ(account.get_colindex(cls.columns[i].name), i);
    }
    const unsigned short custid = account.get_colindex("custid");
    EXPECT_EQ(custid, 27);
    ASSERT_EQ(account.all(), 1);
    ASSERT_NE(account.aid, nullptr);
    EXPECT_EQ(*account.aid, 10);
    char text[64] = {};
    ASSERT_EQ(account.get(custid, SL_C_CHAR, text), 1);
    EXPECT_STREQ(text, "C-001");
    // Index 3 is acctid and index 20 is balance, counted in declaration order from 0, which the
    // joined select does not change.
    ASSERT_EQ(account.get(3, SL_C_CHAR, text), 1);
    EXPECT_STREQ(text, "A-10");
    double balance = 0;
    ASSERT_EQ(account.get(20, SL_C_DOUBLE, &balance), 1);
    EXPECT_EQ(balance, 4.5);
    ASSERT_EQ(account.next(), 1);
    EXPECT_EQ(*account.aid, 11);  // the view follows the cursor
    EXPECT_EQ(account.is_null(custid), 1);
    EXPECT_EQ(account.next(), 0);
}

// Collects the rights in the order of the select. A query that does not open gives {-1}, so that a
// failure cannot pass for a user without rights, whose list is empty.
std::vector<int> Rights(SystemRightQuery& q) {
    std::vector<int> out;
    if (!q.Open(0)) return {-1};
    // all() moves to the first row and next() to the following one. Both give 0 when there is no
    // row, so an empty result skips the body and rightid is not read.
    for (int ok = q.all(); ok; ok = q.next()) out.push_back(*q.rightid);
    return out;
}

class RightsTest : public RecordFixture {
protected:
    // Rights 1, 2 to user 7, rights 3, 4 and 12 to its group 70, right 5 to
    // another user; from version 197 right 3 is also revoked for the group.
    void RightsRows(bool revoke) {
        Run("insert into SystemGroup (gentityid, uentityid) values (70, 7)");
        // Each row is entity, right and revoke flag. Right 3 stands twice for group 70, once
        // granted and once with the flag set.
        const int rows[][3] = {{7, 1, 0}, {7, 2, 0}, {70, 3, 0}, {70, 4, 0}, {70, 12, 0}, {70, 3, 1}, {9, 5, 0}};
        for (const auto& r : rows) {
            // Has to agree with the schema, as the revoke column is written for versions from 197.
            // Without it the flagged row is left out, because it would otherwise be stored as a
            // second grant: 6 of the 7 rows are inserted.
            if (revoke)
                Run("insert into SystemRight (entityid, rightid, [revoke]) values (" + std::to_string(r[0]) + ", " +
                    std::to_string(r[1]) + ", " + std::to_string(r[2]) + ")");
            else if (!r[2])
                Run("insert into SystemRight (entityid, rightid) values (" + std::to_string(r[0]) + ", " +
                    std::to_string(r[1]) + ")");
        }
    }
};

// Runs each select for user 7, who has rights directly and through a group, and for user 8, who
// has neither.
TEST_P(RightsTest, EachSelectListsTheGrantedRights) {
    struct Case {
        int version;
        SystemRightQuery::Text text;
        int limit;
        std::vector<int> user7;
    };
    // Limit 12 keeps rights 1 and 12: user 7 holds 1 directly and 12 through the group, so both
    // halves of the select count. At version 197 the Revoke text drops right 3, while the Oracle
    // text does not look at the flag and lists 3 once, although two rows carry it.
    const Case cases[] = {
        {196, SystemRightQuery::Text::Union, -1, {1, 2, 3, 4, 12}},
        {196, SystemRightQuery::Text::Union, 12, {1, 12}},
        {197, SystemRightQuery::Text::Revoke, -1, {1, 2, 4, 12}},
        {197, SystemRightQuery::Text::Revoke, 12, {1, 12}},
        {197, SystemRightQuery::Text::Oracle, -1, {1, 2, 3, 4, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.version << " text " << int(c.text) << " limit " << c.limit);
        // Oracle's select puts a part of its union in parentheses, which SQLite refuses.
        if (c.text == SystemRightQuery::Text::Oracle && !pg()) continue;
        Fresh();
        Schema(c.version);
        RightsRows(c.version >= 197);
        EXPECT_EQ(SystemRightQuery::TextFor(false, c.version),
                  c.version >= 197 ? SystemRightQuery::Text::Revoke : SystemRightQuery::Text::Union);
        SystemRightQuery chosen(conn_.get(), 7, c.limit, c.text);
        EXPECT_EQ(Rights(chosen), c.user7) << chosen.Statement();
        // Without a text argument the constructor chooses by the version. On these back ends that
        // is not the Oracle text, so the comparison would fail for that case.
        if (c.text != SystemRightQuery::Text::Oracle) {
            SystemRightQuery byVersion(conn_.get(), 7, c.limit);
            EXPECT_EQ(byVersion.Statement(), chosen.Statement());
            EXPECT_EQ(Rights(byVersion), c.user7);
        }
        SystemRightQuery none(conn_.get(), 8, c.limit, c.text);
        // Must be empty and not {-1}: the query opens and finds nothing.
        EXPECT_EQ(Rights(none), std::vector<int>{});
    }
}

// Each half of the union filters for itself, so a limit missing from one half would let through
// the other rights held directly or through a group. The whole text is compared for that reason.
TEST(SystemRightText, TheUnionIsLimitedOnBothHalves) {
    EXPECT_EQ(SystemRightQuery::Format(SystemRightQuery::Text::Union, 7, 12),
              "select rightid from systemright where entityid=7 and rightid in (1, 12) union select rightid from "
              "systemgroup join systemright on gentityid=entityid where systemgroup.uentityid=7 and rightid in (1, 12) "
              "order by rightid");
    // The kind of database goes before the version: at 197 any other database would get the Revoke
    // text.
    EXPECT_EQ(SystemRightQuery::TextFor(true, 197), SystemRightQuery::Text::Oracle);
    EXPECT_EQ(SystemRightQuery::TextFor(false, 196), SystemRightQuery::Text::Union);
}

// Views are pointers that the record sets up when a row is found. They show whatever row is
// current, so a value needed after next() has to be copied first.
TEST_P(RecordClassTest, ViewsShowTheCurrentRowAsTheyAreTaken) {
    Schema(135);
    // 65537 is 65536 + 1, so a view of its low 16 bits shows 1 although the stored number is
    // larger.
    Run("insert into configuration (name, majid, minid, cvalue) values ('Import', 65537, 62, 'first')");
    Run("insert into configuration (name, majid, minid, cvalue) values ('Import', 65537, 63, 'second')");
    Run("insert into RptTimelinessSummary (cycleid, enddate) values (4, '2004-02-29 17:30:00')");
    ConfigurationRecord config(conn_.get());
    ASSERT_EQ(config.Open(0), 1);
    // Searches by name alone, which both rows share, so that next() has a second row to go to. The
    // full key would match one row.
    ASSERT_EQ(TableFindByColumns(config, {{0, "Import"}}), 1);
    ASSERT_NE(config.name, nullptr);
    EXPECT_STREQ(config.name, "Import");
    EXPECT_EQ(*config.majid, 1);  // the low half of 65537
    EXPECT_EQ(*config.minid, 62);
    EXPECT_STREQ(config.cvalue, "first");
    ASSERT_EQ(config.next(), 1);  // no new views: the same pointers show the next row
    EXPECT_EQ(*config.minid, 63);
    EXPECT_STREQ(config.cvalue, "second");

    RptTimelinessSummaryRecord summary(conn_.get());
    ASSERT_EQ(summary.Open(0), 1);
    ASSERT_EQ(summary.all(), 1);
    ASSERT_NE(summary.enddate, nullptr);
    EXPECT_EQ(summary.enddate->year, 2004);
    EXPECT_EQ(summary.enddate->month, 2);
    EXPECT_EQ(summary.enddate->day, 29);

    SystemUserRecord user(conn_.get());  // takes no views, still opens
    EXPECT_EQ(user.Open(0), 1);

    // Binary columns are 255 bytes wide whatever the driver says.
    ChanCutHdrRecord header(conn_.get());
    ASSERT_EQ(header.Open(0), 1);
    EXPECT_EQ(header.get_size(2), 255);
    ChannelCutRecord cut(conn_.get());
    ASSERT_EQ(cut.Open(0), 1);
    EXPECT_EQ(cut.get_size(13), 255);
}

// Cycle 1 is named Zulu and cycle 2 Alpha, so the order by name is the reverse of the order by
// number. Rows returned in key order would put cycle 1 first and fail.
TEST_P(RecordClassTest, CyclePeriodsInTheOrderOfTheirCyclesName) {
    Schema(135);
    Run("insert into Cycle (cycleid, cycname) values (1, 'Zulu')");
    Run("insert into Cycle (cycleid, cycname) values (2, 'Alpha')");
    Run("insert into CyclePeriod (cycleid, dateend) values (1, '2005-01-31 00:00:00')");
    Run("insert into CyclePeriod (cycleid, dateend) values (2, '2005-02-28 00:00:00')");
    CyclePeriodRecord period(conn_.get());
    // The select goes to Open here, not to the constructor. It takes cycleperiod.* alone, so the
    // cycle's name sorts the rows without adding a column to the record.
    ASSERT_EQ(period.Open(0, "select cycleperiod.* from cycleperiod join cycle on "
                             "cycleperiod.cycleid=cycle.cycleid order by cycle.cycname"),
              1)
        << env_.get_error_text();
    ASSERT_EQ(period.all(), 1);
    EXPECT_EQ(*period.cycleid, 2);
    EXPECT_EQ(period.dateend->month, 2);
    ASSERT_EQ(period.next(), 1);
    EXPECT_EQ(*period.cycleid, 1);
    EXPECT_EQ(period.next(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordClassTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         recordtest::BackendName);
// An instantiation covers one suite by name, so RightsTest needs its own although it shares the
// fixture.
INSTANTIATE_TEST_SUITE_P(Backends, RightsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         recordtest::BackendName);

}  // namespace

namespace {

// Both names are part of the declaration itself, so the check reads the class list without a
// connection. The column number is the position in that list, whatever the version.
TEST(RecordDeclarations, TwoColumnsAreNamedByTheKindOfDatabase) {
    struct Case {
        const char* cls;
        unsigned short column;
        const char* name;
        const char* oracle;
    };
    const Case cases[] = {{"AccountRecord", 21, "account.comment", "account.comment_"}, {"GroupHdrRecord", 2, "type", "type_"}};
    for (const Case& c : cases) {
        const RecordClass* cls = FindRecordClass(c.cls);
        ASSERT_NE(cls, nullptr);
        EXPECT_STREQ(cls->columns[c.column].name, c.name);
        EXPECT_STREQ(cls->columns[c.column].oracleName, c.oracle);
    }
    // Counts the Oracle names over every class, including the rights select. A third one makes the
    // test fail until it is considered here as well.
    size_t named = 0;
    for (const RecordClass* cls : RecordClasses())
        for (const ColumnDecl& d : cls->columns) named += d.oracleName != nullptr;
    EXPECT_EQ(named, 2u);
}

}  // namespace
