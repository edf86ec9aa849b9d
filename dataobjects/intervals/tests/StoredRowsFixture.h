#pragma once
// Interval rows fetched and stored again, read back by the database's own
// reader: recorder 400 in US Eastern (channel 3 hourly, channel 4 five-minute),
// rows seeded with bound values, every row as the database holds it, and the
// store of a fetched set either way a client can write it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/intervals/tests/ExactRows.h"
#include "dataobjects/intervals/tests/FetchFixture.h"
#include "dataobjects/intervals/tests/PlanFixture.h"
#include "platform/dao/Dao.h"

namespace intervalstest {

class StoredRowsFixture : public PlanFixture {
protected:
    void SetUp() override {
        PlanFixture::SetUp();
        CreateIntervalDataTable(c_.Get());
        KeyRecorderChan();
        c_->Execute("insert into recorder values (400, 7, 'R400', 'hourly', 'E400', 5, 'M')");
        c_->Execute("insert into recorderchan (rid, logicalchan, physicalchan, uom, pulsemult, pulseoffset, active, "
                    "intervallength, is_virtual, chantypeid, onthefly) values (400, 3, 3, 1, 1.0, 0, 1, 3600, 0, 2, 0), "
                    "(400, 4, 4, 1, 1.0, 0, 1, 300, 0, 2, 0)");
    }
    // A row of 24 slots at `gmt` (its local time `local`, or NULL) with the values and statuses given.
    void Row(int rid, int chan, double gmt, const Variant& local, const std::vector<Variant>& values,
             const std::vector<Variant>& status) {
        InsertIntervalRow(c_.Get(), rid, chan, gmt, local, values, status);
    }
    // Table intervaldata anew (see TypedIntervalDataDdl).
    template <class StatusType>
    void TypedIntervalTable(StatusType statusType, bool key = true) {
        c_->Execute("drop table intervaldata");
        c_->Execute(TypedIntervalDataDdl(statusType, key));
    }
    // Every intervaldata row exactly (see ExactIntervalRows).
    std::vector<std::string> ExactRows() { return ExactIntervalRows(GetParam(), db_->ConnectString()); }
    std::string AllLogged() const {
        std::string out;
        for (const auto& m : log_) out += m.text + "\n";
        return out;
    }
    static intervals::ChannelEntry* Main(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels,
                                         int rid, int chan) {
        const auto& rc = channels.at({rid, chan});
        return set.get_channel(rc.cutResults.at(0).row, rc.cutResults.at(0).channels.at(0), false);
    }
    // Stores the fetched set: through the recordset the fetch handed back
    // (found again by key), or as update_intervals reads the rows itself.
    com::HRESULT StoreBack(intervals::IntervalDaySet& set, intervals::RequestedChannelSet& channels,
                           com::Ptr<ado::Recordset>& rs, bool forUpdate) {
        if (!forUpdate) return store_.writer.update_intervals(set, true, true, true, intervals::kActivityEdit);
        EXPECT_TRUE(rs);
        if (!rs) return com::E_FAIL;
        rs->put_Property("Update Criteria", Variant(int32_t(ado::adCriteriaKey)));
        const com::HRESULT hr =
            store_.writer.write_intervals(rs.Get(), set, channels.begin(), channels.end(), intervals::kActivityEdit);
        rs->Close();
        return hr;
    }
};

}  // namespace intervalstest
