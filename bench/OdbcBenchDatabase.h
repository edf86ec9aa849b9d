#pragma once
// The ODBC download wizard's benchmark database (16 channels of two years of
// 15-minute rows in local clock time) and its requests of some channels;
// shared by the in-process benchmark and the probe that times the requests
// in a process of its own.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/core/modTimeZone.h"
#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRequests.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestDatabases.h"

namespace odbcbench {

constexpr int MaxChannels = 16;
constexpr int FirstChannel = 101;
constexpr int Rows = 731 * 96;  // 2024 and 2025

inline double First() { return oledate::DateSerial(2024, 1, 1) + 900.0 / 86400.0; }

// A profile as the information request leaves it: end-of-interval stamps in
// the computer's zone, daylight saving observed.
inline std::shared_ptr<clsLoadshape> NewProfile(int channel) {
    auto profile = std::make_shared<clsLoadshape>();
    auto source = std::make_shared<clsSourceODBC>();
    source->ChannelID = channel;
    profile->Source(source);
    profile->MeasurementType(MeasurementTypeCode::EndOfInterval);
    profile->SampleRate(900);
    profile->TimeZone(modTimeZone::GetCurrentTimeZone());
    profile->ObserveDST(true);
    profile->StartTime(First());
    return profile;
}

inline std::unique_ptr<testsupport::FreshDatabase> MakeDatabase(int backend) {
    auto fresh = std::make_unique<testsupport::FreshDatabase>(
        backend == 0 ? testsupport::Backend::Sqlite : testsupport::Backend::Postgres, "kbodbcbench");
    dao::Database db(fresh->ConnectString());
    for (const char* sql : {
             "CREATE TABLE Customers (ID INTEGER PRIMARY KEY, CustomerName VARCHAR(80))",
             "CREATE TABLE CustomersFields (ID INTEGER PRIMARY KEY, FieldName VARCHAR(40), Name VARCHAR(40), "
             "Description VARCHAR(80), IsSearchable BOOLEAN, IsLookup BOOLEAN, ShowUnique BOOLEAN, "
             "LookupTable VARCHAR(40), LoadshapeProperty INTEGER)",
             "CREATE TABLE Enduses (ID INTEGER PRIMARY KEY, Name VARCHAR(40))",
             "CREATE TABLE Channels (ID INTEGER PRIMARY KEY, CustomerID INTEGER, EnduseID INTEGER, "
             "SampleRate INTEGER, FirstTimestamp TIMESTAMP, DST BOOLEAN, UOM INTEGER)",
             "CREATE TABLE IntervalData (ChannelID INTEGER, Timestamp TIMESTAMP, Value DOUBLE PRECISION, "
             "Flag INTEGER, Modified TIMESTAMP)",
             "INSERT INTO Customers VALUES (1, 'Adams')",
             "INSERT INTO CustomersFields VALUES (9, 'CustomerName', 'Name', NULL, FALSE, FALSE, FALSE, NULL, 1)",
             "INSERT INTO Enduses VALUES (1, 'Lighting')",
         })
        db.Execute(sql);
    for (int c = FirstChannel; c < FirstChannel + MaxChannels; ++c)
        db.Execute("INSERT INTO Channels VALUES (" + std::to_string(c) + ", 1, 1, 900, '2024-01-01 00:15:00', TRUE, 1)");
    // The wall-clock stamps of the samples, as a local-clock database holds them.
    auto clock = NewProfile(0);
    std::vector<std::string> stamps;
    for (int i = 1; i <= Rows; ++i) {
        const double t = clock->SampleTime(i);
        stamps.push_back(oledate::IsoDate(t) + " " + oledate::IsoTime(t));
    }
    db.BeginTrans();
    for (int c = FirstChannel; c < FirstChannel + MaxChannels; ++c) {
        for (int from = 0; from < Rows; from += 1000) {
            std::string sql = "INSERT INTO IntervalData (ChannelID, Timestamp, Value, Flag) VALUES ";
            for (int i = from; i < Rows && i < from + 1000; ++i) {
                if (i > from) sql += ",";
                sql.append("(").append(std::to_string(c)).append(",'").append(stamps[static_cast<size_t>(i)]);
                sql.append("',").append(std::to_string(std::fmod(i * 0.37 + c, 90.0)));
                sql.append(",").append(i % 97 == 0 ? "2" : "0").append(")");
            }
            db.Execute(sql);
        }
    }
    db.CommitTrans();
    db.Execute("CREATE INDEX ix_interval ON IntervalData (ChannelID, Timestamp)");
    return fresh;
}

// The wizard's requests of channels first .. first + channels - 1 over the
// database's two years: the failure's text, or "" when every channel came whole.
inline std::string RequestChannels(odbcdl::OdbcConnection& conn, int channels) {
    odbcdl::RequestSettings settings;
    settings.SQLQueryMode = 1;
    const double from = std::floor(First()), to = std::floor(First() + Rows / 96.0) - 1;
    settings.StartDate = from;
    odbcdl::ProfileRequests r(conn, settings);
    for (int c = FirstChannel; c < FirstChannel + channels; ++c) {
        auto profile = std::make_shared<clsLoadshape>();
        auto source = std::make_shared<clsSourceODBC>();
        source->ChannelID = c;
        profile->Source(source);
        double start = from, end = to;
        if (!r.RequestData(*profile, start, end)) return r.ErrorText();
        if (profile->NumPoints() != Rows) return "samples missing";
    }
    return "";
}

}  // namespace odbcbench
