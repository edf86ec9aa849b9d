/*
 * Copies lists of curtailment events and seasons into new objects, and compares two lists entry by
 * entry, in order, stopping at the first difference. The event and season functions first turn the
 * variant list into typed pointers, which leaves out entries of another type; the date comparison
 * reads the collections directly. The season file path lives in the program's calendar state, so
 * setting it here changes it for whatever else reads it there.
 */
#include "app/curtailment/CalendarLists.h"

#include <vector>

#include "app/core/AppCalendar.h"
#include "app/core/clsCurtailment.h"
#include "app/model/clsSeason.h"
#include "app/model/modSeason.h"

namespace curtailment {

namespace {
// A null list gives an empty vector, so the event and season comparisons treat null and empty as
// equal. The pointers share the list's own objects: changing one changes the list's entry.
template <class T>
std::vector<std::shared_ptr<T>> Items(const Collection* list) {
    std::vector<std::shared_ptr<T>> out;
    if (!list) return out;
    for (const auto& entry : *list)
        if (auto item = entry.value.As<T>()) out.push_back(item);
    return out;
}
}  // namespace

std::string SeasonFile() {
    const std::string& path = appCalendar().SeasonFile;
    return path.empty() ? modSeason::DefaultSeasonFile() : path;
}
// An empty path brings the default back, since SeasonFile takes empty as unset.
void SetSeasonFile(const std::string& Path) { appCalendar().SeasonFile = Path; }

CollectionRef CopyCurtailments(const Collection& Events) {
    auto copy = std::make_shared<Collection>();
    for (const auto& e : Items<clsCurtailment>(&Events)) {
        auto c = std::make_shared<clsCurtailment>();
        c->CurtailmentDate(e->CurtailmentDate());
        c->StartTime(e->StartTime());
        c->EndTime(e->EndTime());
        c->Comment = e->Comment;
        copy->Add(Variant(c));
    }
    return copy;
}

CollectionRef CopySeasons(const Collection& Seasons) {
    auto copy = std::make_shared<Collection>();
    for (const auto& s : Items<clsSeason>(&Seasons)) {
        // The stored limits as they are (an end of 28 February before a start
        // on the 29th stays), with no year.
        auto c = std::make_shared<clsSeason>(*s);
        c->Year(0);
        copy->Add(Variant(c));
    }
    return copy;
}

bool SameCurtailments(const Collection* a, const Collection* b) {
    const auto x = Items<clsCurtailment>(a), y = Items<clsCurtailment>(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (x[i]->CurtailmentDate() != y[i]->CurtailmentDate() || x[i]->StartTime() != y[i]->StartTime() ||
            x[i]->EndTime() != y[i]->EndTime() || x[i]->Comment != y[i]->Comment)
            return false;
    }
    return true;
}

bool SameSeasons(const Collection* a, const Collection* b) {
    const auto x = Items<clsSeason>(a), y = Items<clsSeason>(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        const clsSeason& s = *x[i];
        const clsSeason& t = *y[i];
        if (s.Name() != t.Name() || s.SeasonType() != t.SeasonType() || s.Visible() != t.Visible()) return false;
        // The limits are compared with both years at 0, so the year itself does not count as a
        // difference. Both years are read before either is changed, which restores them correctly
        // even when the two lists share an object, and they go back before the return below.
        const int16_t ys = s.Year(), yt = t.Year();
        x[i]->Year(0);
        y[i]->Year(0);
        const bool limits = s.StartDate() == t.StartDate() && s.EndDate() == t.EndDate();
        x[i]->Year(ys);
        y[i]->Year(yt);
        if (!limits) return false;
        for (int day = 0; day < 2; ++day)
            for (int hour = 0; hour < 24; ++hour)
                if (s.TOUPeriod(hour, day) != t.TOUPeriod(hour, day)) return false;
    }
    return true;
}

bool SameDates(const Collection* a, const Collection* b) {
    const long n = a ? a->Count() : 0, m = b ? b->Count() : 0;
    if (n != m) return false;
    for (long i = 1; i <= n; ++i)
        if (a->Item(i).ToDouble() != b->Item(i).ToDouble()) return false;
    return true;
}

}  // namespace curtailment
