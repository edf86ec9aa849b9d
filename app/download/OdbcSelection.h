#pragma once
// The customer selection of the ODBC download wizard: the rules joined into
// one statement over Customers, the counts the tree step shows, and which
// matching customers are taken under the limit. No Qt.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/download/OdbcConnection.h"
#include "app/download/OdbcRules.h"

namespace odbcdl {

// The rules step's selection settings.
struct SelectionSettings {
    int32_t FilterMethod = 0;  // 0 all rules, else any
    bool FilterLimit = false;
    int32_t FilterLimitValue = 10;
    int32_t FilterLimitMethod = 0;  // 0 random, 1-5 the orders of LimitMethodNames
};

// The entries of the limit-method list; their positions are the method numbers.
const std::vector<std::string>& LimitMethodNames();

// The counting form (CountOnly) or the listing form of the selection.
BoundSql CustomerSQL(const std::vector<clsODBCRule>& rules, const SelectionSettings& s, bool countOnly);

// The matching count as the tree step shows it: "250 (10 shown)" under a
// smaller limit, else the count alone.
std::string MatchingText(int64_t matching, const SelectionSettings& s);

// The two counts, or the message that keeps the wizard on the rules step
// (empty when the counts are good).
struct CustomerCounts {
    int64_t total = 0;
    int64_t matching = 0;
    std::string message;
};
// Errors of the statements (a rule's value, the database) reach the caller.
CustomerCounts CountCustomers(OdbcConnection& conn, const std::vector<clsODBCRule>& rules,
                              const SelectionSettings& s);

// The matching customers taken: all without the limit; else the first ones of
// the listing's order, or for method 0 a draw without repetition from one
// read of the list by the wizard's generator (seeded once).
std::vector<int32_t> TakeCustomers(OdbcConnection& conn, const std::vector<clsODBCRule>& rules,
                                   const SelectionSettings& s, std::mt19937& random);

}  // namespace odbcdl
