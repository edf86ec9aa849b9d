/*
 * Holds the database tables of the entity classes as constant data and builds the record classes
 * on top of it. A ColumnDecl list gives the columns of a class, and a RecordClass joins that list
 * to the class name, the table name and a function that creates the record for a connection.
 * Constructors hand their RecordClass to TableRecord, and TakeViews ties members to columns by
 * position in the list, so the two must change together. RecordClasses offers the whole set to
 * callers. SystemRightQuery differs: it reads the database version, picks a select text to suit
 * and only then declares itself.
 */
#include "dataobjects/core/Records.h"

#include <array>
#include <memory>
#include <optional>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/UniqueIds.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {

// Each row gives the column name, its type, the key mark, a second name and two version bounds.
// The fifth field is the database version that brings the column, -1 for none; the sixth is the
// version from which it is gone, 0 for none. In these lists columns with a bound stand last, so
// the positions before them hold for every version. Here version 108 has unassigned (106) but not
// yet initial_balance (110).
const ColumnDecl kAccountARTotalRecordColumns[] = {
    {"aid", ColumnType::Long, true, nullptr, -1, 0},
    {"ar_type_id", ColumnType::Long, true, nullptr, -1, 0},
    {"total", ColumnType::Double, false, nullptr, -1, 0},
    {"unassigned", ColumnType::Double, false, nullptr, 106, 0},
    {"initial_balance", ColumnType::Double, false, nullptr, 110, 0},
};
// The names carry the table prefix, which keeps them clear when the statement the constructor
// accepts joins another table that also has an aid, pid or cid. The comment column has a second
// name in the fourth field; besides it only the type column of GroupHdr has one.
const ColumnDecl kAccountRecordColumns[] = {
    {"account.aid", ColumnType::Long, true, nullptr, -1, 0},
    {"account.pid", ColumnType::Long, false, nullptr, -1, 0},
    {"account.cid", ColumnType::Long, false, nullptr, -1, 0},
    {"account.acctid", ColumnType::Text, false, nullptr, -1, 0},
    {"account.firstnm", ColumnType::Text, false, nullptr, -1, 0},
    {"account.lastnm", ColumnType::Text, false, nullptr, -1, 0},
    {"account.title", ColumnType::Text, false, nullptr, -1, 0},
    {"account.name", ColumnType::Text, false, nullptr, -1, 0},
    {"account.datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"account.dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"account.totalexpr", ColumnType::Text, false, nullptr, -1, 0},
    {"account.entityclass", ColumnType::Text, false, nullptr, -1, 0},
    {"account.billreportid", ColumnType::Long, false, nullptr, -1, 0},
    {"account.holdstatus", ColumnType::Long, false, nullptr, -1, 0},
    {"account.billsolo", ColumnType::Long, false, nullptr, -1, 0},
    {"account.eacctid", ColumnType::Text, false, nullptr, -1, 0},
    {"account.catt1", ColumnType::Text, false, nullptr, -1, 0},
    {"account.catt2", ColumnType::Text, false, nullptr, -1, 0},
    {"account.catt3", ColumnType::Text, false, nullptr, -1, 0},
    {"account.catt4", ColumnType::Text, false, nullptr, -1, 0},
    {"account.balance", ColumnType::Double, false, nullptr, -1, 0},
    {"account.comment", ColumnType::Memo, false, "account.comment_", -1, 0},
};
// The key is a number followed by a text. TableFindByKey wants exactly one value for each key
// column and returns 0 for any other count, so eid alone does not find the addresses of an entity;
// use TableFindByColumns with position 0 for that.
const ColumnDecl kAddressRecordColumns[] = {
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"addrtype", ColumnType::Text, true, nullptr, -1, 0},
    {"address1", ColumnType::Text, false, nullptr, -1, 0},
    {"address2", ColumnType::Text, false, nullptr, -1, 0},
    {"city", ColumnType::Text, false, nullptr, -1, 0},
    {"state", ColumnType::Text, false, nullptr, -1, 0},
    {"zip", ColumnType::Text, false, nullptr, -1, 0},
};
// The two threshold columns are doubles, which SlotFor refuses, so TableFindByKey and
// TableFindByColumns cannot search on them. TableFindWhere can, because it binds a double as
// SL_C_DOUBLE.
const ColumnDecl kAlarmDefinitionRecordColumns[] = {
    {"alarmdefid", ColumnType::Long, true, nullptr, -1, 0},
    {"messagedefnum", ColumnType::Long, false, nullptr, -1, 0},
    {"alarmtype", ColumnType::Long, false, nullptr, -1, 0},
    {"usertype", ColumnType::Long, false, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"channeltype", ColumnType::Long, false, nullptr, -1, 0},
    {"threshholduom", ColumnType::Long, false, nullptr, -1, 0},
    {"threshholdmin", ColumnType::Double, false, nullptr, -1, 0},
    {"threshholdmax", ColumnType::Double, false, nullptr, -1, 0},
};
// The key number ar_type_id comes back under the same name in AccountARTotal, BillPayHistory and
// RevenueCode, each time as a Long; a change of type here has to be made there too.
const ColumnDecl kARTypeRecordColumns[] = {
    {"ar_type_id", ColumnType::Long, true, nullptr, -1, 0},
    {"ar_type", ColumnType::Text, false, nullptr, -1, 0},
    {"ar_desc", ColumnType::Text, false, nullptr, -1, 0},
};
// Only oid at position 0 has a member, so the other columns are addressed by their place in this
// list: aid is 1, bid is 2 and total is 12. Inserting a column anywhere but at the end moves those
// numbers for each caller that uses them.
const ColumnDecl kBillDetailRecordColumns[] = {
    {"oid", ColumnType::Long, true, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"bid", ColumnType::Long, false, nullptr, -1, 0},
    {"iid", ColumnType::Long, false, nullptr, -1, 0},
    {"rateid", ColumnType::Long, false, nullptr, -1, 0},
    {"prodtype", ColumnType::Text, false, nullptr, -1, 0},
    {"is_billable", ColumnType::Short, false, nullptr, -1, 0},
    {"is_taxable", ColumnType::Short, false, nullptr, -1, 0},
    {"is_detail", ColumnType::Short, false, nullptr, -1, 0},
    {"proddesc", ColumnType::Text, false, nullptr, -1, 0},
    {"unitcount", ColumnType::Double, false, nullptr, -1, 0},
    {"unitcost", ColumnType::Double, false, nullptr, -1, 0},
    {"total", ColumnType::Double, false, nullptr, -1, 0},
    {"uom", ColumnType::Short, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"comments", ColumnType::Text, false, nullptr, -1, 0},
    {"refnum", ColumnType::Text, false, nullptr, -1, 0},
    {"subiid", ColumnType::Long, false, nullptr, -1, 0},
    {"subrateid", ColumnType::Long, false, nullptr, -1, 0},
    {"subrateseq", ColumnType::Short, false, nullptr, -1, 0},
    {"calcblock", ColumnType::Short, false, nullptr, -1, 0},
    {"cgroup", ColumnType::Long, false, nullptr, -1, 0},
    {"tuom", ColumnType::Short, false, nullptr, -1, 0},
    {"peaktime", ColumnType::Timestamp, false, nullptr, -1, 0},
};
// The flags resolved and cancelled are Tiny, yet a find takes them as ordinary whole numbers:
// SlotFor treats the tiny, short and long types alike and passes an int for each.
const ColumnDecl kBillPayHistoryRecordColumns[] = {
    {"bphid", ColumnType::Long, true, nullptr, -1, 0},
    {"bid", ColumnType::Long, false, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"billdate", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"ar_type_id", ColumnType::Long, false, nullptr, -1, 0},
    {"b_amount", ColumnType::Double, false, nullptr, -1, 0},
    {"r_amount", ColumnType::Double, false, nullptr, -1, 0},
    {"resolved", ColumnType::Tiny, false, nullptr, -1, 0},
    {"cancelled", ColumnType::Tiny, false, nullptr, -1, 0},
};
// The dates of a bill are of type Date, without a time of day. When a find compares one of them
// with a timestamp value, SlotFor copies only year, month and day, so 14:30 on a day matches the
// same rows as midnight of that day.
const ColumnDecl kBillRecordColumns[] = {
    {"bid", ColumnType::Long, true, nullptr, -1, 0},
    {"cid", ColumnType::Long, false, nullptr, -1, 0},
    {"datestart", ColumnType::Date, false, nullptr, -1, 0},
    {"dateend", ColumnType::Date, false, nullptr, -1, 0},
    {"datebill", ColumnType::Date, false, nullptr, -1, 0},
    {"balance", ColumnType::Double, false, nullptr, -1, 0},
    {"prevbal", ColumnType::Double, false, nullptr, -1, 0},
    {"payments", ColumnType::Double, false, nullptr, -1, 0},
    {"otherdebits", ColumnType::Double, false, nullptr, -1, 0},
    {"othercredits", ColumnType::Double, false, nullptr, -1, 0},
    {"newchrg", ColumnType::Double, false, nullptr, -1, 0},
    {"datedue", ColumnType::Date, false, nullptr, -1, 0},
    {"dateprinted", ColumnType::Date, false, nullptr, -1, 0},
    {"memo", ColumnType::Memo, false, nullptr, -1, 0},
    {"formatted", ColumnType::Long, false, nullptr, -1, 0},
    {"estimated", ColumnType::Long, false, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"stage", ColumnType::Long, false, nullptr, -1, 0},
    {"prev_bid", ColumnType::Long, false, nullptr, -1, 0},
    {"date_cancelled", ColumnType::Date, false, nullptr, -1, 0},
    {"canc_notice_bid", ColumnType::Long, false, nullptr, -1, 0},
    {"canc_trans_id", ColumnType::Long, false, nullptr, -1, 0},
    {"otheradjustments", ColumnType::Double, false, nullptr, -1, 0},
    {"billreportid", ColumnType::Long, false, nullptr, -1, 0},
    {"ostatus", ColumnType::Short, false, nullptr, -1, 0},
};
const ColumnDecl kCalcGroupRecordColumns[] = {
    {"cgroup", ColumnType::Long, true, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"calctype", ColumnType::Short, false, nullptr, -1, 0},
};
// The names timestamp and desc are also SQL keywords. TableFindWhere uses its condition as it
// stands, so a condition that names these columns has to quote them in the way of the database at
// hand.
const ColumnDecl kCalcQueueItemRecordColumns[] = {
    {"cqiid", ColumnType::Long, true, nullptr, -1, 0},
    {"timestamp", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"calctype", ColumnType::Long, false, nullptr, -1, 0},
    {"desc", ColumnType::Text, false, nullptr, -1, 0},
    {"inexpr", ColumnType::Text, false, nullptr, -1, 0},
    {"outchanspec", ColumnType::Text, false, nullptr, -1, 0},
    {"timestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"startdaysago", ColumnType::Long, false, nullptr, -1, 0},
    {"timeend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"enddaysago", ColumnType::Long, false, nullptr, -1, 0},
    {"busdaysago", ColumnType::Long, false, nullptr, -1, 0},
    {"ptid", ColumnType::Long, false, nullptr, -1, 0},
    {"toustart", ColumnType::Long, false, nullptr, -1, 0},
    {"touend", ColumnType::Long, false, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"cycleid", ColumnType::Long, false, nullptr, -1, 0},
    {"curtaileventid", ColumnType::Long, false, nullptr, -1, 0},
    {"curtailcontractid", ColumnType::Long, false, nullptr, -1, 0},
    {"notificationtime", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"pdsid", ColumnType::Long, false, nullptr, -1, 0},
    {"inrid", ColumnType::Long, false, nullptr, -1, 0},
    {"inchan", ColumnType::Long, false, nullptr, -1, 0},
    {"outrid", ColumnType::Long, false, nullptr, -1, 0},
    {"outchan", ColumnType::Long, false, nullptr, -1, 0},
    {"holdefid", ColumnType::Long, false, nullptr, -1, 0},
    {"calctimestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"calctimeend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"triggercode", ColumnType::Long, false, nullptr, -1, 0},
    {"statuscode", ColumnType::Long, false, nullptr, -1, 0},
};
// The second key column num lets several rows share one ccid. The headerinfo column is binary, and
// a binary column is one that SlotFor turns down, so rows are found by the two numbers and not by
// their content.
const ColumnDecl kChanCutHdrRecordColumns[] = {
    {"ccid", ColumnType::Long, true, nullptr, -1, 0},
    {"num", ColumnType::Long, true, nullptr, -1, 0},
    {"headerinfo", ColumnType::Binary255, false, nullptr, -1, 0},
};
// Three numbers form the key, in the order rid, channel, dcid. All three pass SlotFor as whole
// numbers, so values given in the wrong order are not noticed; the find just looks for another
// row. The ccid column at position 11 has the same name and type as the first key column of
// ChanCutHdr.
const ColumnDecl kChannelCutRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"channel", ColumnType::Short, true, nullptr, -1, 0},
    {"dcid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"uom", ColumnType::Short, false, nullptr, -1, 0},
    {"pulsemult", ColumnType::Double, false, nullptr, -1, 0},
    {"pulseoffset", ColumnType::Double, false, nullptr, -1, 0},
    {"meterstart", ColumnType::Double, false, nullptr, -1, 0},
    {"meterend", ColumnType::Double, false, nullptr, -1, 0},
    {"metermult", ColumnType::Double, false, nullptr, -1, 0},
    {"ccid", ColumnType::Long, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"chanhdrtxt", ColumnType::Binary255, false, nullptr, -1, 0},
    {"total", ColumnType::Double, false, nullptr, -1, 0},
    {"peak", ColumnType::Double, false, nullptr, -1, 0},
    {"peaktime", ColumnType::Timestamp, false, nullptr, -1, 0},
};
// The commodity column arrives with version 124. On an older database the table ends after
// canbebenchmarked, so code that reads position 3 has to look at the version first.
const ColumnDecl kChannelTypeRecordColumns[] = {
    {"channeltypeid", ColumnType::Long, true, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
    {"canbebenchmarked", ColumnType::Long, false, nullptr, -1, 0},
    {"commodity", ColumnType::Tiny, false, nullptr, 124, 0},
};
// The last two columns, expr and tolerance, have no members in TakeViews, while positions 0 to 5
// do. New columns belong after tolerance so that those six numbers stay as they are.
const ColumnDecl kChannelValidationRecordColumns[] = {
    {"cvid", ColumnType::Long, true, nullptr, -1, 0},
    {"eid", ColumnType::Long, false, nullptr, -1, 0},
    {"lognum", ColumnType::Long, false, nullptr, -1, 0},
    {"uid", ColumnType::Long, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"expr", ColumnType::Text, false, nullptr, -1, 0},
    {"tolerance", ColumnType::Double, false, nullptr, -1, 0},
};
// Here unitcost (7) comes before unitcount (8). BillDetail and ExternalBillDetail have the two the
// other way round, so positions must not be carried over from one list to another; both are
// doubles, and a mix-up would not show as a type error.
const ColumnDecl kChargeRecordColumns[] = {
    {"oid", ColumnType::Long, true, nullptr, -1, 0},
    {"eid", ColumnType::Long, false, nullptr, -1, 0},
    {"dateordered", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"iid", ColumnType::Long, false, nullptr, -1, 0},
    {"refnum", ColumnType::Text, false, nullptr, -1, 0},
    {"servtype", ColumnType::Text, false, nullptr, -1, 0},
    {"revcode", ColumnType::Text, false, nullptr, -1, 0},
    {"unitcost", ColumnType::Double, false, nullptr, -1, 0},
    {"unitcount", ColumnType::Double, false, nullptr, -1, 0},
    {"total", ColumnType::Double, false, nullptr, -1, 0},
    {"otype", ColumnType::Text, false, nullptr, -1, 0},
    {"comments", ColumnType::Text, false, nullptr, -1, 0},
    {"is_billable", ColumnType::Short, false, nullptr, -1, 0},
    {"bid", ColumnType::Long, false, nullptr, -1, 0},
    {"ostatus", ColumnType::Short, false, nullptr, -1, 0},
    {"ncharges", ColumnType::Short, false, nullptr, -1, 0},
    {"nremaining", ColumnType::Short, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateentered", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"ediid", ColumnType::Text, false, nullptr, -1, 0},
    {"remaining_balance", ColumnType::Double, false, nullptr, -1, 0},
    {"initial_balance", ColumnType::Double, false, nullptr, -1, 0},
};
// Each of the columns total_o, uom_o, unitcost_o, ncharges_o and vid_o has a partner of the same
// name without the suffix. The partners stand at positions 4 to 12 while the suffixed ones are
// Tiny and come later, so a pair has to be looked up by name and not by a fixed distance.
const ColumnDecl kChargeTypeRecordColumns[] = {
    {"iid", ColumnType::Long, true, nullptr, -1, 0},
    {"servtype", ColumnType::Text, false, nullptr, -1, 0},
    {"revcode", ColumnType::Text, false, nullptr, -1, 0},
    {"proddesc", ColumnType::Text, false, nullptr, -1, 0},
    {"unitcost", ColumnType::Double, false, nullptr, -1, 0},
    {"unitcount", ColumnType::Double, false, nullptr, -1, 0},
    {"total", ColumnType::Double, false, nullptr, -1, 0},
    {"uom", ColumnType::Short, false, nullptr, -1, 0},
    {"is_taxable", ColumnType::Short, false, nullptr, -1, 0},
    {"otype", ColumnType::Text, false, nullptr, -1, 0},
    {"ncharges", ColumnType::Short, false, nullptr, -1, 0},
    {"prorate", ColumnType::Short, false, nullptr, -1, 0},
    {"vid", ColumnType::Long, false, nullptr, -1, 0},
    {"built_in", ColumnType::Tiny, false, nullptr, -1, 0},
    {"credit", ColumnType::Tiny, false, nullptr, -1, 0},
    {"total_o", ColumnType::Tiny, false, nullptr, -1, 0},
    {"proration_period", ColumnType::Short, false, nullptr, -1, 0},
    {"proration_minimum", ColumnType::Short, false, nullptr, -1, 0},
    {"proration_maximum", ColumnType::Short, false, nullptr, -1, 0},
    {"uom_o", ColumnType::Tiny, false, nullptr, -1, 0},
    {"unitcost_o", ColumnType::Tiny, false, nullptr, -1, 0},
    {"ncharges_o", ColumnType::Tiny, false, nullptr, -1, 0},
    {"vid_o", ColumnType::Tiny, false, nullptr, -1, 0},
    {"appl_customer", ColumnType::Tiny, false, nullptr, -1, 0},
    {"appl_account", ColumnType::Tiny, false, nullptr, -1, 0},
    {"chargetype", ColumnType::Short, false, nullptr, -1, 0},
    {"ediid", ColumnType::Text, false, nullptr, -1, 0},
    {"uiname", ColumnType::Text, false, nullptr, -1, 0},
};
// A text and two numbers form the key, so one name can hold a whole grid of values under majid and
// minid. The cvalue column is Text here but Double in ContractParam, in spite of the equal name.
const ColumnDecl kConfigurationRecordColumns[] = {
    {"name", ColumnType::Text, true, nullptr, -1, 0},
    {"majid", ColumnType::Long, true, nullptr, -1, 0},
    {"minid", ColumnType::Long, true, nullptr, -1, 0},
    {"cvalue", ColumnType::Text, false, nullptr, -1, 0},
};
// The start date is part of the key, so one contid and paramid can have a row for each period. As
// datestart is a Date, a timestamp passed to TableFindByKey loses its time of day and still
// matches.
const ColumnDecl kContractParamRecordColumns[] = {
    {"contid", ColumnType::Long, true, nullptr, -1, 0},
    {"paramid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Date, true, nullptr, -1, 0},
    {"dateend", ColumnType::Date, false, nullptr, -1, 0},
    {"cvalue", ColumnType::Double, false, nullptr, -1, 0},
    {"uom", ColumnType::Long, false, nullptr, -1, 0},
};
// The billcust column is the one UTiny in these lists. Its range is 0 to 255, where the Tiny flags
// of the other tables run from -128 to 127.
const ColumnDecl kCustomerRecordColumns[] = {
    {"cid", ColumnType::Long, true, nullptr, -1, 0},
    {"custid", ColumnType::Text, false, nullptr, -1, 0},
    {"lastnm", ColumnType::Text, false, nullptr, -1, 0},
    {"firstnm", ColumnType::Text, false, nullptr, -1, 0},
    {"title", ColumnType::Text, false, nullptr, -1, 0},
    {"compname", ColumnType::Text, false, nullptr, -1, 0},
    {"balance", ColumnType::Double, false, nullptr, -1, 0},
    {"billreportid", ColumnType::Long, false, nullptr, -1, 0},
    {"phone", ColumnType::Text, false, nullptr, -1, 0},
    {"fax", ColumnType::Text, false, nullptr, -1, 0},
    {"email", ColumnType::Text, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"entityclass", ColumnType::Text, false, nullptr, -1, 0},
    {"holdstatus", ColumnType::Long, false, nullptr, -1, 0},
    {"duecalc", ColumnType::Long, false, nullptr, -1, 0},
    {"ntilldue", ColumnType::Long, false, nullptr, -1, 0},
    {"billcust", ColumnType::UTiny, false, nullptr, -1, 0},
};
// The date stands between the two numbers of the key: rid, dateend, channel. If the last two
// values are swapped, SlotFor finds a date for a number column and TableFindByKey returns 0
// without asking the database.
const ColumnDecl kCycleChannelRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"channel", ColumnType::Short, true, nullptr, -1, 0},
    {"cyccutid", ColumnType::Long, false, nullptr, -1, 0},
    {"total", ColumnType::Double, false, nullptr, -1, 0},
    {"allmissing", ColumnType::Long, false, nullptr, -1, 0},
};
// The key is rid and dateend, but cyccutid at position 11 is a second number by which callers can
// reach a row, through TableFindByColumns with that position. Note that datestart stands at 12,
// far from dateend at 1, behind the actual, needed and expected dates.
const ColumnDecl kCycleCutRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"datestartactual", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateendactual", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"numintvlfailures", ColumnType::Short, false, nullptr, -1, 0},
    {"numcyclefailures", ColumnType::Short, false, nullptr, -1, 0},
    {"datestartneedexp", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateendneedexp", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"datestartexp", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateendexp", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"cyccutid", ColumnType::Long, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"cycleid", ColumnType::Long, false, nullptr, -1, 0},
    {"dateimported", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateexported", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"is_current", ColumnType::Long, false, nullptr, -1, 0},
    {"numintervals", ColumnType::Long, false, nullptr, -1, 0},
    {"numintervalsneedest", ColumnType::Long, false, nullptr, -1, 0},
    {"numvalfailuresneedest", ColumnType::Long, false, nullptr, -1, 0},
};
// The numbered status columns begin at 2; the list has no stagestatus1, and status stands alone
// before them. Stage n from 2 to 5 is therefore at position 4 + n, for example stage 3 at position
// 7.
const ColumnDecl kCyclePeriodRecordColumns[] = {
    {"cycleid", ColumnType::Long, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"datedue", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"status", ColumnType::Text, false, nullptr, -1, 0},
    {"is_current", ColumnType::Tiny, false, nullptr, -1, 0},
    {"stagestatus2", ColumnType::Text, false, nullptr, -1, 0},
    {"stagestatus3", ColumnType::Text, false, nullptr, -1, 0},
    {"stagestatus4", ColumnType::Text, false, nullptr, -1, 0},
    {"stagestatus5", ColumnType::Text, false, nullptr, -1, 0},
};
// Five groups of name, ready days and stale days follow nstages. The name of stage n stands at 8 +
// 3 * (n - 1) and its two day counts right behind it, so stage 1 begins at 8 and stage 4 at 17. A
// new column inside a group would break this even spacing.
const ColumnDecl kCycleRecordColumns[] = {
    {"cycleid", ColumnType::Long, true, nullptr, -1, 0},
    {"cycname", ColumnType::Text, false, nullptr, -1, 0},
    {"cycdesc", ColumnType::Text, false, nullptr, -1, 0},
    {"ptype", ColumnType::Text, false, nullptr, -1, 0},
    {"pvalue", ColumnType::Short, false, nullptr, -1, 0},
    {"ntilldue", ColumnType::Long, false, nullptr, -1, 0},
    {"skipholidays", ColumnType::Short, false, nullptr, -1, 0},
    {"nstages", ColumnType::Long, false, nullptr, -1, 0},
    {"stagename1", ColumnType::Text, false, nullptr, -1, 0},
    {"readydays1", ColumnType::Long, false, nullptr, -1, 0},
    {"staledays1", ColumnType::Long, false, nullptr, -1, 0},
    {"stagename2", ColumnType::Text, false, nullptr, -1, 0},
    {"readydays2", ColumnType::Long, false, nullptr, -1, 0},
    {"staledays2", ColumnType::Long, false, nullptr, -1, 0},
    {"stagename3", ColumnType::Text, false, nullptr, -1, 0},
    {"readydays3", ColumnType::Long, false, nullptr, -1, 0},
    {"staledays3", ColumnType::Long, false, nullptr, -1, 0},
    {"stagename4", ColumnType::Text, false, nullptr, -1, 0},
    {"readydays4", ColumnType::Long, false, nullptr, -1, 0},
    {"staledays4", ColumnType::Long, false, nullptr, -1, 0},
    {"stagename5", ColumnType::Text, false, nullptr, -1, 0},
    {"readydays5", ColumnType::Long, false, nullptr, -1, 0},
    {"staledays5", ColumnType::Long, false, nullptr, -1, 0},
    {"holdefid", ColumnType::Long, false, nullptr, -1, 0},
    {"duecalc", ColumnType::Long, false, nullptr, -1, 0},
    {"holdstatus", ColumnType::Long, false, nullptr, -1, 0},
};
// The key is rid with datestart, while dcid at position 3 carries no key mark, although ChannelCut
// has a dcid in its key. To go from a channel cut to its row here by dcid, a find has to name
// column 3.
const ColumnDecl kDataCutRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"datecycleend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dcid", ColumnType::Long, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"custhdrtxt", ColumnType::Binary255, false, nullptr, -1, 0},
    {"cyccutid", ColumnType::Long, false, nullptr, -1, 0},
};
// One row holds one year of a timechgid, so a lookup by key takes both numbers. This list equals
// the first six columns of the next one, and a change to the shared columns has to be made in
// both.
const ColumnDecl kDaylightSavingsRecordColumns[] = {
    {"timechgid", ColumnType::Long, true, nullptr, -1, 0},
    {"year", ColumnType::Long, true, nullptr, -1, 0},
    {"localoffset", ColumnType::Long, false, nullptr, -1, 0},
    {"doesdst", ColumnType::Long, false, nullptr, -1, 0},
    {"springdate", ColumnType::Date, false, nullptr, -1, 0},
    {"falldate", ColumnType::Date, false, nullptr, -1, 0},
};
// Adds tzname to the six columns of kDaylightSavingsRecordColumns. It is appended at the end, so
// positions 0 to 5 mean the same in both record classes.
const ColumnDecl kDaylightSavingsZoneRecordColumns[] = {
    {"timechgid", ColumnType::Long, true, nullptr, -1, 0},
    {"year", ColumnType::Long, true, nullptr, -1, 0},
    {"localoffset", ColumnType::Long, false, nullptr, -1, 0},
    {"doesdst", ColumnType::Long, false, nullptr, -1, 0},
    {"springdate", ColumnType::Date, false, nullptr, -1, 0},
    {"falldate", ColumnType::Date, false, nullptr, -1, 0},
    {"tzname", ColumnType::Text, false, nullptr, -1, 0},
};
// Five of the six columns form the key, and only value lies outside it. TableFindByKey passes at
// most kMaxValues, which is 6, so there is room for one more key column before such finds would
// return 0.
const ColumnDecl kEntityAttributeRecordColumns[] = {
    {"namespace", ColumnType::Text, true, nullptr, -1, 0},
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"groupnum", ColumnType::Long, true, nullptr, -1, 0},
    {"majid", ColumnType::Long, true, nullptr, -1, 0},
    {"minid", ColumnType::Long, true, nullptr, -1, 0},
    {"value", ColumnType::Text, false, nullptr, -1, 0},
};
// With datestart in the key, the same eid and cycleid can occur again for a later period. The
// column is a Timestamp: a FindValue made from a plain date carries zeros for the time and so
// matches only a row that starts at midnight.
const ColumnDecl kEntityCycleRecordColumns[] = {
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"cycleid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
};
// The key joins a number pair with the start time, so events of one etype for one eid are told
// apart by timestart alone. The value column is a double and can be searched only through
// TableFindWhere.
const ColumnDecl kEntityEventRecordColumns[] = {
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"etype", ColumnType::Long, true, nullptr, -1, 0},
    {"timestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"timeend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"value", ColumnType::Double, false, nullptr, -1, 0},
};
// The key reads eid, streamid, datestart. The first two are both numbers, so swapping them in a
// find is not caught by the type check and simply looks for a different row.
const ColumnDecl kEntityStreamRecordColumns[] = {
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"streamid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"streamtypeid", ColumnType::Long, false, nullptr, -1, 0},
};
// The severity column is Text1, a type no other column in these lists uses; keep it apart from the
// plain Text columns around it when copying rows of this list.
const ColumnDecl kEventLogRecordColumns[] = {
    {"eventid", ColumnType::Long, true, nullptr, -1, 0},
    {"eventtime", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"severity", ColumnType::Text1, false, nullptr, -1, 0},
    {"source", ColumnType::Text, false, nullptr, -1, 0},
    {"category", ColumnType::Text, false, nullptr, -1, 0},
    {"eventcode", ColumnType::Short, false, nullptr, -1, 0},
    {"uimessage", ColumnType::Text, false, nullptr, -1, 0},
    {"username", ColumnType::Text, false, nullptr, -1, 0},
    {"computer", ColumnType::Text, false, nullptr, -1, 0},
    {"applogid", ColumnType::Long, false, nullptr, -1, 0},
    {"idkey", ColumnType::Long, false, nullptr, -1, 0},
    {"idtext", ColumnType::Text, false, nullptr, -1, 0},
    {"resolved", ColumnType::Short, false, nullptr, -1, 0},
};
// All five columns have members in TakeViews, so this list and that method have to be edited as a
// pair. The names time and type are SQL keywords in some databases, which matters in a condition
// written by hand.
const ColumnDecl kEventQueueRecordColumns[] = {
    {"qid", ColumnType::Long, true, nullptr, -1, 0},
    {"time", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"type", ColumnType::Long, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"command", ColumnType::Text, false, nullptr, -1, 0},
};
// The whole row is its key. A link between eqid and gid is either there or not, and there is no
// further column an update could change.
const ColumnDecl kExportQueueGroupRecordColumns[] = {
    {"eqid", ColumnType::Long, true, nullptr, -1, 0},
    {"gid", ColumnType::Long, true, nullptr, -1, 0},
};
// The four bounded columns stand in the order of their versions: 119, 121, 121 and 127. On version
// 120 a queue has Timing but none of the three after it, and the columns still follow one another
// without a gap.
const ColumnDecl kExportQueueRecordColumns[] = {
    {"eqid", ColumnType::Long, true, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
    {"outdir", ColumnType::Text, false, nullptr, -1, 0},
    {"filetype", ColumnType::Text, false, nullptr, -1, 0},
    {"autoname", ColumnType::Long, false, nullptr, -1, 0},
    {"namecomponents", ColumnType::Text, false, nullptr, -1, 0},
    {"intervallength", ColumnType::Long, false, nullptr, -1, 0},
    {"senderid", ColumnType::Text, false, nullptr, -1, 0},
    {"recipientid", ColumnType::Text, false, nullptr, -1, 0},
    {"includeall", ColumnType::Long, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"Timing", ColumnType::Long, false, nullptr, 119, 0},
    {"FileOrg", ColumnType::Long, false, nullptr, 121, 0},
    {"FixedTime", ColumnType::Timestamp, false, nullptr, 121, 0},
    {"AdjFactor", ColumnType::Double, false, nullptr, 127, 0},
};
// The eqid column comes with version 119, the same version that brings Timing to ExportQueue. On
// an older database an export row has no number that leads to its queue.
const ColumnDecl kExportRecordColumns[] = {
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"exptime", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"rid", ColumnType::Long, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"eqid", ColumnType::Long, false, nullptr, 119, 0},
};
// The oid column numbers the elements under one exprid and is a Short, whereas oid in BillDetail
// and Charge is a Long that is the whole key by itself. Finds take a plain int for either width.
const ColumnDecl kExprElementRecordColumns[] = {
    {"exprid", ColumnType::Long, true, nullptr, -1, 0},
    {"oid", ColumnType::Short, true, nullptr, -1, 0},
    {"uom", ColumnType::Long, false, nullptr, -1, 0},
    {"exprname", ColumnType::Text, false, nullptr, -1, 0},
    {"exprbody", ColumnType::Text, false, nullptr, -1, 0},
    {"dataset", ColumnType::Long, false, nullptr, -1, 0},
};
const ColumnDecl kExprHdrRecordColumns[] = {
    {"exprid", ColumnType::Long, true, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"type", ColumnType::Long, false, nullptr, -1, 0},
};
// The flags is_billable, is_taxable and is_detail are Tiny here and Short in BillDetail. Code that
// copies a detail row from one table to the other through typed members or buffers has to allow
// for the two widths.
const ColumnDecl kExternalBillDetailRecordColumns[] = {
    {"ebid", ColumnType::Long, true, nullptr, -1, 0},
    {"eoid", ColumnType::Long, true, nullptr, -1, 0},
    {"iid", ColumnType::Long, false, nullptr, -1, 0},
    {"eiid", ColumnType::Text, false, nullptr, -1, 0},
    {"is_billable", ColumnType::Tiny, false, nullptr, -1, 0},
    {"is_taxable", ColumnType::Tiny, false, nullptr, -1, 0},
    {"is_detail", ColumnType::Tiny, false, nullptr, -1, 0},
    {"proddesc", ColumnType::Text, false, nullptr, -1, 0},
    {"unitcount", ColumnType::Double, false, nullptr, -1, 0},
    {"unitcost", ColumnType::Double, false, nullptr, -1, 0},
    {"total", ColumnType::Double, false, nullptr, -1, 0},
    {"uom", ColumnType::Short, false, nullptr, -1, 0},
    {"subiid", ColumnType::Long, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
};
// Even datebill and datedue are Timestamps here, while Bill stores its dates as Date. An equality
// find with a day therefore matches only rows stored at midnight; a range condition through
// TableFindWhere covers the whole day.
const ColumnDecl kExternalBillRecordColumns[] = {
    {"ebid", ColumnType::Long, true, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"timestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"timeend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"datebill", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"invoicenum", ColumnType::Text, false, nullptr, -1, 0},
    {"ctimestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"ctimeend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"datedue", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"ebstatus", ColumnType::Text, false, nullptr, -1, 0},
    {"bid", ColumnType::Long, false, nullptr, -1, 0},
    {"ostatus", ColumnType::Short, false, nullptr, -1, 0},
    {"udc_code", ColumnType::Text, false, nullptr, -1, 0},
    {"finalflag", ColumnType::Text, false, nullptr, -1, 0},
    {"invflag", ColumnType::Text, false, nullptr, -1, 0},
    {"servicetype", ColumnType::Text, false, nullptr, -1, 0},
    {"readytobill", ColumnType::Short, false, nullptr, -1, 0},
};
// Three texts form the key. A FindValue made from a null pointer becomes an empty text, so a
// forgotten code does not make the find fail early; it searches for a row whose code is empty.
const ColumnDecl kExternalChargeTypeRecordColumns[] = {
    {"itacode", ColumnType::Text, true, nullptr, -1, 0},
    {"chargecode", ColumnType::Text, true, nullptr, -1, 0},
    {"chargedesc", ColumnType::Text, true, nullptr, -1, 0},
    {"billdisplay", ColumnType::Text, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"iid", ColumnType::Long, false, nullptr, -1, 0},
    {"subiid", ColumnType::Long, false, nullptr, -1, 0},
    {"fgid", ColumnType::Long, false, nullptr, -1, 0},
    {"is_billable", ColumnType::Short, false, nullptr, -1, 0},
    {"is_detail", ColumnType::Short, false, nullptr, -1, 0},
    {"vendor_name", ColumnType::Text, false, nullptr, -1, 0},
};
const ColumnDecl kFormatGroupRecordColumns[] = {
    {"fgid", ColumnType::Long, true, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
};
// Like ExportQueueGroup, the row consists of its key alone. What elementid refers to is not fixed
// by this list; the header row in GroupHdr with the same gid has a type column next to it.
const ColumnDecl kGroupElementRecordColumns[] = {
    {"gid", ColumnType::Long, true, nullptr, -1, 0},
    {"elementid", ColumnType::Long, true, nullptr, -1, 0},
};
// The type column has type_ as its second name in the fourth field. It keeps position 2 under
// either name, which is what TakeViews relies on.
const ColumnDecl kGroupHdrRecordColumns[] = {
    {"gid", ColumnType::Long, true, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
    {"type", ColumnType::Long, false, "type_", -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"func", ColumnType::Long, false, nullptr, -1, 0},
};
// No column has the key mark. TableFindByKey returns 0 for a table without key columns, so rows
// are reached through TableFindByColumns, for example with position 0 for all days of one
// holdefid, or through TableFindWhere.
const ColumnDecl kHolidayDateRecordColumns[] = {
    {"holdefid", ColumnType::ULong, false, nullptr, -1, 0},
    {"holdate", ColumnType::Date, false, nullptr, -1, 0},
    {"holdesc", ColumnType::Text, false, nullptr, -1, 0},
};
// The holdefid column is unsigned here and in HolidayDate but a signed Long in Cycle and
// CalcQueueItem. FindValue stores whole numbers as signed 32 bits: 7 stays 7, while an unsigned
// 4294967295 becomes -1 with the same bits.
const ColumnDecl kHolidayDefnRecordColumns[] = {
    {"holdefid", ColumnType::ULong, true, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
};
// Apart from the names of the first two columns, this is the layout of the first six columns of
// Export, so positions 2 to 5 mean the same in both. Only Export goes on with a queue number.
const ColumnDecl kImportRecordColumns[] = {
    {"iid", ColumnType::Long, true, nullptr, -1, 0},
    {"imptime", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"rid", ColumnType::Long, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
};
// Five key columns mix numbers and a timestamp: eid, metereddate, uom, channel, valuedescriptor.
// The period here is startdate (6) and dateend (8), with cycleid between them, unlike the
// datestart and dateend pair of other tables. The last two columns arrive separately,
// meteredstatus with version 161 and peaktime with 188.
const ColumnDecl kMeteredDataRecordColumns[] = {
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"metereddate", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"uom", ColumnType::Short, true, nullptr, -1, 0},
    {"channel", ColumnType::Short, true, nullptr, -1, 0},
    {"valuedescriptor", ColumnType::Short, true, nullptr, -1, 0},
    {"meteredvalue", ColumnType::Double, false, nullptr, -1, 0},
    {"startdate", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"cycleid", ColumnType::Long, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"meteredstatus", ColumnType::Long, false, nullptr, 161, 0},
    {"peaktime", ColumnType::Timestamp, false, nullptr, 188, 0},
};
// The key needs uom as well as rid and mpnum, so one meter point can have a row for each unit. The
// last column, offset, is an SQL keyword in several databases and needs quoting in a hand-written
// condition there.
const ColumnDecl kMeterPointRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"mpnum", ColumnType::Short, true, nullptr, -1, 0},
    {"uom", ColumnType::Short, true, nullptr, -1, 0},
    {"multiplier", ColumnType::Double, false, nullptr, -1, 0},
    {"offset", ColumnType::Double, false, nullptr, -1, 0},
};
// PremiseName comes with version 122 and has no member in TakeViews. Older databases identify a
// premise only by pid and premid, so code that shows the name has to check the version.
const ColumnDecl kPremiseRecordColumns[] = {
    {"pid", ColumnType::Long, true, nullptr, -1, 0},
    {"cid", ColumnType::Long, false, nullptr, -1, 0},
    {"premid", ColumnType::Text, false, nullptr, -1, 0},
    {"sqft", ColumnType::Long, false, nullptr, -1, 0},
    {"nemployees", ColumnType::Long, false, nullptr, -1, 0},
    {"ophours", ColumnType::Long, false, nullptr, -1, 0},
    {"region", ColumnType::Long, false, nullptr, -1, 0},
    {"bldgtype", ColumnType::Long, false, nullptr, -1, 0},
    {"manager", ColumnType::Long, false, nullptr, -1, 0},
    {"PremiseName", ColumnType::Text, false, nullptr, 122, 0},
};
// A set of days under one pdsid, one row for each daydate. The date is a Timestamp, so a lookup by
// key has to give the time of day as stored; a plain date means midnight.
const ColumnDecl kProfileDayRecordColumns[] = {
    {"pdsid", ColumnType::Long, true, nullptr, -1, 0},
    {"daydate", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"instruct", ColumnType::Long, false, nullptr, -1, 0},
    {"daydesc", ColumnType::Text, false, nullptr, -1, 0},
};
// The columns numinclude, numselect, maxlook, dtinsel, dtexsel, dtinmaxlook and dtexmaxlook also
// exist in ProfileType, with the same type Long. The positions differ, so carry values across by
// name: maxlook is 6 here and 4 there.
const ColumnDecl kProfileOverrideRecordColumns[] = {
    {"ptid", ColumnType::Long, true, nullptr, -1, 0},
    {"oid", ColumnType::Long, true, nullptr, -1, 0},
    {"dtinover", ColumnType::Long, false, nullptr, -1, 0},
    {"dtexover", ColumnType::Long, false, nullptr, -1, 0},
    {"numinclude", ColumnType::Long, false, nullptr, -1, 0},
    {"numselect", ColumnType::Long, false, nullptr, -1, 0},
    {"maxlook", ColumnType::Long, false, nullptr, -1, 0},
    {"dtinsel", ColumnType::Long, false, nullptr, -1, 0},
    {"dtexsel", ColumnType::Long, false, nullptr, -1, 0},
    {"dtinmaxlook", ColumnType::Long, false, nullptr, -1, 0},
    {"dtexmaxlook", ColumnType::Long, false, nullptr, -1, 0},
};
// Two of the four key columns are timestamps next to each other, daydate and refdaydate. SlotFor
// accepts a date for either, so swapped values are not noticed and the find just misses or returns
// another day.
const ColumnDecl kProfileResultDayRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"chan", ColumnType::Long, true, nullptr, -1, 0},
    {"daydate", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"refdaydate", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"dow", ColumnType::Long, false, nullptr, -1, 0},
    {"daytype", ColumnType::Long, false, nullptr, -1, 0},
    {"holiday", ColumnType::Long, false, nullptr, -1, 0},
    {"curtailday", ColumnType::Long, false, nullptr, -1, 0},
    {"instruct", ColumnType::Long, false, nullptr, -1, 0},
    {"counted", ColumnType::Long, false, nullptr, -1, 0},
    {"qualifieddate", ColumnType::Long, false, nullptr, -1, 0},
    {"qualifieddatastatus", ColumnType::Long, false, nullptr, -1, 0},
    {"prelimbaseline", ColumnType::Long, false, nullptr, -1, 0},
    {"decision", ColumnType::Long, false, nullptr, -1, 0},
    {"numexcludedseconds", ColumnType::Long, false, nullptr, -1, 0},
    {"numexcludedsecondstou", ColumnType::Long, false, nullptr, -1, 0},
};
// The key rid, chan, daydate is the beginning of the key of ProfileResultDay. The day rows that
// belong to a result are thus found there by positions 0, 1 and 2, which leaves refdaydate open.
const ColumnDecl kProfileResultRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"chan", ColumnType::Long, true, nullptr, -1, 0},
    {"daydate", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"ptid", ColumnType::Long, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"included", ColumnType::Text, false, nullptr, -1, 0},
    {"outliers", ColumnType::Text, false, nullptr, -1, 0},
    {"excludedisc", ColumnType::Text, false, nullptr, -1, 0},
    {"curtaileventid", ColumnType::Long, false, nullptr, -1, 0},
    {"numincluded", ColumnType::Long, false, nullptr, -1, 0},
    {"numoutliers", ColumnType::Long, false, nullptr, -1, 0},
    {"numexcludedisc", ColumnType::Long, false, nullptr, -1, 0},
    {"numcalcs", ColumnType::Long, false, nullptr, -1, 0},
    {"firstcalc", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"lastcalc", ColumnType::Timestamp, false, nullptr, -1, 0},
};
// Thirty columns, of which the last four depend on the version. The adjustoffset column comes with
// 108; adjustmin, adjustmax and outseed come with 119. A database at 110 therefore ends at
// position 26, although adjustsec just before is present in all versions.
const ColumnDecl kProfileTypeRecordColumns[] = {
    {"ptid", ColumnType::Long, true, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
    {"numinclude", ColumnType::Long, false, nullptr, -1, 0},
    {"numselect", ColumnType::Long, false, nullptr, -1, 0},
    {"maxlook", ColumnType::Long, false, nullptr, -1, 0},
    {"seltype", ColumnType::Long, false, nullptr, -1, 0},
    {"selmethod", ColumnType::Long, false, nullptr, -1, 0},
    {"selorder", ColumnType::Long, false, nullptr, -1, 0},
    {"dtinsel", ColumnType::Long, false, nullptr, -1, 0},
    {"dtexsel", ColumnType::Long, false, nullptr, -1, 0},
    {"dtinmaxlook", ColumnType::Long, false, nullptr, -1, 0},
    {"dtexmaxlook", ColumnType::Long, false, nullptr, -1, 0},
    {"exdayisc", ColumnType::Long, false, nullptr, -1, 0},
    {"exintvisc", ColumnType::Long, false, nullptr, -1, 0},
    {"calctype", ColumnType::Long, false, nullptr, -1, 0},
    {"ilensec", ColumnType::Long, false, nullptr, -1, 0},
    {"outtype", ColumnType::Long, false, nullptr, -1, 0},
    {"outiter", ColumnType::Long, false, nullptr, -1, 0},
    {"outmin", ColumnType::Double, false, nullptr, -1, 0},
    {"outmax", ColumnType::Double, false, nullptr, -1, 0},
    {"outsec", ColumnType::Long, false, nullptr, -1, 0},
    {"fixedtoustart", ColumnType::Long, false, nullptr, -1, 0},
    {"fixedtouend", ColumnType::Long, false, nullptr, -1, 0},
    {"toumode", ColumnType::Long, false, nullptr, -1, 0},
    {"numskip", ColumnType::Long, false, nullptr, -1, 0},
    {"adjustsec", ColumnType::Long, false, nullptr, -1, 0},
    {"adjustoffset", ColumnType::Long, false, nullptr, 108, 0},
    {"adjustmin", ColumnType::Double, false, nullptr, 119, 0},
    {"adjustmax", ColumnType::Double, false, nullptr, 119, 0},
    {"outseed", ColumnType::Long, false, nullptr, 119, 0},
};
// The ten stage flags lie in two runs of five: instage n is at position 10 + n and mapstage n at
// 15 + n. For stage 3 these are 13 and 18. A column inserted before them shifts both formulas.
const ColumnDecl kRateAssignmentRecordColumns[] = {
    {"eid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"contid", ColumnType::Long, false, nullptr, -1, 0},
    {"billrateid", ColumnType::Long, false, nullptr, -1, 0},
    {"comprateid", ColumnType::Long, false, nullptr, -1, 0},
    {"cgroup", ColumnType::Long, false, nullptr, -1, 0},
    {"externalbill", ColumnType::Short, false, nullptr, -1, 0},
    {"externaluse", ColumnType::Short, false, nullptr, -1, 0},
    {"externalpresent", ColumnType::Short, false, nullptr, -1, 0},
    {"periodtype", ColumnType::Short, false, nullptr, -1, 0},
    {"instage1", ColumnType::Tiny, false, nullptr, -1, 0},
    {"instage2", ColumnType::Tiny, false, nullptr, -1, 0},
    {"instage3", ColumnType::Tiny, false, nullptr, -1, 0},
    {"instage4", ColumnType::Tiny, false, nullptr, -1, 0},
    {"instage5", ColumnType::Tiny, false, nullptr, -1, 0},
    {"mapstage1", ColumnType::Tiny, false, nullptr, -1, 0},
    {"mapstage2", ColumnType::Tiny, false, nullptr, -1, 0},
    {"mapstage3", ColumnType::Tiny, false, nullptr, -1, 0},
    {"mapstage4", ColumnType::Tiny, false, nullptr, -1, 0},
    {"mapstage5", ColumnType::Tiny, false, nullptr, -1, 0},
    {"servtype", ColumnType::Text, false, nullptr, -1, 0},
};
// The name column is a plain text without the key mark; a rate is identified by rateid, and a
// search by name goes through TableFindByColumns with position 1.
const ColumnDecl kRateRecordColumns[] = {
    {"rateid", ColumnType::Long, true, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"params", ColumnType::Long, false, nullptr, -1, 0},
};
// The texts recid (1) and erecid (7) are two separate identifiers of a recorder, and neither has
// the key mark. Only recid has a member in TakeViews.
const ColumnDecl kRecorderRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"recid", ColumnType::Text, false, nullptr, -1, 0},
    {"timeid", ColumnType::Long, false, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"entityclass", ColumnType::Text, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"is_virtual", ColumnType::Short, false, nullptr, -1, 0},
    {"erecid", ColumnType::Text, false, nullptr, -1, 0},
};
// Links a remittance to a row of BillPayHistory by bphid and stores the amount for that pair.
// Several rows can share a remid, one for each bphid.
const ColumnDecl kRemittanceDetailRecordColumns[] = {
    {"remid", ColumnType::Long, true, nullptr, -1, 0},
    {"bphid", ColumnType::Long, true, nullptr, -1, 0},
    {"r_amount", ColumnType::Double, false, nullptr, -1, 0},
};
// The resolved flag is a Short in this table and a Tiny in BillPayHistory, while cancelled is Tiny
// in both. The dates differ as well: dateentered keeps a time of day, date_cancelled does not.
const ColumnDecl kRemittanceRecordColumns[] = {
    {"remid", ColumnType::Long, true, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"dateentered", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"trans_num", ColumnType::Text, false, nullptr, -1, 0},
    {"cancelled", ColumnType::Tiny, false, nullptr, -1, 0},
    {"r_amount", ColumnType::Double, false, nullptr, -1, 0},
    {"bid", ColumnType::Long, false, nullptr, -1, 0},
    {"ostatus", ColumnType::Short, false, nullptr, -1, 0},
    {"canc_trans_id", ColumnType::Long, false, nullptr, -1, 0},
    {"date_cancelled", ColumnType::Date, false, nullptr, -1, 0},
    {"resolved", ColumnType::Short, false, nullptr, -1, 0},
    {"unassigned", ColumnType::Double, false, nullptr, -1, 0},
    {"refid", ColumnType::Long, false, nullptr, -1, 0},
};
// The key is a text, so a find with a number returns 0 even when the code consists of digits;
// SlotFor does not convert between the two.
const ColumnDecl kRevenueCodeRecordColumns[] = {
    {"revcode", ColumnType::Text, true, nullptr, -1, 0},
    {"descr", ColumnType::Text, false, nullptr, -1, 0},
    {"utilitycode", ColumnType::Text, false, nullptr, -1, 0},
    {"glnum", ColumnType::Text, false, nullptr, -1, 0},
    {"ar_type_id", ColumnType::Long, false, nullptr, -1, 0},
};
// The counts for day n from 0 to 5 stand at position 4 + n, so day 0 is at 4 and day 5 at 9. Later
// days share numexpafter5 at 10.
const ColumnDecl kRptTimelinessSummaryRecordColumns[] = {
    {"cycleid", ColumnType::Long, true, nullptr, -1, 0},
    {"enddate", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"numcyclecuts", ColumnType::Long, false, nullptr, -1, 0},
    {"numimported", ColumnType::Long, false, nullptr, -1, 0},
    {"numexpday0", ColumnType::Long, false, nullptr, -1, 0},
    {"numexpday1", ColumnType::Long, false, nullptr, -1, 0},
    {"numexpday2", ColumnType::Long, false, nullptr, -1, 0},
    {"numexpday3", ColumnType::Long, false, nullptr, -1, 0},
    {"numexpday4", ColumnType::Long, false, nullptr, -1, 0},
    {"numexpday5", ColumnType::Long, false, nullptr, -1, 0},
    {"numexpafter5", ColumnType::Long, false, nullptr, -1, 0},
};
// Four columns form the key, and enddate stands second, as in RptTimelinessSummary. The rows split
// further by rid and wtype, so a find by cycleid and enddate alone needs TableFindByColumns with
// positions 0 and 1.
const ColumnDecl kRptValResultSummaryRecordColumns[] = {
    {"cycleid", ColumnType::Long, true, nullptr, -1, 0},
    {"enddate", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"wtype", ColumnType::Short, true, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"cid", ColumnType::Long, false, nullptr, -1, 0},
    {"calcdate", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"channelcount", ColumnType::Long, false, nullptr, -1, 0},
    {"numverified", ColumnType::Long, false, nullptr, -1, 0},
    {"numconfirmed", ColumnType::Long, false, nullptr, -1, 0},
    {"numexported", ColumnType::Long, false, nullptr, -1, 0},
    {"numunresolved", ColumnType::Long, false, nullptr, -1, 0},
    {"numchanpassed", ColumnType::Long, false, nullptr, -1, 0},
};
const ColumnDecl kRTPContractRecordColumns[] = {
    {"contractid", ColumnType::Long, true, nullptr, -1, 0},
    {"aid", ColumnType::Long, false, nullptr, -1, 0},
    {"programid", ColumnType::Long, false, nullptr, -1, 0},
};
// Two pairs of stream type and channel type numbers stand next to each other, positions 1 and 2
// for the rtpprice names and 3 and 4 for the cbl names. All four are plain Longs, so a mix-up is
// not caught by type.
const ColumnDecl kRTPProgramRecordColumns[] = {
    {"programid", ColumnType::Long, true, nullptr, -1, 0},
    {"rtppricestreamtypeid", ColumnType::Long, false, nullptr, -1, 0},
    {"rtppricechantypeid", ColumnType::Long, false, nullptr, -1, 0},
    {"cblstreamtypeid", ColumnType::Long, false, nullptr, -1, 0},
    {"cblchantypeid", ColumnType::Long, false, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"pricereporteduom", ColumnType::Long, false, nullptr, -1, 0},
};
// No column is marked as key, neither the text servtype at the front nor the number servicetypeid
// at the end. Finds by key return 0 on such a table; name the column by position, 0 or 7.
const ColumnDecl kServiceTypeRecordColumns[] = {
    {"servtype", ColumnType::Text, false, nullptr, -1, 0},
    {"servname", ColumnType::Text, false, nullptr, -1, 0},
    {"revcode", ColumnType::Text, false, nullptr, -1, 0},
    {"utcode", ColumnType::Text, false, nullptr, -1, 0},
    {"commodity", ColumnType::Tiny, false, nullptr, -1, 0},
    {"built_in", ColumnType::Tiny, false, nullptr, -1, 0},
    {"parent", ColumnType::Text, false, nullptr, -1, 0},
    {"servicetypeid", ColumnType::Long, false, nullptr, -1, 0},
};
// Both code columns are numbers without the key mark, so the same sic may occur in several rows.
// All five columns have members in TakeViews.
const ColumnDecl kSicnaicRecordColumns[] = {
    {"sicnaicid", ColumnType::Long, true, nullptr, -1, 0},
    {"sic", ColumnType::Long, false, nullptr, -1, 0},
    {"sicdescription", ColumnType::Text, false, nullptr, -1, 0},
    {"naic", ColumnType::Long, false, nullptr, -1, 0},
    {"naicdescription", ColumnType::Text, false, nullptr, -1, 0},
};
// Besides the older toucode and seasindex, both Short, version 138 adds touindex and seasinstance
// as Longs. They are extra columns, not replacements: the older two have no upper version bound.
const ColumnDecl kStatDetailRecordColumns[] = {
    {"statid", ColumnType::Long, true, nullptr, -1, 0},
    {"oid", ColumnType::Short, true, nullptr, -1, 0},
    {"iid", ColumnType::Long, false, nullptr, -1, 0},
    {"valfloat", ColumnType::Double, false, nullptr, -1, 0},
    {"valtime", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"valstatus", ColumnType::Long, false, nullptr, -1, 0},
    {"valstatusstring", ColumnType::Text, false, nullptr, -1, 0},
    {"uom", ColumnType::Short, false, nullptr, -1, 0},
    {"seasindex", ColumnType::Short, false, nullptr, -1, 0},
    {"toucode", ColumnType::Short, false, nullptr, -1, 0},
    {"valrank", ColumnType::Short, false, nullptr, -1, 0},
    {"dataset", ColumnType::Short, false, nullptr, -1, 0},
    {"timestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"timeend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"refuom", ColumnType::Short, false, nullptr, -1, 0},
    {"touindex", ColumnType::Long, false, nullptr, 138, 0},
    {"seasinstance", ColumnType::Long, false, nullptr, 138, 0},
};
// Shares the key statid and oid with StatDetail, and touindex comes here with version 138 too, so
// a database either has touindex in both tables or in neither.
const ColumnDecl kStatInfoRecordColumns[] = {
    {"statid", ColumnType::Long, true, nullptr, -1, 0},
    {"oid", ColumnType::Short, true, nullptr, -1, 0},
    {"infocode", ColumnType::Long, false, nullptr, -1, 0},
    {"infostring", ColumnType::Text, false, nullptr, -1, 0},
    {"seasindex", ColumnType::Short, false, nullptr, -1, 0},
    {"toucode", ColumnType::Short, false, nullptr, -1, 0},
    {"touindex", ColumnType::Long, false, nullptr, 138, 0},
    {"isdmd", ColumnType::Long, false, nullptr, 138, 0},
};
// Only statid has a member. The other columns are addressed by position, for instance eid at 4
// with entitytype right behind it at 5, and timestart and timeend at 13 and 14.
const ColumnDecl kStatisticRecordColumns[] = {
    {"statid", ColumnType::Long, true, nullptr, -1, 0},
    {"savename", ColumnType::Text, false, nullptr, -1, 0},
    {"title", ColumnType::Text, false, nullptr, -1, 0},
    {"reporttype", ColumnType::Long, false, nullptr, -1, 0},
    {"eid", ColumnType::Long, false, nullptr, -1, 0},
    {"entitytype", ColumnType::Long, false, nullptr, -1, 0},
    {"intervallength", ColumnType::Long, false, nullptr, -1, 0},
    {"demandtouid", ColumnType::Long, false, nullptr, -1, 0},
    {"energytouid", ColumnType::Long, false, nullptr, -1, 0},
    {"timeid", ColumnType::Long, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"timecalced", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"timemode", ColumnType::Long, false, nullptr, -1, 0},
    {"timestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"timeend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"eventlevel", ColumnType::Long, false, nullptr, -1, 0},
    {"chanspecmode", ColumnType::Long, false, nullptr, -1, 0},
    {"statpurpose", ColumnType::Long, false, nullptr, -1, 0},
    {"useexternal", ColumnType::Long, false, nullptr, -1, 0},
    {"expstatus", ColumnType::Long, false, nullptr, -1, 0},
    {"exptime", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"isactive", ColumnType::Long, false, nullptr, -1, 0},
    {"refstatid", ColumnType::Long, false, nullptr, -1, 0},
    {"exprid", ColumnType::Long, false, nullptr, -1, 0},
};
// The rid column points from a stream to a number of the kind that is the key of Recorder. It has
// no key mark, so all streams of one rid are found by position 3.
const ColumnDecl kStreamRecordColumns[] = {
    {"streamid", ColumnType::Long, true, nullptr, -1, 0},
    {"streamname", ColumnType::Text, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
    {"rid", ColumnType::Long, false, nullptr, -1, 0},
    {"type", ColumnType::Long, false, nullptr, -1, 0},
};
// The single column matches the select list of each statement that SystemRightQuery::Format
// builds. A column added to those texts needs a row here, and the other way round.
const ColumnDecl kSystemRightQueryColumns[] = {
    {"rightid", ColumnType::Long, true, nullptr, -1, 0},
};
// MajID and MinID are Short here but Long in Configuration. Numbers above 32767 fit there and not
// here, although a find takes an int in both cases.
const ColumnDecl kSystemUserPreferencesRecordColumns[] = {
    {"SUID", ColumnType::Long, true, nullptr, -1, 0},
    {"AppName", ColumnType::Text, true, nullptr, -1, 0},
    {"MajID", ColumnType::Short, true, nullptr, -1, 0},
    {"MinID", ColumnType::Short, true, nullptr, -1, 0},
    {"Value", ColumnType::Text, false, nullptr, -1, 0},
};
// The key is the text username. The numbers entityid and eid are two different columns at
// positions 5 and 6, so check which one a caller means before searching by it. UserType comes with
// version 126.
const ColumnDecl kSystemUserRecordColumns[] = {
    {"username", ColumnType::Text, true, nullptr, -1, 0},
    {"userpass", ColumnType::Text, false, nullptr, -1, 0},
    {"fullname", ColumnType::Text, false, nullptr, -1, 0},
    {"descr", ColumnType::Text, false, nullptr, -1, 0},
    {"email", ColumnType::Text, false, nullptr, -1, 0},
    {"entityid", ColumnType::Long, false, nullptr, -1, 0},
    {"eid", ColumnType::Long, false, nullptr, -1, 0},
    {"is_group", ColumnType::Short, false, nullptr, -1, 0},
    {"can_change", ColumnType::Short, false, nullptr, -1, 0},
    {"is_enabled", ColumnType::Short, false, nullptr, -1, 0},
    {"is_cleartext", ColumnType::Short, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"phone", ColumnType::Text, false, nullptr, -1, 0},
    {"UserType", ColumnType::Long, false, nullptr, 126, 0},
};
// A pure link between tgid and tid: both columns are key, and a tax can belong to several groups
// by having several rows.
const ColumnDecl kTaxGroupMapRecordColumns[] = {
    {"tgid", ColumnType::Long, true, nullptr, -1, 0},
    {"tid", ColumnType::Long, true, nullptr, -1, 0},
};
// The start date belongs to the key, so one tgid can have successive versions of its group. To
// list them all, search by position 0 and not by the full key.
const ColumnDecl kTaxGroupRecordColumns[] = {
    {"tgid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"description", ColumnType::Text, false, nullptr, -1, 0},
};
// Links a tid to an iid with no further data. Both values are numbers, so a swapped pair in a find
// goes unnoticed; the order is tid first.
const ColumnDecl kTaxItemRecordColumns[] = {
    {"tid", ColumnType::Long, true, nullptr, -1, 0},
    {"iid", ColumnType::Long, true, nullptr, -1, 0},
};
// The columns from datestart to ceiling are the same six, in the same order and types, that Tax
// holds only below version 94. With datestart in the key, one tid can have a row for each period.
const ColumnDecl kTaxRateRecordColumns[] = {
    {"tid", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"amount", ColumnType::Double, false, nullptr, -1, 0},
    {"maxcap", ColumnType::Double, false, nullptr, -1, 0},
    {"floor", ColumnType::Double, false, nullptr, -1, 0},
    {"ceiling", ColumnType::Double, false, nullptr, -1, 0},
};
// The last six columns exist only below version 94, when the rate was kept in the tax row itself;
// TaxRate has columns of the same names. As they stand at the end, positions 0 to 15 are the same
// before and after that version.
const ColumnDecl kTaxRecordColumns[] = {
    {"tid", ColumnType::Long, true, nullptr, -1, 0},
    {"servtype", ColumnType::Text, false, nullptr, -1, 0},
    {"taxtype", ColumnType::Text, false, nullptr, -1, 0},
    {"taxdesc", ColumnType::Text, false, nullptr, -1, 0},
    {"revcode", ColumnType::Text, false, nullptr, -1, 0},
    {"ontax", ColumnType::Tiny, false, nullptr, -1, 0},
    {"uiname", ColumnType::Text, false, nullptr, -1, 0},
    {"billname", ColumnType::Text, false, nullptr, -1, 0},
    {"contact", ColumnType::Text, false, nullptr, -1, 0},
    {"comments", ColumnType::Text, false, nullptr, -1, 0},
    {"ordinance", ColumnType::Text, false, nullptr, -1, 0},
    {"maxcapstart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"jtype", ColumnType::Short, false, nullptr, -1, 0},
    {"rateuom", ColumnType::Short, false, nullptr, -1, 0},
    {"peruom", ColumnType::Short, false, nullptr, -1, 0},
    {"prorateoption", ColumnType::Short, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 94},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 94},
    {"amount", ColumnType::Double, false, nullptr, -1, 94},
    {"maxcap", ColumnType::Double, false, nullptr, -1, 94},
    {"floor", ColumnType::Double, false, nullptr, -1, 94},
    {"ceiling", ColumnType::Double, false, nullptr, -1, 94},
};
// A row covers the span from startgmt to endgmt for one timeid. The key holds only the start, so
// finding the row for a moment inside the span takes a condition through TableFindWhere and not a
// find by key.
const ColumnDecl kTimeZoneOffsetRecordColumns[] = {
    {"timeid", ColumnType::Long, true, nullptr, -1, 0},
    {"startgmt", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"endgmt", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"localoffset", ColumnType::Long, false, nullptr, -1, 0},
    {"isdst", ColumnType::Long, false, nullptr, -1, 0},
};
// The offsets stdoffset and dstoffset are kept once for each zone here, while TimeZoneOffset has
// one localoffset for each span of time together with an isdst flag.
const ColumnDecl kTimeZoneRecordColumns[] = {
    {"timeid", ColumnType::Long, true, nullptr, -1, 0},
    {"doesdst", ColumnType::Long, false, nullptr, -1, 0},
    {"tzname", ColumnType::Text, false, nullptr, -1, 0},
    {"stdoffset", ColumnType::Long, false, nullptr, -1, 0},
    {"dstoffset", ColumnType::Long, false, nullptr, -1, 0},
};
// One row for each uid holds the next number. The uid is a Short, so table numbers go up to 32767,
// although Allocate takes a 32-bit number.
const ColumnDecl kUniqueIdRecordColumns[] = {
    {"uid", ColumnType::Short, true, nullptr, -1, 0},
    {"next", ColumnType::Long, false, nullptr, -1, 0},
};
// ValidationType, which comes with version 167, is a Long beside the older wtype, a Short. Both
// exist on newer databases, so code for all versions can count on wtype only.
const ColumnDecl kValidationWarningRecordColumns[] = {
    {"vwid", ColumnType::Long, true, nullptr, -1, 0},
    {"priority", ColumnType::Short, false, nullptr, -1, 0},
    {"rid", ColumnType::Long, false, nullptr, -1, 0},
    {"datecycleend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"channel", ColumnType::Short, false, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"wtype", ColumnType::Short, false, nullptr, -1, 0},
    {"wmessage", ColumnType::Text, false, nullptr, -1, 0},
    {"status", ColumnType::Long, false, nullptr, -1, 0},
    {"is_superseded", ColumnType::Short, false, nullptr, -1, 0},
    {"cyclemax", ColumnType::Double, false, nullptr, -1, 0},
    {"real1", ColumnType::Double, false, nullptr, -1, 0},
    {"real2", ColumnType::Double, false, nullptr, -1, 0},
    {"ValidationType", ColumnType::Long, false, nullptr, 167, 0},
};
const ColumnDecl kVendorRecordColumns[] = {
    {"vid", ColumnType::Long, true, nullptr, -1, 0},
    {"shortname", ColumnType::Text, false, nullptr, -1, 0},
    {"longname", ColumnType::Text, false, nullptr, -1, 0},
    {"revcode", ColumnType::Text, false, nullptr, -1, 0},
};
// The channel is a Long here and a Short in ChannelCut and CycleChannel. The start date is part of
// the key, so a virtual channel may have a different definition for each period.
const ColumnDecl kVirtualChannelRecordColumns[] = {
    {"rid", ColumnType::Long, true, nullptr, -1, 0},
    {"channel", ColumnType::Long, true, nullptr, -1, 0},
    {"datestart", ColumnType::Timestamp, true, nullptr, -1, 0},
    {"dateend", ColumnType::Timestamp, false, nullptr, -1, 0},
    {"is_group", ColumnType::Tiny, false, nullptr, -1, 0},
    {"groupid", ColumnType::Long, false, nullptr, -1, 0},
    {"expr", ColumnType::Text, false, nullptr, -1, 0},
};

// The first text is the class name and the second the database table, which need not agree. The
// flag is true for exactly those classes whose column list has a version bound, so set it when
// adding the first bounded column. The function creates the record with the connection alone; the
// result is owned by the caller as a TableRecord, so destroying it relies on a virtual destructor
// there.
const RecordClass kAccountARTotalRecord = {
    "AccountARTotalRecord", "AR_AccountTotal", kAccountARTotalRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<AccountARTotalRecord>(c); }};
// The function passes only the connection, so a record created this way uses the default statement
// and cache. Code that needs its own join has to call the AccountRecord constructor itself.
const RecordClass kAccountRecord = {"AccountRecord", "Account", kAccountRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<AccountRecord>(c); }};
const RecordClass kAddressRecord = {"AddressRecord", "Address", kAddressRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<AddressRecord>(c); }};
const RecordClass kAlarmDefinitionRecord = {
    "AlarmDefinitionRecord", "AlarmDefinition", kAlarmDefinitionRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<AlarmDefinitionRecord>(c); }};
// The tables with the AR_ prefix cannot be derived from the class name: ARTypeRecord reads
// AR_ARType and AccountARTotalRecord reads AR_AccountTotal. Look the name up here and do not build
// it from the class.
const RecordClass kARTypeRecord = {"ARTypeRecord", "AR_ARType", kARTypeRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ARTypeRecord>(c); }};
const RecordClass kBillDetailRecord = {"BillDetailRecord", "BillDetail", kBillDetailRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<BillDetailRecord>(c); }};
const RecordClass kBillPayHistoryRecord = {
    "BillPayHistoryRecord", "AR_BillPayHistory", kBillPayHistoryRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<BillPayHistoryRecord>(c); }};
const RecordClass kBillRecord = {"BillRecord", "Bill", kBillRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<BillRecord>(c); }};
const RecordClass kCalcGroupRecord = {"CalcGroupRecord", "CalcGroup", kCalcGroupRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<CalcGroupRecord>(c); }};
const RecordClass kCalcQueueItemRecord = {"CalcQueueItemRecord", "CalcQueueItem", kCalcQueueItemRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<CalcQueueItemRecord>(c); }};
const RecordClass kChanCutHdrRecord = {"ChanCutHdrRecord", "ChanCutHdr", kChanCutHdrRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ChanCutHdrRecord>(c); }};
const RecordClass kChannelCutRecord = {"ChannelCutRecord", "ChannelCut", kChannelCutRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ChannelCutRecord>(c); }};
// The flag is true because of a single bounded column, commodity. If that bound were ever dropped
// from the list, the flag would go with it.
const RecordClass kChannelTypeRecord = {"ChannelTypeRecord", "ChannelType", kChannelTypeRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ChannelTypeRecord>(c); }};
const RecordClass kChannelValidationRecord = {
    "ChannelValidationRecord", "ChannelValidation", kChannelValidationRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ChannelValidationRecord>(c); }};
const RecordClass kChargeRecord = {"ChargeRecord", "Charge", kChargeRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ChargeRecord>(c); }};
const RecordClass kChargeTypeRecord = {"ChargeTypeRecord", "ChargeType", kChargeTypeRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ChargeTypeRecord>(c); }};
// The table name is in lower case here and in upper case in some entries below. That makes no
// difference where the database compares names without regard to case, but matters for code that
// compares these strings itself.
const RecordClass kConfigurationRecord = {"ConfigurationRecord", "configuration", kConfigurationRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ConfigurationRecord>(c); }};
const RecordClass kContractParamRecord = {"ContractParamRecord", "CONTRACTPARAM", kContractParamRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ContractParamRecord>(c); }};
const RecordClass kCustomerRecord = {"CustomerRecord", "Customer", kCustomerRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<CustomerRecord>(c); }};
const RecordClass kCycleChannelRecord = {"CycleChannelRecord", "CycleChannel", kCycleChannelRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<CycleChannelRecord>(c); }};
const RecordClass kCycleCutRecord = {"CycleCutRecord", "CycleCut", kCycleCutRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<CycleCutRecord>(c); }};
const RecordClass kCyclePeriodRecord = {"CyclePeriodRecord", "CyclePeriod", kCyclePeriodRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<CyclePeriodRecord>(c); }};
const RecordClass kCycleRecord = {"CycleRecord", "Cycle", kCycleRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<CycleRecord>(c); }};
const RecordClass kDataCutRecord = {"DataCutRecord", "DataCut", kDataCutRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<DataCutRecord>(c); }};
// DaylightSavingsZoneRecord names the same table but for the letter case. A search of
// RecordClasses by table name that ignores case therefore meets two classes and has to decide by
// class name.
const RecordClass kDaylightSavingsRecord = {
    "DaylightSavingsRecord", "DAYLIGHTSAVINGS", kDaylightSavingsRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<DaylightSavingsRecord>(c); }};
// Reads the table of DaylightSavingsRecord with one more column, tzname. Use this class when the
// zone name is needed and the other where that column may be lacking.
const RecordClass kDaylightSavingsZoneRecord = {
    "DaylightSavingsZoneRecord", "DaylightSavings", kDaylightSavingsZoneRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<DaylightSavingsZoneRecord>(c); }};
const RecordClass kEntityAttributeRecord = {
    "EntityAttributeRecord", "ENTITYATTRIBUTE", kEntityAttributeRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<EntityAttributeRecord>(c); }};
const RecordClass kEntityCycleRecord = {"EntityCycleRecord", "ENTITYCYCLE", kEntityCycleRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<EntityCycleRecord>(c); }};
const RecordClass kEntityEventRecord = {"EntityEventRecord", "ENTITYEVENT", kEntityEventRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<EntityEventRecord>(c); }};
const RecordClass kEntityStreamRecord = {"EntityStreamRecord", "EntityStream", kEntityStreamRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<EntityStreamRecord>(c); }};
const RecordClass kEventLogRecord = {"EventLogRecord", "EventLog", kEventLogRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<EventLogRecord>(c); }};
const RecordClass kEventQueueRecord = {"EventQueueRecord", "EventQueue", kEventQueueRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<EventQueueRecord>(c); }};
const RecordClass kExportQueueGroupRecord = {
    "ExportQueueGroupRecord", "ExportQueueGroup", kExportQueueGroupRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExportQueueGroupRecord>(c); }};
// Four bounded columns at three different versions make this the list where checking the version
// before use matters for each column by itself, not once for the table.
const RecordClass kExportQueueRecord = {"ExportQueueRecord", "ExportQueue", kExportQueueRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExportQueueRecord>(c); }};
const RecordClass kExportRecord = {"ExportRecord", "Export", kExportRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExportRecord>(c); }};
const RecordClass kExprElementRecord = {"ExprElementRecord", "ExprElement", kExprElementRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExprElementRecord>(c); }};
const RecordClass kExprHdrRecord = {"ExprHdrRecord", "ExprHdr", kExprHdrRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExprHdrRecord>(c); }};
const RecordClass kExternalBillDetailRecord = {
    "ExternalBillDetailRecord", "ExternalBillDetail", kExternalBillDetailRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExternalBillDetailRecord>(c); }};
const RecordClass kExternalBillRecord = {"ExternalBillRecord", "ExternalBill", kExternalBillRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExternalBillRecord>(c); }};
const RecordClass kExternalChargeTypeRecord = {
    "ExternalChargeTypeRecord", "ExternalChargeType", kExternalChargeTypeRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ExternalChargeTypeRecord>(c); }};
const RecordClass kFormatGroupRecord = {"FormatGroupRecord", "FormatGroup", kFormatGroupRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<FormatGroupRecord>(c); }};
const RecordClass kGroupElementRecord = {"GroupElementRecord", "GroupElement", kGroupElementRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<GroupElementRecord>(c); }};
const RecordClass kGroupHdrRecord = {"GroupHdrRecord", "GroupHdr", kGroupHdrRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<GroupHdrRecord>(c); }};
const RecordClass kHolidayDateRecord = {"HolidayDateRecord", "HolidayDate", kHolidayDateRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<HolidayDateRecord>(c); }};
const RecordClass kHolidayDefnRecord = {"HolidayDefnRecord", "HolidayDefn", kHolidayDefnRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<HolidayDefnRecord>(c); }};
const RecordClass kImportRecord = {"ImportRecord", "Import", kImportRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ImportRecord>(c); }};
// The flag is true for meteredstatus and peaktime. Both lie behind the five key columns, so finds
// by key work the same on every version.
const RecordClass kMeteredDataRecord = {"MeteredDataRecord", "MeteredData", kMeteredDataRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<MeteredDataRecord>(c); }};
const RecordClass kMeterPointRecord = {"MeterPointRecord", "MeterPoint", kMeterPointRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<MeterPointRecord>(c); }};
const RecordClass kPremiseRecord = {"PremiseRecord", "Premise", kPremiseRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<PremiseRecord>(c); }};
const RecordClass kProfileDayRecord = {"ProfileDayRecord", "ProfileDay", kProfileDayRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ProfileDayRecord>(c); }};
const RecordClass kProfileOverrideRecord = {
    "ProfileOverrideRecord", "ProfileOverride", kProfileOverrideRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ProfileOverrideRecord>(c); }};
const RecordClass kProfileResultDayRecord = {
    "ProfileResultDayRecord", "ProfileResultDay", kProfileResultDayRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ProfileResultDayRecord>(c); }};
const RecordClass kProfileResultRecord = {"ProfileResultRecord", "ProfileResult", kProfileResultRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ProfileResultRecord>(c); }};
const RecordClass kProfileTypeRecord = {"ProfileTypeRecord", "ProfileType", kProfileTypeRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ProfileTypeRecord>(c); }};
const RecordClass kRateAssignmentRecord = {
    "RateAssignmentRecord", "RateAssignment", kRateAssignmentRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RateAssignmentRecord>(c); }};
const RecordClass kRateRecord = {"RateRecord", "Rate", kRateRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RateRecord>(c); }};
const RecordClass kRecorderRecord = {"RecorderRecord", "Recorder", kRecorderRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RecorderRecord>(c); }};
const RecordClass kRemittanceDetailRecord = {
    "RemittanceDetailRecord", "AR_RemittanceDetail", kRemittanceDetailRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RemittanceDetailRecord>(c); }};
// The class name lacks the prefix that the table has, AR_Remittance, as do BillPayHistoryRecord
// and RemittanceDetailRecord.
const RecordClass kRemittanceRecord = {"RemittanceRecord", "AR_Remittance", kRemittanceRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RemittanceRecord>(c); }};
const RecordClass kRevenueCodeRecord = {"RevenueCodeRecord", "RevenueCode", kRevenueCodeRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RevenueCodeRecord>(c); }};
const RecordClass kRptTimelinessSummaryRecord = {
    "RptTimelinessSummaryRecord", "RptTimelinessSummary", kRptTimelinessSummaryRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RptTimelinessSummaryRecord>(c); }};
const RecordClass kRptValResultSummaryRecord = {
    "RptValResultSummaryRecord", "RptValResultSummary", kRptValResultSummaryRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RptValResultSummaryRecord>(c); }};
const RecordClass kRTPContractRecord = {"RTPContractRecord", "RTPContract", kRTPContractRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RTPContractRecord>(c); }};
const RecordClass kRTPProgramRecord = {"RTPProgramRecord", "RTPProgram", kRTPProgramRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<RTPProgramRecord>(c); }};
const RecordClass kServiceTypeRecord = {"ServiceTypeRecord", "ServiceType", kServiceTypeRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ServiceTypeRecord>(c); }};
const RecordClass kSicnaicRecord = {"SicnaicRecord", "Sicnaic", kSicnaicRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<SicnaicRecord>(c); }};
const RecordClass kStatDetailRecord = {"StatDetailRecord", "StatDetail", kStatDetailRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<StatDetailRecord>(c); }};
const RecordClass kStatInfoRecord = {"StatInfoRecord", "StatInfo", kStatInfoRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<StatInfoRecord>(c); }};
const RecordClass kStatisticRecord = {"StatisticRecord", "Statistic", kStatisticRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<StatisticRecord>(c); }};
const RecordClass kStreamRecord = {"StreamRecord", "Stream", kStreamRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<StreamRecord>(c); }};
// There is no table name, since the rows come from a select over two tables. The function creates
// the query for entity id 0 and limit -1, that is, without a limit clause; it serves to describe
// the class, while callers after real rights pass their own id to the constructor.
const RecordClass kSystemRightQuery = {"SystemRightQuery", nullptr, kSystemRightQueryColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<SystemRightQuery>(c, 0, -1); }};
const RecordClass kSystemUserPreferencesRecord = {
    "SystemUserPreferencesRecord", "SystemUserPreferences", kSystemUserPreferencesRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<SystemUserPreferencesRecord>(c); }};
// The bounded column UserType sets the flag. The class is also one of the few without member views
// below, so each column is read by position or name.
const RecordClass kSystemUserRecord = {"SystemUserRecord", "SystemUser", kSystemUserRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<SystemUserRecord>(c); }};
const RecordClass kTaxGroupMapRecord = {"TaxGroupMapRecord", "TaxGroupMap", kTaxGroupMapRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<TaxGroupMapRecord>(c); }};
const RecordClass kTaxGroupRecord = {"TaxGroupRecord", "TaxGroup", kTaxGroupRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<TaxGroupRecord>(c); }};
const RecordClass kTaxItemRecord = {"TaxItemRecord", "TaxItem", kTaxItemRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<TaxItemRecord>(c); }};
const RecordClass kTaxRateRecord = {"TaxRateRecord", "TaxRate", kTaxRateRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<TaxRateRecord>(c); }};
// The flag is true here for an upper bound, the only one in these lists: six columns that go away
// at version 94. In the other flagged classes the bounds are lower ones, for columns that were
// added.
const RecordClass kTaxRecord = {"TaxRecord", "Tax", kTaxRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<TaxRecord>(c); }};
const RecordClass kTimeZoneOffsetRecord = {
    "TimeZoneOffsetRecord", "TimeZoneOffset", kTimeZoneOffsetRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<TimeZoneOffsetRecord>(c); }};
const RecordClass kTimeZoneRecord = {"TimeZoneRecord", "TimeZone", kTimeZoneRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<TimeZoneRecord>(c); }};
// The table name is all lower case. The same table number and counter are what
// UniqueIdRecord::Allocate works on through AllocateUniqueIds.
const RecordClass kUniqueIdRecord = {"UniqueIdRecord", "uniqueid", kUniqueIdRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<UniqueIdRecord>(c); }};
const RecordClass kValidationWarningRecord = {
    "ValidationWarningRecord", "ValidationWarning", kValidationWarningRecordColumns, true,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<ValidationWarningRecord>(c); }};
const RecordClass kVendorRecord = {"VendorRecord", "Vendor", kVendorRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<VendorRecord>(c); }};
const RecordClass kVirtualChannelRecord = {
    "VirtualChannelRecord", "VirtualChannel", kVirtualChannelRecordColumns, false,
    [](SL_CONNECT* c) -> std::unique_ptr<TableRecord> { return std::make_unique<VirtualChannelRecord>(c); }};

}  // namespace

// Gives a view of pointers to the constant descriptions above, in order of class name without
// regard to case. Nothing is copied or handed over: the pointers stay valid for the whole run of
// the program and must not be deleted.
std::span<const RecordClass* const> RecordClasses() {
    // The size is written out by hand. One entry too many does not compile, but one too few leaves
    // a null pointer at the end that a caller walking the list would follow, so raise the number
    // together with a new entry. A class left out here still works when constructed directly; it
    // is just not found by walking the list.
    static const std::array<const RecordClass*, 84> all = {
        &kAccountARTotalRecord,
        &kAccountRecord,
        &kAddressRecord,
        &kAlarmDefinitionRecord,
        &kARTypeRecord,
        &kBillDetailRecord,
        &kBillPayHistoryRecord,
        &kBillRecord,
        &kCalcGroupRecord,
        &kCalcQueueItemRecord,
        &kChanCutHdrRecord,
        &kChannelCutRecord,
        &kChannelTypeRecord,
        &kChannelValidationRecord,
        &kChargeRecord,
        &kChargeTypeRecord,
        &kConfigurationRecord,
        &kContractParamRecord,
        &kCustomerRecord,
        &kCycleChannelRecord,
        &kCycleCutRecord,
        &kCyclePeriodRecord,
        &kCycleRecord,
        &kDataCutRecord,
        &kDaylightSavingsRecord,
        &kDaylightSavingsZoneRecord,
        &kEntityAttributeRecord,
        &kEntityCycleRecord,
        &kEntityEventRecord,
        &kEntityStreamRecord,
        &kEventLogRecord,
        &kEventQueueRecord,
        &kExportQueueGroupRecord,
        &kExportQueueRecord,
        &kExportRecord,
        &kExprElementRecord,
        &kExprHdrRecord,
        &kExternalBillDetailRecord,
        &kExternalBillRecord,
        &kExternalChargeTypeRecord,
        &kFormatGroupRecord,
        &kGroupElementRecord,
        &kGroupHdrRecord,
        &kHolidayDateRecord,
        &kHolidayDefnRecord,
        &kImportRecord,
        &kMeteredDataRecord,
        &kMeterPointRecord,
        &kPremiseRecord,
        &kProfileDayRecord,
        &kProfileOverrideRecord,
        &kProfileResultDayRecord,
        &kProfileResultRecord,
        &kProfileTypeRecord,
        &kRateAssignmentRecord,
        &kRateRecord,
        &kRecorderRecord,
        &kRemittanceDetailRecord,
        &kRemittanceRecord,
        &kRevenueCodeRecord,
        &kRptTimelinessSummaryRecord,
        &kRptValResultSummaryRecord,
        &kRTPContractRecord,
        &kRTPProgramRecord,
        &kServiceTypeRecord,
        &kSicnaicRecord,
        &kStatDetailRecord,
        &kStatInfoRecord,
        &kStatisticRecord,
        &kStreamRecord,
        &kSystemRightQuery,
        &kSystemUserPreferencesRecord,
        &kSystemUserRecord,
        &kTaxGroupMapRecord,
        &kTaxGroupRecord,
        &kTaxItemRecord,
        &kTaxRateRecord,
        &kTaxRecord,
        &kTimeZoneOffsetRecord,
        &kTimeZoneRecord,
        &kUniqueIdRecord,
        &kValidationWarningRecord,
        &kVendorRecord,
        &kVirtualChannelRecord,
    };
    // The array converts to a span of its elements. This is sound only because the array is
    // static; a local one would be gone when the caller reads the span.
    return all;
}

// The description and both pointers go to the base class unchanged. The creating function in
// kAccountARTotalRecord calls this with the connection alone, so the declaration has to keep a
// default for the cache.
AccountARTotalRecord::AccountARTotalRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kAccountARTotalRecord, connection, cache) {}
// The number ties a member to its column, not the order of the calls, which here run from 1 to 0.
// Only the key columns get members; the two bounded columns have none, so this method needs no
// version test.
void AccountARTotalRecord::TakeViews() {
    View(1, ar_type_id);
    View(0, aid);
}

// Takes a statement besides the cache, which the other table records here do not. The statement
// has to deliver the columns in the order of kAccountRecordColumns, since aid is taken at position
// 0.
AccountRecord::AccountRecord(SL_CONNECT* connection, SL_TABLECACHE* cache, const char* statement)
    : TableRecord(kAccountRecord, connection, cache, statement) {}
void AccountRecord::TakeViews() {
    View(0, aid);
}

AddressRecord::AddressRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kAddressRecord, connection, cache) {}
void AddressRecord::TakeViews() {
    View(0, eid);
}

AlarmDefinitionRecord::AlarmDefinitionRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kAlarmDefinitionRecord, connection, cache) {}
// Ties all nine columns, so each number here repeats a row of kAlarmDefinitionRecordColumns.
// Removing a column there means renumbering every line after it.
void AlarmDefinitionRecord::TakeViews() {
    View(0, alarmdefid);
    View(1, messagedefnum);
    View(2, alarmtype);
    View(3, usertype);
    View(4, aid);
    View(5, channeltype);
    View(6, threshholduom);
    View(7, threshholdmin);
    View(8, threshholdmax);
}

ARTypeRecord::ARTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kARTypeRecord, connection, cache) {}
// The two text columns of the list have no members; only the number is tied.
void ARTypeRecord::TakeViews() {
    View(0, ar_type_id);
}

BillDetailRecord::BillDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kBillDetailRecord, connection, cache) {}
void BillDetailRecord::TakeViews() {
    View(0, oid);
}

BillPayHistoryRecord::BillPayHistoryRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kBillPayHistoryRecord, connection, cache) {}
void BillPayHistoryRecord::TakeViews() {
    View(0, bphid);
}

// All the amounts and dates of a bill go without members; only bid at position 0 has one.
BillRecord::BillRecord(SL_CONNECT* connection, SL_TABLECACHE* cache) : TableRecord(kBillRecord, connection, cache) {}
void BillRecord::TakeViews() {
    View(0, bid);
}

CalcGroupRecord::CalcGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kCalcGroupRecord, connection, cache) {}
void CalcGroupRecord::TakeViews() {
    View(0, cgroup);
}

CalcQueueItemRecord::CalcQueueItemRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kCalcQueueItemRecord, connection, cache) {}
void CalcQueueItemRecord::TakeViews() {
    View(0, cqiid);
}

ChanCutHdrRecord::ChanCutHdrRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kChanCutHdrRecord, connection, cache) {}
// The binary headerinfo is tied like the two numbers before it, which makes this the one place
// where a Binary255 column has a member; custhdrtxt and chanhdrtxt have none.
void ChanCutHdrRecord::TakeViews() {
    View(0, ccid);
    View(1, num);
    View(2, headerinfo);
}

ChannelCutRecord::ChannelCutRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kChannelCutRecord, connection, cache) {}
// Only rid is tied, although channel and dcid belong to the key as well. Code that stands on a row
// and wants the full key has to read positions 1 and 2 itself.
void ChannelCutRecord::TakeViews() {
    View(0, rid);
}

ChannelTypeRecord::ChannelTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kChannelTypeRecord, connection, cache) {}
void ChannelTypeRecord::TakeViews() {
    View(0, channeltypeid);
}

ChannelValidationRecord::ChannelValidationRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kChannelValidationRecord, connection, cache) {}
// Covers the columns up to dateend. The expression and the tolerance at 6 and 7 are left without
// members.
void ChannelValidationRecord::TakeViews() {
    View(0, cvid);
    View(1, eid);
    View(2, lognum);
    View(3, uid);
    View(4, datestart);
    View(5, dateend);
}

ChargeRecord::ChargeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kChargeRecord, connection, cache) {}
void ChargeRecord::TakeViews() {
    View(0, oid);
}

ChargeTypeRecord::ChargeTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kChargeTypeRecord, connection, cache) {}
// Next to the key, uom is tied at position 7. That number skips six columns, so an insertion
// before uom in the list must be followed here, or the member would show the neighbouring column.
void ChargeTypeRecord::TakeViews() {
    View(0, iid);
    View(7, uom);
}

ConfigurationRecord::ConfigurationRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kConfigurationRecord, connection, cache) {}
// Ties the whole row, key and value. The value is a text even where it holds a number, so
// converting it is up to the caller.
void ConfigurationRecord::TakeViews() {
    View(0, name);
    View(1, majid);
    View(2, minid);
    View(3, cvalue);
}

ContractParamRecord::ContractParamRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kContractParamRecord, connection, cache) {}
// Ties all six columns. The two dates are Date columns, unlike most of the other records with a
// datestart member, so the members carry no time of day.
void ContractParamRecord::TakeViews() {
    View(0, contid);
    View(1, paramid);
    View(2, datestart);
    View(3, dateend);
    View(4, cvalue);
    View(5, uom);
}

CustomerRecord::CustomerRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kCustomerRecord, connection, cache) {}
// Only cid is tied; names, dates and the balance are read by position from kCustomerRecordColumns.
void CustomerRecord::TakeViews() {
    View(0, cid);
}

CycleChannelRecord::CycleChannelRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kCycleChannelRecord, connection, cache) {}
// Ties rid but not the other two key columns, dateend and channel.
void CycleChannelRecord::TakeViews() {
    View(0, rid);
}

CycleCutRecord::CycleCutRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kCycleCutRecord, connection, cache) {}
// The second number is cyccutid at position 11 of the list, a whole ten columns after dateend. It
// lets code that stands on a cycle cut go on to CycleChannel or DataCut, which have a column of
// that name.
void CycleCutRecord::TakeViews() {
    View(0, rid);
    View(11, cyccutid);
}

CyclePeriodRecord::CyclePeriodRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kCyclePeriodRecord, connection, cache) {}
// Ties exactly the two key columns, so a caller can rebuild the key of the current row from the
// members.
void CyclePeriodRecord::TakeViews() {
    View(0, cycleid);
    View(1, dateend);
}

CycleRecord::CycleRecord(SL_CONNECT* connection, SL_TABLECACHE* cache) : TableRecord(kCycleRecord, connection, cache) {}
// The stage groups are not tied; they are reached by the spacing described at kCycleRecordColumns.
void CycleRecord::TakeViews() {
    View(0, cycleid);
}

DataCutRecord::DataCutRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kDataCutRecord, connection, cache) {}
void DataCutRecord::TakeViews() {
    View(0, rid);
}

DaylightSavingsRecord::DaylightSavingsRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kDaylightSavingsRecord, connection, cache) {}
// The same six lines open DaylightSavingsZoneRecord::TakeViews. As both classes read one table, a
// renumbering in one has to be repeated in the other.
void DaylightSavingsRecord::TakeViews() {
    View(0, timechgid);
    View(1, year);
    View(2, localoffset);
    View(3, doesdst);
    View(4, springdate);
    View(5, falldate);
}

DaylightSavingsZoneRecord::DaylightSavingsZoneRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kDaylightSavingsZoneRecord, connection, cache) {}
// Follows DaylightSavingsRecord and adds tzname at position 6.
void DaylightSavingsZoneRecord::TakeViews() {
    View(0, timechgid);
    View(1, year);
    View(2, localoffset);
    View(3, doesdst);
    View(4, springdate);
    View(5, falldate);
    View(6, tzname);
}

EntityAttributeRecord::EntityAttributeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kEntityAttributeRecord, connection, cache) {}
// The column is called namespace, which is a C++ keyword, so the member has an underscore at the
// end. The column list keeps the plain name, because that is what the database knows.
void EntityAttributeRecord::TakeViews() {
    View(0, namespace_);
    View(1, eid);
    View(2, groupnum);
    View(3, majid);
    View(4, minid);
    View(5, value);
}

EntityCycleRecord::EntityCycleRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kEntityCycleRecord, connection, cache) {}
// The calls for positions 2 and 1 are out of order, which is harmless as each number stands for
// itself. All three key columns are tied and dateend is not.
void EntityCycleRecord::TakeViews() {
    View(0, eid);
    View(2, datestart);
    View(1, cycleid);
}

EntityEventRecord::EntityEventRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kEntityEventRecord, connection, cache) {}
// Ties the key only. The end time, the description and the value of an event have no members.
void EntityEventRecord::TakeViews() {
    View(0, eid);
    View(1, etype);
    View(2, timestart);
}

EntityStreamRecord::EntityStreamRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kEntityStreamRecord, connection, cache) {}
// Starts with position 1 and not 0; check the number and not the line when comparing with the
// column list. The streamtypeid at 4 has no member.
void EntityStreamRecord::TakeViews() {
    View(1, streamid);
    View(0, eid);
    View(2, datestart);
}

EventLogRecord::EventLogRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kEventLogRecord, connection, cache) {}
// Only the event number is tied, so listing events with their texts means reading the other twelve
// columns by position.
void EventLogRecord::TakeViews() {
    View(0, eventid);
}

EventQueueRecord::EventQueueRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kEventQueueRecord, connection, cache) {}
// Ties every column of a queue entry, which lets a caller handle it through members alone.
void EventQueueRecord::TakeViews() {
    View(0, qid);
    View(1, time);
    View(2, type);
    View(3, status);
    View(4, command);
}

ExportQueueGroupRecord::ExportQueueGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExportQueueGroupRecord, connection, cache) {}
// The two members are the whole row.
void ExportQueueGroupRecord::TakeViews() {
    View(0, eqid);
    View(1, gid);
}

ExportQueueRecord::ExportQueueRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExportQueueRecord, connection, cache) {}
// Leaves out the bounded columns from Timing on, so it holds for every database version without a
// test.
void ExportQueueRecord::TakeViews() {
    View(0, eqid);
}

ExportRecord::ExportRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExportRecord, connection, cache) {}
// The queue number eqid is bounded by version 119 and is left out on purpose of the numbering:
// adding it here would need a test like the one in TaxRecord::TakeViews.
void ExportRecord::TakeViews() {
    View(0, eid);
}

ExprElementRecord::ExprElementRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExprElementRecord, connection, cache) {}
// Ties the key pair; the expression text at position 4 has no member.
void ExprElementRecord::TakeViews() {
    View(0, exprid);
    View(1, oid);
}

ExprHdrRecord::ExprHdrRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExprHdrRecord, connection, cache) {}
void ExprHdrRecord::TakeViews() {
    View(0, exprid);
}

ExternalBillDetailRecord::ExternalBillDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExternalBillDetailRecord, connection, cache) {}
// Ties ebid and eoid, the full key. Amounts are read by position, with unitcount at 8 before
// unitcost at 9.
void ExternalBillDetailRecord::TakeViews() {
    View(0, ebid);
    View(1, eoid);
}

ExternalBillRecord::ExternalBillRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExternalBillRecord, connection, cache) {}
void ExternalBillRecord::TakeViews() {
    View(0, ebid);
}

ExternalChargeTypeRecord::ExternalChargeTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kExternalChargeTypeRecord, connection, cache) {}
// Ties only the first of the three key texts. The chargecode and chargedesc are needed as well
// before TableFindByKey can find the row again.
void ExternalChargeTypeRecord::TakeViews() {
    View(0, itacode);
}

FormatGroupRecord::FormatGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kFormatGroupRecord, connection, cache) {}
void FormatGroupRecord::TakeViews() {
    View(0, fgid);
}

GroupElementRecord::GroupElementRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kGroupElementRecord, connection, cache) {}
void GroupElementRecord::TakeViews() {
    View(0, gid);
    View(1, elementid);
}

GroupHdrRecord::GroupHdrRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kGroupHdrRecord, connection, cache) {}
// The member type stands for position 2. The column has a second name, but as the tie is by
// position the member is the same under both.
void GroupHdrRecord::TakeViews() {
    View(0, gid);
    View(2, type);
}

HolidayDateRecord::HolidayDateRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kHolidayDateRecord, connection, cache) {}
// As no column is marked as key, these members are the only handle on a row: holdefid and holdate
// together say which day it is.
void HolidayDateRecord::TakeViews() {
    View(0, holdefid);
    View(1, holdate);
    View(2, holdesc);
}

HolidayDefnRecord::HolidayDefnRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kHolidayDefnRecord, connection, cache) {}
// Ties both columns. The holdefid member belongs to an unsigned column, so compare it with care
// against the signed holdefid of a Cycle row.
void HolidayDefnRecord::TakeViews() {
    View(0, holdefid);
    View(1, name);
}

ImportRecord::ImportRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kImportRecord, connection, cache) {}
void ImportRecord::TakeViews() {
    View(0, iid);
}

MeteredDataRecord::MeteredDataRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kMeteredDataRecord, connection, cache) {}
// Ties positions 0 to 8, with 5 before 4. It stops right before meteredstatus and peaktime, the
// two columns an older database lacks, so it needs no version test.
void MeteredDataRecord::TakeViews() {
    View(0, eid);
    View(1, metereddate);
    View(2, uom);
    View(3, channel);
    View(5, meteredvalue);
    View(4, valuedescriptor);
    View(6, startdate);
    View(7, cycleid);
    View(8, dateend);
}

MeterPointRecord::MeterPointRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kMeterPointRecord, connection, cache) {}
// Ties only rid, while mpnum and uom, the rest of the key, are left out.
void MeterPointRecord::TakeViews() {
    View(0, rid);
}

PremiseRecord::PremiseRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kPremiseRecord, connection, cache) {}
// Ties the nine columns that every version has, with premid before cid. PremiseName at 9 depends
// on version 122 and is left to callers that have checked it.
void PremiseRecord::TakeViews() {
    View(0, pid);
    View(2, premid);
    View(1, cid);
    View(3, sqft);
    View(4, nemployees);
    View(5, ophours);
    View(6, region);
    View(7, bldgtype);
    View(8, manager);
}

ProfileDayRecord::ProfileDayRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kProfileDayRecord, connection, cache) {}
// Ties pdsid and leaves out daydate, the other half of the key.
void ProfileDayRecord::TakeViews() {
    View(0, pdsid);
}

// No TakeViews comes with this constructor, so no column is tied to a member in this place. The
// same holds for the next two classes and for SystemUserRecord; their columns are addressed by
// position.
ProfileOverrideRecord::ProfileOverrideRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kProfileOverrideRecord, connection, cache) {}

ProfileResultDayRecord::ProfileResultDayRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kProfileResultDayRecord, connection, cache) {}

ProfileResultRecord::ProfileResultRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kProfileResultRecord, connection, cache) {}

// Passes a description whose last four columns depend on the version, so how many columns the
// record has is settled only once the database is known.
ProfileTypeRecord::ProfileTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kProfileTypeRecord, connection, cache) {}
void ProfileTypeRecord::TakeViews() {
    View(0, ptid);
}

RateAssignmentRecord::RateAssignmentRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRateAssignmentRecord, connection, cache) {}
// Ties eid but not datestart, so the member alone does not say which of several periods the row
// stands for.
void RateAssignmentRecord::TakeViews() {
    View(0, eid);
}

RateRecord::RateRecord(SL_CONNECT* connection, SL_TABLECACHE* cache) : TableRecord(kRateRecord, connection, cache) {}
void RateRecord::TakeViews() {
    View(0, rateid);
}

RecorderRecord::RecorderRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRecorderRecord, connection, cache) {}
// Ties the first seven columns. The last one, erecid, has no member, and recid must not be taken
// for it.
void RecorderRecord::TakeViews() {
    View(0, rid);
    View(1, recid);
    View(2, timeid);
    View(3, aid);
    View(4, entityclass);
    View(5, description);
    View(6, is_virtual);
}

RemittanceDetailRecord::RemittanceDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRemittanceDetailRecord, connection, cache) {}
// Ties both key columns, which is enough to go to the Remittance and BillPayHistory rows of the
// same numbers.
void RemittanceDetailRecord::TakeViews() {
    View(0, remid);
    View(1, bphid);
}

RemittanceRecord::RemittanceRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRemittanceRecord, connection, cache) {}
// The text trans_num and the amounts have no members; only the key number is tied.
void RemittanceRecord::TakeViews() {
    View(0, remid);
}

RevenueCodeRecord::RevenueCodeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRevenueCodeRecord, connection, cache) {}
// The tied key is a text, as it is for ServiceTypeRecord below and ExternalChargeTypeRecord above.
void RevenueCodeRecord::TakeViews() {
    View(0, revcode);
}

RptTimelinessSummaryRecord::RptTimelinessSummaryRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRptTimelinessSummaryRecord, connection, cache) {}
// Ties the key, cycleid and enddate. The day counts are reached by their regular positions from 4
// on.
void RptTimelinessSummaryRecord::TakeViews() {
    View(0, cycleid);
    View(1, enddate);
}

RptValResultSummaryRecord::RptValResultSummaryRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRptValResultSummaryRecord, connection, cache) {}
// Ties all four key columns and none of the counts, so a caller can note the key of a row and find
// it again later.
void RptValResultSummaryRecord::TakeViews() {
    View(0, cycleid);
    View(1, enddate);
    View(2, rid);
    View(3, wtype);
}

RTPContractRecord::RTPContractRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRTPContractRecord, connection, cache) {}
void RTPContractRecord::TakeViews() {
    View(0, contractid);
}

RTPProgramRecord::RTPProgramRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kRTPProgramRecord, connection, cache) {}
void RTPProgramRecord::TakeViews() {
    View(0, programid);
}

ServiceTypeRecord::ServiceTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kServiceTypeRecord, connection, cache) {}
// Ties servtype, although the list marks no column as key. The number servicetypeid at position 7
// has no member.
void ServiceTypeRecord::TakeViews() {
    View(0, servtype);
}

SicnaicRecord::SicnaicRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kSicnaicRecord, connection, cache) {}
// Ties all five columns, in the order of the list.
void SicnaicRecord::TakeViews() {
    View(0, sicnaicid);
    View(1, sic);
    View(2, sicdescription);
    View(3, naic);
    View(4, naicdescription);
}

StatDetailRecord::StatDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kStatDetailRecord, connection, cache) {}
// Ties the key pair and stays clear of touindex and seasinstance, which need version 138.
void StatDetailRecord::TakeViews() {
    View(0, statid);
    View(1, oid);
}

StatInfoRecord::StatInfoRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kStatInfoRecord, connection, cache) {}
// Same two members as StatDetailRecord, so rows of the two tables can be matched through them.
void StatInfoRecord::TakeViews() {
    View(0, statid);
    View(1, oid);
}

StatisticRecord::StatisticRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kStatisticRecord, connection, cache) {}
void StatisticRecord::TakeViews() {
    View(0, statid);
}

StreamRecord::StreamRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kStreamRecord, connection, cache) {}
void StreamRecord::TakeViews() {
    View(0, streamid);
}

// Position 0 is the only column of each statement, so this holds whichever of the three texts was
// chosen.
void SystemRightQuery::TakeViews() {
    View(0, rightid);
}

SystemUserPreferencesRecord::SystemUserPreferencesRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kSystemUserPreferencesRecord, connection, cache) {}
// The member names keep the mixed case of the columns, unlike the lower-case majid and minid of
// ConfigurationRecord.
void SystemUserPreferencesRecord::TakeViews() {
    View(0, SUID);
    View(1, AppName);
    View(2, MajID);
    View(3, MinID);
    View(4, Value);
}

SystemUserRecord::SystemUserRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kSystemUserRecord, connection, cache) {}

TaxGroupMapRecord::TaxGroupMapRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kTaxGroupMapRecord, connection, cache) {}
void TaxGroupMapRecord::TakeViews() {
    View(0, tgid);
    View(1, tid);
}

TaxGroupRecord::TaxGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kTaxGroupRecord, connection, cache) {}
// Leaves out datestart, the second key column; the member tgid alone may stand for several
// periods.
void TaxGroupRecord::TakeViews() {
    View(0, tgid);
}

TaxItemRecord::TaxItemRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kTaxItemRecord, connection, cache) {}
void TaxItemRecord::TakeViews() {
    View(0, tid);
    View(1, iid);
}

TaxRateRecord::TaxRateRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kTaxRateRecord, connection, cache) {}
// Ties both key columns. From version 94 on, datestart is to be had here and no longer from
// TaxRecord.
void TaxRateRecord::TakeViews() {
    View(0, tid);
    View(1, datestart);
}

TaxRecord::TaxRecord(SL_CONNECT* connection, SL_TABLECACHE* cache) : TableRecord(kTaxRecord, connection, cache) {}
void TaxRecord::TakeViews() {
    View(0, tid);
    // From version 94 on the table has no datestart, so position 16 does not exist and must not be
    // tied. At version 93 the member follows the column, at 94 it stays untied; test the version
    // before reading it. This is the only member here that depends on the version.
    if (Version() < 94) View(16, datestart);
}

TimeZoneOffsetRecord::TimeZoneOffsetRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kTimeZoneOffsetRecord, connection, cache) {}
// The calls run 0, 3, 4, 1, 2, so the order of the members differs from that of the columns. Go by
// the numbers when a column is added.
void TimeZoneOffsetRecord::TakeViews() {
    View(0, timeid);
    View(3, localoffset);
    View(4, isdst);
    View(1, startgmt);
    View(2, endgmt);
}

TimeZoneRecord::TimeZoneRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kTimeZoneRecord, connection, cache) {}
// Ties all five columns, with tzname at position 2 coming last.
void TimeZoneRecord::TakeViews() {
    View(0, timeid);
    View(1, doesdst);
    View(3, stdoffset);
    View(4, dstoffset);
    View(2, tzname);
}

// Keeps the connection pointer a second time, next to the base class, because Allocate needs it.
// The record does not own it, so the connection has to be still open when Allocate is called.
UniqueIdRecord::UniqueIdRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kUniqueIdRecord, connection, cache), connection_(connection) {}
void UniqueIdRecord::TakeViews() {
    View(0, uid);
    View(1, next);
}

ValidationWarningRecord::ValidationWarningRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kValidationWarningRecord, connection, cache) {}
// Ties only vwid. The rest, the old wtype as well as the bounded ValidationType, has no members.
void ValidationWarningRecord::TakeViews() {
    View(0, vwid);
}

VendorRecord::VendorRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kVendorRecord, connection, cache) {}
void VendorRecord::TakeViews() {
    View(0, vid);
}

VirtualChannelRecord::VirtualChannelRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kVirtualChannelRecord, connection, cache) {}
// Ties the full key rid, channel and datestart. Whether the row stands for a group or an
// expression is in is_group at position 4, which has no member.
void VirtualChannelRecord::TakeViews() {
    View(0, rid);
    View(1, channel);
    View(2, datestart);
}

// Oracle is tested first, so the version plays no part there. For other databases 197 is the first
// version that gets the text with the revoke column: 196 gives Union, 197 gives Revoke. That text
// must not reach an older database, which would reject the unknown column.
SystemRightQuery::Text SystemRightQuery::TextFor(bool oracle, std::int32_t version) {
    if (oracle) return Text::Oracle;
    return version >= 197 ? Text::Revoke : Text::Union;
}

// Returns the select for one user entity. The id goes into the text once for each place that names
// it, so the arguments must match the marks in number and order. The formatter takes them as
// 32-bit integers, which the static_assert in StringPrintf checks by type but not against the
// format text.
std::string SystemRightQuery::Format(Text text, std::int32_t userEntityId, std::int32_t limit) {
    // Built from two numbers only; no text of a caller enters it.
    std::string clause, out;
    // A limit of -1 leaves the clause empty, and the %s marks below then add nothing. Any other
    // value narrows the result to right 1 and that right: with limit 40, a user who holds 1, 7 and
    // 40 gets 1 and 40. The clause only filters; it does not grant a right the user lacks. A limit
    // of 0 is not special and gives (1, 0).
    if (limit != -1) StringPrintf(clause, "and rightid in (1, %d)", limit);
    // Each case fills out by itself. A new Text value without a case here would return an empty
    // statement.
    switch (text) {
    case Text::Oracle:
        // Joins the rights held directly with those held through groups. The union removes
        // duplicates, so a right held both ways appears once, and the order by applies to the
        // whole result. The clause has to go into both halves, or the limit would miss one of
        // them. Its rightid has no alias, which works in the second half as long as systemgroup
        // has no column of that name.
        StringPrintf(out,
                     "select rightid from systemright where entityid=%ld %s union (select sr.rightid from systemgroup "
                     "sg, systemright sr where sg.gentityid=sr.entityid and sg.uentityid=%ld %s )order by rightid",
                     userEntityId, clause.c_str(), userEntityId, clause.c_str());
        break;
    case Text::Revoke:
        // A right counts when it is granted to the user or one of the user's groups and revoked
        // for none of them. If user 12 holds right 40 directly but a group of his has it revoked,
        // the inner select returns 40 and the row drops out. The id is needed four times, twice
        // for each select. The brackets are needed because revoke is an SQL keyword. The clause
        // appears once, since it filters the outer select that yields the rows.
        StringPrintf(out,
                     "select distinct Rightid from SystemRight where [revoke] <> 1 and (entityid = %ld or entityid in "
                     "(Select SystemGroup.gentityid from SystemGroup where SystemGroup.uentityid= %ld)) and RightID "
                     "not in ( select Rightid from SystemRight where [revoke] = 1 and (entityid = %ld or entityid in "
                     "(Select SystemGroup.gentityid from SystemGroup where SystemGroup.uentityid= %ld)) ) %s order by "
                     "rightid",
                     userEntityId, userEntityId, userEntityId, userEntityId, clause.c_str());
        break;
    case Text::Union:
        // The counterpart of the Oracle text for databases that have no revoke column yet, written
        // with a join in place of a table list. Again the clause stands in both halves and the
        // union drops repeated rights.
        StringPrintf(out,
                     "select rightid from systemright where entityid=%ld %s union select rightid from systemgroup join "
                     "systemright on gentityid=entityid where systemgroup.uentityid=%ld %s order by rightid",
                     userEntityId, clause.c_str(), userEntityId, clause.c_str());
        break;
    }
    return out;
}

// For callers that leave the choice to the database: nullopt tells the constructor below to pick
// the text by database kind and version.
SystemRightQuery::SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit)
    : SystemRightQuery(connection, userEntityId, limit, std::nullopt) {}

// Fixes the text whatever the version is. Wrapping it in an optional is needed: a plain Text would
// select this same constructor again, and a constructor may not delegate to itself.
SystemRightQuery::SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit, Text text)
    : SystemRightQuery(connection, userEntityId, limit, std::optional<Text>(text)) {}

// Both constructors above end here. The base is given only the description, because the statement
// depends on the version and cannot be built before the base exists; the connection follows later
// through Declare.
SystemRightQuery::SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit,
                                   std::optional<Text> text)
    : TableRecord(kSystemRightQuery) {
    // Asked first, as both the choice of the text and the declaration depend on it.
    const std::int32_t version = ReadDatabaseVersion(connection);
    // Stored before the check, so after a failed read the record reports the negative version, by
    // which a caller can tell what happened.
    SetVersion(version);
    // A negative version means it could not be read. The record is then left undeclared with an
    // empty statement, and no exception is thrown, so callers have to check before they fetch
    // rows.
    if (version < 0) return;
    // The text is kept in the member so that the pointer passed to Declare stays valid after the
    // constructor ends; a local string would not. The argument of value_or is worked out even when
    // a text was given, so is_oracle8 is called in each case.
    statement_ = Format(text.value_or(TextFor(is_oracle8() != 0, version)), userEntityId, limit);
    // Has to come after the text is complete, since it takes a pointer into the string. Changing
    // statement_ later could leave that pointer dangling. The record is declared as a query, in
    // line with the missing table name in kSystemRightQuery.
    Declare(connection, nullptr, version, statement_.c_str(), SL_DEF_QUERY);
}

// Passes the stored connection on and does not touch the row this record stands on, so the members
// uid and next are not refreshed by it. Find the row again if the new counter is to be seen
// through the record.
std::int32_t UniqueIdRecord::Allocate(std::int32_t tableNumber, std::int32_t count) {
    return AllocateUniqueIds(connection_, tableNumber, count);
}

}  // namespace tessor
