#pragma once
// The demographic rules of the ODBC download wizard: one condition on a
// Customers column each, its operation phrases by kind of field, and the
// stored form in section ODBCRules. No Qt.
//
// A condition goes to the database as a bound statement: the column spelled
// as the driver's catalogue lists it and quoted, the value a parameter. Its
// text form, with the value written in as the database's dialect would take
// it, is only shown (debug mode).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/download/OdbcConnection.h"
#include "platform/oleaut/Variant.h"

namespace odbcdl {

enum class FieldKind { Lookup, Boolean, Numeric, Date, Text, Other };
FieldKind KindOf(const clsODBCField& field);

// The phrases a kind offers, each with its operation code, in code order.
std::vector<std::pair<std::string, int32_t>> OperationsFor(const clsODBCField& field);

// A condition or a whole statement: the bound form, its parameters, and the
// text with the values written in.
struct BoundSql {
    std::string sql;
    std::vector<Variant> params;
    std::string text;
};

// The value of a new rule on the field.
Variant DefaultComparisonValue(const clsODBCField& field);

class clsODBCRule {
public:
    Variant ComparisonValue = Variant(std::string());
    int16_t ControlIndex = 0;
    int32_t Operation = 0;
    int32_t SQLQueryMode = 0;  // 0 ANSI-89 ("#" around dates), 1 ANSI-92, 2 Oracle

    const std::optional<clsODBCField>& ODBCField() const { return field_; }
    // Operation 0 and the field's default value.
    void SetODBCField(const clsODBCField& field);
    // The rule's condition; error 50000 without a field, 13 for a value the
    // field's kind cannot take. Empty for an unknown operation.
    BoundSql SQLComparison() const;
    // The value as the settings store keeps it (dates in ISO 8601).
    std::string StoredValue() const;

private:
    std::optional<clsODBCField> field_;
};

// One stored rule as the store lists it: its value name and text.
struct StoredRule {
    std::string name;
    std::string value;
};

// The rules of the stored values, in the numeric order of their names
// ("Item2" before "Item10"); with none, one rule on the first catalogue entry.
// False with the description when a rule names a field the catalogue lacks or
// an operation that is no number; the rules read before it stay in `rules`.
bool ReadRules(const std::vector<StoredRule>& stored, const FieldCatalogue& catalogue, int32_t sqlQueryMode,
               std::vector<clsODBCRule>& rules, std::string& error);
// The stored texts of the rules, in order: field ID, operation, value.
std::vector<std::string> RuleTexts(const std::vector<clsODBCRule>& rules);

// The settings store's section ODBCRules.
std::vector<StoredRule> LoadStoredRules();
bool SaveRules(const std::vector<clsODBCRule>& rules);

}  // namespace odbcdl
