// libFuzzer target for the rates database reader and the bill engine behind
// it. The input is turned into rows of the five tables (ids, hours and
// block ids from a small range so that rows meet, any number, null, text, a
// huge id or a damaged date-time where a value is read); then every stored tariff is read, billed over two
// months of hourly readings and, when it reads, saved and read back, which
// must give the same definition. Failures must be numbered errors, never a
// crash; the corrupt-data questions are answered by the default prompts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tariff/CRateIO.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"

namespace {

// Aborts instead of throwing, so that no catch block below can swallow a failed check; libFuzzer
// reports the abort as a crash.
void Check(bool ok) {
    if (!ok) std::abort();
}

// A cursor over the fuzzer's bytes, which it does not own. Everything drawn comes from byte(), in
// a fixed order, so the same input builds the same rows.
struct Input {
    const uint8_t* p;
    size_t n;
    // Used-up input goes on as zeros, so a row begun on the last byte is still completed with
    // valid draws.
    uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    bool more() const { return n > 0; }
    // Both ends are included: small(-1, 4) with byte 7 gives -1 + 7 % 6 = 0. The result repeats
    // modulo the width, so hi must not be below lo.
    int small(int lo, int hi) { return lo + byte() % (hi - lo + 1); }
    float number() {
        switch (byte() % 4) {
        case 0: return static_cast<float>(small(-2, 300));
        // Sevenths mostly have no exact binary form, so these values carry a rounded fraction
        // through storage.
        case 1: return small(0, 100) / 7.0f;
        case 2: {
            float f = 0;
            // Raw bits reach the floats the other cases cannot give: NaN, infinities and
            // denormals. The braces evaluate left to right, so the four bytes are taken in input
            // order.
            uint8_t b[4] = {byte(), byte(), byte(), byte()};
            std::memcpy(&f, b, 4);
            return f;
        }
        default: return 0;
        }
    }
    // Mostly a proper value; now and then null, text, a huge number or a
    // damaged date-time text.
    Variant value(const Variant& proper) {
        // Four of the 256 byte values replace the proper one. The argument is evaluated before
        // this byte is read, so its own bytes are used up in either case.
        const uint8_t k = byte();
        if (k == 250) return Variant::Null();
        if (k == 251) return Variant("x");
        if (k == 252) return Variant(int32_t{50000000});
        if (k == 253) return Variant("1998-05");
        return proper;
    }
    Variant date() {
        // The month is drawn first because it bounds the day: month 2 of 1998 allows days 1 to 28.
        const int m = small(1, 12);
        return value(Variant::Date(oledate::DateSerial(1998, m, small(1, oledate::DaysInMonth(1998, m)))));
    }
};

// Builds one reader on the first call and keeps it for the whole process; each later input reuses
// the same database file.
CRateIO& Io() {
    static std::unique_ptr<CRateIO> io = [] {
        char tmpl[] = "/dev/shm/kb-rates-fuzz-XXXXXX";  // in memory: commits cost no disk flush
        // mkdtemp writes the finished name into tmpl, which is why that is a modifiable array. On
        // failure it returns null and /tmp is used.
        std::string dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        // Set before the CRateIO is made, so that a lookup of the variable during construction
        // already finds the scratch folder.
        setenv("KESTRABEL_HOME", dir.c_str(), 1);
        auto p = std::make_unique<CRateIO>();
        p->SetRateDBName(dir + "/Rates.db");
        return p;
    }();
    return *io;
}

// Adds one row to the table that the first byte picks. A refused insert leaves as dao::Error,
// which Fill catches.
void Row(dao::Database& db, Input& in, int rate, int season, int tou) {
    switch (in.byte() % 4) {
    case 0: {
        // The values must follow the column list exactly: 4 ids and dates, 7 charges and rates, 12
        // ratchet flags, the ratchet percentage and 13 apply and tax codes, 37 in all for the 37
        // placeholders.
        std::vector<Variant> v = {Variant(rate), in.value(Variant(season)), in.date(), in.date()};
        for (int k = 0; k < 7; ++k) v.push_back(in.value(Variant(in.number())));
        for (int k = 0; k < 12; ++k) v.push_back(in.value(Variant(int32_t{in.byte() & 1})));
        v.push_back(in.value(Variant(in.number())));
        for (int k = 0; k < 13; ++k) v.push_back(in.value(Variant(int32_t{in.small(0, 3)})));
        db.Execute("INSERT INTO SeasonData (nRateID, nSeasonID, oSeasonStart, oSeasonEnd, fCustomerCharge, "
                   "fAdjustPercent, fAdjustPercent2, fSurchargeDollarsPerKWh, fTaxRate, fTaxRate2, fMinimumBill, "
                   "bRatchetJan, bRatchetFeb, bRatchetMar, bRatchetApr, bRatchetMay, bRatchetJun, bRatchetJul, "
                   "bRatchetAug, bRatchetSep, bRatchetOct, bRatchetNov, bRatchetDec, fRatchetPercentOfPeakKW, "
                   "nApplySurchargeToCustomerCharge, nApplySurchargeToEnergyCharge, "
                   "nApplySurchargeToAdjustmentCharge, nApplySurchargeToDemandCharge, "
                   "nApplySurchargeToFirstSurcharge, nAdjustInPercent, nTaxCustomerCharge, nTaxEnergyCharge, "
                   "nTaxAdjustmentCharge, nTaxDemandCharge, nTaxSurcharge, nTaxFirstSurcharge, nTaxFirstTax) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                   "?, ?, ?, ?, ?, ?, ?, ?)",
                   v);
        break;
    }
    case 1:
        db.Execute("INSERT INTO TimeOfUseData (nRateID, nSeasonID, nTouID) VALUES (?, ?, ?)",
                   {Variant(rate), Variant(season), in.value(Variant(tou))});
        break;
    case 2:
        db.Execute("INSERT INTO TOUHour (TouDataID, nHourOfDay, bActiveWeekday, bActiveWeekend) VALUES (?, ?, ?, ?)",
                   {Variant(in.small(1, 8)), in.value(Variant(in.small(-1, 25))),
                    in.value(Variant(int32_t{in.byte() & 1})), in.value(Variant(int32_t{in.byte() & 1}))});
        break;
    default:
        db.Execute("INSERT INTO BlockData (TouDataID, nRateID, nSeasonID, nTouID, nBlockID, bDemandBlock, fLimit, "
                   "fPricePerUnit, fExpansionMultiplier) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {Variant(in.small(1, 8)), Variant(rate), Variant(season), Variant(tou),
                    in.value(Variant(in.small(-1, 3))), Variant(int32_t{in.byte() & 1}),
                    in.value(Variant(in.number())), in.value(Variant(in.number())),
                    in.value(Variant(in.number()))});
        break;
    }
}

void Fill(dao::Database& db, Input& in) {
    // Each input starts from empty tables, so a failure does not depend on the inputs before it.
    // Clearing sqlite_sequence restarts SQLite's AUTOINCREMENT counters, which keeps generated ids
    // low enough to meet the 1 to 8 drawn for TouDataID.
    for (const char* t : {"GeneralData", "SeasonData", "TimeOfUseData", "TOUHour", "BlockData", "sqlite_sequence"})
        db.Execute(std::string("DELETE FROM ") + t);
    // Tariff 1 is named A and tariff 2 is named B, the two names the entry point reads. The rows
    // below may carry rate 2 even when only tariff 1 was made, which leaves them without a parent.
    const int rates = in.small(1, 2);
    for (int r = 0; r < rates; ++r)
        db.Execute("INSERT INTO GeneralData (ID, sReferenceName, bElectricRate) VALUES (?, ?, ?)",
                   {Variant(r + 1), Variant(r ? "B" : "A"), Variant(int32_t{in.byte() & 1})});
    // more() guarantees at least one byte for each pass, so the loop ends for every input.
    while (in.more()) {
        const int rate = in.small(1, 2), season = in.small(0, 3), tou = in.small(-1, 4);
        try {
            Row(db, in, rate, season, tou);
        } catch (const dao::Error&) {
            // the schema refuses the row (a null in a NOT NULL column): left out
        }
    }
}

// Runs the bill engine over 480 hourly readings, from 25 January to 23:00 on 13 February 2006, so
// that the data crosses a month boundary.
void Bill(CRate& rate) {
    rate.SetNumberOfMonths(2);
    const double start = oledate::DateSerial(2006, 1, 25);
    for (int h = 0; h < 24 * 20; ++h) rate.AddReading(start + h / 24.0, static_cast<float>(h % 9), 5.0f + h % 4);
    rate.CalculateRateCost();
    // The totals are thrown away: the calls matter only because they must not crash.
    for (int m = 1; m <= 2; ++m) (void)rate.fTotalPerMonth(m);
}

// Seasons that share an id cannot be told apart in the tables.
bool DistinctSeasonIds(const CRate& r) {
    // Each season must find itself by its id. With ids 1, 2, 1 the lookup can return only one of
    // the two seasons that share id 1, so the other fails the test.
    for (int i = 0; i < r.NumberOfSeasons(); ++i)
        if (r.nFindSeasonByID(r.o_SeasonRate(i)->n_SeasonID) != i) return false;
    return true;
}

bool SameDefinition(const CRate& a, const CRate& b) {
    if (a.NumberOfSeasons() != b.NumberOfSeasons() || a.b_ElectricRate != b.b_ElectricRate) return false;
    for (int i = 0; i < a.NumberOfSeasons(); ++i) {
        const CRateSeasonElement &x = *a.o_SeasonRate(i), &y = *b.o_SeasonRate(i);
        if (x.n_SeasonID != y.n_SeasonID || x.o_StartDate != y.o_StartDate || x.nGetLastTouIndex() != y.nGetLastTouIndex())
            return false;
        // A NaN charge in the first definition is let through, because NaN is unequal even to
        // itself and the raw-bit numbers can produce one.
        if (!(x.f_CustomerCharge == y.f_CustomerCharge || (x.f_CustomerCharge != x.f_CustomerCharge)))
            return false;
        for (int t = 0; t <= x.nGetLastTouIndex(); ++t) {
            const CRateTOUElement &p = *x.o_TouRate(t), &q = *y.o_TouRate(t);
            for (int h = 0; h < 24; ++h)
                if (p.b_ActiveWeekday(h) != q.b_ActiveWeekday(h) || p.b_ActiveWeekend(h) != q.b_ActiveWeekend(h))
                    return false;
            for (bool demand : {false, true}) {
                // The counts must agree before the loop, since k indexes the blocks of both
                // definitions.
                if (p.nGetLastBlockIndex(demand) != q.nGetLastBlockIndex(demand)) return false;
                for (int k = 0; k <= p.nGetLastBlockIndex(demand); ++k) {
                    const auto u = demand ? p.o_DemandBlockRate(k) : p.o_EnergyBlockRate(k);
                    const auto v = demand ? q.o_DemandBlockRate(k) : q.o_EnergyBlockRate(k);
                    if (u->n_BlockID != v->n_BlockID) return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CRateIO& io = Io();
    Input in{data, size};
    {
        // The scope closes the transaction before the reading below begins.
        dao::Transaction t(io.Database());
        Fill(io.Database(), in);
        t.Commit();
    }
    for (const char* name : {"A", "B"}) {
        io.Rate()->s_ReferenceName = name;
        try {
            io.nGetRateValuesFromDatabase();
        } catch (const RuntimeError&) {
            // A refusal with a numbered error is an accepted outcome for the first read, so the
            // next name is tried.
            continue;
        }
        CRateRef read = io.Rate();
        // A tariff that reads saves and reads back the same.
        if (DistinctSeasonIds(*read)) try {
            auto copy = std::make_shared<CRate>();
            copy->nCopyRateFrom(*read);
            // With a copy installed, the save and the second read work on another object, and read
            // keeps the first definition for the comparison.
            io.Rate(copy);
            Check(io.nSaveRateToDatabase(true) == 0);
            io.Rate()->s_ReferenceName = name;
            io.nGetRateValuesFromDatabase();
        } catch (const RuntimeError& e) {
            // Here an error counts as a failure, unlike in the first read: a tariff that could be
            // read must also survive the round trip.
            std::fprintf(stderr, "a tariff that read did not save and read back: %s\n", e.what());
            std::abort();
        }
        if (DistinctSeasonIds(*read)) Check(SameDefinition(*read, *io.Rate()));
        // Billing comes after the comparison because it changes the rate, adding readings to it.
        // It may refuse with a RuntimeError; any other exception escapes and counts as a crash.
        try {
            Bill(*read);
        } catch (const RuntimeError&) {
        }
    }
    return 0;
}
