/*
 * Gives tests one shared statement that creates the channel history table, ready to run before
 * they insert rows.
 */
#pragma once
// The channelhistory table as the store's tests create it.
namespace intervalstest {

// Every column but chanhistid accepts null, so an insert can name just the columns a test needs.
inline constexpr const char* kChannelHistoryDdl =
    "create table channelhistory (chanhistid integer primary key, entitytype integer, eid1 integer, eid2 integer, "
    "eid3 integer, datestart timestamp, dateend timestamp, physicalchan integer, uom integer, pulsemult double "
    "precision, pulseoffset double precision, active smallint, intervallength integer, metermult double precision, "
    "billset integer, meterid varchar(20), numdials integer, flow char(1), threshholdmax double precision, "
    "threshholdmin double precision, description varchar(40), is_virtual smallint, eff_start timestamp, eff_end "
    "timestamp, commodity char(1), chantypeid integer)";

}  // namespace intervalstest
