#pragma once
// A database of the old schema's daylight-saving table with US Eastern (id 5)
// for 2005 and 2007 (no row for 2006) and a zone without daylight time (id 9),
// an engine on it, and shortcuts for local dates.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/tests/EngineLogSink.h"
#include "dataobjects/intervals/tests/TestDates.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"
#include "toolkit/runtime/tk.h"

namespace intervalstest {

// "yyyy-mm-dd hh:mm", to the nearest minute.
inline std::string Text(double date) {
    TK_TIMESTAMP_STRUCT ts{};
    if (!tk_date_to_timestamp(date + 30.0 / 86400.0, &ts)) return "(none)";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", ts.year, ts.month, ts.day, ts.hour, ts.minute);
    return text;
}

inline constexpr std::int32_t kEastern = 5;
inline constexpr std::int32_t kPlain = 9;

using LogSink = tessor::testing::EngineLogSink;

class DstZoneFixture : public ::testing::TestWithParam<testsupport::Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<testsupport::FreshDatabase>(GetParam(), "kb_intervals_dst");
        dao::Database& d = db_->Sql();
        d.Execute("create table configuration (name varchar(64) not null, majid smallint not null, minid smallint "
                  "not null, cvalue varchar(255), primary key (name, majid, minid))");
        // The years stay as the rows give them.
        d.Execute("insert into configuration (name, majid, minid, cvalue) values ('version', 0, 0, '134'), "
                  "('dst', 0, 0, 'No')");
        d.Execute("create table DAYLIGHTSAVINGS (timechgid integer not null, year smallint not null, localoffset "
                  "integer, doesdst integer, springdate date, falldate date, tzname varchar(32), primary key "
                  "(timechgid, year))");
        d.Execute("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
                  "values (5, 2005, -18000, 1, '2005-04-03', '2005-10-30', 'Eastern'), "
                  "(5, 2007, -18000, 1, '2007-03-11', '2007-11-04', 'Eastern'), "
                  "(9, 2005, 3600, 0, '2005-03-27', '2005-10-30', 'Plain')");
        MoreTables(d);
        engine_ = com::Counted<tessor::DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        engine_.Reset();
        sink_.Reset();
        db_.reset();
    }
    virtual void MoreTables(dao::Database&) {}
    // Every line the engine logs from now on.
    LogSink& Listen() {
        sink_ = com::Counted<LogSink>::Create();
        tessor::testing::ListenTo(*engine_.Get(), sink_.Get());
        return *sink_.Get();
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<com::Counted<tessor::DataEngine>> engine_;
    com::Ptr<com::Counted<LogSink>> sink_;
};

// Eastern's row of 2004, so that its offset periods begin before 2005.
inline void AddEastern2004(dao::Database& d) {
    d.Execute("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
              "values (5, 2004, -18000, 1, '2004-04-04', '2004-10-31', 'Eastern')");
}

inline std::string BackendName(const ::testing::TestParamInfo<testsupport::Backend>& info) {
    return std::string(testsupport::BackendName(info.param));
}

}  // namespace intervalstest
