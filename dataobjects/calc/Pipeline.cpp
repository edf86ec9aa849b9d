// The calculation pipeline: the inputs a run needs, the range each must
// cover, the store's fetch or planning, then the type's calculation.
#include <cmath>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/calc/Pipeline.h"
#include "dataobjects/core/Exception.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "platform/oleaut/RuntimeError.h"
#include "toolkit/expr/tk_expr.h"

namespace tessor {

namespace {

// Owns the toolkit's expression set for one scope. Creation can fail, so users test the handle
// first. A copy would destroy the same set twice.
struct ExprSetHolder {
    TK_EXPRSET set = tk_expr_create(64, 0);
    ~ExprSetHolder() {
        if (set) tk_expr_destroy(set);
    }
};

}  // namespace

// Builds one channel request per input the calculation needs. The list owns the requests, and
// request.inputs holds plain pointers to the same objects in the same order, so the list must
// outlive the data request.
HRESULT CalculateDaysEngine::identify_aggregates(RequestList& requests, DataRequest& request, bool zoneLocal,
                                                 int zone) {
    trace("Entering identify_aggregates");
    HRESULT result = com::S_OK;
    auto insert = [&](const std::string& spec, int mode, bool aggregate) {
        auto r = std::make_unique<intervals::ChannelRequest>();
        r->defaultRid = default_rid;
        r->defaultAid = default_aid;
        r->defaultCid = default_cid;
        r->mode = mode;
        r->SetSpec(spec);
        r->defaultIntervalLength = default_interval_length;
        // Lengths of 0 or below become -1, which add_input reads as not forced.
        r->forcedIntervalLength = force_interval_length > 0 ? force_interval_length : -1;
        r->timeZone = zone;
        r->inputsZones = zoneLocal;
        r->defaultDaylight = does_dst_;
        r->calculateOption = option(0) != 0;
        // An aggregate's request points back to this engine and is marked as not owning it,
        // because the engine belongs to the caller and outlives the request.
        if (aggregate) {
            r->subEngine = this;
            r->ownsSubEngine = false;
        }
        request.inputs.push_back(r.get());
        requests.push_back(std::move(r));
    };
    const int n = get_num_lines();
    if (calc_type_ == DBO_CALC_AGG) {
        insert(aggregate_spec_, channel_specifier_mode, true);
    } else if (calc_type_ == DBO_CALC_COMPARISON) {
        // Each member of a group becomes a request of its own, written from its second and third
        // numbers: 12 and 3 give the specifier 12.3, with mode 1 whatever the engine's specifier
        // mode is.
        for (const auto& [key, members] : comparison_.groups)
            for (const auto& m : members) {
                std::string spec;
                StringPrintf(spec, "%d.%d", m[1], m[2]);
                insert(spec, 1, false);
            }
    } else if (calc_type_ == DBO_CALC_EXPR || calc_type_ == DBO_CALC_PROFILE) {
        ExprSetHolder holder;
        if (!holder.set) return com::S_OK;
        // The lines are put into an expression set so that the toolkit's parser finds the inputs.
        // The loop stops at the first line that is refused, and no requests are then made.
        for (int i = 0; i < n && result >= 0; ++i) {
            std::string name = calc_type_ == DBO_CALC_EXPR ? get_expression_name(i) : std::string();
            // Lines without a name, which includes every profile line, get one from their index,
            // so that they stay distinct in the set.
            if (name.empty()) StringPrintf(name, "#####EXPR_LINE%d#####", i);
            std::string text;
            // A profile specifier of type 0 is put in quotes before it is parsed, while other
            // types go in as expression text.
            if (calc_type_ == DBO_CALC_EXPR)
                text = get_expression_body(i);
            else
                text = profile_input_types_[static_cast<std::size_t>(i)] != 0
                           ? profile_specs_[static_cast<std::size_t>(i)]
                           : "\"" + profile_specs_[static_cast<std::size_t>(i)] + "\"";
            result = ExprLineResult(*this, tk_expr_set(holder.set, name.c_str(), text.c_str(), -1), get_label(i));
        }
        if (result >= 0) {
            // Requests follow the inputs the set reports, not the lines, so their number need not
            // match the line count.
            const int inputs = tk_expr_input_count(holder.set);
            for (int j = 0; j < inputs; ++j) {
                const char* name = tk_expr_get_name(holder.set, 1, j);
                insert(name ? name : "", channel_specifier_mode, false);
            }
        }
    }
    trace("Leaving identify_aggregates");
    return result;
}

// Widens the range of each request to what this calculation type has to read, and lists those that
// grew. A range is never narrowed, and a start or end of 0 counts as not set yet. The dates are
// local when each input keeps its own zone, and GMT otherwise.
HRESULT CalculateDaysEngine::update_agg_dates(DataRequest& request, bool zoneLocal, double gmtStart, double gmtEnd,
                                              std::vector<intervals::ChannelRequest*>& changed, double localStart,
                                              double localEnd, int startMarker, int endMarker) {
    trace("Entering update_agg_dates");
    const double baseStart = zoneLocal ? localStart : gmtStart, baseEnd = zoneLocal ? localEnd : gmtEnd;
    double S = 0, E = 0;
    if (calc_type_ == DBO_CALC_AGG) {
        S = baseStart;
        E = baseEnd;
    } else if (calc_type_ == DBO_CALC_EXPR) {
        // The day before the first: the look-back of the history operator.
        S = std::floor(baseStart - 1 + HALF_SECOND);
        E = baseEnd;
    } else if (calc_type_ == DBO_CALC_PROFILE) {
        const HRESULT hr = profile_input_range(request, zoneLocal, localStart, localEnd, S, E);
        if (hr < 0) {
            trace("Leaving update_agg_dates (failed)");
            return hr;
        }
    }
    for (intervals::ChannelRequest* r : request.inputs) {
        if (!r) continue;
        // One flag for both ends, so a request that grew at its start and its end is listed once.
        bool grew = false;
        if (r->start == 0 || S < r->start) {
            r->start = S;
            r->startDst = startMarker;
            grew = true;
        }
        if (r->end == 0 || E > r->end) {
            r->end = E;
            r->endDst = endMarker;
            grew = true;
        }
        if (grew) changed.push_back(r);
    }
    trace("Leaving update_agg_dates");
    return com::S_OK;
}

// Computes the result days from inputs that have already been fetched. The range is set first, and
// a failure there ends the run before either calculation starts. A comparison does not belong
// here, since full_calculate sends it to calculate_comparison.
HRESULT CalculateDaysEngine::calculate(double dtstart, double dtend, int locale_, DataRequest* request) {
    try {
        if (calc_type_ == DBO_CALC_AGG) return com::S_OK;
        const HRESULT hr = set_calc_range(dtstart, dtend, locale_, request);
        if (hr < 0) return hr;
        switch (calc_type_) {
        case DBO_CALC_EXPR: return calculate_expr(false, request);
        case DBO_CALC_PROFILE: return calculate_profile(request);
        case DBO_CALC_COMPARISON: return com::E_FAIL;
        default: return DBO_E_CALC_TYPE;
        }
    } catch (ZQ_EXCEPTION& e) {
        e.PushLocation(10063);
        throw;
    } catch (const RuntimeError& error) {
        // A value that does not convert keeps its error number as the run's code.
        ZQ_EXCEPTION e(10063);
        e.SetCode(static_cast<int>(error.Number()));
        throw e;
    } catch (...) {
        throw ZQ_EXCEPTION(10063);
    }
}

// Runs the expression calculation in its validating mode, without setting a range. Only -99 and
// values from 0 up are accepted as locale. A real zone also settles daylight saving here, while 0
// and -99 leave it as it is.
HRESULT CalculateDaysEngine::validate_expr(int locale_, DataRequest* request) {
    if (locale_ != -99 && locale_ < 0) return DBO_E_LOCALE;
    locale = locale_;
    if (locale_ > 0) does_dst_ = time_zones_ && time_zones_->DoesDST(locale_) ? 1 : 0;
    return calculate_expr(true, request);
}

// The range is just today, because the run needs some dates to fill its requests; no channel data
// is fetched for them.
HRESULT CalculateDaysEngine::validate_expressions(CalculationStore* store, int locale_) {
    const double today = std::floor(tk_now_local());
    return full_calculate(store, today, today + 1, locale_, true);
}

// Runs a calculation from start to end: find the inputs, give them their ranges, let the store
// fetch them, then calculate. When validating, the store only checks the requests and the
// expressions are tried instead. The order is fixed, as each step works on the requests left by
// the one before.
HRESULT CalculateDaysEngine::full_calculate(CalculationStore* store, double dtstart, double dtend,
                                            int locale_, bool validate) {
    trace("Entering full_calculate");
    // At -99 this run's inputs decide daylight saving: what an earlier run
    // settled (at 0, in a zone, over other inputs) is no expectation of this
    // one's; the client's own setting is.
    if (locale_ == -99) does_dst_ = put_does_dst_;
    if (calc_type_ == DBO_CALC_COMPARISON) {
        if (!validate) {
            const HRESULT hr = calculate_comparison(store, dtstart, dtend, locale_);
            if (hr < 0) return hr;
        }
    } else if (calc_type_ >= DBO_CALC_AGG && calc_type_ <= DBO_CALC_PROFILE) {
        if (!store) return com::E_POINTER;
        // Declared before the data request, whose inputs point into this list, so the requests are
        // destroyed last.
        RequestList requests;
        DataRequest request;
        const bool zoneLocal = locale_ == -99;
        const int zone = locale_ > 0 ? locale_ : -1;
        double gmtStart = 0, gmtEnd = 0;
        // A zone turns the local dates into GMT, and 0 takes them as GMT already. At -99 there is
        // no single GMT range, so both stay 0 and update_agg_dates uses the local dates. Other
        // negative values are refused.
        if (locale_ > 0) {
            if (!time_zones_ || !time_zones_->LocalToGmt(dtstart, &gmtStart, -1, locale_) ||
                !time_zones_->LocalToGmt(dtend, &gmtEnd, -1, locale_, true))
                return DBO_E_LOCALE;
        } else if (locale_ == 0) {
            gmtStart = dtstart;
            gmtEnd = dtend;
        } else if (locale_ != -99) {
            return DBO_E_LOCALE;
        }
        HRESULT hr = identify_aggregates(requests, request, zoneLocal, zone);
        if (hr < 0) return hr;
        std::vector<intervals::ChannelRequest*> changed;
        hr = update_agg_dates(request, zoneLocal, gmtStart, gmtEnd, changed, dtstart, dtend, -1, -1);
        if (hr < 0) return hr;
        std::vector<intervals::ChannelRequest*> list;
        for (auto& r : requests) list.push_back(r.get());
        // What the store read stays until the run's calculation is done.
        std::unique_ptr<FetchedRequests> kept;
        if (!validate) {
            hr = store->fetch_requests(list, kept);
            if (hr < 0) return hr;
            // The fetch can succeed as a whole while single requests fail. A channel or recorder
            // that was not found does not stop the run, but any other failure becomes its result.
            for (intervals::ChannelRequest* r : list)
                if (r->result < 0 && r->result != DBO_E_CHAN_NOT_FOUND && r->result != DBO_E_RECID_NOT_FOUND)
                    return r->result;
            if (calc_type_ != DBO_CALC_AGG) {
                hr = calculate(dtstart, dtend, locale_, &request);
                if (hr < 0) return hr;
            }
        } else {
            hr = store->check_requests(zoneLocal, list, kept);
            if (hr < 0) return hr;
            hr = validate_expr(locale_, &request);
            if (hr < 0) return hr;
        }
    }
    trace("Leaving full_calculate");
    return com::S_OK;
}

}  // namespace tessor
