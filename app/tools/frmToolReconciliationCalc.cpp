/*
 * Scales component loads so that they add up to the system load at their sample times. Reconcile
 * works in two passes: the first computes the new values of every component, and the residual when
 * asked for, from unchanged data; the second writes them to copies or to the components themselves
 * and gathers messages. Profiles are matched by time rather than by sample index.
 */
#include "app/tools/frmToolReconciliationCalc.h"

#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "platform/oleaut/OleDate.h"

namespace reconcile {

Outcome Reconcile(const std::vector<clsLoadshapeRef>& components, const clsLoadshape& system, const Options& o) {
    Outcome out;
    const long n = static_cast<long>(components.size());
    // Each profile is read at its own sample for a time, so the rates may differ;
    // the residual takes the finest rate, from the first component that has it.
    int32_t finestRate = 0;
    for (const auto& c : components)
        if (finestRate == 0 || c->SampleRate() < finestRate) finestRate = c->SampleRate();

    // The values every sum reads, taken before anything changes; inactive
    // samples count with their values there.
    auto sumAt = [&](double t, long& count) {
        // count tells a true zero sum from no data: it ends at 0 when a value is missing without
        // zeroMissing, or when every value is missing.
        double sum = 0;
        count = 0;
        for (const auto& s : components) {
            const double x = s->Data(s->SampleNum(t, false), DemandFlag::Demand, true);
            if (x == MISSING_VALUE) {
                if (o.zeroMissing) continue;
                count = 0;
                return 0.0;
            }
            sum += x;
            ++count;
        }
        return sum;
    };

    struct Result {
        clsLoadshapeRef target;
        std::vector<double> values;  // demand; MISSING_VALUE where the sample is not written
        std::vector<char> write;
    };
    // With loads 30 and 70 against 110, writing the first result of 33 at once would make the
    // second component's sum 103 instead of 100.
    std::vector<Result> results;
    std::vector<double> residual;
    long residualOf = -1;

    long i = 0;
    for (const auto& c : components) {
        ++i;
        modMain::ProgressText("Updating profile " + std::to_string(i) + " of " + std::to_string(n));
        modMain::ProgressValue(static_cast<float>(static_cast<double>(i) / static_cast<double>(n) * 100));
        const int32_t np = c->NumPoints(true, true);
        Result r;
        r.values.assign(static_cast<size_t>(np), MISSING_VALUE);
        r.write.assign(static_cast<size_t>(np), 0);
        const bool makeResidual = o.saveResidual && residualOf < 0 && c->SampleRate() == finestRate;
        if (makeResidual) {
            residualOf = i - 1;
            // The copy gives the starting values; the loop then overwrites the points where the
            // component has a value.
            c->CopyYVectorOut(residual, DemandFlag::Demand, true);
        }
        for (int32_t j = 1; j <= np; ++j) {
            const double v = c->Data(j, DemandFlag::Demand, false);
            // A sample that reads as missing here is left unwritten and keeps what it had.
            if (v == MISSING_VALUE) continue;
            const double t = c->SampleTime(j);
            long count = 0;
            const double sum = sumAt(t, count);
            double nv, rv;
            if (count == 0) {
                nv = rv = MISSING_VALUE;
            } else if (sum == 0) {
                // No share can be formed from a zero sum, so the point is set to 0 instead of
                // being divided.
                nv = rv = 0;
            } else {
                double s = system.Data(system.SampleNum(t, false), DemandFlag::Demand, false);
                if (s == MISSING_VALUE && o.zeroMissing) s = 0;
                if (s == MISSING_VALUE) {
                    nv = rv = MISSING_VALUE;
                } else {
                    rv = s - sum;
                    // Spreads the difference by share: with v = 30, sum = 100 and s = 110, rv is
                    // 10 and the new value is 30 + 0.3 * 10 = 33.
                    nv = v + v / sum * rv;
                }
            }
            r.values[static_cast<size_t>(j - 1)] = nv;
            r.write[static_cast<size_t>(j - 1)] = 1;
            if (makeResidual) residual[static_cast<size_t>(j - 1)] = rv;
        }
        r.target = c;
        results.push_back(std::move(r));
    }

    // Commit: copies in new-profile mode, else the components themselves.
    i = 0;
    for (auto& r : results) {
        ++i;
        const clsLoadshapeRef source = r.target;
        if (o.newProfiles) {
            r.target = modLoadshape::CopyProfile(*source, false, false);
            r.target->Key = source->Key;
        }
        for (size_t j = 0; j < r.values.size(); ++j) {
            if (!r.write[j]) continue;
            int32_t k = static_cast<int32_t>(j + 1);
            r.target->Data(k, DemandFlag::Demand, true, r.values[j]);
        }
        r.target->ModificationDate = oledate::Now();
        tools::AddKeyed(out.components, r.target);
        if (o.missingDataAlert && !r.values.empty()) {
            // PercentMissing is compared as a fraction, so 50 becomes 0.5, and exactly half
            // missing raises no message.
            if (r.target->PercentMissing() > o.missingDataPercent / 100.0)
                out.errors += modLoadshape::ProfileLabel(*r.target, false) + " -- Greater than " +
                              std::to_string(o.missingDataPercent) + "% missing data.\r\n";
        }
        // i has been raised at the top of the loop, so i - 1 is the 0-based index kept in
        // residualOf. The copy of that component supplies the profile, and its titles and demand
        // are replaced.
        if (static_cast<long>(i - 1) == residualOf) {
            out.residual = modLoadshape::CopyProfile(*source, false, false);
            out.residual->Title1 = "Residual";
            out.residual->Title2.clear();
            out.residual->Title3.clear();
            out.residual->Title4.clear();
            out.residual->CopyYVectorIn(residual, DemandFlag::Demand, true);
        }
    }
    return out;
}

}  // namespace reconcile
