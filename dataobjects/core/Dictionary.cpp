/*
 * Loads the data dictionary from the configuration table and builds from it the SQL and the open
 * tables that read recorder, channel and interval rows. ReadConfiguration feeds ParseDictionary,
 * and the resulting layout supplies the later statements with table and column names through its
 * roles. DictionaryQuery joins the recorder rows, and CollectDictionaryIds turns its result into
 * an id list that the channel and interval reads put into an IN condition on the ID connection.
 * The functions that only return SQL text share RecorderJoin, QueryText and ChannelCondition with
 * those reads, so a change to one of the three alters both.
 */
#include "dataobjects/core/Dictionary.h"

#include <cstdio>

#include "dataobjects/core/CoreTables.h"
#include "dataobjects/core/GroupExpansion.h"
#include "dataobjects/core/Log.h"
#include "dataobjects/core/Query.h"
#include "toolkit/runtime/tk.h"

namespace tessor {

namespace {

constexpr short kParamInput = 1;
constexpr short kSqlVarchar = 12;
constexpr long kNts = -3;
constexpr unsigned short kFetchNext = 1;
constexpr size_t kMostIds = 300;
constexpr size_t kLongestIdText = 2000;

// A missing column or a failed select gives no rows at all. ParseDictionary then finds no head row
// and marks the layout invalid, so the failure still reaches the user as a message.
std::vector<ConfigurationRow> ReadConfiguration(SL_TABLE* t) {
    std::vector<ConfigurationRow> rows;
    const unsigned short cName = t->get_colindex("name"), cMaj = t->get_colindex("majid"),
                         cMin = t->get_colindex("minid"), cValue = t->get_colindex("cvalue");
    if (cName == SL_NOCOLUMN || cMaj == SL_NOCOLUMN || cMin == SL_NOCOLUMN || cValue == SL_NOCOLUMN) return rows;
    if (!t->all()) return rows;
    // The select leaves the table on its first row, so the loop tests can_get before it calls
    // next; calling next first would skip that row.
    for (bool more = t->can_get(); more; more = t->next())
        rows.push_back({ReadText(t, cName), ReadInt(t, cMaj), ReadInt(t, cMin), ReadText(t, cValue)});
    return rows;
}

// The rids of recorders whose text column equals the value, asked with the
// value bound; "r.rid in (…)" or a condition no row meets.
bool RecordersWhere(SL_CONNECT* connection, const char* column, const char* value, std::string* condition) {
    // Only the value is bound. The column name is pasted into the text, so it has to be a literal
    // of the calling code, as "recid" and "entityclass" are. False means the statement failed; no
    // matching recorder is a success with a condition that is never met.
    SL_STATEMENT s(connection, 0, 1, 0);
    // The bound length is read when the statement executes, so this variable has to live until
    // then.
    long length = kNts;
    const std::string sql = std::string("select rid from recorder where ") + column + " = ?";
    if (!s.prepare_no_fmt(sql.c_str()) ||
        !s.bind_param(1, kParamInput, SL_C_CHAR, kSqlVarchar, 255, 0, const_cast<char*>(value), 0, &length) ||
        !s.execute())
        return false;
    std::string ids;
    std::int32_t rid = 0;
    long ind = 0;
    if (!s.bind_col(1, SL_C_SLONG, &rid, sizeof rid, &ind)) return false;
    while (s.fetch(kFetchNext)) {
        // A negative indicator marks a null rid, for which the variable would still hold the
        // previous row's number.
        if (ind < 0) continue;
        if (!ids.empty()) ids += ", ";
        ids += std::to_string(rid);
    }
    *condition = ids.empty() ? "1 = 0" : "r.rid in (" + ids + ")";
    return true;
}

// Signed and unsigned codes of one width share an SQL type: both -18 and -16 give 4. Codes without
// a case pass through unchanged, so 8 stays 8.
short SqlTypeOf(std::int16_t cType) {
    switch (cType) {
    case -28:
    case -26: return -6;  // tinyint
    case -18:
    case -16: return 4;   // integer
    case -17:
    case -15: return 5;   // smallint
    default: return cType;  // char, float, double, date, time, timestamp keep their code
    }
}

}  // namespace

DataDictionary::DataDictionary(SL_CONNECT* connection, std::int32_t version) {
    std::unique_ptr<TableRecord> t = OpenCoreTable(CoreTable::Configuration, connection);
    if (!t) {
        layout_.valid = false;
        layout_.messages.push_back("Unable to open configuration table");
    } else {
        layout_ = ParseDictionary(ReadConfiguration(t.get()), version);
    }
    // The message is passed as an argument and not as the format, because it can contain a percent
    // sign itself, for instance in an array column's name such as "Val%d".
    for (const std::string& m : layout_.messages) tk_error_box(nullptr, "%s", m.c_str());
}

// The description and the text are copied into members, so the table does not depend on the
// dictionary or the caller's string after construction. The header, the names and the text are
// handed to the library as raw pointers, which is why they are members and not locals.
DictionaryTable::DictionaryTable(SL_CONNECT* connection, SL_TABLECACHE* cache,
                                 const DictionaryTableDescription& description, std::uint32_t flags,
                                 const char* text)
    : description_(description), text_(text ? text : "") {
    const auto count = static_cast<unsigned short>(description_.columns.size());
    header_ = std::make_unique<SL_COLINFOHEADER>(0, count);
    // The names are completed before the next loop takes c_str() pointers into them. Adding to or
    // changing names_ after that could leave ci.name dangling.
    names_.reserve(count);
    for (const DictionaryColumn& c : description_.columns)
        names_.push_back((flags & kDictionaryQuery) ? description_.name + "." + c.name : c.name);
    for (unsigned short i = 0; i < count; ++i) {
        const DictionaryColumn& c = description_.columns[i];
        SL_COLINFO& ci = *header_->colinfo(i);
        // Clears the entry first, so that the fields not assigned below have their default values.
        ci = SL_COLINFO{};
        ci.name = names_[i].c_str();
        // normal 1, key 2 and array 4 are the library's field, key and group bits.
        ci.kind = c.kind;
        ci.c_type = c.cType;
        ci.sql_type = SqlTypeOf(c.cType);
        const bool array = c.kind & kDictArray;
        if (c.cType == SL_C_CHAR) {
            // In an array column size2 is the element count, not the string length, so it goes to
            // repeat here and to column_size only for a single string. A CHAR column of length 20
            // that is no array gets 20 in both size_code and column_size.
            if (array) {
                ci.size_code = -1;
                ci.repeat = static_cast<uint16_t>(c.size2);
            } else {
                ci.size_code = c.size1;
                ci.column_size = c.size2;
                ci.display_name = ci.name;
            }
        } else {
            ci.size_code = -2;
            if (array) ci.repeat = static_cast<uint16_t>(c.size2);
        }
    }
    SL_TABLEDEF def(1);
    def.flags = flags;
    def.cache = cache;
    def.connect = connection;
    def.header = header_.get();
    // In query mode the library receives the whole select in place of a table name. Both strings
    // are members, so the pointer stays good after def goes out of scope.
    def.name = (flags & kDictionaryQuery) ? text_.c_str() : description_.name.c_str();
    initialize(&def);
}

// Closing here and not in the base destructor matters: the base is destroyed after this class's
// members, and by then the header and names it was given would be gone.
DictionaryTable::~DictionaryTable() { close(); }

// Takes each column's address once, after the open has succeeded. Value() returns these addresses
// and not copies, so a caller that moves to another row must not expect the earlier value to stay
// behind the pointer.
bool DictionaryTable::Open(std::uint32_t mode) {
    if (!open(mode)) return false;
    values_.assign(description_.columns.size(), nullptr);
    for (unsigned short i = 0; i < values_.size(); ++i) {
        // Preset to null, so a column whose address is not delivered reads as null from Value().
        char* p = nullptr;
        get_pointer(i, &p);
        values_[i] = p;
    }
    return true;
}

std::string TimestampLiteral(double date) {
    TK_TIMESTAMP_STRUCT ts{};
    tk_date_to_timestamp(date, &ts);
    char text[64];
    // Writes whole seconds only. The zero padding gives each part its fixed width, so month 3
    // becomes 03.
    std::snprintf(text, sizeof text, "{ts '%04d-%02d-%02d %02d:%02d:%02d'}", ts.year, ts.month, ts.day, ts.hour,
                  ts.minute, ts.second);
    return text;
}

std::optional<std::string> PlainTextLiteral(std::string_view text) {
    constexpr std::string_view kMarks = " _-.,:/#@+";
    // A char column compares a literal without its trailing spaces, a bound value with them.
    if (text.size() > 255 || (!text.empty() && text.back() == ' ')) return std::nullopt;
    // Works byte by byte, so a single byte outside ASCII refuses the whole text. "AB-12" passes
    // and comes back in quotes, while "A'1" is refused at the quote. Nothing is escaped or
    // dropped, since that would look up a different id.
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           kMarks.find(c) != std::string_view::npos;
        if (!plain) return std::nullopt;
    }
    // An empty text passes the checks above and becomes a pair of quotes, which is distinct from a
    // refusal.
    std::string literal(1, '\'');
    literal.append(text);
    literal += '\'';
    return literal;
}

namespace {

// " from <recorder table> ri … left join customer c": the recorder rows with
// their recorder, account and customer; false when the dictionary lacks a
// table or column the join needs.
bool RecorderJoin(const DictionaryLayout& d, std::string* from) {
    // On false, *from may already hold the start of the join, so callers must discard it. The
    // aliases ri, r, a and c are fixed here, and the conditions and the order clause built
    // elsewhere rely on them.
    const DictionaryTableDescription* ri = d.Table(kRoleRecorderTable);
    const DictionaryColumn* link = d.Column(kRoleRecorderTable, kRoleRecorderLink);
    if (!ri || !link) return false;
    *from = " from " + ri->name + " ri";
    // With a map table the link value leads to a recorder through rm; without one it is the
    // recorder's rid itself. Left joins keep a recorder row that has no recorder, account or
    // customer, with nulls in those columns, until a condition on r or a drops it.
    if (d.mapTable) {
        const DictionaryTableDescription* map = d.Table(kRoleMapTable);
        const DictionaryColumn* mapLink = d.Column(kRoleMapTable, kRoleMapLink);
        const DictionaryColumn* mapRecorder = d.Column(kRoleMapTable, kRoleMapRecorder);
        if (!map || !mapLink || !mapRecorder) return false;
        *from += " left join " + map->name + " rm on ri." + link->name + " = rm." + mapLink->name +
                 " left join recorder r on rm." + mapRecorder->name + " = r.rid";
    } else {
        *from += " left join recorder r on r.rid = ri." + link->name;
    }
    *from += " left join account a on a.aid = r.aid left join customer c on c.cid = a.cid";
    return true;
}

// The link is a bare column name and gets its ri prefix here. An empty condition leaves out WHERE
// and so selects all rows of the join. The recorder table's own columns lead the select list,
// ahead of those of the joined tables.
std::string QueryText(const std::string& from, const std::string& link, const std::string& condition, bool byAccount) {
    std::string sql = "select ri.*, r.*, custid, c.cid, acctid" + from;
    if (!condition.empty()) sql += " WHERE " + condition;
    return sql + (byAccount ? " ORDER BY r.aid, ri." : " ORDER BY ri.") + link;
}

}  // namespace

// The key goes into the text as it stands. It is empty when RecorderKeyOfIdText has refused an id,
// and that refusal is passed on as an empty result. For key 17 and a link column L the text ends
// in "WHERE ri.L = 17 ORDER BY ri.L", the same as DictionaryQuery builds for a selection with only
// that key.
std::string DictionaryKeyQueryText(const DictionaryLayout& d, const std::string& key) {
    const DictionaryColumn* link = d.Column(kRoleRecorderTable, kRoleRecorderLink);
    std::string from;
    if (!d.valid || !link || !RecorderJoin(d, &from) || key.empty()) return {};
    return QueryText(from, link->name, "ri." + link->name + " = " + key, false);
}

std::string DictionaryKeyQueryText(const DictionaryLayout& d, std::int32_t key) {
    return DictionaryKeyQueryText(d, std::to_string(key));
}

// The id A7 with account 5 gives "(select k.rid from recorder k where k.recid = 'A7' and k.aid = 5
// limit 1)". The alias k keeps it apart from r in the surrounding join. If no recorder matches,
// the subselect is null and the comparison around it selects nothing.
std::string RecorderKeyOfIdText(std::string_view recid, std::int32_t account) {
    const std::optional<std::string> literal = PlainTextLiteral(recid);
    if (!literal) return {};
    // Unordered, as the lookup on its own reads: of several sharing the text
    // the server's first row answers in both.
    std::string key = "(select k.rid from recorder k where k.recid = " + *literal;
    if (account != -1) key += " and k.aid = " + std::to_string(account);
    return key + " limit 1)";
}

// Builds one condition from the selection, sets it behind the recorder join and opens the result
// as a query table. Null means that something failed or was refused; a select without rows still
// returns its table, with found false.
std::unique_ptr<DictionaryTable> DictionaryQuery(std::uint32_t mode, bool* found, SL_CONNECT* connection,
                                                 const DataDictionary& dictionary, const DictionarySelection& select,
                                                 const LogLine& log) {
    if (found) *found = false;
    const DictionaryLayout& d = dictionary.Layout();
    // Account and key together are refused even if another selector, such as recorderId, would
    // have decided the condition.
    if (!connection || !d.valid || (select.account != -1 && select.key != -1)) return nullptr;
    const DictionaryTableDescription* ri = d.Table(kRoleRecorderTable);
    const DictionaryColumn* link = d.Column(kRoleRecorderTable, kRoleRecorderLink);
    std::string from;
    if (!ri || !link || !RecorderJoin(d, &from)) return nullptr;
    std::string condition;
    // The first branch that applies decides and later selectors are ignored; recorderId is tested
    // before group. With nothing selected the condition stays empty and the whole join is read.
    if (select.recorderId) {
        if (!RecordersWhere(connection, "recid", select.recorderId, &condition)) return nullptr;
    } else if (select.group != -1) {
        std::string message;
        // The condition below reads the elements from #tempge, so the expansion has to succeed
        // first and on the same connection as the query.
        if (!ExpandGroupElements(connection, true, -1, select.group, "", -1, true, &message)) {
            if (log) log(kLogError, "Cannot select the recorders of group " + std::to_string(select.group) + ": " +
                                        message);
            return nullptr;
        }
        condition = "r.rid in (select elementid from #tempge where gid = " + std::to_string(select.group) + ")";
    } else if (select.entityClass) {
        if (!RecordersWhere(connection, "entityclass", select.entityClass, &condition)) return nullptr;
    } else if (select.entityId != -1 && select.date > 0) {
        // A stream counts from datestart up to but not including dateend, so at the moment one
        // stream ends and the next begins only the new one matches. A null dateend means still
        // running. A date of 0 or less goes to the next branch, which takes the entity's streams
        // of any time.
        const std::string ts = TimestampLiteral(select.date);
        condition = "r.rid IN (select streamid from EntityStream where eid = " + std::to_string(select.entityId) +
                    " and ((datestart <= " + ts + " and dateend is NULL) or (datestart <= " + ts +
                    " and dateend > " + ts + ")))";
    } else if (select.entityId != -1) {
        condition = "r.rid IN (select streamid from EntityStream where eid = " + std::to_string(select.entityId) + ")";
    } else if (select.account != -1) {
        condition = "a.aid = " + std::to_string(select.account);
    } else if (select.key != -1) {
        condition = "ri." + link->name + " = " + std::to_string(select.key);
    } else if (select.where) {
        // The caller's text is neither bound nor checked, so it has to come from code and not from
        // input.
        condition = select.where;
    }
    const std::string sql = QueryText(from, link->name, condition, select.byAccount);
    // The select that learns the columns is the one the open reads: it runs once.
    auto table = std::make_unique<DictionaryTable>(connection, nullptr, *ri, kDictionaryQuery | SL_DEF_KEEPPROBE,
                                                   sql.c_str());
    if (!table->Open(mode)) return nullptr;
    if (found) *found = table->can_get() != 0;
    return table;
}

// Runs the recorder query and gathers the link value of each row, with the recorder's time id
// beside it. With account and key both -1 there is no condition and all recorder rows are listed;
// with both given the query refuses and the result is null.
std::unique_ptr<DictionaryIdList> CollectDictionaryIds(SL_CONNECT* connection, const DataDictionary& dictionary,
                                                       std::int32_t account, std::int32_t key) {
    bool found = false;
    DictionarySelection select;
    select.account = account;
    select.key = key;
    std::unique_ptr<DictionaryTable> rows = DictionaryQuery(0, &found, connection, dictionary, select);
    if (!rows || !found) return nullptr;
    // The role's number is the link column's position in the recorder table's description. It
    // cannot be negative here, because DictionaryQuery has already needed that column.
    const unsigned short link = static_cast<unsigned short>(dictionary.Layout().Role(kRoleRecorderLink));
    // Failing to open the recorder table, or to find its timeid column, is not an error: the ids
    // are still collected and their time ids stay -1.
    std::unique_ptr<TableRecord> recorders = OpenCoreTable(CoreTable::Recorder, connection);
    const unsigned short cTime = recorders ? recorders->get_colindex("timeid") : SL_NOCOLUMN;
    auto list = std::make_unique<DictionaryIdList>();
    for (bool more = rows->can_get(); more; more = rows->next()) {
        std::int32_t v = 0;
        // A row whose link value cannot be read is left out of all three parts of the list.
        if (!rows->get(link, SL_C_SLONG, &v)) continue;
        std::int32_t timeId = -1;
        if (cTime != SL_NOCOLUMN && TableFindByKey(*recorders, {v}) && recorders->can_get() &&
            !recorders->is_null(cTime))
            timeId = ReadInt(recorders.get(), cTime);
        if (!list->text.empty()) list->text += ", ";
        list->text += std::to_string(v);
        // ids[i] and timeIds[i] belong together, so both are appended in the same pass. Repeated
        // link values are kept: rows 4, 9, 9 give the text "4, 9, 9".
        list->ids.push_back(v);
        list->timeIds.push_back(timeId);
    }
    // An empty list becomes null, so callers can go straight to an IN condition without producing
    // "in ()".
    return list->ids.empty() ? nullptr : std::move(list);
}

// Needs no query. A key of -1 means none given and yields null, just as CollectDictionaryIds does
// when it has no rows.
std::unique_ptr<DictionaryIdList> RecorderKeyAsFound(std::int32_t key) {
    if (key == -1) return nullptr;
    auto list = std::make_unique<DictionaryIdList>();
    list->ids.push_back(key);
    list->timeIds.push_back(-1);
    list->text = std::to_string(key);
    return list;
}

namespace {

// Dereferences the three columns unchecked, so HasChannelRoles must have been true. With ids "4,
// 9" and columns R, F and N the result is "R in (4, 9) AND F=1 ORDER BY R, N". As it already ends
// in the order clause, nothing can be added with AND afterwards.
std::string ChannelCondition(const DictionaryLayout& d, const std::string& in, bool noFlagCondition) {
    const DictionaryColumn* idColumn = d.Column(kRoleChannelTable, kRoleChannelRecorder);
    const DictionaryColumn* flag = d.Column(kRoleChannelTable, kRoleChannelFlag);
    const DictionaryColumn* number = d.Column(kRoleChannelTable, kRoleChannelNumber);
    std::string where = idColumn->name + " in (" + in + ")";
    if (!noFlagCondition) where += " AND " + flag->name + "=1";
    // Channel positions must not depend on the server's row order.
    return where + " ORDER BY " + idColumn->name + ", " + number->name;
}

// The channel rows (role 11) whose recorder id is in the list or subquery
// `in`, active ones only unless noFlagCondition, by recorder id and channel
// number.
std::unique_ptr<DictionaryTable> ChannelRowsIn(std::uint32_t mode, bool* found, SL_CONNECT* idConnection,
                                               SL_TABLECACHE* cache, const DictionaryLayout& d, const std::string& in,
                                               bool noFlagCondition) {
    // Flags of 0 make this a plain table read by name, so its columns are named without the table
    // prefix.
    auto table = std::make_unique<DictionaryTable>(idConnection, cache, *d.Table(kRoleChannelTable), 0);
    if (!table->Open(mode)) return nullptr;
    const std::string where = ChannelCondition(d, in, noFlagCondition);
    const int ok = TableFindWhere(*table, where.c_str());
    // If the find fails or meets no row, the open table is still returned and only found tells;
    // null means the table did not open.
    if (found) *found = ok && table->can_get();
    return table;
}

bool HasChannelRoles(const DictionaryLayout& d) {
    return d.valid && d.Table(kRoleChannelTable) && d.Column(kRoleChannelTable, kRoleChannelRecorder) &&
           d.Column(kRoleChannelTable, kRoleChannelFlag) && d.Column(kRoleChannelTable, kRoleChannelNumber);
}

}  // namespace

// Uses the same ChannelCondition as the table read, so both ask for the same rows in the same
// order. An empty key is refused, as "in ()" is not valid SQL.
std::string DictionaryKeyChannelsText(const DictionaryLayout& d, const std::string& key, bool noFlagCondition) {
    if (!HasChannelRoles(d) || key.empty()) return {};
    return "select * from " + d.Table(kRoleChannelTable)->name + " where " + ChannelCondition(d, key, noFlagCondition);
}

std::string DictionaryKeyChannelsText(const DictionaryLayout& d, std::int32_t key, bool noFlagCondition) {
    return DictionaryKeyChannelsText(d, std::to_string(key), noFlagCondition);
}

std::unique_ptr<DictionaryTable> DictionaryRowsByIds(std::uint32_t mode, bool* found, SL_CONNECT* idConnection,
                                                     SL_TABLECACHE* cache, SL_CONNECT* connection,
                                                     const DataDictionary& dictionary, std::int32_t account,
                                                     std::int32_t key, bool noFlagCondition) {
    if (found) *found = false;
    const DictionaryLayout& d = dictionary.Layout();
    if (!HasChannelRoles(d)) return nullptr;
    std::string ids;
    // A given key is used directly, without checking that it has a recorder row, and the account
    // is then ignored. Only the account needs the extra query.
    if (key == -1) {
        std::unique_ptr<DictionaryIdList> list = CollectDictionaryIds(connection, dictionary, account, -1);
        // Too long a list is refused whole, never cut, so the caller must be ready to read another
        // way. Either limit can apply first: 286 ids of five digits make exactly 2000 characters
        // and pass, 287 make 2007 and are refused although 300 ids would be allowed.
        if (!list || list->ids.size() > kMostIds || list->text.size() > kLongestIdText) return nullptr;
        ids = list->text;
    } else {
        ids = std::to_string(key);
    }
    return ChannelRowsIn(mode, found, idConnection, cache, d, ids, noFlagCondition);
}

int DictionaryRowsByIdsInRange(std::uint32_t mode, const std::function<void()>& loadDays, SL_CONNECT* idConnection,
                               SL_TABLECACHE* cache, SL_CONNECT* connection, const DataDictionary* dictionary,
                               std::int32_t account, std::int32_t key, double start, double end, bool* found) {
    // The widening of the range on each side: 4 days and 13 hours.
    constexpr double kWidening = 4.541666666666667;
    if (found) *found = false;
    if (!dictionary || !dictionary->Valid()) return 0;
    // Runs before the ids are collected, so the days are loaded even when no recorder is found
    // afterwards.
    if (loadDays) loadDays();
    const std::unique_ptr<DictionaryIdList> ids = CollectDictionaryIds(connection, *dictionary, account, key);
    if (!ids) return 0;
    const DictionaryLayout& d = dictionary->Layout();
    const DictionaryTableDescription* rows = d.Table(kRoleIntervalTable);
    const DictionaryColumn* recorder = d.Column(kRoleIntervalTable, kRoleIntervalRecorder);
    const DictionaryColumn* time = d.Column(kRoleIntervalTable, kRoleIntervalTime);
    // The channel column is needed only as a position for the ordering, so its role number is
    // tested without fetching the column. A negative role would become a large column number in
    // the casts below.
    if (!idConnection || !rows || !recorder || !time || d.Role(kRoleIntervalChannel) < 0) return 0;
    // BETWEEN includes both ends. A start of 100 and an end of 101 ask for roughly 95.46 to
    // 105.54. Unlike DictionaryRowsByIds, no limit is set on the length of the id list.
    const std::string condition = recorder->name + " IN (" + ids->text + ") AND (" + time->name + " BETWEEN " +
                                  TimestampLiteral(start - kWidening) + " AND " + TimestampLiteral(end + kWidening) +
                                  ")";
    DictionaryTable table(idConnection, cache, *rows, 0);
    if (!table.Open(mode)) return 0;
    const unsigned short order[] = {static_cast<unsigned short>(d.Role(kRoleIntervalTime)),
                                    static_cast<unsigned short>(d.Role(kRoleIntervalRecorder)),
                                    static_cast<unsigned short>(d.Role(kRoleIntervalChannel))};
    // The order is set before the find, since the find sends the select that has to carry it.
    table.vorder(3, order);
    const int ok = TableFindWhere(table, condition.c_str());
    if (found) *found = ok && table.can_get();
    return 0;
}

// The recorder ids stay on the server as a subselect, so the limits of DictionaryRowsByIds do not
// apply. The subselect runs on the ID connection, which therefore must reach the recorder, account
// and customer tables too. The scope follows "where" directly and so must not be empty.
std::unique_ptr<DictionaryTable> DictionaryRowsInScope(std::uint32_t mode, bool* found, SL_CONNECT* idConnection,
                                                       SL_TABLECACHE* cache, const DataDictionary& dictionary,
                                                       const std::string& scope, bool noFlagCondition) {
    if (found) *found = false;
    const DictionaryLayout& d = dictionary.Layout();
    const DictionaryColumn* link = d.Column(kRoleRecorderTable, kRoleRecorderLink);
    std::string from;
    if (!HasChannelRoles(d) || !link || !RecorderJoin(d, &from)) return nullptr;
    return ChannelRowsIn(mode, found, idConnection, cache, d,
                         "select ri." + link->name + from + " where " + scope, noFlagCondition);
}

}  // namespace tessor
