/*
 * Builds the statement over Customers from the wizard's rules, runs it to count the matches, and
 * reads the matching IDs to pick those within the limit. CustomerSQL stands behind both the count
 * and the listing, so the two apply the same WHERE. A BoundSql carries sql with its params for the
 * database, and text built in step with it. The statement decides the order; the cut to the limit
 * is made in TakeCustomers after reading.
 */
#include "app/download/OdbcSelection.h"

#include <algorithm>
#include <numeric>

namespace odbcdl {

const std::vector<std::string>& LimitMethodNames() {
    static const std::vector<std::string> names = {"random",          "earliest start date", "latest start date",
                                                   "earliest end date", "latest end date",     "longest date range"};
    return names;
}

BoundSql CustomerSQL(const std::vector<clsODBCRule>& rules, const SelectionSettings& s, bool countOnly) {
    BoundSql q;
    q.sql = countOnly ? "SELECT Count(ID) AS CustomerCount FROM Customers" : "SELECT ID FROM Customers";
    q.text = q.sql;
    if (!rules.empty()) {
        // Both joiners are five characters long.
        const std::string joiner = s.FilterMethod == 0 ? " AND " : "  OR ";
        std::string sql, text;
        for (size_t i = 0; i < rules.size(); ++i) {
            // The params are appended in the order the rules enter sql; changing one order without
            // the other would pair values with the wrong rule.
            const BoundSql c = rules[i].SQLComparison();
            if (i > 0) {
                sql += joiner;
                text += joiner;
            }
            sql += c.sql;
            text += c.text;
            q.params.insert(q.params.end(), c.params.begin(), c.params.end());
        }
        // Two rules A and B give " WHERE (A AND B)" for FilterMethod 0 and " WHERE (A  OR B)" for
        // any other number.
        q.sql += " WHERE (" + sql + ")";
        q.text += " WHERE (" + text + ")";
    }
    if (countOnly || !s.FilterLimit) return q;
    static const char* const orders[] = {"",
                                         " ORDER BY MinDate",
                                         " ORDER BY MinDate DESC",
                                         " ORDER BY MaxDate",
                                         " ORDER BY MaxDate DESC",
                                         " ORDER BY (MaxDate-MinDate) DESC"};
    // Method 0 adds an empty order, and a number outside 0 to 5 leaves the listing unordered
    // instead of indexing past the table.
    if (s.FilterLimitMethod >= 0 && s.FilterLimitMethod <= 5) {
        q.sql += orders[s.FilterLimitMethod];
        q.text += orders[s.FilterLimitMethod];
    }
    return q;
}

std::string MatchingText(int64_t matching, const SelectionSettings& s) {
    std::string text = std::to_string(matching);
    // A limit equal to the count hides nobody, so 10 matching under a limit of 10 reads "10".
    if (s.FilterLimit && s.FilterLimitValue < matching) text += " (" + std::to_string(s.FilterLimitValue) + " shown)";
    return text;
}

CustomerCounts CountCustomers(OdbcConnection& conn, const std::vector<clsODBCRule>& rules,
                              const SelectionSettings& s) {
    CustomerCounts counts;
    counts.total = conn.OpenQuery("SELECT Count(ID) AS CustomerCount FROM Customers").Field("CustomerCount").ToInt64();
    // An empty table ends here, before the rules' own statement is run.
    if (counts.total == 0) {
        counts.message = "The Demographic table contains no data!";
        return counts;
    }
    const BoundSql q = CustomerSQL(rules, s, true);
    counts.matching = conn.OpenQuery(q.sql, q.params).Field("CustomerCount").ToInt64();
    if (counts.matching == 0) counts.message = "No records were found which meet the criteria";
    return counts;
}

std::vector<int32_t> TakeCustomers(OdbcConnection& conn, const std::vector<clsODBCRule>& rules,
                                   const SelectionSettings& s, std::mt19937& random) {
    const BoundSql q = CustomerSQL(rules, s, false);
    std::vector<int32_t> ids;
    for (dao::Recordset rs = conn.OpenQuery(q.sql, q.params); !rs.IsEOF(); rs.MoveNext())
        ids.push_back(rs.Field(0).ToInt32());
    if (!s.FilterLimit) return ids;
    // A negative limit is raised to 0 before the cast, which would otherwise make it huge; 3 IDs
    // under a limit of 10 give k = 3.
    const size_t k = std::min(ids.size(), static_cast<size_t>(std::max(s.FilterLimitValue, 0)));
    if (s.FilterLimitMethod != 0) {
        ids.resize(k);
        return ids;
    }
    // The first k places of a partial shuffle: k distinct customers.
    for (size_t i = 0; i < k; ++i) {
        // The range includes i itself, so a customer may stay in place and all those not yet drawn
        // are equally likely.
        std::uniform_int_distribution<size_t> pick(i, ids.size() - 1);
        std::swap(ids[i], ids[pick(random)]);
    }
    ids.resize(k);
    return ids;
}

}  // namespace odbcdl
