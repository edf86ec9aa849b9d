/*
 * Gives database rows typed access by pointer, so that callers read a column through a named
 * member instead of by a bare index. A record is built on a connection, with an optional table
 * cache, and its constructor declares the columns. Opening it lets the TakeViews override set the
 * pointers, and only after that may a member be dereferenced. The classes share no state here and
 * mostly differ in which columns get a member. A few go further: one can run a caller's statement,
 * two define their own Open, one hands out blocks of ids and one chooses its select by back end
 * and version.
 */
#pragma once
// The table record classes of the metering schema, one per table (see
// TableRecord.h). Each declares its table's columns in the order the entity
// classes index them; the members are the views Open takes, null until then.
// AccountRecord can read a select that joins the account table with others;
// TaxRecord and AccountARTotalRecord declare their columns by the database
// version; SystemRightQuery is a select of a user's granted rights.
#include <sqltypes.h>

#include <cstdint>
#include <optional>
#include <string>

#include "dataobjects/core/TableRecord.h"

namespace tessor {

class AccountARTotalRecord : public TableRecord {
public:
    // Since the cache has a default, this constructor can be called with the connection alone. It
    // is explicit, as are the like constructors below, so that a bare SL_CONNECT pointer never
    // turns into a record by accident in a function call.
    explicit AccountARTotalRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* ar_type_id = nullptr;
    std::int32_t* aid = nullptr;

protected:
    // Runs as part of opening and is where the two pointers above get their values. A member added
    // to a record needs a matching assignment in its TakeViews, because otherwise it keeps its
    // null initializer even after a successful open.
    void TakeViews() override;
};

// Only aid has a member here; other columns are reached by their index. That makes the declared
// order part of the contract: with a caller's statement, the first additional result column comes
// right after 21, at 22, and inserting a declared column would shift it.
class AccountRecord : public TableRecord {
public:
    // With a statement the record reads its result: the qualified columns
    // are matched by name, further result columns follow column 21.
    explicit AccountRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr, const char* statement = nullptr);
    // The view is found by column name when a statement is given, so a joined select has to return
    // the account table's column under its qualified name, wherever it stands in the select list.
    std::int32_t* aid = nullptr;

protected:
    void TakeViews() override;
};

class AddressRecord : public TableRecord {
public:
    explicit AddressRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eid = nullptr;

protected:
    void TakeViews() override;
};

// The threshold members are double and the codes beside them 32-bit integers. The pointer types
// have to agree with the types the constructor declares for the columns, since a view reads the
// column's memory directly and no conversion takes place on dereference.
class AlarmDefinitionRecord : public TableRecord {
public:
    explicit AlarmDefinitionRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* alarmdefid = nullptr;
    std::int32_t* messagedefnum = nullptr;
    std::int32_t* alarmtype = nullptr;
    std::int32_t* usertype = nullptr;
    std::int32_t* aid = nullptr;
    std::int32_t* channeltype = nullptr;
    std::int32_t* threshholduom = nullptr;
    double* threshholdmin = nullptr;
    double* threshholdmax = nullptr;

protected:
    void TakeViews() override;
};

class ARTypeRecord : public TableRecord {
public:
    explicit ARTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* ar_type_id = nullptr;

protected:
    void TakeViews() override;
};

class BillDetailRecord : public TableRecord {
public:
    explicit BillDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* oid = nullptr;

protected:
    void TakeViews() override;
};

class BillPayHistoryRecord : public TableRecord {
public:
    explicit BillPayHistoryRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* bphid = nullptr;

protected:
    void TakeViews() override;
};

class BillRecord : public TableRecord {
public:
    explicit BillRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* bid = nullptr;

protected:
    void TakeViews() override;
};

class CalcGroupRecord : public TableRecord {
public:
    explicit CalcGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* cgroup = nullptr;

protected:
    void TakeViews() override;
};

class CalcQueueItemRecord : public TableRecord {
public:
    explicit CalcQueueItemRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* cqiid = nullptr;

protected:
    void TakeViews() override;
};

class ChanCutHdrRecord : public TableRecord {
public:
    explicit ChanCutHdrRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* ccid = nullptr;
    std::int32_t* num = nullptr;
    // Raw bytes, not text. The pointer carries no length and promises no terminating zero, so
    // string functions must not be used on it and the size has to come from elsewhere.
    unsigned char* headerinfo = nullptr;

protected:
    void TakeViews() override;
};

class ChannelCutRecord : public TableRecord {
public:
    explicit ChannelCutRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rid = nullptr;

protected:
    void TakeViews() override;
};

class ChannelTypeRecord : public TableRecord {
public:
    explicit ChannelTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* channeltypeid = nullptr;

protected:
    void TakeViews() override;
};

// Both ends of the range are timestamps with a time of day, unlike the plain dates of
// ContractParamRecord. In TIMESTAMP_STRUCT the fraction field counts billionths of a second, so
// half a second is 500000000, not 500.
class ChannelValidationRecord : public TableRecord {
public:
    explicit ChannelValidationRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* cvid = nullptr;
    std::int32_t* eid = nullptr;
    std::int32_t* lognum = nullptr;
    std::int32_t* uid = nullptr;
    TIMESTAMP_STRUCT* datestart = nullptr;
    TIMESTAMP_STRUCT* dateend = nullptr;

protected:
    void TakeViews() override;
};

class ChargeRecord : public TableRecord {
public:
    explicit ChargeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* oid = nullptr;

protected:
    void TakeViews() override;
};

class ChargeTypeRecord : public TableRecord {
public:
    explicit ChargeTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* iid = nullptr;
    // A 16-bit view, while iid beside it is 32-bit. Reading it through a 32-bit pointer would take
    // in two bytes that do not belong to the column.
    std::int16_t* uom = nullptr;

protected:
    void TakeViews() override;
};

// The value is text here, although ContractParamRecord has a double under the same member name, so
// code cannot be moved between the two without a conversion. The majid and minid views are 16-bit,
// unlike the 32-bit ones of EntityAttributeRecord.
class ConfigurationRecord : public TableRecord {
public:
    explicit ConfigurationRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    char* name = nullptr;
    std::int16_t* majid = nullptr;
    std::int16_t* minid = nullptr;
    char* cvalue = nullptr;

protected:
    void TakeViews() override;
};

class ContractParamRecord : public TableRecord {
public:
    explicit ContractParamRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int16_t* contid = nullptr;
    std::int16_t* paramid = nullptr;
    // DATE_STRUCT has no comparison operators and no time of day. Compare year first, then month,
    // then day: 2001-12-31 comes before 2002-01-01, but a test that starts with the month would
    // put 12 after 1 and reverse them.
    DATE_STRUCT* datestart = nullptr;
    DATE_STRUCT* dateend = nullptr;
    double* cvalue = nullptr;
    std::int16_t* uom = nullptr;

protected:
    void TakeViews() override;
};

class CustomerRecord : public TableRecord {
public:
    explicit CustomerRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* cid = nullptr;

protected:
    void TakeViews() override;
};

class CycleChannelRecord : public TableRecord {
public:
    explicit CycleChannelRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rid = nullptr;

protected:
    void TakeViews() override;
};

// Two views are taken here where CycleChannelRecord has rid alone; cyccutid is a separate integer
// and must not be read in place of rid.
class CycleCutRecord : public TableRecord {
public:
    explicit CycleCutRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rid = nullptr;
    std::int32_t* cyccutid = nullptr;

protected:
    void TakeViews() override;
};

// Differs from its neighbours in having an Open of its own, which passes the caller's flags on to
// OpenWith and returns its result unchanged. Declaring it hides any Open of the base class when
// called on this type, so calls made through CyclePeriodRecord get this signature.
class CyclePeriodRecord : public TableRecord {
public:
    explicit CyclePeriodRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    // With a text the table runs it instead of its own select.
    int Open(std::uint32_t flags, const char* text = nullptr) { return OpenWith(flags, text); }
    std::int32_t* cycleid = nullptr;
    TIMESTAMP_STRUCT* dateend = nullptr;

protected:
    void TakeViews() override;
};

class CycleRecord : public TableRecord {
public:
    explicit CycleRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* cycleid = nullptr;

protected:
    void TakeViews() override;
};

class DataCutRecord : public TableRecord {
public:
    explicit DataCutRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rid = nullptr;

protected:
    void TakeViews() override;
};

// The two change days are plain dates, so they say on which day the clock changes but not at what
// hour. The flag doesdst is a 32-bit integer view, not a bool, and must be dereferenced before it
// is tested; testing the pointer itself only tells whether the view has been taken.
class DaylightSavingsRecord : public TableRecord {
public:
    explicit DaylightSavingsRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* timechgid = nullptr;
    std::int32_t* year = nullptr;
    std::int32_t* localoffset = nullptr;
    std::int32_t* doesdst = nullptr;
    DATE_STRUCT* springdate = nullptr;
    DATE_STRUCT* falldate = nullptr;

protected:
    void TakeViews() override;
};

// Has the same six members as DaylightSavingsRecord, with the same types, plus the zone name. The
// two are still unrelated types, so a function taking one does not accept the other.
class DaylightSavingsZoneRecord : public TableRecord {
public:
    explicit DaylightSavingsZoneRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* timechgid = nullptr;
    std::int32_t* year = nullptr;
    std::int32_t* localoffset = nullptr;
    std::int32_t* doesdst = nullptr;
    DATE_STRUCT* springdate = nullptr;
    DATE_STRUCT* falldate = nullptr;
    char* tzname = nullptr;

protected:
    void TakeViews() override;
};

class EntityAttributeRecord : public TableRecord {
public:
    explicit EntityAttributeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    // The trailing underscore is needed because namespace is a C++ keyword and cannot name a
    // member.
    char* namespace_ = nullptr;
    std::int32_t* eid = nullptr;
    std::int32_t* groupnum = nullptr;
    // This view and minid are 32-bit, while the members of the same names in ConfigurationRecord
    // and SystemUserPreferencesRecord are 16-bit. A value such as 40000 fits here but would become
    // -25536 if narrowed to 16 bits.
    std::int32_t* majid = nullptr;
    std::int32_t* minid = nullptr;
    char* value = nullptr;

protected:
    void TakeViews() override;
};

// The start is a timestamp, so two rows for one entity on the same day can still differ by their
// time. Comparing only year, month and day would treat them as equal.
class EntityCycleRecord : public TableRecord {
public:
    explicit EntityCycleRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eid = nullptr;
    TIMESTAMP_STRUCT* datestart = nullptr;
    std::int32_t* cycleid = nullptr;

protected:
    void TakeViews() override;
};

class EntityEventRecord : public TableRecord {
public:
    explicit EntityEventRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eid = nullptr;
    std::int32_t* etype = nullptr;
    TIMESTAMP_STRUCT* timestart = nullptr;

protected:
    void TakeViews() override;
};

class EntityStreamRecord : public TableRecord {
public:
    explicit EntityStreamRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* streamid = nullptr;
    std::int32_t* eid = nullptr;
    TIMESTAMP_STRUCT* datestart = nullptr;

protected:
    void TakeViews() override;
};

class EventLogRecord : public TableRecord {
public:
    explicit EventLogRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eventid = nullptr;

protected:
    void TakeViews() override;
};

class EventQueueRecord : public TableRecord {
public:
    explicit EventQueueRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* qid = nullptr;
    // Inside this class the unqualified name time means this pointer, not the C library function,
    // so a member function that wants the current time has to write std::time.
    TIMESTAMP_STRUCT* time = nullptr;
    std::int32_t* type = nullptr;
    std::int32_t* status = nullptr;
    char* command = nullptr;

protected:
    void TakeViews() override;
};

class ExportQueueGroupRecord : public TableRecord {
public:
    explicit ExportQueueGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eqid = nullptr;
    std::int32_t* gid = nullptr;

protected:
    void TakeViews() override;
};

class ExportQueueRecord : public TableRecord {
public:
    explicit ExportQueueRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eqid = nullptr;

protected:
    void TakeViews() override;
};

class ExportRecord : public TableRecord {
public:
    explicit ExportRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eid = nullptr;

protected:
    void TakeViews() override;
};

// The oid view is 16-bit here, as in StatDetailRecord and StatInfoRecord, but 32-bit in
// BillDetailRecord and ChargeRecord. Values up to 32767 can pass between them; larger ones do not
// fit this column.
class ExprElementRecord : public TableRecord {
public:
    explicit ExprElementRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* exprid = nullptr;
    std::int16_t* oid = nullptr;

protected:
    void TakeViews() override;
};

class ExprHdrRecord : public TableRecord {
public:
    explicit ExprHdrRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* exprid = nullptr;

protected:
    void TakeViews() override;
};

class ExternalBillDetailRecord : public TableRecord {
public:
    explicit ExternalBillDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* ebid = nullptr;
    std::int32_t* eoid = nullptr;

protected:
    void TakeViews() override;
};

class ExternalBillRecord : public TableRecord {
public:
    explicit ExternalBillRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* ebid = nullptr;

protected:
    void TakeViews() override;
};

// The only view is text, so a lookup by itacode has to compare characters, for example with
// strcmp. Comparing the pointer with another char pointer compares addresses and not codes.
class ExternalChargeTypeRecord : public TableRecord {
public:
    explicit ExternalChargeTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    char* itacode = nullptr;

protected:
    void TakeViews() override;
};

class FormatGroupRecord : public TableRecord {
public:
    explicit FormatGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* fgid = nullptr;

protected:
    void TakeViews() override;
};

class GroupElementRecord : public TableRecord {
public:
    explicit GroupElementRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* gid = nullptr;
    std::int32_t* elementid = nullptr;

protected:
    void TakeViews() override;
};

class GroupHdrRecord : public TableRecord {
public:
    explicit GroupHdrRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* gid = nullptr;
    std::int32_t* type = nullptr;

protected:
    void TakeViews() override;
};

class HolidayDateRecord : public TableRecord {
public:
    explicit HolidayDateRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    // Unsigned, here and in HolidayDefnRecord, whereas most other id views are signed. Comparing
    // it with -1 as a marker converts the -1 to 4294967295, so a test such as less than zero is
    // never true.
    std::uint32_t* holdefid = nullptr;
    DATE_STRUCT* holdate = nullptr;
    char* holdesc = nullptr;

protected:
    void TakeViews() override;
};

class HolidayDefnRecord : public TableRecord {
public:
    explicit HolidayDefnRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::uint32_t* holdefid = nullptr;
    char* name = nullptr;

protected:
    void TakeViews() override;
};

class ImportRecord : public TableRecord {
public:
    explicit ImportRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* iid = nullptr;

protected:
    void TakeViews() override;
};

// Three timestamps appear here under differently built names: metereddate, startdate and dateend.
// They have the same pointer type, so the compiler cannot catch one used for another. The 16-bit
// channel also differs from the 32-bit channel of VirtualChannelRecord.
class MeteredDataRecord : public TableRecord {
public:
    explicit MeteredDataRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eid = nullptr;
    TIMESTAMP_STRUCT* metereddate = nullptr;
    std::int16_t* uom = nullptr;
    std::int16_t* channel = nullptr;
    double* meteredvalue = nullptr;
    std::int16_t* valuedescriptor = nullptr;
    TIMESTAMP_STRUCT* startdate = nullptr;
    std::int32_t* cycleid = nullptr;
    TIMESTAMP_STRUCT* dateend = nullptr;

protected:
    void TakeViews() override;
};

class MeterPointRecord : public TableRecord {
public:
    explicit MeterPointRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rid = nullptr;

protected:
    void TakeViews() override;
};

class PremiseRecord : public TableRecord {
public:
    explicit PremiseRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* pid = nullptr;
    // Text, while pid is an integer; neither can stand in for the other when rows are matched.
    char* premid = nullptr;
    std::int32_t* cid = nullptr;
    std::int32_t* sqft = nullptr;
    std::int32_t* nemployees = nullptr;
    std::int32_t* ophours = nullptr;
    std::int32_t* region = nullptr;
    std::int32_t* bldgtype = nullptr;
    std::int32_t* manager = nullptr;

protected:
    void TakeViews() override;
};

class ProfileDayRecord : public TableRecord {
public:
    explicit ProfileDayRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* pdsid = nullptr;

protected:
    void TakeViews() override;
};

// Declares no views and no TakeViews of its own, so opening it sets nothing in this class and its
// columns have to be read by index. ProfileResultDayRecord, ProfileResultRecord and
// SystemUserRecord are built the same way.
class ProfileOverrideRecord : public TableRecord {
public:
    explicit ProfileOverrideRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
};

class ProfileResultDayRecord : public TableRecord {
public:
    explicit ProfileResultDayRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
};

class ProfileResultRecord : public TableRecord {
public:
    explicit ProfileResultRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
};

class ProfileTypeRecord : public TableRecord {
public:
    explicit ProfileTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* ptid = nullptr;

protected:
    void TakeViews() override;
};

class RateAssignmentRecord : public TableRecord {
public:
    explicit RateAssignmentRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* eid = nullptr;

protected:
    void TakeViews() override;
};

class RateRecord : public TableRecord {
public:
    explicit RateRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rateid = nullptr;

protected:
    void TakeViews() override;
};

// Holds both rid, an integer, and recid, a text, which must not be confused.
class RecorderRecord : public TableRecord {
public:
    explicit RecorderRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rid = nullptr;
    char* recid = nullptr;
    std::int32_t* timeid = nullptr;
    std::int32_t* aid = nullptr;
    char* entityclass = nullptr;
    char* description = nullptr;
    // A 16-bit integer flag and not a bool. The prefix keeps the name clear of the C++ keyword
    // virtual.
    std::int16_t* is_virtual = nullptr;

protected:
    void TakeViews() override;
};

class RemittanceDetailRecord : public TableRecord {
public:
    explicit RemittanceDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* remid = nullptr;
    std::int32_t* bphid = nullptr;

protected:
    void TakeViews() override;
};

class RemittanceRecord : public TableRecord {
public:
    explicit RemittanceRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* remid = nullptr;

protected:
    void TakeViews() override;
};

class RevenueCodeRecord : public TableRecord {
public:
    explicit RevenueCodeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    char* revcode = nullptr;

protected:
    void TakeViews() override;
};

class RptTimelinessSummaryRecord : public TableRecord {
public:
    explicit RptTimelinessSummaryRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* cycleid = nullptr;
    // A plain date, whereas CyclePeriodRecord gives its dateend as a timestamp. To compare the
    // two, use only the year, month and day of the timestamp, or a period ending at 18:00 would
    // seem to differ from its own date.
    DATE_STRUCT* enddate = nullptr;

protected:
    void TakeViews() override;
};

class RptValResultSummaryRecord : public TableRecord {
public:
    explicit RptValResultSummaryRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* cycleid = nullptr;
    DATE_STRUCT* enddate = nullptr;
    std::int32_t* rid = nullptr;
    std::int16_t* wtype = nullptr;

protected:
    void TakeViews() override;
};

class RTPContractRecord : public TableRecord {
public:
    explicit RTPContractRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* contractid = nullptr;

protected:
    void TakeViews() override;
};

class RTPProgramRecord : public TableRecord {
public:
    explicit RTPProgramRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* programid = nullptr;

protected:
    void TakeViews() override;
};

class ServiceTypeRecord : public TableRecord {
public:
    explicit ServiceTypeRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    char* servtype = nullptr;

protected:
    void TakeViews() override;
};

// Both codes are integers, so leading zeros are not kept: a code written 0111 is read as 111. Text
// that must show the usual number of digits has to be padded again.
class SicnaicRecord : public TableRecord {
public:
    explicit SicnaicRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* sicnaicid = nullptr;
    std::int32_t* sic = nullptr;
    char* sicdescription = nullptr;
    std::int32_t* naic = nullptr;
    char* naicdescription = nullptr;

protected:
    void TakeViews() override;
};

class StatDetailRecord : public TableRecord {
public:
    explicit StatDetailRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* statid = nullptr;
    std::int16_t* oid = nullptr;

protected:
    void TakeViews() override;
};

// The members match those of StatDetailRecord in name and type, but the two are separate classes
// with their own column lists, so an index valid for one should not be carried over to the other.
class StatInfoRecord : public TableRecord {
public:
    explicit StatInfoRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* statid = nullptr;
    std::int16_t* oid = nullptr;

protected:
    void TakeViews() override;
};

class StatisticRecord : public TableRecord {
public:
    explicit StatisticRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* statid = nullptr;

protected:
    void TakeViews() override;
};

class StreamRecord : public TableRecord {
public:
    explicit StreamRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* streamid = nullptr;

protected:
    void TakeViews() override;
};

// Unlike the other records, this one takes no cache and builds its select from its arguments,
// keeping the text in statement_. Choosing the select and writing it out are separate static
// steps.
class SystemRightQuery : public TableRecord {
public:
    // The three selects: Oracle's, the one that honours revoked rights
    // (from version 197), and the plain union.
    enum class Text { Oracle, Revoke, Union };
    // Static, as Format is, so the choice of select and its text can be obtained and compared
    // without a connection or an open record.
    static Text TextFor(bool oracle, std::int32_t version);
    // The limit follows the rule given for the constructor: 12 keeps at most rights 1 and 12,
    // while -1 keeps whatever the user has been granted. Because -1 is the marker, it cannot be
    // used as a right to limit to.
    static std::string Format(Text text, std::int32_t userEntityId, std::int32_t limit);

    // The granted rights of a user (entity id), limited to rights 1 and
    // `limit` unless it is -1, by the select the back end and version call for.
    SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit);
    // The same by a chosen select.
    SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit, Text text);
    // The statement the rights are read with.
    const std::string& Statement() const { return statement_; }
    std::int32_t* rightid = nullptr;

protected:
    void TakeViews() override;

private:
    // The optional tells a chosen select from one still to be decided. Passing a Text value picks
    // the public overload, which matches exactly, while std::nullopt fits only this private one.
    // Code inside the class therefore needs an explicit optional to reach it.
    SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit, std::optional<Text> text);
    // Constructed after the TableRecord base, as the language orders it. The base constructor's
    // arguments therefore cannot be taken from this member, which does not exist yet at that
    // point.
    std::string statement_;
};

class SystemUserPreferencesRecord : public TableRecord {
public:
    explicit SystemUserPreferencesRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* SUID = nullptr;
    char* AppName = nullptr;
    std::int16_t* MajID = nullptr;
    std::int16_t* MinID = nullptr;
    char* Value = nullptr;

protected:
    void TakeViews() override;
};

class SystemUserRecord : public TableRecord {
public:
    explicit SystemUserRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
};

class TaxGroupMapRecord : public TableRecord {
public:
    explicit TaxGroupMapRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* tgid = nullptr;
    std::int32_t* tid = nullptr;

protected:
    void TakeViews() override;
};

class TaxGroupRecord : public TableRecord {
public:
    explicit TaxGroupRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* tgid = nullptr;

protected:
    void TakeViews() override;
};

class TaxItemRecord : public TableRecord {
public:
    explicit TaxItemRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* tid = nullptr;
    std::int32_t* iid = nullptr;

protected:
    void TakeViews() override;
};

class TaxRateRecord : public TableRecord {
public:
    explicit TaxRateRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* tid = nullptr;
    TIMESTAMP_STRUCT* datestart = nullptr;

protected:
    void TakeViews() override;
};

// The columns depend on the database version, so an index that is right for one version may be
// wrong for another. The two members are in the class for any version and are the steadier way to
// read these columns.
class TaxRecord : public TableRecord {
public:
    explicit TaxRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* tid = nullptr;
    TIMESTAMP_STRUCT* datestart = nullptr;

protected:
    void TakeViews() override;
};

class TimeZoneOffsetRecord : public TableRecord {
public:
    explicit TimeZoneOffsetRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* timeid = nullptr;
    std::int32_t* localoffset = nullptr;
    std::int32_t* isdst = nullptr;
    TIMESTAMP_STRUCT* startgmt = nullptr;
    TIMESTAMP_STRUCT* endgmt = nullptr;

protected:
    void TakeViews() override;
};

// Both offsets are signed, so zones on either side of GMT can be held. Which of the two applies at
// a given moment is not in this row alone; TimeZoneOffsetRecord has views for an offset with its
// start and end.
class TimeZoneRecord : public TableRecord {
public:
    explicit TimeZoneRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* timeid = nullptr;
    std::int32_t* doesdst = nullptr;
    std::int32_t* stdoffset = nullptr;
    std::int32_t* dstoffset = nullptr;
    char* tzname = nullptr;

protected:
    void TakeViews() override;
};

// Reads its table like the other records but also allocates ids, for which it keeps the connection
// itself.
class UniqueIdRecord : public TableRecord {
public:
    explicit UniqueIdRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    // Fixes the flags and passes no text, so a caller can choose neither. It also hides any Open
    // of the base class when called on this type.
    int Open() { return OpenWith(5, nullptr); }
    // The first id of a block of `count` for the table number, or -1 (AllocateUniqueIds).
    std::int32_t Allocate(std::int32_t tableNumber, std::int32_t count);
    std::int16_t* uid = nullptr;
    std::int32_t* next = nullptr;

protected:
    void TakeViews() override;

private:
    // Has no initializer, unlike the views, so the constructor must set it. It is a plain pointer
    // and this class declares no destructor, so destroying the record does not release the
    // connection through it; the connection has to stay valid while Allocate may be called.
    SL_CONNECT* connection_;
};

class ValidationWarningRecord : public TableRecord {
public:
    explicit ValidationWarningRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* vwid = nullptr;

protected:
    void TakeViews() override;
};

class VendorRecord : public TableRecord {
public:
    explicit VendorRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* vid = nullptr;

protected:
    void TakeViews() override;
};

// A row is told apart here by up to three views, and the start is a timestamp, so a lookup for a
// moment has to compare the time of day as well as the date.
class VirtualChannelRecord : public TableRecord {
public:
    explicit VirtualChannelRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    std::int32_t* rid = nullptr;
    std::int32_t* channel = nullptr;
    TIMESTAMP_STRUCT* datestart = nullptr;

protected:
    void TakeViews() override;
};

}  // namespace tessor
