#pragma once
// The ODBC download wizard's channel list and profile requests, without Qt:
// the channels of the customers taken, the information request that sets a
// profile's titles, rate, start, zone and unit, and the interval-data request
// with its missing-data screening. Failures become lines of an error text;
// none stops the others.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRules.h"

class clsLoadshape;
class clsSourceODBC;

namespace odbcdl {

// The channel descriptors of the customers, in the customers' order and each
// customer's channels by ID, from one join query a customer. A channel whose
// end use has no row gets an empty end-use name. Errors of the statements
// reach the caller; the channels gathered before stay in `out`.
void GatherChannels(OdbcConnection& conn, const std::vector<int32_t>& customers, const std::string& user,
                    const std::string& password, bool refreshable,
                    std::vector<std::shared_ptr<clsSourceODBC>>& out);

// The information query of a channel: its customer, channel and end-use
// columns and, for each mapped lookup field, the lookup's name as
// "<table>Name" (the table as the driver's catalogue lists it).
BoundSql InfoSQL(OdbcConnection& conn, int32_t channelID);

// The interval query in the database's dialect (0 ANSI-89, 1 ANSI-92,
// 2 Oracle); the bounds written as "YYYY-MM-DD HH:NN:SS".
std::string IntervalSQL(int32_t sqlQueryMode, int32_t channelID, double start, double end);

struct RequestSettings {
    int32_t SQLQueryMode = 0;
    int32_t MissingDataFlag = 1979715554;
    int32_t MissingDataPercent = 50;
    bool IsRefreshable = false;
    double StartDate = 0;  // the wizard's start (0: the whole data set)
};

class ProfileRequests {
public:
    ProfileRequests(OdbcConnection& conn, RequestSettings settings) : conn_(conn), s_(settings) {}
    void setSettings(const RequestSettings& s) { s_ = s; }

    // Sets the profile from its channel's information row; false when its
    // start, rate or unit could not be set.
    bool RequestInfo(clsLoadshape& profile);
    // Reads the channel's rows between the bounds (replaced by those queried;
    // with end-of-interval stamps the end day's last interval ends at the next
    // midnight) into the profile; the profile changes only once every row has
    // been read. A row without a value is a missing sample; on a clock with
    // daylight saving the repeated autumn hour's times are placed by pass.
    // True when the profile belongs to the download.
    bool RequestData(clsLoadshape& profile, double& startDate, double& endDate);
    // Before a refresh: the channel still exists with the profile's interval
    // length and unit; otherwise a line says why the profile stays as it is.
    bool ChannelUnchanged(clsLoadshape& profile);

    // One line a failure: "<Title1> (<Title2>) [Request…] -- <message>" CR LF.
    const std::string& ErrorText() const { return errorText_; }
    void ClearErrors() {
        errorText_.clear();
        modeHinted_ = false;
    }

private:
    void addError(const clsLoadshape& profile, const char* request, const std::string& message);
    OdbcConnection& conn_;
    RequestSettings s_;
    std::string errorText_;
    bool modeHinted_ = false;  // the SQL mode hint is in the text
};

}  // namespace odbcdl
