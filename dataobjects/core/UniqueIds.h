#pragma once
// Blocks of new keys from the per-table counters of the `uniqueid` table
// (uid: the table number, next: the next id not yet handed out).
#include <cstdint>

class SL_CONNECT;

namespace tessor {

// Table numbers of the counters; names that share a number share a counter.
enum TABLENAME : std::int32_t {
    TN_UNIQUEKEY = 1, TN_GENERIC_TAB = 2,
    TN_ACCOUNT = 3, TN_CUSTOMER = 3, TN_PREMISE = 3, TN_RECORDER = 3, TN_VENDOR = 3, TN_GROUPHEADER = 3,
    TN_REPORTDEF = 4, TN_DATACUT = 5, TN_EXPORT = 6, TN_IMPORT = 7, TN_CHANNELCUT = 9, TN_OBSOLETE4 = 11,
    TN_OBSOLETE2 = 12, TN_CYCLECUT = 13, TN_RIGHTSGROUP = 14, TN_CYCLE = 15, TN_CUSTOMERCYCLE = 16,
    TN_ENTITYCYCLE = 16, TN_CYCLEPERIOD = 17, TN_METEREDREAD = 18, TN_SYSTEMUSER = 19, TN_CHANCUTHDR = 20,
    TN_VALWARNING = 21, TN_INTERVALDAY = 22, TN_CHANNEL = 23, TN_BILL = 24, TN_ADDRESS = 25, TN_TASKID = 26,
    TN_BILLDETAIL = 27, TN_OBSOLETE3 = 28, TN_RATE = 29, TN_RATEASSIGNMENT = 30, TN_EVENTQUEUE = 31,
    TN_CONTRACTPARAM = 32, TN_CONTRACT = 32, TN_RPTTIMELINESSSUMMARY = 33, TN_RPTVALRESULTSSUMMARY = 34,
    TN_RATESBASESECURITY = 35, TN_STREAM = 36, TN_METERPOINT = 37, TN_CHARGETYPE = 38, TN_CHARGE = 39,
    TN_CALCGROUP = 40, TN_ENTITYEVENT = 41, TN_EXTERNALBILL = 42, TN_ARTYPE = 43, TN_BILLPAYHISTORY = 44,
    TN_INVOICENUMBER = 45, TN_TAXGROUP = 46, TN_TAX = 47, TN_FORMATGROUP = 48, TN_BILLFORMAT = 49,
    TN_VOLUNTARYCURTAILMENT = 50, TN_CHANNELVALIDATION = 51, TN_CALCQUEUEITEM = 52, TN_PROFILETYPE = 53,
    TN_PROFILEDAYSET = 54, TN_FILECREATEID = 55, TN_EXPORTQUEUE = 56, TN_STATISTIC = 57, TN_EXPRESSION = 58,
    TN_RTPCONTRACT = 59, TN_RECORDERSOCKET = 60, TN_SOCKETACCOUNT = 61, TN_PASSWORD = 62,
    TN_INTERVALEXISTENCE = 63, TN_VALIDATIONSTATUS = 64, TN_LOCATION = 65, TN_NORMALIZATIONFACTOR = 66,
    TN_NORMALIZATIONFACTORACCT = 67, TN_CALCULATIONSTATUS = 68, TN_VIRTUALCHANNEL = 69,
    TN_CHANNELSPECIFIER = 70, TN_CONTRIBUTOR = 71, TN_CHANNELTIMERANGE = 72, TN_EXTERNALBILLTEMPLATE = 73,
    TN_INTERVALVERSIONLOG = 74,
};

// The first id of a block of `count` ids reserved for the table number: the
// counter is raised by count and read back in one transaction (inside the
// caller's transaction when the connection is in one, else one of its own). A
// table number without a counter row starts at 10000; two callers inserting
// that row at once meet a duplicate key, and the loser tries once more. Any
// failure answers -1 and reserves nothing: a block is only handed out once
// the raised counter is written.
std::int32_t AllocateUniqueIds(SL_CONNECT* connection, std::int32_t tableNumber, std::int32_t count);

// Whether the caller holds the connection in a transaction (automatic commits off).
bool InCallersTransaction(SL_CONNECT* connection);

}  // namespace tessor
