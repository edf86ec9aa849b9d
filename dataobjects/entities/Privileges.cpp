// The privilege classes' departures: the fixed list of grantable rights, and
// a cursor that runs either over that list or over a user's granted rights.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "dataobjects/core/Session.h"
#include "dataobjects/entities/Privileges.gen.h"

namespace tessor {

namespace {

// The values get_AppliesTo hands out; kAll marks a right that is not tied to one of the other
// three.
constexpr std::int32_t kAll = -1, kZentra = 1, kKorva = 2, kVmt = 3;

// One grantable right. The code is what the user's rights are stored by and what becomes a
// Privilege's UID; the name serves as both name and description.
struct PrivilegeRow {
    std::int32_t code;
    const char* name;
    std::int32_t appliesTo;
};

// In the order the whole list enumerates.
constexpr PrivilegeRow kPrivileges[] = {
    {1, "Administrator", kAll},
    {2, "Administer Users", kAll},
    {20, "Execute Import Jobs", kAll},
    {30, "Execute Export Jobs", kAll},
    {40, "Execute Validation Jobs", kZentra},
    {41, "Execute Estimation Jobs", kAll},
    {42, "Calculate Virtual Channel", kAll},
    {50, "Edit Customer Entities", kAll},
    {51, "Edit Rate Structures", kKorva},
    {52, "Assign Rates to Customers", kKorva},
    {53, "Edit Billing Cycles", kAll},
    {54, "Edit Revenue Code Definitions", kKorva},
    {55, "Edit Product Definitions", kKorva},
    {56, "Edit Vendor Entities", kKorva},
    {57, "Edit Prices", kKorva},
    {58, "Edit Mappings", kKorva},
    {59, "Edit A/R Account Totals", kKorva},
    {60, "Edit Load Data", kAll},
    {61, "Edit Administrative Data", kAll},
    {62, "Edit Data", kAll},
    {63, "Create/Delete Entity Groups", kZentra},
    {64, "Edit Group Members", kZentra},
    {70, "View Load Data", kAll},
    {71, "View Customer Entities", kAll},
    {72, "View Rate Structures", kKorva},
    {74, "View Billing Cycles", kAll},
    {75, "View Revenue Code Definitions", kKorva},
    {76, "View Product Definitions", kKorva},
    {77, "View Vendor Entities", kKorva},
    {78, "View Administrative Data", kAll},
    {80, "Schedule Jobs", kAll},
    {81, "View Jobs", kAll},
    {90, "Configure Import Parameters", kAll},
    {100, "Configure Export Parameters", kAll},
    {110, "Configure Validation Rules", kZentra},
    {120, "Validation Warning - Verify Good", kZentra},
    {121, "Validation Warning - Revalidate", kZentra},
    {122, "Validation Warning - Needs Estimation", kZentra},
    {123, "Edit Pulse Multipliers", kZentra},
    {124, "Resolve Events", kAll},
    // A validation-warning right like 120 to 122, named as they are.
    {125, "Validation Warning - Leave Failure", kZentra},
    {200, "Login to Energy Korva", kKorva},
    {201, "Login to Zentra", kZentra},
    {300, "Verify Bill with Failure Status", kKorva},
    {310, "Execute Bill Generation Jobs", kKorva},
    {320, "Review Generated Bills", kKorva},
    {330, "Print Bills", kKorva},
    {340, "Execute Bill Post Jobs", kKorva},
    {350, "Execute Cancel Posted Bill Jobs", kKorva},
    {360, "Process Remittances", kKorva},
    {370, "Edit Billing Data", kKorva},
    {400, "Delete Interval Data", kAll},
    {401, "Delete Data", kAll},
    {402, "Delete Entity Data", kAll},
    {403, "Delete Administrative Data", kAll},
    {501, "Usage Reports", kVmt},
    {502, "Assign VMT Admin Rights", kVmt},
    {503, "Create Curtailment Program", kVmt},
    {504, "Create Curtailment Contract", kVmt},
    {505, "Create Curtailment Event", kVmt},
    {506, "Edit Curtailment Event", kVmt},
    {507, "Create Virtual Contract", kVmt},
    {601, "Change Password", kVmt},
    {602, "Group Accounts\t", kVmt},
    {603, "Change Email", kVmt},
    {604, "Show Group Peak Demand", kVmt},
    {605, "Respond to Curtailment", kVmt},
    {606, "View Curtailment", kVmt},
    {700, "View All", kVmt},
    {701, "View Detailed Statistics", kVmt},
    {702, "View Comparison Statistics", kVmt},
    {703, "View Comparison Graph", kVmt},
    {704, "View Average Graph", kVmt},
    {705, "View Daily Graph", kVmt},
    {706, "View Load Duration", kVmt},
    {707, "View Usage History", kVmt},
    {708, "View Download", kVmt},
    {709, "View Export", kVmt},
    {710, "View Hourly Prices", kVmt},
    {711, "View Meter Reads", kVmt},
    {712, "View Bill Estimates", kVmt},
    {713, "View Preferences", kVmt},
    {714, "View Table", kVmt},
    {715, "View Real Time Pricing", kVmt},
    {716, "View Account Information", kVmt},
    {717, "View Account Alarms", kVmt},
    {800, "Edit Account Information", kVmt},
    {718, "View Power Factor Graph", kVmt},
    {719, "View Power Factor Stats", kVmt},
    {720, "View CPP Days Usage", kVmt},
    {721, "View CPP Super Peak Event Days", kVmt},
    {722, "View CPP Average Responsiveness", kVmt},
    {723, "View Bill Presentment", kVmt},
    {724, "View Historical Totals", kVmt},
    {725, "View Historical Profiles", kVmt},
    {726, "View Historical Export", kVmt},
    {727, "View Historical Preferences", kVmt},
    {728, "View Hours of Operation", kVmt},
    {801, "Edit Hours of Operation", kVmt},
    {729, "View Acct.Info Account Manager", kVmt},
    {802, "Edit Acct.Info Account Manager", kVmt},
    {803, "Edit Acct.Info Alarms", kVmt},
    {730, "View Acct.Info Site Contacts", kVmt},
    {804, "Edit Acct.Info Site Contacts", kVmt},
    {731, "View Normalized Mode", kVmt},
    {732, "View Rates/Contr.Params w/Eff.Dates", kVmt},
    {733, "View Detailed Comparison Rate", kVmt},
    {734, "View Advanced Rate Comparison", kVmt},
    {735, "Select Comparison Rate", kVmt},
    {805, "Edit Rates w/Eff.Dates", kVmt},
    {806, "Edit Rates/Contr.Params w/Eff.Dates", kVmt},
    {736, "Enable Weather Normalization", kVmt},
    {737, "View Weather Sensitivity", kVmt},
    {738, "View Meter Details", kVmt},
    {807, "Edit Normalization Factors With Date", kVmt},
};
// Catches a row lost or added by accident. Whoever changes the list on purpose must change this
// number too; get_Count and the enumeration follow the array by themselves.
static_assert(std::size(kPrivileges) == 115);

// A plain scan, because the list is not sorted by code: 800 stands between 717 and 718, so a
// binary search would miss entries. Returns null for a code not in the list, and callers must
// check for that.
const PrivilegeRow* FindPrivilege(std::int32_t code) {
    const auto* it = std::find_if(std::begin(kPrivileges), std::end(kPrivileges),
                                  [code](const PrivilegeRow& r) { return r.code == code; });
    return it == std::end(kPrivileges) ? nullptr : it;
}

// Over a user's granted rights (a query) or over a list of codes; read-only.
class PrivilegeCursor final : public TableCursorBase {
public:
    // Whether query_ is set decides, in every method below, which of the two sources answers.
    // Callers check the query for null first, since a null one would turn this into a cursor over
    // an empty list.
    explicit PrivilegeCursor(std::unique_ptr<SystemRightQuery> query) : query_(std::move(query)) {}
    explicit PrivilegeCursor(std::vector<std::int32_t> codes) : codes_(std::move(codes)) {}

    int first() override {
        if (query_) return query_->first();
        // An empty list has no first row; index_ is left alone and Code() gives -1.
        if (codes_.empty()) return 0;
        index_ = 0;
        return 1;
    }
    int last() override {
        if (query_) return query_->last();
        index_ = static_cast<std::int32_t>(codes_.size()) - 1;
        return index_ >= 0 ? 1 : 0;
    }
    int next() override {
        if (query_) return query_->next();
        // The index may go one past the last code but no further. With 115 codes, next from index
        // 114 moves to 115 and returns 0; eof() is then 1, and another next changes nothing.
        if (codes_.empty() || index_ >= Count()) return 0;
        ++index_;
        return index_ < Count() ? 1 : 0;
    }
    int previous() override {
        if (query_) return query_->previous();
        // At the first code the cursor stays where it is and reports no move. From one past the
        // end it steps back onto the last code.
        if (index_ <= 0) return 0;
        --index_;
        return 1;
    }
    // The query has no index of its own here, so its end is read from whether a row can be got.
    int eof() override { return query_ ? !query_->can_get() : index_ >= Count() ? 1 : 0; }
    int change() override { return 0; }
    int update() override { return 0; }
    int insert() override { return 0; }
    int del() override { return 0; }
    // Null when running over codes, as there is no table behind them. Privilege::Transfer
    // therefore reads through Code() and not through the table.
    SL_TABLE* table() override { return query_.get(); }

    // The current code; -1 when no row or index is current.
    std::int32_t Code() const {
        // The column pointer is tested as well as the row, so a query without a current row gives
        // -1 instead of being read.
        if (query_) return query_->can_get() && query_->rightid ? *query_->rightid : -1;
        return index_ >= 0 && index_ < Count() ? codes_[static_cast<size_t>(index_)] : -1;
    }

private:
    std::int32_t Count() const { return static_cast<std::int32_t>(codes_.size()); }

    std::unique_ptr<SystemRightQuery> query_;
    std::vector<std::int32_t> codes_;
    std::int32_t index_ = 0;
};

// The rights of a user, limited to right 1 and `limit` (-1: every right),
// opened on the first row; null when it does not open.
std::unique_ptr<SystemRightQuery> OpenRights(const DboLink& link, std::int32_t user, std::int32_t limit, int mode,
                                             bool* found) {
    *found = false;
    // Fails quietly with null at each step, leaving found false, so that callers have a single
    // thing to check.
    if (!link.session) return nullptr;
    SL_CONNECT* connection = link.session->GetConnection(0);
    if (!connection) return nullptr;
    auto query = std::make_unique<SystemRightQuery>(connection, user, limit);
    // Only the low two bits of the mode reach the query: a mode of 6 opens it with 2.
    if (!query->Open(static_cast<std::uint32_t>(mode & 3))) return nullptr;
    *found = query->all() != 0;
    // A user without matching rights still gets the open query, with found false. Null means it
    // could not be opened, and get_Count relies on that difference to tell no rights from a
    // failure.
    return query;
}

}  // namespace

// Without a parent user the right is looked up in the fixed list; with one it is looked up among
// that user's granted rights. Either way Transfer then takes the UID from the cursor's current
// code.
std::unique_ptr<TableCursorBase> Privilege::OpenCursor(int mode, bool* found) {
    *found = false;
    if (ParentKey() == -1) {
        *found = FindPrivilege(Uid()) != nullptr;
        // The cursor is made even for a code the list does not have; found is what tells the
        // caller so.
        return std::make_unique<PrivilegeCursor>(std::vector<std::int32_t>{Uid()});
    }
    // The user's rows among this right and right 1, by right id: an
    // administrator loads right 1 whatever code was asked for.
    std::unique_ptr<SystemRightQuery> query = OpenRights(*this, ParentKey(), Uid(), mode, found);
    // Asked for right 51, a user who holds 1 and 51 gets the row of 1 first, and one who holds
    // only 51 gets 51.
    if (!query) return nullptr;
    return std::make_unique<PrivilegeCursor>(std::move(query));
}

// Nothing to save; a load takes the current code as the UID.
HRESULT Privilege::Transfer(TableCursorBase* cursor, bool save) {
    // Answered before the cursor is looked at, so a save succeeds with whatever cursor it is
    // given.
    if (save) return com::S_OK;
    // The cast is to the cursor class itself because Code() works for both sources; a cursor of
    // another class is refused.
    const auto* rights = dynamic_cast<PrivilegeCursor*>(cursor);
    if (!rights) return DBO_E_FAIL;
    SetUid(rights->Code());
    // The column is set from the UID so that both show the same code, also for a list cursor,
    // which has no row to read it from.
    Columns()[SystemRightQueryColumns::rightid] = Variant(Uid());
    SetLoaded(true);
    return com::S_OK;
}

bool Privilege::SetKey(std::int32_t parentKey, const Variant& key) {
    return DboRecord::SetKey(parentKey, key);
}

// The name comes from the fixed list even when the right was loaded from a user's rows. A granted
// code the list does not have gives DBO_E_FAIL and leaves the output as it was. The two early
// returns do not go through SetLastResult.
HRESULT Privilege::get_Name(std::string* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    const PrivilegeRow* row = FindPrivilege(Uid());
    if (row) *out = row->name;
    return SetLastResult(*this, row ? com::S_OK : DBO_E_FAIL);
}

// The list has no separate description, so the name is given again, with the same results on
// failure.
HRESULT Privilege::get_Description(std::string* out) {
    return get_Name(out);
}

// Found like the name: code 40 gives 1 (kZentra), and code 1 gives -1 (kAll). An unknown code
// leaves the output untouched.
HRESULT Privilege::get_AppliesTo(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    const PrivilegeRow* row = FindPrivilege(Uid());
    if (row) *out = row->appliesTo;
    return SetLastResult(*this, row ? com::S_OK : DBO_E_FAIL);
}

std::unique_ptr<TableCursorBase> Privileges::OpenCursor(int mode, bool* found) {
    *found = false;
    // No user means every right there is. The codes are copied in the order of the list, which is
    // the order a caller enumerates them in.
    if (ParentKey() == -1) {
        std::vector<std::int32_t> codes;
        codes.reserve(std::size(kPrivileges));
        for (const PrivilegeRow& r : kPrivileges) codes.push_back(r.code);
        *found = true;
        return std::make_unique<PrivilegeCursor>(std::move(codes));
    }
    // The -1 asks for every right of the user, where a single Privilege passes its own code.
    std::unique_ptr<SystemRightQuery> query = OpenRights(*this, ParentKey(), -1, mode, found);
    if (!query) return nullptr;
    return std::make_unique<PrivilegeCursor>(std::move(query));
}

// Gives the number of rows OpenCursor would enumerate for the same parent: the size of the fixed
// list, or the user's granted rights counted one by one.
HRESULT Privileges::get_Count(std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (ParentKey() == -1) {
        *out = static_cast<std::int32_t>(std::size(kPrivileges));
        return SetLastResult(*this, com::S_OK);
    }
    // A query of its own is opened for counting, so a cursor already running over the collection
    // keeps its place.
    bool found = false;
    std::unique_ptr<SystemRightQuery> query = OpenRights(*this, ParentKey(), -1, 0, &found);
    if (!query) return SetLastResult(*this, DBO_E_FAIL);
    std::int32_t count = 0;
    // Starts at 0 when no row was found, so a user without rights counts 0 and still succeeds. The
    // count ends when next fails or no row can be got.
    for (int ok = found ? 1 : 0; ok && query->can_get(); ok = query->next()) ++count;
    *out = count;
    return SetLastResult(*this, com::S_OK);
}

}  // namespace tessor
