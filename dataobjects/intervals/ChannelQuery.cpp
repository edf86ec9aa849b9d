// Parsing channel specifiers and the recorderchan query they become.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <functional>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/GroupExpansion.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/ChannelSpec.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/StoreHelpers.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

namespace {

// The top bit is clear, so the usual HRESULT tests count this as success, yet it is not S_OK;
// PairsQuery gives it for a list in which some pairs could not be read.
constexpr HRESULT kListPartial = com::Code(0x00040506);

// The separator goes in only when `into` already holds text, so joining a and b with " OR " gives
// "a OR b" with nothing leading. An empty part would still bring its separator, so callers pass
// only parts with text.
void Join(std::string& into, const std::string& part, const char* separator) {
    if (!into.empty()) into += separator;
    into += part;
}

}  // namespace

namespace {

// The recorderchan query of one parsed specifier, level by level: the
// conditions every level shares, the levels the specifier's form asks, each
// level's where text and the group level's selects.
struct ChanQuery {
    // `db` must stay declared before `d`, as members are initialised in declaration order and `d`
    // points into `db`. For the same reason a copied object would have a `d` pointing into the
    // source's text. With the name main the prefix is "main.dbo."; recorderchan is written without
    // it.
    ChanQuery(ChannelSpecText& spec, const ParsedChannelSpec& p, int32_t queryPtr, const char* database)
        : spec(spec), p(p), queryPtr(queryPtr),
          db(database && *database ? std::string(database) + ".dbo." : std::string()), d(db.c_str()) {}

    std::string head(int level, bool withFrom) const;
    // The conditions of every level (channels, switches, classes, bill sets).
    void build_conditions(bool allChannels, bool storedVirtualOnly);
    // Which levels this form of specifier asks.
    void choose_levels();
    // ALL_STREAMS needs the account named or given; false when it is not.
    bool stream_identified() const;
    void recorder_levels();
    void account_level();
    void stream_level();
    void name_level();
    // False, with `errors`, when the group elements cannot be expanded.
    bool group_level(ado::Connection* connection, const char* database, std::string& errors);
    // The levels' texts joined by UNION, each traced when `log` traces.
    std::string assemble(EngineLog& log) const;

    // Held by reference and written to: the level builders set its everyRecorder, everyAccount and
    // everyCustomer flags by level number.
    ChannelSpecText& spec;
    const ParsedChannelSpec& p;
    int32_t queryPtr;
    // "<database>.dbo." before the main database's tables; nothing without a name.
    const std::string db;
    const char* d;
    // `q` is the shared conditions alone; `andQ` is the same in parentheses behind " AND ", ready
    // to follow a where text, or empty when there are none.
    std::string q, andQ;
    std::array<bool, kQueryLevels> asked{};
    bool hasRecorder = false, hasAccount = false, hasCustomer = false;
    std::string rec, acct, cust;
    // Where texts by level number; one left empty means the level adds no select. The group level
    // keeps whole selects in `level5` instead, because its joins differ from those of head().
    std::array<std::string, kQueryLevels> level;
    std::string level5;
};

// Gives the inner text only; the callers write the apostrophes around it.
std::string Quoted(const std::string& text) {
    std::string q;
    AppendSqlQuoted(q, text);
    return q;
}

// The queryptr and subquery columns tell which specifier and which level found a row. As the level
// number is part of the row, UNION keeps a channel found by two levels once for each, and merges
// only equal rows of one level. The left join keeps recorders without an account, with nulls in
// the account columns.
std::string ChanQuery::head(int levelIndex, bool withFrom) const {
    std::string h;
    StringAppendPrintf(h, "select %d queryptr, %d subquery, ", queryPtr, levelIndex);
    h += "rc.*, a.cid, a.aid, a.acctid, a.name, a.pid, r.timeid, r.recid, r.description recdesc, r.erecid ";
    if (withFrom)
        StringAppendPrintf(h, "from recorderchan rc join %srecorder r on r.rid = rc.rid left join %saccount a on a.aid = r.aid ",
                           d, d);
    return h;
}

// Alternatives within a list are joined by OR, the lists by AND. Channels 1 and 2 with only the
// active switch give "(rc.logicalchan=1 OR rc.logicalchan=2) AND (rc.active=1)". Must run before
// name_level, group_level and assemble, which read `q` and `andQ`.
void ChanQuery::build_conditions(bool allChannels, bool storedVirtualOnly) {
    std::string c, s, k, b;
    for (const ChannelToken& t : p.tokens) {
        std::string one;
        // One such token makes the whole OR list true, whatever channels or units stand beside it.
        if (t.kind == ChannelToken::All)
            one = "1=1";
        else if (t.kind == ChannelToken::Number)
            StringAppendPrintf(one, "rc.logicalchan=%ld", t.channel);
        else
            StringAppendPrintf(one, "rc.uom=%ld", t.unit);
        Join(c, one, " OR ");
    }
    // A virtual channel counts as stored when its own row is not onthefly, or when a
    // virtualchannel row of the same recorder and channel is not, a null there counting as not.
    if (storedVirtualOnly) {
        std::string v;
        StringAppendPrintf(v,
                           "rc.is_virtual=1 AND (rc.onthefly=0 OR EXISTS(select top 1 1 from %svirtualchannel vc where "
                           "vc.rid = rc.rid and vc.channel = rc.logicalchan and (vc.onthefly = 0 or vc.onthefly IS "
                           "NULL)))",
                           d);
        Join(s, v, " AND ");
    }
    if (p.noVirtual) Join(s, "rc.is_virtual=0", " AND ");
    // Inactive channels are left out unless either the caller or the specifier asks for all.
    if (!allChannels && !p.allChannels) Join(s, "rc.active=1", " AND ");
    for (char cls : p.classes) {
        std::string one;
        StringAppendPrintf(one, "r.entityclass='%c'", static_cast<int32_t>(static_cast<unsigned char>(cls)));
        // An apostrophe has to be doubled inside an SQL literal, so this class replaces the text
        // just formatted.
        if (cls == '\'') one = "r.entityclass=''''";
        Join(k, one, " OR ");
    }
    for (int32_t set : p.billSets) {
        std::string one;
        StringAppendPrintf(one, "rc.billset=%d", set);
        Join(b, one, " OR ");
    }
    // The parentheses keep each list's ORs from binding across the ANDs between lists. Empty lists
    // are skipped, as "()" is not valid SQL.
    for (const std::string* part : {&c, &s, &k, &b}) {
        if (part->empty()) continue;
        if (!q.empty()) q += " AND ";
        q += "(" + *part + ")";
    }
    andQ = q.empty() ? std::string() : " AND (" + q + ")";
}

// The order of the tests matters: a lone channel part asks only level 0, and ALL_STREAMS is taken
// before the part counts could add other levels. Two parts with a named recorder can be meant in
// several ways, so levels 1 to 5 are all asked; three parts ask 2 to 4, and four parts only 4.
void ChanQuery::choose_levels() {
    if (p.parts == 1)
        asked[0] = true;
    else if (p.everyStream)
        asked[3] = true;
    else if (p.parts == 2 && p.everyRecorder)
        asked[1] = true;
    else if (p.parts == 2)
        asked[1] = asked[2] = asked[3] = asked[4] = asked[5] = true;
    else if (p.parts == 3)
        asked[2] = asked[3] = asked[4] = true;
    else
        asked[4] = true;
    // The part count tells which names were given, from the right: two parts name a recorder,
    // three add the account, four the customer.
    hasRecorder = p.parts >= 2;
    hasAccount = p.parts >= 3;
    hasCustomer = p.parts >= 4;
    rec = Quoted(p.recorder);
    acct = Quoted(p.account);
    cust = Quoted(p.customer);
}

// Specifiers without ALL_STREAMS pass at once. Two parts lean on a default account or recorder,
// three on the default customer, and four need both names spelled out. The last branch of
// stream_level takes the default recorder as it is, so this has to be asked first.
bool ChanQuery::stream_identified() const {
    return !p.everyStream || (p.parts == 2 && (spec.defaultAid >= 0 || spec.defaultRid >= 0)) ||
           (p.parts == 3 && spec.defaultCid >= 0) || (p.parts == 4 && !p.everyCustomer && !p.everyAccount);
}

// Level 0 is the default recorder itself, level 1 the recorders of its account. A given account
// goes before one looked up through the recorder: account 7 and recorder R1 give "where r.aid=7
// AND r.recid='R1'". Without usable defaults the texts stay empty and assemble skips the levels.
void ChanQuery::recorder_levels() {
    if (asked[0] && spec.defaultRid > 0) StringAppendPrintf(level[0], "where rc.rid=%ld", spec.defaultRid);
    if (asked[1] && (spec.defaultAid > 0 || spec.defaultRid > 0)) {
        std::string& t = level[1];
        if (spec.defaultAid > 0)
            StringAppendPrintf(t, "where r.aid=%ld", spec.defaultAid);
        else
            StringAppendPrintf(t, "where r.aid=(select rr.aid from %srecorder rr where rr.rid=%ld)", d,
                               spec.defaultRid);
        if (p.everyRecorder)
            spec.everyRecorder[1] = true;
        else
            t += " AND r.recid='" + rec + "'";
    }
}

// Searches the whole customer, taken from the first default that is positive: the customer, then
// the account's customer, then that of the recorder's account. With two parts no account name is
// added, so the named recorder is looked for in all of the customer's accounts.
void ChanQuery::account_level() {
    if (!asked[2] || (spec.defaultCid <= 0 && spec.defaultAid <= 0 && spec.defaultRid <= 0)) return;
    std::string& t = level[2];
    if (spec.defaultCid > 0)
        StringAppendPrintf(t, "where a.cid=%ld", spec.defaultCid);
    else if (spec.defaultAid > 0)
        StringAppendPrintf(t, "where a.cid=(select aa.cid from %saccount aa where aa.aid=%ld)", d, spec.defaultAid);
    else
        StringAppendPrintf(t,
                           "where a.cid = (select aa.cid from %saccount aa join %srecorder rr on aa.aid = rr.aid "
                           "where rr.rid = %ld)",
                           d, d, spec.defaultRid);
    if (p.everyAccount) {
        spec.everyAccount[2] = spec.everyRecorder[2] = true;
    } else if (hasAccount) {
        t += " AND a.acctid='" + acct + "'";
    }
    if (!p.everyRecorder && hasRecorder) t += " AND r.recid='" + rec + "'";
}

// Finds recorders through entitystream, which ties a stream to an account, rather than through the
// recorder's own account. ALL_STREAMS takes every stream of the account; otherwise the stream must
// also carry the recorder name, and no part may be an ALL form.
void ChanQuery::stream_level() {
    if (asked[3] && p.everyStream) {
        std::string& t = level[3];
        spec.everyRecorder[3] = true;
        // This leaves the parenthesis of "in (select es.streamid" open; each branch below has to
        // close it along with those it opens itself.
        StringAppendPrintf(t, " where r.rid in (select es.streamid from %sentitystream es where es.eid", d);
        if (hasCustomer && hasAccount && !p.everyCustomer && !p.everyAccount) {
            StringAppendPrintf(t, " in (select aa.aid from %saccount aa join %scustomer cc on aa.cid = cc.cid where cc.custid = '",
                               d, d);
            t += cust + "' and aa.acctid = '" + acct + "'))";
        } else if (hasAccount && spec.defaultCid > 0) {
            StringAppendPrintf(t, " in (select aa.aid from %saccount aa where aa.cid = %d and aa.acctid='", d,
                               spec.defaultCid);
            t += acct + "'))";
        } else if (spec.defaultAid >= 1) {
            StringAppendPrintf(t, "=%ld)", spec.defaultAid);
        } else {
            StringAppendPrintf(t, "=(select rr.aid from %srecorder rr where rr.rid=%ld))", d, spec.defaultRid);
        }
    } else if (asked[3] && hasRecorder && !p.everyRecorder && !p.everyAccount && !p.everyCustomer &&
               (spec.defaultAid >= 1 || hasAccount || spec.defaultRid >= 1)) {
        std::string& t = level[3];
        // The name is appended, not passed through a format, so a percent sign in it stays plain
        // text.
        t = "where r.recid='" + rec + "' AND r.rid in (select es.streamid from " + db +
            "entitystream es where es.eid";
        if (hasAccount && hasCustomer) {
            StringAppendPrintf(t, " in (select aa.aid from %saccount aa join %scustomer cc on aa.cid=cc.cid where cc.custid='",
                               d, d);
            t += cust + "' and aa.acctid='" + acct + "'))";
        } else if (hasAccount) {
            StringAppendPrintf(t, " in (select aa.aid from %saccount aa where aa.acctid='", d);
            t += acct + "'))";
        } else if (spec.defaultAid >= 1) {
            StringAppendPrintf(t, "=%ld)", spec.defaultAid);
        } else {
            StringAppendPrintf(t, "=(select rr.aid from %srecorder rr where rr.rid=%ld))", d, spec.defaultRid);
        }
    }
}

// Matches by the names given and uses no defaults, so a two-part specifier finds a recorder of
// that name under any account. An ALL customer also flags account and recorder, and an ALL account
// flags the recorder, since the wider choice spans the narrower ones.
void ChanQuery::name_level() {
    if (!asked[4]) return;
    std::string conditions;
    if (p.everyCustomer) {
        spec.everyCustomer[4] = spec.everyAccount[4] = spec.everyRecorder[4] = true;
    } else if (hasCustomer) {
        std::string one;
        StringAppendPrintf(one, "a.cid=(select cc.cid from %scustomer cc where cc.custid='", d);
        Join(conditions, one + cust + "')", " AND ");
    }
    if (p.everyAccount)
        spec.everyAccount[4] = spec.everyRecorder[4] = true;
    else if (hasAccount)
        Join(conditions, "a.acctid='" + acct + "'", " AND ");
    if (p.everyRecorder)
        spec.everyRecorder[4] = true;
    else if (hasRecorder)
        Join(conditions, "r.recid='" + rec + "'", " AND ");
    // The shared conditions go in here, which is why assemble adds `andQ` to the other where texts
    // but not to level 4.
    if (!q.empty()) Join(conditions, "(" + q + ")", " AND ");
    // With nothing to test, "1=1" keeps the where clause valid.
    level[4] = "where " + (conditions.empty() ? std::string("1=1") : conditions);
}

// Reads the recorder part as a group name. The selects join #tempge, and SQL Server shows such a
// temporary table only to its own session, so the finished query has to run on this same
// connection.
bool ChanQuery::group_level(ado::Connection* connection, const char* database, std::string& errors) {
    if (!asked[5] || !hasRecorder || p.everyRecorder) return true;
    if (!tessor::ExpandGroupElementsAdo(database, connection, true, -1, -1, p.recorder, -1, &errors, false))
        return false;
    static const char* const kGroupFroms[3] = {
        "from %sgrouphdr gh join #tempge ge on gh.gid = ge.gid join %srecorder r on ge.elementid = r.rid join "
        "%saccount a on a.aid = r.aid join recorderchan rc on r.rid = rc.rid where gh.name = '",
        "from %sgrouphdr gh join #tempge ge on gh.gid = ge.gid join %saccount a on ge.elementid = a.aid join "
        "%srecorder r on a.aid = r.aid join recorderchan rc on r.rid = rc.rid where gh.name = '",
        "from %sgrouphdr gh join #tempge ge on gh.gid = ge.gid join %scustomer c on ge.elementid = c.cid join "
        "%saccount a on c.cid = a.cid join %srecorder r on a.aid = r.aid join recorderchan rc on r.rid = rc.rid "
        "where gh.name = '"};
    // Pairs by index with the froms above: type 1 joins the elements as recorders, type 0 as
    // accounts, type 2 as customers.
    static const int kGroupTypes[3] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        std::string one = head(5, false);
        // The first two froms take three prefixes and the third takes four; printf ignores
        // arguments left over.
        StringAppendPrintf(one, kGroupFroms[i], d, d, d, d);
        one += rec;
        StringAppendPrintf(one, "' and gh.type = %d ", kGroupTypes[i]);
        one += andQ;
        Join(level5, one, " UNION ");
    }
    return true;
}

// Returns an empty text when no level produced a select, and the caller's SQL then gains nothing.
std::string ChanQuery::assemble(EngineLog& log) const {
    std::string assembled;
    for (int i = 0; i < kQueryLevels; ++i) {
        std::string text;
        if (i == 5) {
            text = level5;
        } else if (!level[i].empty()) {
            text = head(i, true) + level[i];
            if (i != 4) text += andQ;
        }
        if (text.empty()) continue;
        if (log.Tracing()) {
            std::string m;
            tessor::StringPrintf(m, "adding level%d query for chanspec %s: %s", i, spec.label.c_str(), text.c_str());
            log.Trace(m);
        }
        Join(assembled, text, " UNION ");
    }
    return assembled;
}

// A list of RID.CHAN pairs: one select of them all.
HRESULT PairsQuery(std::string& sql, const ChannelSpecText& spec, const std::string& head,
                   const std::function<void(const std::string&)>& dataMessage) {
    // The false start lets each pair be appended with " OR ", and keeps the select valid but
    // without rows when no pair can be read.
    std::string text = head + "where 1=0";
    const std::vector<std::string> pairs = SplitSpecifierText(spec.spec, ',');
    HRESULT hr = com::S_OK;
    for (const std::string& pair : pairs) {
        int rid = 0, chan = 0;
        if (std::sscanf(pair.c_str(), "%d.%d", &rid, &chan) != 2) {
            std::string m;
            tessor::StringPrintf(m, "Channel specifier '%s' not in RID.CHAN format", pair.c_str());
            dataMessage(m);
            // A lone bad pair fails the specifier, while one among several only marks the list
            // partial: "12.3,x" still selects recorder 12, channel 3.
            hr = tessor::MaxOrNegative(hr, pairs.size() == 1 ? tessor::DBO_E_SPEC_STR : kListPartial);
            continue;
        }
        StringAppendPrintf(text, " OR (rc.rid=%d and rc.logicalchan=%d)", rid, chan);
    }
    // Appended whatever `hr` says, so the pairs that were read can still be queried.
    sql += text;
    return hr;
}

}  // namespace

HRESULT ChannelDefinitions::build_chan_query(std::string& sql, ChannelSpecText& spec, int32_t queryPtr,
                                            const char* database, bool allChannels, bool storedVirtualOnly) {
    return RunAtLocation(10008, [&] { return chan_query(sql, spec, queryPtr, database, allChannels, storedVirtualOnly); });
}

// Works in order: reset the flags, parse, build the shared conditions, choose the levels, write
// each level's text, then join them. The text is appended to `sql`, and in the specifier form only
// once every step has succeeded.
HRESULT ChannelDefinitions::chan_query(std::string& sql, ChannelSpecText& spec, int32_t queryPtr,
                                       const char* database, bool allChannels, bool storedVirtualOnly) {
    context.log().Trace("Entering build_chan_query");
    auto dataMessage = [&](const std::string& text) {
        context.log().log_message(kLogData, text, nullptr, -1, nullptr, 0, -1, -1, -1);
    };
    // The level builders only ever set these, so a specifier used again would otherwise keep the
    // flags of its last query.
    spec.everyRecorder.fill(false);
    spec.everyAccount.fill(false);
    spec.everyCustomer.fill(false);

    ParsedChannelSpec p;
    if (spec.mode == 1) {
        // `p` is still blank here; head() does not read it, and PairsQuery splits the text itself.
        const HRESULT hr = PairsQuery(sql, spec, ChanQuery(spec, p, queryPtr, database).head(0, true), dataMessage);
        context.log().Trace("Leaving build_chan_query");
        return hr;
    }

    std::string message;
    if (const HRESULT hr = ParseChannelSpecifier(spec, p, message); hr != com::S_OK) {
        dataMessage(message);
        context.log().Trace("Leaving build_chan_query");
        return hr;
    }
    // Options found in the text add to those the caller set and cannot switch one off.
    spec.adjFactors.insert(spec.adjFactors.end(), p.adjFactors.begin(), p.adjFactors.end());
    spec.ignoreMissing = spec.ignoreMissing || p.ignoreMissing;
    spec.defaultIntervalLength = spec.defaultIntervalLength || p.defaultIntervalLength;
    spec.missingToPrelim = spec.missingToPrelim || p.missingToPrelim;

    ChanQuery query(spec, p, queryPtr, database);
    // These two calls fill the conditions, the asked levels and the quoted names that the level
    // builders below depend on.
    query.build_conditions(allChannels, storedVirtualOnly);
    query.choose_levels();
    if (!query.stream_identified()) {
        std::string m;
        tessor::StringPrintf(m, "Cannot use ALL_STREAMS with out uniquely identifying the account:'%s'",
                             spec.label.c_str());
        dataMessage(m);
        context.log().Trace("Leaving build_chan_query");
        return tessor::DBO_E_SPEC_STR;
    }
    query.recorder_levels();
    query.account_level();
    query.stream_level();
    query.name_level();
    std::string errors;
    if (!query.group_level(context.intervalConnection.Get(), database, errors)) {
        context.log().log_message(kLogFailure, errors, nullptr, -1, nullptr, 0, -1, -1, -1);
        context.log().Trace("Leaving build_chan_query");
        return com::E_FAIL;
    }
    sql += query.assemble(context.log());
    context.log().Trace("Leaving build_chan_query");
    return com::S_OK;
}

}  // namespace intervals
