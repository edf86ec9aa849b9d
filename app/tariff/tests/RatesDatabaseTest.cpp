// The rates database through ODBC on a SQLite file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/tariff/CRateIO.h"
#include "app/tariff/TariffSettings.h"
#include "app/tariff/tests/TariffTestSupport.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace tarifftest;
using testsupport::ErrorNumberOf;

namespace {

// Each test works on a rates file of its own in a new folder. `io_` is the reader under test, and
// `path_` lets a test open the same file through a second reader or a plain connection.
class RatesDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = testing_home::makeTempDir("rates") + "/Rates.db";
        io_.SetRateDBName(path_);
    }

    // Saves a copy of `rate` under its name.
    int32_t Save(const CRate& rate, bool replace = false) {
        // The copy keeps the caller's tariff apart from the reader's, so it can serve as the
        // expected value after the file is read back.
        auto copy = std::make_shared<CRate>();
        copy->nCopyRateFrom(rate);
        io_.Rate(copy);
        // 0 means saved, and `io_.RateID()` then holds the new id. A replace that finds no such
        // name gives -1, and a duplicate name raises an error.
        return io_.nSaveRateToDatabase(replace);
    }

    // The name to look for is passed in the reader's current tariff. The result is fetched again
    // afterwards, because a read puts a new object there; a failed read leaves by its exception.
    CRateRef Read(const std::string& name) {
        io_.Rate()->s_ReferenceName = name;
        io_.nGetRateValuesFromDatabase();
        return io_.Rate();
    }

    // A table name cannot be bound as a parameter, so it is joined into the statement; the callers
    // pass literals.
    long Rows(const std::string& table) {
        return io_.Database().Scalar("SELECT COUNT(*) FROM " + table).ToInt32();
    }

    // Gives back the tariff it was handed, so it can stand inside a call of `Save`. The rest keeps
    // its defaults: one season with one period, 24 hours, one energy block and one demand block.
    static CRate& Simple(CRate& rate, const std::string& name, bool electric = true) {
        rate.s_ReferenceName = name;
        rate.b_ElectricRate = electric ? -1 : 0;
        return rate;
    }

    std::string path_;
    CRateIO io_;
};

// The name carries both kinds of quotes, a semicolon, a comment sign and UTF-8 letters, so it
// comes back whole only if text reaches the database as data and not as part of a statement.
TEST_F(RatesDatabase, ATariffWithEveryListFilledRoundTrips) {
    CRate rate;
    FillThreeSeasons(rate);
    rate.s_ReferenceName = "Schedule \"E-19\" o'Brien; -- \xC3\xA9t\xC3\xA9";
    rate.s_CityState = "Z\xC3\xBCrich, ZH";
    rate.s_RateClass = "Commercial";
    rate.s_RateName = "Time of use";
    rate.s_RateType = "TOU";
    rate.s_EffectiveDate = "1 May 2006";
    rate.s_Comments = "Two lines\nof comments";
    // Blocks stored out of id order.
    rate.o_SeasonRate(1)->o_TouRate(0)->o_EnergyBlockRate(0)->n_BlockID = 1;
    rate.o_SeasonRate(1)->o_TouRate(0)->o_EnergyBlockRate(1)->n_BlockID = 0;
    // An energy block keeps its multiplier; a demand block does not, as a later test shows.
    rate.o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_ExpansionMultiplier = 2.5f;
    ASSERT_EQ(Save(rate), 0);
    // The three seasons hold 2, 3 and 4 periods, each with one row per hour: 216 rows.
    EXPECT_EQ(Rows("TOUHour"), 24 * (2 + 3 + 4));

    CRateIO other;  // a second reader of the same file
    other.SetRateDBName(path_);
    other.Rate()->s_ReferenceName = "SCHEDULE \"e-19\" O'BRIEN; -- \xC3\xA9t\xC3\xA9";  // any letter case
    other.nGetRateValuesFromDatabase();
    // The id shows that the other spelling found the same row.
    EXPECT_EQ(other.RateID(), io_.RateID());
    ExpectSameDefinition(rate, *other.Rate());
}

TEST_F(RatesDatabase, ListingsByKindInTheOrderStored) {
    // An empty file gives empty collections, not null ones.
    EXPECT_EQ(io_.sGetRateNames(true)->Count(), 0);
    EXPECT_EQ(io_.sGetRateNames(false)->Count(), 0);
    CRate a, b, c;
    // Saved in an order that is not alphabetical, with a gas tariff between the electric ones, so
    // sorting or mixing of kinds would show.
    Save(Simple(a, "Zeta", true));
    Save(Simple(b, "Gas one", false));
    Simple(c, "Alpha", true).s_Comments = "the second electric rate";
    Save(c);
    CollectionRef electric = io_.sGetRateNames(true);
    ASSERT_EQ(electric->Count(), 2);
    EXPECT_EQ(CStr(electric->Item(1)), "Zeta");
    EXPECT_EQ(CStr(electric->Item(2)), "Alpha");
    CollectionRef gas = io_.sGetRateNames(false);
    ASSERT_EQ(gas->Count(), 1);
    EXPECT_EQ(CStr(gas->Item(1)), "Gas one");
    // Descriptions stand in the same order as the names, counted from 1: item 2 belongs to
    // `Alpha`.
    EXPECT_EQ(CStr(io_.sGetRateDescriptions(true)->Item(2)), "the second electric rate");
}

TEST_F(RatesDatabase, ReplaceDeletesTheOldRowsInTheSameTransaction) {
    CRate big;
    FillThreeSeasons(big);
    big.s_ReferenceName = "Tariff";
    ASSERT_EQ(Save(big), 0);
    const int32_t oldID = io_.RateID();

    CRate small;
    Simple(small, "tariff").o_SeasonRate(0)->f_CustomerCharge = 12;  // same name, other case
    ASSERT_EQ(Save(small, true), 0);
    // A replaced tariff is a new row with a new id, so an id noted before the replace no longer
    // finds it.
    EXPECT_GT(io_.RateID(), oldID);
    // Nothing of the old version is left behind.
    EXPECT_EQ(Rows("GeneralData"), 1);
    EXPECT_EQ(Rows("SeasonData"), 1);
    EXPECT_EQ(Rows("TimeOfUseData"), 1);
    EXPECT_EQ(Rows("TOUHour"), 24);
    // The default tariff's one energy and one demand block. Rows left over from the large tariff
    // would raise one of these counts.
    EXPECT_EQ(Rows("BlockData"), 2);
    ExpectSameDefinition(small, *Read("Tariff"));

    // Replacing a name that is not stored writes nothing.
    CRate none;
    // The -1 comes before anything is inserted: the counts stay those of the tariff already
    // stored.
    EXPECT_EQ(Save(Simple(none, "Nowhere"), true), -1);
    EXPECT_EQ(Rows("GeneralData"), 1);
    EXPECT_EQ(Rows("SeasonData"), 1);
}

TEST_F(RatesDatabase, DuplicateNamesAreRefusedWithoutAnyRowWritten) {
    CRate a, b;
    ASSERT_EQ(Save(Simple(a, "Flat")), 0);
    // The check before the insert ignores letter case as well. Its number differs from that of the
    // database index below, so the two refusals can be told apart.
    EXPECT_EQ(ErrorNumberOf([&] { Save(Simple(b, "FLAT")); }), 3022);
    // The counts are those of the first tariff alone; a save that failed halfway would leave extra
    // rows.
    EXPECT_EQ(Rows("GeneralData"), 1);
    EXPECT_EQ(Rows("SeasonData"), 1);
    EXPECT_EQ(Rows("TOUHour"), 24);
    // The index refuses a duplicate that bypasses the check, too.
    EXPECT_EQ(ErrorNumberOf([&] {
                  io_.Database().Execute("INSERT INTO GeneralData (sReferenceName) VALUES (?)", {Variant("flat")});
              }),
              3146);
}

TEST_F(RatesDatabase, DeleteRemovesEveryRowAndIdsAreNeverReused) {
    CRate a, b;
    FillThreeSeasons(a);
    a.s_ReferenceName = "Gone";
    Save(a);
    Save(Simple(b, "Kept"));
    const int32_t keptID = io_.RateID();
    // Deleting ignores letter case, and a name that is no longer stored gives -1 instead of an
    // error.
    EXPECT_EQ(io_.nDeleteRateFromDatabase("GONE"), 0);
    EXPECT_EQ(io_.nDeleteRateFromDatabase("Gone"), -1);
    // What remains is exactly one default tariff, so the deletion reached all five tables and
    // touched only rows of its own id.
    EXPECT_EQ(Rows("GeneralData"), 1);
    EXPECT_EQ(Rows("SeasonData"), 1);
    EXPECT_EQ(Rows("TimeOfUseData"), 1);
    EXPECT_EQ(Rows("TOUHour"), 24);
    EXPECT_EQ(Rows("BlockData"), 2);
    EXPECT_EQ(Read("Kept")->s_ReferenceName, "Kept");

    // The table is now empty. SQLite by itself would start again from id 1, so the larger id below
    // shows that used ids are remembered.
    io_.nDeleteRateFromDatabase("Kept");
    CRate c;
    Save(Simple(c, "New"));
    EXPECT_GT(io_.RateID(), keptID);
}

TEST_F(RatesDatabase, ReadingANameNotStoredLeavesADefaultTariffWithThatName) {
    try {
        // The read has to throw; reaching the next line fails the test.
        Read("Missing");
        FAIL();
    } catch (const RateError& e) {
        EXPECT_EQ(e.Number(), rateerr::AddReadingOrder);
        EXPECT_EQ(e.Description(), "Corrupt Rates Database. Critical Error");
        EXPECT_EQ(e.Source(), "RateIO:nGetRateValuesFromDatabase");
    }
    // After the failure the reader holds a default tariff of one season that still bears the
    // requested name, not the content of some earlier read.
    EXPECT_EQ(io_.Rate()->s_ReferenceName, "Missing");
    EXPECT_EQ(io_.Rate()->NumberOfSeasons(), 1);
}

// Rows written by hand, as another program or a damaged file may hold them.
// A tariff read again after the database changed in one of these ways shows
// the change (the reader keeps the rows of its last read while nothing changes).
TEST_F(RatesDatabase, AReadAfterAnyChangeOfTheDatabaseSeesTheChange) {
    auto price = [](const CRate& r) { return r.o_SeasonRate(0)->o_TouRate(0)->o_EnergyBlockRate(0)->f_PricePerUnit; };
    // The reader is a parameter, so the same save can go through `io_` or through a second reader
    // on the file.
    auto storeR = [&](CRateIO& io, float p, bool replace) {
        auto rate = std::make_shared<CRate>();
        Simple(*rate, "R");
        EnergyBlocks(OnlyPeriod(*rate), {{0, p}});
        io.Rate(rate);
        return io.nSaveRateToDatabase(replace);
    };
    // Each entry moves the price from 0.25 to 0.50 by another route. All prices here are exact in
    // binary, so a Single can be compared with `==`.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"another connection's update",
         [&] { dao::Database::OpenSqlite(path_)->Execute("UPDATE BlockData SET fPricePerUnit = 0.5"); }},
        {"this connection's update", [&] { io_.Database().Execute("UPDATE BlockData SET fPricePerUnit = 0.5"); }},
        {"a replace through another reader",
         [&] {
             CRateIO other;
             other.SetRateDBName(path_);
             ASSERT_EQ(storeR(other, 0.5f, true), 0);
         }},
        {"a replace through this reader", [&] { ASSERT_EQ(storeR(io_, 0.5f, true), 0); }},
        {"an update in a transaction of another connection",
         [&] {
             auto db = dao::Database::OpenSqlite(path_);
             dao::Transaction t(*db);
             db->Execute("UPDATE BlockData SET fPricePerUnit = 0.5");
             t.Commit();
         }},
    };
    for (const auto& [how, change] : changes) {
        SCOPED_TRACE(how);
        // Clears what the pass before left behind. In the first pass there is nothing to delete,
        // and the -1 is ignored.
        io_.nDeleteRateFromDatabase("R");
        ASSERT_EQ(storeR(io_, 0.25f, false), 0);
        EXPECT_EQ(price(*Read("R")), 0.25f);
        // The second read finds the database unchanged and may use the kept rows; it must give the
        // same as the first. The pair after the change checks the same for the new rows.
        EXPECT_EQ(price(*Read("R")), 0.25f);
        change();
        EXPECT_EQ(price(*Read("R")), 0.5f);
        EXPECT_EQ(price(*Read("R")), 0.5f);
    }

    // Rows or tables gone, by another connection.
    EXPECT_EQ(price(*Read("R")), 0.5f);
    dao::Database::OpenSqlite(path_)->Execute("DELETE FROM GeneralData");
    EXPECT_EQ(ErrorNumberOf([&] { Read("R"); }), rateerr::AddReadingOrder);
    // The name is free again, so the save succeeds without replacing, and the read after the
    // failed one works.
    ASSERT_EQ(storeR(io_, 0.75f, false), 0);
    EXPECT_EQ(price(*Read("R")), 0.75f);
    dao::Database::OpenSqlite(path_)->Execute("DROP TABLE BlockData");
    // A missing table is a failed read, with another number than a tariff that is not stored.
    EXPECT_EQ(ErrorNumberOf([&] { Read("R"); }), rateerr::ReadFailed);
}

TEST_F(RatesDatabase, EveryReadGivesATariffOfItsOwn) {
    CRate rate;
    FillThreeSeasons(rate);
    ASSERT_EQ(Save(rate), 0);
    CRateRef first = Read(rate.s_ReferenceName);
    // The first tariff is changed in a value, an hour, its list of seasons and its readings. None
    // of it may reach the second read, even though the file has not changed in between and the
    // kept rows may serve it.
    first->o_SeasonRate(0)->f_CustomerCharge = 1234;
    first->o_SeasonRate(0)->o_TouRate(0)->b_ActiveWeekday(5, 0);
    first->nDeleteLastSeason();
    first->SetNumberOfMonths(1);
    first->AddReading(Date(1998, 1, 5), 1, 1);
    CRateRef second = Read(rate.s_ReferenceName);
    EXPECT_NE(first.get(), second.get());
    ExpectSameDefinition(rate, *second);
}

// Starts from one sound tariff named `R`, to which the tests add or from which they take rows by
// hand. The base `SetUp` has to run first, because it opens the file.
class DamagedRows : public RatesDatabase {
protected:
    void SetUp() override {
        RatesDatabase::SetUp();
        CRate rate;
        Save(Simple(rate, "R"));
        id_ = io_.RateID();
    }
    dao::Database& db() { return io_.Database(); }
    // Returns the row id that hours and blocks refer to. One active weekday hour, 3, is enough for
    // the reader; with `hours` false the period has none, which the reader refuses.
    int64_t AddPeriod(int season, int tou, bool hours = true) {
        const int64_t row = db().InsertReturningId("INSERT INTO TimeOfUseData (nRateID, nSeasonID, nTouID) VALUES (?, ?, ?)",
                                                   {Variant(id_), Variant(season), Variant(tou)});
        if (hours)
            db().Execute("INSERT INTO TOUHour (TouDataID, nHourOfDay, bActiveWeekday, bActiveWeekend) VALUES (?, 3, 1, 0)",
                         {Variant(row)});
        return row;
    }
    // The row of the period and the season and period numbers are passed apart, so a test can make
    // them disagree. The block id is fixed at 0, the limit at 5 and the price at 0.5.
    void AddBlock(int64_t touRow, int season, int tou, bool demand, float multiplier = 0) {
        db().Execute("INSERT INTO BlockData (TouDataID, nRateID, nSeasonID, nTouID, nBlockID, bDemandBlock, fLimit, "
                     "fPricePerUnit, fExpansionMultiplier) VALUES (?, ?, ?, ?, 0, ?, 5, 0.5, ?)",
                     {Variant(touRow), Variant(id_), Variant(season), Variant(tou), Variant(demand), Variant(multiplier)});
    }
    int32_t id_ = 0;
};

TEST_F(DamagedRows, PeriodsNamedByIdLeaveDefaultPeriodsBetween) {
    // Period 0 comes from the stored tariff and number 1 has no row, so the reader has to fill the
    // gap to keep number and position equal.
    AddPeriod(0, 2);
    CRateRef r = Read("R");
    ASSERT_EQ(r->o_SeasonRate(0)->nGetLastTouIndex(), 2);
    EXPECT_EQ(r->o_SeasonRate(0)->o_TouRate(2)->n_TouID, 2);
    EXPECT_EQ(r->o_SeasonRate(0)->o_TouRate(1)->n_TouID, 1);
    // Stored as 1, read as -1: the flag is brought to the form the tariff uses for true.
    EXPECT_EQ(r->o_SeasonRate(0)->o_TouRate(2)->b_ActiveWeekday(3), -1);
}

// Linux reports the highest resident size so far in KiB. It does not fall again, so a difference
// shows only growth beyond the earlier peak.
long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST_F(DamagedRows, APeriodIdBeyondWhatASeasonHoldsRefusesTheTariffCheaply) {
    // A huge number, the first one too large and a negative one. Number 3 is the last a season
    // holds and is accepted at the end of the test.
    for (int tou : {1000000, 4, -1}) {
        const int64_t row = AddPeriod(0, tou);
        const long before = PeakKiB();
        try {
            Read("R");
            ADD_FAILURE() << tou;
        } catch (const RateError& e) {
            EXPECT_EQ(e.Number(), rateerr::CorruptTou);
            // The message names the tariff and the bad number, so the row can be found in the
            // file.
            EXPECT_NE(e.Description().find("'R'"), std::string::npos) << e.Description();
            EXPECT_NE(e.Description().find("numbered " + std::to_string(tou)), std::string::npos) << e.Description();
        }
        // The limit is 16 MiB: the number has to be refused before any periods are created up to
        // it.
        EXPECT_LT(PeakKiB() - before, 16 * 1024) << tou;  // a million ids cost 372 MB before
        // The row is removed so that the next number is judged alone.
        db().Execute("DELETE FROM TimeOfUseData WHERE ID = ?", {Variant(row)});
    }
    AddPeriod(0, 3);
    EXPECT_EQ(Read("R")->o_SeasonRate(0)->nGetLastTouIndex(), 3);
}

TEST_F(DamagedRows, HoursOutsideTheDayArePassedOverAndAPeriodWithoutHoursFails) {
    // Hour 24 does not exist, and hour 0 is left without a row. The read goes on and hour 0 stays
    // inactive.
    db().Execute("UPDATE TOUHour SET nHourOfDay = 24 WHERE nHourOfDay = 0");
    EXPECT_EQ(Read("R")->o_SeasonRate(0)->o_TouRate(0)->b_ActiveWeekday(0), 0);
    // A period with no hour rows at all is refused, while a single missing hour is not.
    AddPeriod(0, 1, false);
    EXPECT_EQ(ErrorNumberOf([&] { Read("R"); }), rateerr::CorruptTou);
}

TEST_F(DamagedRows, ATariffWithoutBlocksFails) {
    db().Execute("DELETE FROM BlockData");
    try {
        Read("R");
        FAIL();
    } catch (const RateError& e) {
        EXPECT_EQ(e.Number(), rateerr::CorruptTou);
        EXPECT_EQ(e.Description(), "Corrupt Tou Data in Rates Database. Critical Error");
    }
}

TEST_F(DamagedRows, ADemandBlockReadsBackWithoutItsMultiplier) {
    const int64_t row = db().Scalar("SELECT ID FROM TimeOfUseData").ToInt64();
    AddBlock(row, 0, 0, true, 7);
    const CRateTOUElement& t = *Read("R")->o_SeasonRate(0)->o_TouRate(0);
    // The stored tariff already has a demand block, so the added one becomes number 1 although its
    // row also says block id 0.
    ASSERT_EQ(t.nGetLastBlockIndex(true), 1);
    EXPECT_EQ(t.o_DemandBlockRate(1)->f_ExpansionMultiplier, 0);
}

TEST_F(DamagedRows, RowsOfAnUnknownSeasonOrPeriodAskWhetherToGoOn) {
    ui::ScriptedPrompts prompts;
    // Its season does not exist, so the reader can place the row nowhere and has to ask. The
    // answer is queued before each read, since the prompt comes up during it.
    const int64_t row = AddPeriod(9, 0);  // no season 9
    prompts.answerMsgBox(ui::mb::OK);
    // After OK the stray row is left out, and season 0 keeps its single period.
    EXPECT_EQ(Read("R")->o_SeasonRate(0)->nGetLastTouIndex(), 0);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().title, "Utility Rate Calculator: Critical Warning");
    EXPECT_EQ(prompts.last().style, ui::mb::OKCancel);
    EXPECT_EQ(prompts.last().text, "Corrupt Rates Database, some season data may be corrupt! Click OK to ignore error "
                                   "or cancel to abort");

    prompts.answerMsgBox(ui::mb::Cancel);
    // Cancel turns the question into an error. A stray period and a stray block, further down,
    // have different numbers.
    EXPECT_EQ(ErrorNumberOf([&] { Read("R"); }), rateerr::MonthIndex);

    // The stray period goes first, so that only the block is left to ask about.
    db().Execute("DELETE FROM TimeOfUseData WHERE ID = ?", {Variant(row)});
    AddBlock(row, 0, 5, false);  // period 5 of season 0 does not exist
    prompts.answerMsgBox(ui::mb::OK);
    // Still the one energy block of the stored tariff: the stray one was not added to period 0.
    EXPECT_EQ(Read("R")->o_SeasonRate(0)->o_TouRate(0)->nGetLastBlockIndex(false), 0);
    EXPECT_EQ(prompts.last().text, "Corrupt Rates Database, some block rate data may be corrupt! Click OK to ingnore "
                                   "error or cancel to abort");
    prompts.answerMsgBox(ui::mb::Cancel);
    EXPECT_EQ(ErrorNumberOf([&] { Read("R"); }), rateerr::CorruptTou);
}

TEST_F(DamagedRows, ANewTariffDoesNotTakeOverStrayRowsOfTheIdItGets) {
    // Rows under ids no tariff had yet, as a converted file may hold them.
    const int32_t next = id_ + 1;
    db().Execute("INSERT INTO SeasonData (nRateID, nSeasonID) VALUES (?, 5)", {Variant(next)});
    // Together with the season row above, these are strays that a read by tariff id would pick up:
    // a season 5 and a period 3 that the new tariff does not have.
    const int64_t stray = db().InsertReturningId(
        "INSERT INTO TimeOfUseData (nRateID, nSeasonID, nTouID) VALUES (?, 0, 3)", {Variant(next)});
    AddBlock(stray, 0, 0, true);
    // `AddBlock` writes the id of `R`, so the block is moved to the id of the coming tariff.
    db().Execute("UPDATE BlockData SET nRateID = ? WHERE TouDataID = ?", {Variant(next), Variant(stray)});
    // The id expected for the next period row, so this hour is already attached to a period that
    // the save has yet to write.
    const int64_t nextPeriod = stray + 1;
    db().Execute("INSERT INTO TOUHour (TouDataID, nHourOfDay, bActiveWeekday, bActiveWeekend) VALUES (?, 5, 0, 0)",
                 {Variant(nextPeriod)});
    CRate fresh;
    ASSERT_EQ(Save(Simple(fresh, "Fresh")), 0);
    // Confirms the prediction; with another id the strays would not touch the new tariff and the
    // test would prove nothing.
    ASSERT_EQ(io_.RateID(), next);
    ExpectSameDefinition(fresh, *Read("Fresh"));
}

TEST_F(DamagedRows, ANullWhereAValueIsReadFailsWithItsOwnText) {
    // A null is not quietly read as a default date: the read fails, and the message has some text.
    db().Execute("UPDATE SeasonData SET oSeasonStart = NULL");
    try {
        Read("R");
        FAIL();
    } catch (const RateError& e) {
        EXPECT_EQ(e.Number(), rateerr::ReadFailed);
        EXPECT_FALSE(e.Description().empty());
    }
}

TEST_F(DamagedRows, AMissingColumnIsNamedWithItsTableAndTheFile) {
    const struct {
        const char* table;
        const char* column;
    } cases[] = {{"SeasonData", "fCustomerCharge"}, {"GeneralData", "sComments"}, {"SeasonData", "bRatchetJul"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // Each case damages its file for good, so each gets a new one.
        const std::string path = testing_home::makeTempDir("rates") + "/Rates.db";
        {
            // The writer lives in its own block, so it is gone before the reader opens the file.
            CRateIO writer;
            writer.SetRateDBName(path);
            auto rate = std::make_shared<CRate>();
            Simple(*rate, "R");
            writer.Rate(rate);
            ASSERT_EQ(writer.nSaveRateToDatabase(false), 0);
            writer.Database().Execute(std::string("ALTER TABLE ") + c.table + " DROP COLUMN " + c.column);
        }
        CRateIO reader;
        // Opening succeeds although the column is missing; the damage shows when the tariff is
        // read.
        reader.SetRateDBName(path);
        reader.Rate()->s_ReferenceName = "R";
        try {
            reader.nGetRateValuesFromDatabase();
            ADD_FAILURE() << "read";
        } catch (const RateError& e) {
            EXPECT_EQ(e.Number(), rateerr::ReadFailed);
            EXPECT_EQ(e.Description(), "The rates database " + path + " is damaged: its table " + c.table +
                                           " has no column " + c.column + ".");
        }
    }
}

TEST(RatesDatabaseFile, AFileLackingATableIsRefusedAndANewFileGetsTheSchema) {
    const std::string dir = testing_home::makeTempDir("rates");
    {
        // Naming a file that does not exist creates it with all tables. One is dropped here, and
        // the block ends so that the file is opened afresh.
        CRateIO io;
        io.SetRateDBName(dir + "/new.db");
        EXPECT_TRUE(std::filesystem::exists(dir + "/new.db"));
        io.Database().Execute("DROP TABLE TOUHour");
    }
    CRateIO io;
    try {
        // Missing tables are found at opening, before any tariff is asked for, and are not created
        // again in a file that already exists.
        io.SetRateDBName(dir + "/new.db");
        FAIL();
    } catch (const RateError& e) {
        // `rfind` from position 0 tests for a prefix. What follows the bracket is the cause, whose
        // wording is left open here.
        EXPECT_EQ(e.Number(), rateerr::TablesMissing);
        EXPECT_EQ(e.Source(), "CDBInterface::Initialize");
        EXPECT_EQ(e.Description().rfind("The rates database " + dir + "/new.db is damaged: its table TOUHour cannot be read (", 0),
                  0u)
            << e.Description();
    }
    // A file that is no database at all.
    {
        // The block closes the stream, so the text is in the file before it is opened as a
        // database.
        std::ofstream junk(dir + "/junk.db", std::ios::binary);
        junk << "Standard Jet DB, or anything else that is not SQLite";
    }
    CRateIO other;
    EXPECT_EQ(ErrorNumberOf([&] { other.SetRateDBName(dir + "/junk.db"); }), rateerr::TablesMissing);
    // A folder that does not exist cannot hold the file.
    CRateIO nowhere;
    // A missing file is created, but a missing folder is not. The number differs from that of a
    // file without the tables.
    EXPECT_EQ(ErrorNumberOf([&] { nowhere.SetRateDBName(dir + "/no/such/folder/x.db"); }), 3146);
}

TEST(RatesDatabaseFile, ThePathComesFromTheSettings) {
    // With nothing stored, the default path applies; only its file name is compared, since the
    // folder depends on the machine.
    EXPECT_EQ(tariffsettings::RateFile(), tariffsettings::DefaultRateFile());
    EXPECT_EQ(std::filesystem::path(tariffsettings::DefaultRateFile()).filename(), "Rates.db");
    modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant("/data/other.db"));
    // The stored path is given back as it is, though no such file has been made.
    EXPECT_EQ(tariffsettings::RateFile(), "/data/other.db");
    // Removed so that whatever runs next finds the default again.
    modRegistry::DeleteRegSetting("", "Settings", "RateFile");
}

}  // namespace
