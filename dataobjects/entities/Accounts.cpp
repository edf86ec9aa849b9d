// The departures of accounts from the templates: rows read through the join
// with their customer and written through table Account (AccountCursor), and
// the account's children.
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Dictionary.h"
#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/AccountsCursor.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/Rates.gen.h"
#include "dataobjects/entities/RealTimePrices.gen.h"
#include "dataobjects/entities/Remittances.gen.h"
#include "dataobjects/entities/RowStatements.h"
#include "storage/slresults.h"

namespace tessor {

namespace {

// The columns every database has; the later ones only from the version the
// record gives each. custid of the customer follows them all.
constexpr unsigned short kEveryVersion = AccountRecordColumns::kEveryVersion;
constexpr unsigned short kCustid = AccountRecordColumns::kCount;
constexpr unsigned short kCid = AccountRecordColumns::cid;  // of the account select

SL_CONNECT* MainConnection(const DboLink& link) { return link.session ? link.session->GetConnection(0) : nullptr; }

// The aids of the accounts whose text key is the value (within the customer
// unless it is -1), asked with the value bound.
bool AidsOfKey(const DboLink& link, const std::string& acctid, std::int32_t customer, std::vector<std::int32_t>* aids) {
    std::unique_ptr<AccountTable> table = OpenTableRecord<AccountTable>(link, 0);
    if (!table) return false;
    for (int ok = ApplySelection(*table, AccountIdsByKey(acctid, customer)) && table->can_get(); ok;
         ok = table->next()) {
        std::int32_t aid = 0;
        if (!table->is_null(AccountRecordColumns::aid) && table->get(AccountRecordColumns::aid, SL_C_SLONG, &aid))
            aids->push_back(aid);
    }
    return true;
}

std::unique_ptr<TableCursorBase> OpenAccounts(const DboLink& link, const std::string& statement, int mode,
                                              bool* found) {
    *found = false;
    SL_CONNECT* connection = MainConnection(link);
    std::unique_ptr<AccountRecord> select = OpenAccountSelect(connection, statement, mode);
    if (!select) return nullptr;
    *found = select->can_get() != 0;
    return std::make_unique<AccountCursor>(std::move(select), connection);
}

}  // namespace

std::unique_ptr<TableCursorBase> Account::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() != -1) return OpenAccounts(*this, AccountStatementByUid(Uid()), mode, found);
    if (Id().Type() != vtString) return nullptr;
    const std::string acctid = Id().ToString();
    // Where the server is across a network, one round trip: the key goes
    // into the join's text when nothing in it can be read otherwise.
    if (sl_sends_selects_together(MainConnection(*this)))
        if (const std::optional<std::string> literal = PlainTextLiteral(acctid))
            return OpenAccounts(*this, AccountStatementByKeyLiteral(*literal, ParentKey()), mode, found);
    std::vector<std::int32_t> aids;
    if (!AidsOfKey(*this, acctid, ParentKey(), &aids)) return nullptr;
    return OpenAccounts(*this, AccountStatementByIds(aids), mode, found);
}

HRESULT Account::Transfer(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    auto* record = static_cast<AccountRecord*>(table);  // the select of every account cursor
    if (!save) {
        MoveColumns(table, columns_, kEveryVersion, false);
        if (const HRESULT hr = TransferNewerColumns(record, columns_, kEveryVersion, false, WhereMissing::Empty);
            com::Failed(hr))
            return hr;
        LoadColumn(table, table->get_colindex("custid"), &columns_[kCustid]);
        SetUid(VariantToLong(columns_[AccountRecordColumns::aid], -1));
        SetLoaded(true);
        DboRecord::put_ID(columns_[AccountRecordColumns::acctid]);
        const std::int32_t aid = Uid();
        walk_ = WalkOf(cursor);
        if (addresses_) addresses_->SetParentKey(aid);
        for (auto* c : {static_cast<DboCollection*>(entityCycles_), static_cast<DboCollection*>(entityStreams_),
                        static_cast<DboCollection*>(entityEvents_), static_cast<DboCollection*>(meteredReads_),
                        static_cast<DboCollection*>(rateAssignments_)})
            if (c) c->SetParentKey(aid);
        // An iterator loads one object row after row: these follow it too.
        if (remittances_) remittances_->SetAccount(aid);
        if (rtpContracts_) rtpContracts_->SetAccount(aid);
        if (channels_) channels_->SetSelection(aid, -1, false, -1.0, -1.0);
        if (allChannels_) allChannels_->SetSelection(aid, -1, true, -1.0, -1.0);
        if (recorders_) {
            recorders_->SetAccountID(aid);
            recorders_->SetWalk(walk_);
        }
        return com::S_OK;
    }
    columns_[AccountRecordColumns::aid] = Variant(Uid());
    columns_[AccountRecordColumns::acctid] = Id();
    for (unsigned short i = 0; i < kEveryVersion; ++i)
        if (i != AccountRecordColumns::title && !SaveColumn(table, i, columns_[i]))  // title: kept as the row has it
            return DBO_E_NOTUPDATED;
    return TransferNewerColumns(record, columns_, kEveryVersion, true, WhereMissing::Keep);
}

HRESULT Account::get_CustomerID(Variant* out) { return GetField(columns_[kCustid], out); }

HRESULT Account::get_Cycle(const Variant& v_date, ICycle** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    return SetLastResult(*this, CycleAtDate(v_date, out, [this](IEntityCycles** c) { return get_EntityCycles(c); }));
}

HRESULT Account::get_MeteredReadsByDate(const Variant& cycperenddate, IMeteredReads** out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    const double date = VariantToDate(cycperenddate, -1.0);
    if (date == -1.0) return SetLastResult(*this, DBO_E_FAIL);
    com::IDispatch* d = nullptr;
    return HandOut(
        GetChild(&meteredReads_, &d, [this, date](MeteredReads& c) { c.SetRecorderDate(Uid(), date); }, true), d,
        out);
}

// The first and last data dates of the active channels of the account's
// recorders, from its current UID (no row needs to be loaded); locale -99
// converts them from GMT to each recorder's local time. Both outputs are
// written once rows were read: -1.0 each when none could be.
HRESULT Account::FetchIntervalRange(double* pdtstart, double* pdtend, std::int32_t locale) {
    if (!pdtstart || !pdtend) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (locale != 0 && locale != -99) return SetLastResult(*this, DBO_E_UNIMP);
    const ChannelAccess a = AccessChannels(*this);
    if (!a.Valid()) return SetLastResult(*this, DBO_E_FAIL);
    bool found = false;
    std::unique_ptr<DictionaryTable> rows =
        DictionaryRowsByIds(0, &found, a.id, a.Cache(*this, kRoleChannelTable), a.main, *a.dictionary, Uid(), -1,
                            false);
    if (!rows) return SetLastResult(*this, DBO_E_FAIL);
    if (!found) return SetLastResult(*this, DBO_E_NORECORD);
    const std::int32_t recorderColumn = a.Column(kRoleChannelRecorder);
    double start = -1.0, end = -1.0;
    bool any = false;
    for (bool more = rows->can_get() != 0; more; more = rows->next() != 0) {
        const ChannelDataDates dates = ReadChannelDataDates(*rows, a);
        if (dates.failed) return SetLastResult(*this, DBO_E_FAIL);
        std::int32_t recorder = -1;
        if (!dates.first || !dates.last || recorderColumn < 0 ||
            rows->is_null(static_cast<unsigned short>(recorderColumn)) ||
            !rows->get(static_cast<unsigned short>(recorderColumn), SL_C_SLONG, &recorder))
            continue;
        double first = *dates.first, last = *dates.last;
        if (locale == -99) {
            first = DaylightSavingsGmtToLocal(a.main, recorder, first);
            last = DaylightSavingsGmtToLocal(a.main, recorder, last);
            // Without the recorder's zone there is no local time: not a date of -1.0.
            if (first == -1.0 || last == -1.0) return SetLastResult(*this, DBO_E_FAIL);
        }
        if (!any || first < start) start = first;
        if (!any || last > end) end = last;
        any = true;
    }
    *pdtstart = start;
    *pdtend = end;
    return SetLastResult(*this, any ? com::S_OK : DBO_E_NOTSET);
}

// The account's id in the ID database: its own id when the dictionary keeps
// no external ids, else the value the dictionary's account table holds for it.
HRESULT Account::get_ExternalID(Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    // Without a dictionary there is no answer: a failure, never an untouched success.
    DataDictionary* dictionary = engine->GetDataDictionary();
    if (!dictionary || !dictionary->Valid()) return SetLastResult(*this, DBO_E_NOTSET);
    const DictionaryLayout& layout = dictionary->Layout();
    if (layout.mapTable == 0) return GetField(Variant(Uid()), out);
    const DictionaryTableDescription* description = layout.Table(kRoleSixthTable);
    const DictionaryColumn* key = layout.Column(kRoleSixthTable, kRoleSixthKey);
    const std::int32_t valueColumn = layout.Role(kRoleSixthValue);
    const DictionaryColumn* value = layout.Column(kRoleSixthTable, kRoleSixthValue);
    SL_CONNECT* idConnection = session ? session->GetConnection(1) : nullptr;
    if (!description || !key || !value || valueColumn < 0 || !idConnection) return SetLastResult(*this, DBO_E_FAIL);
    DictionaryTable table(idConnection, nullptr, *description, 0);
    if (!table.Open(0) || !TableFindWhere(table, (key->name + " = ?").c_str(), {Uid()}) || !table.can_get())
        return SetLastResult(*this, DBO_E_FAIL);
    const unsigned short c = static_cast<unsigned short>(valueColumn);
    Variant id;
    if (value->cType == SL_C_ULONG || value->cType == SL_C_SLONG) {
        std::int32_t n = 0;
        if (!table.get(c, SL_C_SLONG, &n)) return SetLastResult(*this, DBO_E_FAIL);
        id = Variant(n);
    } else if (value->cType == SL_C_CHAR) {
        if (!table.get(c, SL_C_VARIANT, &id)) return SetLastResult(*this, DBO_E_FAIL);
    } else {
        return SetLastResult(*this, DBO_E_UNIMP);
    }
    return GetField(id, out);
}

std::unique_ptr<TableCursorBase> Accounts::OpenCursor(int mode, bool* found) {
    *found = false;
    AccountsFilter f = filter_;
    f.customer = ParentKey();
    if (f.premise == -1 && f.group != -1) ExpandGroupsForSelection(*this, f.group, true);
    const std::string statement = AccountsStatement(f);
    auto own = [this, statement, mode](bool* any) { return OpenAccounts(*this, statement, mode, any); };
    // Only a customer's own accounts belong to a walk.
    if (f.customer == -1 || f.premise != -1 || f.group != -1 || f.billSoloMode != -1 || f.groupTag != -1)
        return own(found);
    if (!walk_) return WithWalk(std::make_shared<TreeWalk>("a.cid = " + std::to_string(f.customer)), own(found));
    const std::shared_ptr<TreeWalk> walk = walk_;
    auto shared = [this, walk](unsigned short* parentColumn) {
        bool any = false;
        *parentColumn = kCid;
        return OpenAccounts(*this, std::string(kAccountSelect) + " where " + walk->scope + " order by a.cid, a.acctid",
                            0, &any);
    };
    return OpenInWalk(walk, walk->accounts, f.customer, mode, own, shared, found);
}

namespace {

// A new assignment of the account in effect on the date, narrowed by
// `narrow` (false: DBO_E_BADVALUE); a date that is none finds no row
// (DBO_E_FAIL).
template <class Narrow>
HRESULT AssignmentInEffect(Account& account, const Variant& date, IRateAssignment** out, Narrow narrow) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!account.engine) return DBO_E_NOTSET;
    if (!account.Loaded()) return SetLastResult(account, DBO_E_NOTSET);
    return ItemByWholeKey<RateAssignment>(account, out, [&](RateAssignment& a) {
        return a.SetAccountDate(account.Uid(), VariantToDate(date, -1.0)) && narrow(a);
    });
}

}  // namespace

HRESULT Account::get_RateAssignment(const Variant& v_date, IRateAssignment** out) {
    return AssignmentInEffect(*this, v_date, out, [](RateAssignment&) { return true; });
}

HRESULT Account::get_RateAssignmentByServiceType(const Variant& v_date, const Variant& v_serv, IRateAssignment** out) {
    return AssignmentInEffect(*this, v_date, out, [&](RateAssignment& a) {
        std::optional<std::string> type = VariantToString(v_serv);
        return type && a.SetServiceType(std::move(*type));
    });
}

HRESULT Account::get_RateAssignmentByAccountService(const Variant& v_date, IRateAssignment** out) {
    return AssignmentInEffect(*this, v_date, out, [](RateAssignment& a) { return a.SetAccountServiceMode(); });
}

}  // namespace tessor
