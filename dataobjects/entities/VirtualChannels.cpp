// The virtual channel classes' departures: a row found by its key triple
// (recorder, channel, start date) and the group columns left as they are.
#include <cstdint>
#include <memory>
#include <utility>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"
#include "dataobjects/entities/VirtualChannels.gen.h"

namespace tessor {

namespace {

// Every column takes part in a transfer, is_group and groupid included, with no split by schema
// version.
constexpr unsigned short kVirtualColumns = VirtualChannelRecordColumns::kCount;

}  // namespace

// Stores all three parts before judging them, so the members change even when the result is false.
// With recorder 7, channel 2 and no usable date, rid_ and channel_ become 7 and 2, start_ becomes
// -1.0 and the key is refused.
bool VirtualChannel::SetWholeKey(const Variant& rid, const Variant& channel, const Variant& dateStart) {
    rid_ = VariantToLong(rid, -1);
    channel_ = static_cast<std::int16_t>(VariantToLong(channel, -1));
    start_ = VariantToDate(dateStart, -1.0);
    return rid_ != -1 && channel_ != -1 && start_ != -1.0;
}

// is_group and groupid go back as they were read, so a save keeps them.
HRESULT VirtualChannel::Transfer(TableCursorBase* cursor, bool save) {
    // The key members are not copied into the columns here, so a save writes the key the columns
    // already hold.
    const HRESULT hr = TransferPlainColumns(cursor, Columns(), kVirtualColumns, save);
    if (save || com::Failed(hr)) return hr;
    // The uid is the recorder id alone, which channels of one recorder share; the full triple
    // identifies the row.
    SetUid(VariantToLong(Columns()[VirtualChannelRecordColumns::rid], -1));
    using C = VirtualChannelRecordColumns;
    // Brings the key members in line with the row just read, whichever way the cursor reached it.
    SetWholeKey(Columns()[C::rid], Columns()[C::channel], Columns()[C::datestart]);
    SetLoaded(true);
    return com::S_OK;
}

// The null pointer check comes first, then the link check. A linked object answers that the
// property is not implemented and leaves out untouched, though the column itself still travels
// through Transfer.
HRESULT VirtualChannel::get_IsGroup(Variant* out) {
    if (!out) return com::E_POINTER;
    return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET;
}
// The given value is ignored, so the column keeps what was read.
HRESULT VirtualChannel::put_IsGroup(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }
HRESULT VirtualChannel::get_GroupID(Variant* out) {
    if (!out) return com::E_POINTER;
    return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET;
}
HRESULT VirtualChannel::put_GroupID(const Variant&) { return Linked() ? DBO_E_UNIMP : DBO_E_NOTSET; }

// Recorder and channel alone leave the start date open, and this lookup is not implemented. The
// out pointer is cleared before the link check, so a caller gets null with either error.
HRESULT VirtualChannels::get_ItemByWholeKey(const Variant&, const Variant&, IVirtualChannel** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    return SetLastResult(*this, DBO_E_UNIMP);
}

// The working lookup, by all three parts. The lambda sets them on the item and reports through
// SetWholeKey whether each part was usable.
HRESULT VirtualChannels::get_ItemByRidChanSdate(const Variant& rid, const Variant& channel, const Variant& dateStart,
                                                IVirtualChannel** out) {
    return ItemByWholeKey<VirtualChannel>(
        *this, out, [&](VirtualChannel& item) { return item.SetWholeKey(rid, channel, dateStart); });
}

}  // namespace tessor
