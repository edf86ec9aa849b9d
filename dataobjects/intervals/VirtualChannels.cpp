// The calculations of a fetch: virtual channels and the caller's requests.
#include "dataobjects/intervals/VirtualChannels.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/AdoFields.h"
#include "dataobjects/intervals/EngineAccess.h"
#include "dataobjects/intervals/Fetch.h"
#include "dataobjects/intervals/IntervalFetcher.h"
#include "platform/ado/Ado.h"
#include "platform/ado/Recordset.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

namespace {

using tessor::MaxOrNegative;

// Gives the result code as bare hexadecimal for the log: the cast to unsigned turns a negative
// HRESULT into its eight digits, so E_FAIL reads 80004005.
std::string Code(com::HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(hr));
    return text;
}

// The interval length in effect at `at`: the last change at or before it,
// else the first; -1 without a history.
int32_t LengthAt(const std::map<double, int32_t>& lengths, double at) {
    // With lengths {100: 900, 200: 300}, a time of 150 finds the change at 200 and steps back to
    // 900, a time of 200 finds the end and steps back to 300, and a time of 50 finds the first
    // entry and takes 900 from it. The added kHalfSecond lets a change count as reached when
    // rounding has put it slightly after the time asked for.
    if (lengths.empty()) return -1;
    auto it = lengths.upper_bound(at + kHalfSecond);
    if (it == lengths.begin()) return it->second;
    return std::prev(it)->second;
}

}  // namespace

VirtualDefinition::VirtualDefinition() = default;
VirtualDefinition::~VirtualDefinition() = default;

FetchCalculations::FetchCalculations(IntervalFetcher& store, IntervalDaySet& main, IntervalDaySet& second,
                                     RequestedChannelSet& channels, CalculatedChannels& calculated,
                                     AccountRangeLinks& links, AccountContextMap& accounts,
                                     const std::vector<ChannelRequest*>& requests)
    : store_(store),
      main_(main),
      second_(second),
      channels_(channels),
      calculated_(calculated),
      links_(links),
      accounts_(accounts) {
    // Null pointers are dropped here, so the later loops over requests_ can dereference each entry
    // without a test.
    for (ChannelRequest* r : requests)
        if (r) requests_.push_back(r);
}

FetchCalculations::~FetchCalculations() {
    // The definitions' inputs go with the fetch; the planned channels stay with the caller.
    for (auto& [key, rc] : channels_)
        for (const auto& r : contributors_) rc.matchedRequests.erase(r.get());
}

// Null means that no definition was ever looked up for the key. The pointer leads into a std::map,
// so it stays valid when further channels are added, but only as long as this object lives.
const VirtualChannel* FetchCalculations::channel(Key key) const {
    const auto found = virtual_.find(key);
    return found == virtual_.end() ? nullptr : &found->second;
}

// A recorder without text is named by its number, so rid 12 with channel 3 becomes "12.3".
std::string FetchCalculations::name(Key key) const {
    const auto found = channels_.find(key);
    const std::string recorder = found != channels_.end() && !found->second.recorderText.empty()
                                     ? found->second.recorderText
                                     : std::to_string(key.first);
    return recorder + "." + std::to_string(key.second);
}

// The first failure wins. A channel that already has a negative status keeps it and is not logged
// again, which lets find_cycles run after each planning pass without repeating its messages.
void FetchCalculations::fail(VirtualChannel& v, const RequestedChannel& rc, com::HRESULT hr, const std::string& why) {
    if (v.status < 0) return;
    v.status = hr;
    store_.context.log().log_message(kLogData,
                                     "Virtual channel " + name({rc.rid, rc.logicalchan}) +
                                         " is not calculated: " + why + " (error code " + Code(hr) + ")",
                                     rc.recorderText.c_str(), rc.logicalchan, nullptr, 0, -1, -1, -1);
}

// Two work lists feed each other until both are empty. Channels in calculated_ have their
// definitions loaded and put input requests into pending_; planning those requests can name
// further virtual channels in calculated_. It is meant to run once, since the last step appends
// the inputs to requests_ and a second run would append them again.
com::HRESULT FetchCalculations::prepare() {
    RunAtLocation(10019, [&] {
        store_.context.log().Trace("Identifying calculations that need to be performed");
        for (auto& [key, rc] : channels_)
            if (rc.calculated || rc.isVirtual) calculated_.insert(key);
        // The caller's own requests are planned in the first round, together with the inputs of
        // the virtual channels already known.
        pending_ = requests_;
    });
    while (!calculated_.empty() || !pending_.empty()) {
        if (!calculated_.empty()) {
            const com::HRESULT hr = RunAtLocation(10020, [&] {
                const com::HRESULT loaded = load_definitions();
                if (loaded >= 0) contributor_ranges();
                return loaded;
            });
            if (hr < 0) return hr;
            // The list is emptied before planning, because plan_contributors hands the same set to
            // the planner and whatever it holds afterwards is the work of the next round.
            calculated_.clear();
        }
        if (!pending_.empty()) {
            const com::HRESULT hr = RunAtLocation(10021, [&] { return plan_contributors(); });
            if (hr < 0) return hr;
            // Cycles have to be found inside the loop. A channel in a cycle gets a negative
            // status, and contributor_ranges skips such channels, so they stop asking for more
            // inputs and the loop can end.
            find_cycles();
        }
    }
    return RunAtLocation(10023, [&] {
        store_.context.log().Trace("Setting up aggregations based on contributors");
        // The inputs join the list only now, since contributors_ can grow in each round. The
        // engines are then matched in one call over the caller's requests and the inputs together.
        for (auto& r : contributors_) requests_.push_back(r.get());
        return store_.planner.match_channel_specifiers(requests_, nullptr);
    });
}

// Builds one query for all channels not looked up before: a select for each key, joined by UNION,
// with a single ORDER BY for the whole. Keys (7, 1) and (7, 2) give two selects and one result. A
// failure is returned to prepare, which ends the fetch.
com::HRESULT FetchCalculations::load_definitions() {
    store_.context.log().Trace("Loading virtual channel expressions");
    std::string sql;
    for (const Key& key : calculated_) {
        VirtualChannel& v = virtual_[key];
        // A channel can come up again in a later round when another calculation uses it. Without
        // this test its rows would be read twice and each definition added a second time.
        if (v.loaded) continue;
        if (!sql.empty()) sql += " UNION ";
        StringAppendPrintf(sql,
                           "select * from virtualchannel where rid=%d AND channel=%d and (disabled IS NULL or "
                           "disabled = 0)",
                           key.first, key.second);
        v.loaded = true;
    }
    // All channels of this round were known already, so the database is not touched.
    if (sql.empty()) return com::S_OK;
    // The rows are added in this order, so the definitions of a channel stand in its list by start
    // date.
    sql += " ORDER BY rid, channel, datestart";
    ado::Connection* connection = store_.context.mainConnection.Get();
    com::Ptr<ado::Recordset> rs;
    com::HRESULT hr = create_recordset(rs, store_.settings.cursorType, ado::adLockReadOnly,
                                       store_.settings.cursorLocation, store_.settings.cacheSize);
    // A successful call that leaves no recordset is turned into E_FAIL, so that success from here
    // on means there is an object to open.
    if (hr < 0 || !rs) return hr < 0 ? hr : com::E_FAIL;
    if (!connection) return tessor::DBO_E_NOTSET;
    try {
        rs->Open(sql, connection, store_.settings.cursorType, ado::adLockReadOnly, ado::adCmdText);
    } catch (const std::exception& e) {
        report_ado_error(store_.context.log(), connection, "loading virtual channel expressions");
        return ResultOf(e);
    }
    // The columns are checked before the first row is read. A table that lacks one ends the load
    // before any definition is added, and add_definition can then fetch its fields by name.
    for (const char* column : {"rid", "channel", "datestart", "dateend", "expr"})
        if (rs->FieldIndex(column) < 0) {
            report_ado_error(store_.context.log(), connection, "getting virtual channel fields");
            return com::E_FAIL;
        }
    for (const char* column : {"onthefly", "calctype", "calcparam1", "calcparam2", "calcparam3"})
        if (rs->FieldIndex(column) < 0) {
            report_ado_error(store_.context.log(), connection, "getting virtual channel field");
            return com::E_FAIL;
        }
    hr = com::S_OK;
    try {
        // The first definition that fails stops the loop, and its code becomes the result of the
        // whole load.
        for (; !rs->IsEOF() && hr >= 0; rs->MoveNext()) {
            int32_t rid = 0, channel = 0;
            // A channel number must fit 16 signed bits: 32767 passes, while 40000 ends the load
            // with E_FAIL, as does a key that is no integer.
            if (!IntegerOf(rs->Fields("rid").Value(), &rid) || !IntegerOf(rs->Fields("channel").Value(), &channel) ||
                channel < INT16_MIN || channel > INT16_MAX) {
                report_ado_error(store_.context.log(), connection, "getting virtual channel key values");
                return com::E_FAIL;
            }
            // The definition needs the requested channel for its zone, interval lengths and ids,
            // so a row without one cannot be set up and is treated as an error.
            const auto found = channels_.find({rid, channel});
            if (found == channels_.end()) {
                store_.context.log().Failure("A virtual channel definition of " + std::to_string(rid) + "." +
                                             std::to_string(channel) + " names a channel that is not requested");
                return com::E_FAIL;
            }
            hr = add_definition(*rs.Get(), found->second);
        }
    } catch (const std::exception& e) {
        report_ado_error(store_.context.log(), connection, "moving to next virtual channel record");
        hr = ResultOf(e);
    }
    try {
        rs->Close();
    } catch (const std::exception&) {
        // The rows are read; a failed close loses nothing.
    }
    return hr;
}

// Turns the current row into a definition with an engine of its own, or skips it with S_OK when it
// is not to be calculated during the fetch.
com::HRESULT FetchCalculations::add_definition(ado::Recordset& rs, RequestedChannel& rc) {
    ado::Field onTheFlyField = rs.Fields("onthefly");
    NullableBool onTheFly = NullBool();
    AdoFieldNullableBool(&onTheFlyField, onTheFly, true, false);
    // Any one of three switches is enough: the store setting, the flag on the requested channel or
    // the flag in the row, where null counts as no. If no row is taken, the channel's definition
    // list stays empty, and aggregate then treats it like a channel whose stored rows are simply
    // read.
    const bool taken = store_.settings.forceRecursiveOnTheFly || rc.onTheFly || (!onTheFly.null && onTheFly.value);
    if (!taken) return com::S_OK;

    auto definition = std::make_unique<VirtualDefinition>();
    ado::Field start = rs.Fields("datestart"), end = rs.Fields("dateend"), expr = rs.Fields("expr");
    ado::Field type = rs.Fields("calctype"), p1 = rs.Fields("calcparam1"), p2 = rs.Fields("calcparam2");
    AdoFieldNullableDate(&start, definition->datestart, true, -1.0);
    AdoFieldNullableDate(&end, definition->dateend, true, -1.0);
    std::string text;
    AdoFieldString(&expr, text, true);
    NullableLong calctype = NullLong(), param1 = NullLong(), param2 = NullLong();
    AdoFieldNullableLong(&type, calctype, true, 1);
    AdoFieldNullableLong(&p1, param1, true, -1);
    AdoFieldNullableLong(&p2, param2, true, -1);
    // A null calculation type is taken as type 1.
    const int32_t kind = calctype.null ? 1 : calctype.value;

    // An open start is looked up as -1.0. That lies before any later change in the length history,
    // so LengthAt falls back to the first known length.
    const double at = definition->datestart.null ? -1.0 : definition->datestart.value;
    std::unique_ptr<tessor::CalculationEngine> engine =
        tessor::MakeCalculation({store_.context.storageConnection, store_.context.zones, kind,
                                 store_.context.schemaVersion, &SubEngineToStoreLog, &store_.context.log()});
    if (!engine) {
        store_.context.log().Failure("No calculation engine to compute virtual channel " +
                                     name({rc.rid, rc.logicalchan}));
        return com::E_POINTER;
    }
    engine->log_messages(1);
    tessor::VirtualSetup setup;
    setup.intervalLength = LengthAt(rc.intervalLengths, at);
    setup.rid = rc.rid;
    setup.aid = rc.aid;
    setup.cid = rc.cid;
    // Daylight saving is asked about only for a positive zone number and with a zone cache at
    // hand; otherwise it counts as off.
    setup.dst = rc.timeZone > 0 && store_.context.zones && store_.context.zones->DoesDST(rc.timeZone);
    setup.zone = rc.timeZone;
    // This comes before the option is copied, so that the engine gets the value as settle_settings
    // leaves it.
    store_.context.settle_settings();
    setup.calculateOption = store_.settings.calculateOption;
    setup.text = text;
    setup.param1 = param1;
    setup.param2 = param2;
    engine->define_virtual(setup);
    definition->engine = std::move(engine);
    // The definition enters the list only after its engine is made and defined. The later steps
    // call the engine without testing the pointer and rely on this.
    virtual_[{rc.rid, rc.logicalchan}].definitions.push_back(std::move(definition));
    return com::S_OK;
}

// Works out, for each definition of the channels in calculated_, the time it has to cover, and
// passes that range to its engine, which names the inputs and their dates. prepare uses it to
// plan; begin_window uses it again to narrow the same inputs to a window.
void FetchCalculations::contributor_ranges() {
    tessor::TimeZoneCache* zones = store_.context.zones;
    for (const Key& key : calculated_) {
        auto v = virtual_.find(key);
        auto found = channels_.find(key);
        if (v == virtual_.end() || found == channels_.end() || v->second.status < 0) continue;
        RequestedChannel& rc = found->second;
        for (auto& d : v->second.definitions) {
            VirtualDefinition& def = *d;
            for (const ResultChannel& result : rc.cutResults) {
                IntervalDaySet& set = result.secondSet ? second_ : main_;
                const DayEntry* row = set.get_day(result.row, false);
                if (!row || !TakesPart(row->state)) continue;
                double gmtStart = 0, gmtEnd = 0;
                // Zero stands for "not set" in these ranges. The span is the earliest start and
                // the latest end of the entries that take part, so entries of 10.0 to 10.5 and
                // 10.25 to 11.0 give 10.0 to 11.0.
                for (int32_t index : result.channels) {
                    const ChannelEntry* c = set.get_channel(result.row, index, false);
                    if (!c || !TakesPart(c->state) || c->gmtStart == 0 || c->gmtEnd == 0) continue;
                    if (gmtStart == 0 || c->gmtStart < gmtStart) gmtStart = c->gmtStart;
                    if (gmtEnd == 0 || c->gmtEnd > gmtEnd) gmtEnd = c->gmtEnd;
                }
                if (gmtStart == 0 || gmtEnd == 0) continue;
                const int32_t zone = row->timeZone.null ? -1 : row->timeZone.value;
                double localStart = gmtStart, localEnd = gmtEnd;
                int32_t startDst = 0, endDst = 0;
                // Definition dates are local, so the span is needed in local time too. Without a
                // positive zone, local time equals GMT; a row whose span cannot be converted is
                // left out.
                if (zone > 0 && (!zones || !zones->GmtToLocal(gmtStart, &localStart, &startDst, zone) ||
                                 !zones->GmtToLocal(gmtEnd, &localEnd, &endDst, zone, false, true)))
                    continue;
                bool converted = true;
                // Clips the span in local time and then brings the new bound back to GMT, so both
                // clocks stay in step. With no zone, a row from 10.0 to 12.0 and a definition
                // starting at 11.0 give 11.0 to 12.0. The flag becomes -1 because the one from the
                // earlier conversion belonged to the old bound.
                if (!def.datestart.null && def.datestart.value > localStart) {
                    localStart = def.datestart.value;
                    startDst = -1;
                    converted = zone <= 0 ? (gmtStart = localStart, true)
                                          : zones && zones->LocalToGmt(localStart, &gmtStart, -1, zone);
                }
                if (converted && !def.dateend.null && def.dateend.value < localEnd) {
                    localEnd = def.dateend.value;
                    endDst = -1;
                    converted = zone <= 0 ? (gmtEnd = localEnd, true)
                                          : zones && zones->LocalToGmt(localEnd, &gmtEnd, -1, zone, true);
                }
                // A definition date that cannot be converted ends this definition's pass over its
                // results; the range collected from earlier results stays.
                if (!converted) break;
                // The definition's range only ever widens, over all its results, and the local
                // bound moves with its GMT partner. This is why begin_window has to set the bounds
                // to zero first.
                if (def.gmtStart == 0 || gmtStart < def.gmtStart) {
                    def.gmtStart = gmtStart;
                    def.localStart = localStart;
                }
                if (def.gmtEnd == 0 || gmtEnd > def.gmtEnd) {
                    def.gmtEnd = gmtEnd;
                    def.localEnd = localEnd;
                }
                def.zone = zone;
                // After clipping, the span can be empty or reversed: a row from 10.0 to 12.0 with
                // a definition starting at 13.0 gives 13.0 to 12.0. Such a row asks for no inputs.
                if (!(gmtStart + kHalfSecond < gmtEnd)) continue;
                // The inputs are named once for each definition and then belong to contributors_.
                // Further results and later windows only change their dates.
                if (!def.inputsIdentified) {
                    const com::HRESULT hr =
                        def.engine->identify_aggregates(contributors_, def.request, false, zone);
                    def.inputsIdentified = true;
                    // A failure here stays with the definition and does not end the fetch; other
                    // definitions of the channel can still succeed.
                    if (hr < 0) def.status = hr;
                }
                if (def.status >= 0) {
                    const com::HRESULT hr = def.engine->update_agg_dates(def.request, false, gmtStart, gmtEnd,
                                                                         pending_, localStart, localEnd, startDst,
                                                                         endDst);
                    if (hr < 0) def.status = hr;
                }
            }
        }
    }
}

com::HRESULT FetchCalculations::plan_contributors() {
    store_.context.log().Trace("Finding contributor channels");
    // A request planned again (its range grew) is matched afresh.
    std::vector<ChannelRequest*> pending;
    // The list is taken over and left empty, which is what lets the loop in prepare come to an
    // end.
    pending.swap(pending_);
    std::set<ChannelRequest*> seen;
    size_t at = 0;
    while (at < pending.size()) {
        const bool local = pending[at]->inputsZones;
        FetchPlan plan;
        // Neighbouring requests with the same inputsZones value share one plan, because
        // setup_results takes that value for the plan as a whole. Values of true, true, false make
        // two plans.
        for (; at < pending.size() && pending[at]->inputsZones == local; ++at) {
            ChannelRequest* r = pending[at];
            // A request may be in the list several times, as its dates are updated once for each
            // result. It is planned only at its first place.
            if (!seen.insert(r).second) continue;
            r->matchedChannels.clear();
            AddChannelRequest(plan, *r);
        }
        const com::HRESULT hr =
            store_.planner.setup_results(local, plan, &main_, &second_, channels_, &calculated_, &links_, &accounts_);
        if (hr < 0) return hr;
    }
    return com::S_OK;
}

// Draws a graph from each virtual channel to the channels its inputs matched, then fails every
// channel that lies on a loop. A channel that merely uses one of these is not failed here;
// aggregate passes the failure on to it through its input.
void FetchCalculations::find_cycles() {
    std::map<Key, std::set<Key>> uses;
    for (const auto& [key, v] : virtual_)
        for (const auto& def : v.definitions)
            for (const ChannelRequest* r : def->request.inputs)
                if (r)
                    for (const MatchedChannel& m : r->matchedChannels)
                        if (m.channel) uses[key].insert({m.channel->rid, m.channel->logicalchan});
    // Depth first; a channel met again on the path closes a cycle.
    std::map<Key, int> state;  // 1 on the path, 2 done
    std::vector<Key> path;
    std::function<void(const Key&)> visit = [&](const Key& key) {
        state[key] = 1;
        path.push_back(key);
        // A channel without inputs gets an empty set here. Adding to a std::map leaves references
        // and iterators valid, so this loop and the outer loop over uses go on undisturbed while
        // the recursion adds keys.
        for (const Key& next : uses[key]) {
            // If 1.1 uses 1.2 and 1.2 uses 1.1, the path holds both when 1.1 is met again. The
            // chain reads "1.1 -> 1.2 -> 1.1", and each of the two is failed with it. Channels on
            // the path before the loop's first member are left alone.
            if (state[next] == 1) {
                auto from = std::find(path.begin(), path.end(), next);
                std::string chain;
                for (auto it = from; it != path.end(); ++it) chain += name(*it) + " -> ";
                chain += name(next);
                for (auto it = from; it != path.end(); ++it) {
                    auto found = channels_.find(*it);
                    if (found != channels_.end())
                        fail(virtual_[*it], found->second, tessor::DBO_E_EXPR_RECURSIVE,
                             "its inputs lead back to it (" + chain + ")");
                }
            } else if (state[next] == 0) {
                visit(next);
            }
        }
        path.pop_back();
        state[key] = 2;
    };
    for (const auto& [key, targets] : uses)
        if (state[key] == 0) visit(key);
}

// Loads the channels that are ready into the engines of the requests that want them. A request
// moves from state 1, waiting, to 2, days prepared, to 3, all inputs loaded; calculate_channels
// acts only on inputs in state 3.
void FetchCalculations::aggregate() {
    store_.context.log().Trace("Aggregating data");
    // A waiting request prepares its days once, before its first channel.
    auto prepare = [](ChannelRequest* r) {
        if (r->state != 1) return true;
        const com::HRESULT hr = r->subEngine->prepare_days();
        if (hr < 0) {
            r->result = hr;
            return false;
        }
        r->state = 2;
        return true;
    };
    for (ChannelRequest* r : requests_) {
        if (r->result < 0 || (r->state != 1 && r->state != 2) || !r->subEngine) continue;
        std::set<const RequestedChannel*> taken;
        bool all = true;
        for (MatchedChannel& m : r->matchedChannels) {
            // The set keeps a channel matched twice by one request from being loaded twice in this
            // pass, and the loaded flag does the same across batches.
            if (!m.channel || !taken.insert(m.channel).second || m.loaded) continue;
            RequestedChannel& rc = *m.channel;
            const auto v = virtual_.find({rc.rid, rc.logicalchan});
            // A failed virtual channel fails the request that reads it, and so in turn the
            // calculation this request feeds.
            if (v != virtual_.end() && v->second.status < 0) {
                r->result = MaxOrNegative(r->result, v->second.status);
                break;
            }
            // Rows that were read are not enough for a virtual channel: its arrays hold results
            // only after it is computed. Until then the request stays incomplete, but its other
            // channels are still loaded now.
            const bool computedLater = v != virtual_.end() && !v->second.definitions.empty() && !v->second.computed;
            if (rc.state != kFetchRead || computedLater) {
                all = false;
                continue;
            }
            if (!prepare(r)) break;
            // The inputs of a calculation are planned into the second set;
            // a channel that also has main-set rows is taken once.
            tessor::InputPlan second, main;
            second.request = main.request = r;
            // The plans get the request's own range only when inputsZones is off; otherwise start
            // and end stay unset.
            if (!r->inputsZones) {
                second.start.Set(r->start);
                second.end.Set(r->end);
                main.start = second.start;
                main.end = second.end;
            }
            for (const ResultChannel& result : rc.cutResults)
                (result.secondSet ? second : main).groups.push_back({result.row, result.channels, true});
            tessor::InputPlan& plan = second.groups.empty() ? main : second;
            DaySetInputs days(second.groups.empty() ? main_ : second_);
            const com::HRESULT hr = r->subEngine->load_input_days(plan, days, store_.settings.dayLoad, &store_);
            if (hr < 0) {
                r->result = hr;
                break;
            }
            m.loaded = true;
            const auto match = rc.matchedRequests.find(r);
            if (match != rc.matchedRequests.end()) match->second.completed = 1;
        }
        // The call to prepare matters for a request that matched no channel: the loop never ran
        // for it, so its days are prepared here before it counts as complete.
        if (r->result >= 0 && all && prepare(r)) r->state = 3;
    }
}

// Calculates each virtual channel whose inputs are complete and copies the results into its
// arrays. True means that at least one channel became available, so requests that waited for it
// deserve another call of aggregate.
bool FetchCalculations::calculate_channels() {
    store_.context.log().Trace("Calculating virtual channels");
    bool any = false;
    for (auto& [key, rc] : channels_) {
        // A batch that read the channel's own rows may have ended before the
        // batch that read its last input: the end of a batch frees only
        // second-set arrays, which hold no virtual channel still to calculate
        // (an input of another calculation waits for that one).
        if (rc.state < kFetchRead) continue;
        const auto found = virtual_.find(key);
        if (found == virtual_.end()) continue;
        VirtualChannel& v = found->second;
        if (v.computed || v.status < 0 || v.definitions.empty()) continue;
        bool allDone = true;
        for (auto& d : v.definitions) {
            VirtualDefinition& def = *d;
            // A definition outside the fetched range has nothing to calculate.
            if (def.status < 0 || def.done || !def.inputsIdentified || !def.inWindow) continue;
            bool ready = true;
            com::HRESULT failed = com::S_OK;
            // A failed input outweighs one that is still missing: the definition is failed at
            // once, without waiting for the rest to be read.
            for (const ChannelRequest* r : def.request.inputs) {
                if (!r) continue;
                if (r->result < 0) failed = MaxOrNegative(failed, r->result);
                else if (r->state != 3) ready = false;
            }
            if (failed < 0) {
                def.status = MaxOrNegative(def.status, failed);
                continue;
            }
            if (!ready) {
                allDone = false;
                continue;
            }
            const int locale = def.zone > 0 ? def.zone : 0;
            const com::HRESULT hr = def.engine->calculate(def.localStart, def.localEnd, locale, &def.request);
            // Set on failure as well, so that a definition is never calculated twice when the
            // channel has to wait for its other definitions.
            def.done = true;
            if (hr < 0) {
                def.status = hr;
            } else if (store_.settings.storeProfileResults && def.engine->calc_type() == tessor::DBO_CALC_PROFILE) {
                // A baseline's days and their reference days are kept when asked.
                const com::HRESULT stored =
                    store_.writer.store_profile_results(*def.engine->profile_results(), key.first, key.second);
                if (stored < 0) def.status = stored;
            }
            ReleaseFinishedEngines(def.request.inputs);
        }
        // Copying waits until no definition of the channel is still short of inputs, so readers
        // see either all its periods or none.
        if (!allDone) continue;
        store_.context.log().Trace("Copying calculation results into virtual channel memory arrays");
        bool good = false;
        com::HRESULT failure = com::S_OK;
        for (auto& d : v.definitions) {
            VirtualDefinition& def = *d;
            if (!def.inputsIdentified || !def.inWindow) continue;
            if (def.status >= 0) def.status = copy_results(def, rc);
            if (def.status >= 0) good = true;
            else failure = MaxOrNegative(failure, def.status);
        }
        store_.context.log().Trace("Finished copying calculation results into virtual channel memory arrays");
        // One good definition is enough for the channel. If one fails with E_FAIL and another
        // succeeds, the channel gets kVirtualCalculated; it is failed only when none succeeded.
        if (good) {
            v.status = MaxOrNegative(v.status, kVirtualCalculated);
        } else if (failure < 0) {
            fail(v, rc, failure, "its calculation failed");
        }
        // This also covers a channel with no definition in the window. It has nothing to copy, but
        // it must count as computed, or the requests that read it would wait for ever.
        if (v.status >= 0) {
            v.computed = true;
            any = true;
        }
        // The engines are no longer needed once the results are copied, unless a walk will set
        // them on its next window.
        if (!keepEngines_)
            for (auto& d : v.definitions) d->engine.reset();
    }
    return any;
}

// Moves the engine's results into the arrays of the channel's day entries, limited to the
// definition's own dates. The combined results are filled only after the cut ones succeeded.
com::HRESULT FetchCalculations::copy_results(VirtualDefinition& def, RequestedChannel& rc) {
    tessor::TimeZoneCache* zones = store_.context.zones;
    auto copy = [&](const std::vector<ResultChannel>& results) -> com::HRESULT {
        for (const ResultChannel& result : results) {
            IntervalDaySet& set = result.secondSet ? second_ : main_;
            const DayEntry* row = set.get_day(result.row, false);
            if (!row || !TakesPart(row->state)) continue;
            DaySetInputs days(set);
            const int32_t zone = row->timeZone.null ? -1 : row->timeZone.value;
            // A null bound means open. The dates are converted for each row because rows can be in
            // different zones, and a date that cannot be converted fails the definition.
            NullableDouble start = NullDouble(), end = NullDouble();
            double gmt = 0;
            if (!def.datestart.null) {
                if (zone > 0 && (!zones || !zones->LocalToGmt(def.datestart.value, &gmt, -1, zone)))
                    return com::E_FAIL;
                start.Set(zone > 0 ? gmt : def.datestart.value);
            }
            if (!def.dateend.null) {
                if (zone > 0 && (!zones || !zones->LocalToGmt(def.dateend.value, &gmt, -1, zone, true)))
                    return com::E_FAIL;
                end.Set(zone > 0 ? gmt : def.dateend.value);
            }
            for (int32_t index : result.channels) {
                const ChannelEntry* c = set.get_channel(result.row, index, false);
                // Entries without a value array have no place for results and are passed over.
                if (!c || !TakesPart(c->state) || c->values.empty()) continue;
                tessor::ChannelMove move;
                move.store = true;
                move.overwrite = true;
                move.accumulate = !c->uom.null && tk_unit_kind(c->uom.value) == 1;
                const com::HRESULT hr = def.engine->load_channel_day(days, 0, result.row, index, start, end, move,
                                                                      &store_);
                if (hr < 0) return hr;
            }
        }
        return com::S_OK;
    };
    com::HRESULT hr = copy(rc.cutResults);
    if (hr >= 0) hr = copy(rc.combinedResults);
    return hr;
}

// Repeats because calculations can build on each other. If B reads A, the first pass calculates A,
// the second loads A into B's engine and calculates B, and the third finds nothing new and ends
// the loop. The result is S_OK even if channels failed; finish reports those.
com::HRESULT FetchCalculations::after_batch() {
    return RunAtLocation(10028, [&] {
        do {
            RunAtLocation(10027, [&] { aggregate(); });
        } while (calculate_channels());
        return com::S_OK;
    });
}

com::HRESULT FetchCalculations::restart_input(ChannelRequest& r) {
    // The engine takes the window's range in the calculation's clock, as matching gave it the whole.
    double start = 0, end = 0;
    int locale = 0;
    if (!CalculationRange(r, store_.context.zones, &start, &end, &locale)) return com::E_FAIL;
    if (!r.subEngine) return com::E_POINTER;
    const com::HRESULT hr = r.subEngine->set_calc_range(start, end, locale);
    // Back to waiting, so that aggregate prepares the engine's days again for the new range.
    if (hr >= 0) r.state = 1;
    return hr;
}

// Needs a completed prepare, since it reuses the definitions, engines and inputs made there. A
// channel's negative status is not cleared, so one that failed in an earlier window stays failed.
com::HRESULT FetchCalculations::begin_window() {
    for (auto& [key, v] : virtual_) {
        v.computed = false;
        for (auto& d : v.definitions) {
            // All ranges start from zero, which means unset. Old bounds would otherwise survive,
            // as contributor_ranges only widens them.
            d->gmtStart = d->gmtEnd = d->localStart = d->localEnd = 0;
            d->done = false;
            for (ChannelRequest* r : d->request.inputs)
                if (r) r->start = r->end = 0;
        }
        calculated_.insert(key);
    }
    contributor_ranges();
    // The inputs were planned over the whole range: nothing is planned again.
    calculated_.clear();
    pending_.clear();
    // With a window from 20.0 to 21.0 and a definition that ended at 15.0, the clipped range runs
    // from 20.0 to 15.0, so the definition sits this window out. One that no row touched keeps two
    // zeros and does too.
    for (auto& [key, v] : virtual_)
        for (auto& d : v.definitions) d->inWindow = d->gmtStart + kHalfSecond < d->gmtEnd;
    for (ChannelRequest* r : requests_) {
        for (MatchedChannel& m : r->matchedChannels) m.loaded = false;
        if (r->result < 0) continue;
        if (r->start == 0 && r->end == 0) {
            r->state = 0;  // no definition in the window asks for it
            continue;
        }
        const com::HRESULT hr = restart_input(*r);
        if (hr < 0) return hr;
    }
    for (auto& [key, rc] : channels_)
        for (auto& [r, match] : rc.matchedRequests) match.completed = 0;
    return com::S_OK;
}

// A definition that could have run, in a channel that was never computed, means that some input
// never arrived, so the channel is failed here. Definitions outside the window or already failed
// do not count as runnable.
com::HRESULT FetchCalculations::finish() {
    com::HRESULT result = com::S_OK;
    for (auto& [key, v] : virtual_) {
        bool runnable = false;
        for (const auto& d : v.definitions)
            runnable = runnable || (d->inputsIdentified && d->inWindow && d->status >= 0);
        const auto found = channels_.find(key);
        if (runnable && !v.computed && v.status >= 0 && found != channels_.end())
            fail(v, found->second, com::E_FAIL, "its inputs were not all read");
        if (v.status < 0) result = MaxOrNegative(result, v.status);
    }
    return result;
}

}  // namespace intervals
