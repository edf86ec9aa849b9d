#pragma once
// Small building blocks of the store's SQL texts and date ranges: text
// appended to a query, quoted texts, dates compared within half a second,
// and sets of date ranges whose bounds may be open.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Nullable.h"

namespace ado {
class Connection;
}

namespace intervals {

// Formats with the toolkit formatter and appends.
void StringAppendPrintfUnchecked(std::string& text, const char* format, ...);
template <typename... A>
void StringAppendPrintf(std::string& text, const char* format, A... args) {
    static_assert((tk::kFormatArg<A> && ...), "formatter arguments: 32-bit integers, doubles, pointers or tk::Time64");
    StringAppendPrintfUnchecked(text, format, tk::Pass(args)...);
}

// Appends the text, every single quote doubled, so that it reads back as
// itself between quotes.
void AppendSqlQuoted(std::string& sql, std::string_view text);

// -1 when a is more than half a second before b, 1 when more than half a
// second after, else 0.
int CompareDates(double a, double b);

// Null when either is null (an open bound stays open), else the smaller or larger.
NullableDate NullableDateMin(const NullableDate& a, const NullableDate& b);
NullableDate NullableDateMax(const NullableDate& a, const NullableDate& b);

// Two nullable values: null before any value, values ascending (-1, 0, 1).
template <class N>
int CompareNullable(const N& a, const N& b) {
    if (a.null || b.null) return a.null == b.null ? 0 : (a.null ? -1 : 1);
    return a.value < b.value ? -1 : (b.value < a.value ? 1 : 0);
}

// Ordered by start, a null (open) start first.
struct NullableDateLess {
    bool operator()(const NullableDate& a, const NullableDate& b) const {
        if (a.null || b.null) return a.null && !b.null;
        return a.value < b.value;
    }
};

// Date ranges that never overlap nor come within half a second of each other;
// a null start is open toward the past, a null end toward the future.
class DateRangeSet {
public:
    using Map = std::map<NullableDate, NullableDate, NullableDateLess>;

    void add(NullableDate start, NullableDate end);
    void remove(NullableDate start, NullableDate end);
    static void unite(DateRangeSet& set, const DateRangeSet& other);
    static void subtract(DateRangeSet& set, const DateRangeSet& other);
    static void clip(DateRangeSet& set, NullableDate start, NullableDate end);
    static void clip_copy(const DateRangeSet& set, DateRangeSet& target, NullableDate start, NullableDate end);
    static void intersect(const DateRangeSet& set, const DateRangeSet& other, DateRangeSet& target);
    static void span(const DateRangeSet& set, NullableDate& start, NullableDate& end);

    const Map& ranges() const { return ranges_; }
    bool empty() const { return ranges_.empty(); }
    size_t size() const { return ranges_.size(); }

private:
    Map ranges_;
};

// "yyyy-mm-dd hh:mm:ss" of a date, for messages; "(invalid date)" when it is none.
std::string IsoDateText(double date);

// The format with the hours, minutes and seconds of the local clock, for the
// timing lines of a trace.
std::string TraceClock(const char* format);

// The version of DB_VERSION's row `id`, or -1 when there is no such single value.
int32_t GetDbVersion(ado::Connection* connection, int32_t id);

// Whether the connection is to SQLite; false where it cannot say.
bool IsSqliteConnection(ado::Connection* connection);

}  // namespace intervals
