// The channels the interval days hand out (core/DayChannelsLink.h): the
// Channels collection over the days' selection, each channel's layout read
// through its interface. The maker is registered when the library loads.
#include <memory>
#include <vector>

#include "dataobjects/core/DayChannelsLink.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/Channels.gen.h"

namespace tessor {

namespace {

// Serves one day selection's channels, either as the live collection or as plain layout rows. Both
// routes go through a single Channels object, made on first use and kept until destruction, so a
// handed-out collection and ReadLayouts see the same selection. ReadLayouts walks that collection
// with its iterator and copies each channel's values through IChannel. The maker at the end is
// what the core layer calls to get an instance.
class SelectedChannels final : public DayChannels {
public:
    SelectedChannels(DataEngine* engine, const DayChannelSelection& selection)
        : engine_(engine), selection_(selection) {}
    ~SelectedChannels() override { ReleaseSlot(channels_); }

    com::HRESULT Collection(IChannels** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        // The overload below returns a counted IDispatch. Attach takes over that reference, and
        // Detach passes the IChannels one to the caller, so nothing is released by hand.
        com::IDispatch* d = nullptr;
        const com::HRESULT hr = Collection(&d);
        if (com::Failed(hr)) return hr;
        *out = com::Ptr<com::IDispatch>::Attach(d).As<IChannels>().Detach();
        return *out ? com::S_OK : DBO_E_NOTSET;
    }

    com::HRESULT Collection(com::IDispatch** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        // Noted before CreateChild fills the slot: the selection is applied only to a newly made
        // collection, and later calls hand out the same one unchanged.
        const bool made = channels_ == nullptr;
        const com::HRESULT hr = CreateChild<Channels>(engine_, &channels_, out);
        if (made && channels_)
            channels_->SetSelection(selection_.accountId, selection_.recorderKey, selection_.inactiveToo,
                                    selection_.startDay, selection_.endDay);
        return hr;
    }

    bool ReadLayouts(std::vector<DayChannelLayout>& out, bool* complete) override;

private:
    // Held as a plain pointer; the destructor releases only the collection.
    DataEngine* engine_;
    DayChannelSelection selection_;
    Channels* channels_ = nullptr;
};

// False when a member does not answer.
bool ReadLayout(IChannel& c, DayChannelLayout& row) {
    // One Variant is reused for each member. The chain stops at the first result other than S_OK,
    // leaving the later fields of the row unset, so the caller must drop a row that returns false.
    Variant v;
    bool ok = c.get_UID(&row.logicalChannel) == com::S_OK;
    if (ok && (ok = c.get_RecID(&v) == com::S_OK)) row.recorderId = VariantArgToLong(v);
    if (ok && (ok = c.get_PhysicalNumber(&v) == com::S_OK)) row.physicalChannel = VariantArgToLong(v);
    if (ok && (ok = c.get_UOM(&v) == com::S_OK)) row.uom = VariantArgToLong(v);
    if (ok && (ok = c.get_PulseMultiplier(&v) == com::S_OK)) row.pulseMultiplier = VariantArgToDouble(v);
    if (ok && (ok = c.get_PulseOffset(&v) == com::S_OK)) row.pulseOffset = VariantArgToDouble(v);
    if (ok && (ok = c.get_IntervalLength(&v) == com::S_OK)) row.intervalLength = VariantArgToLong(v);
    return ok;
}

// The return value tells whether the walk could start, and complete whether it reached the end
// without a failure. If the third of five channels fails, out holds two rows, the result is true
// and complete is false.
bool SelectedChannels::ReadLayouts(std::vector<DayChannelLayout>& out, bool* complete) {
    *complete = false;
    com::Ptr<IChannels> channels;
    if (Collection(channels.Put()) != com::S_OK || !channels) return false;
    // Walked once: a count first would read the channel list once more.
    out.clear();
    com::Ptr<IIterator> it;
    if (channels->get_NewIterator(it.Put()) != com::S_OK || !it || com::Failed(it->Begin(0))) return false;
    bool ok = true;
    std::int32_t eof = 0;
    // A selection without channels has no row to read.
    while (ok && it->get_EOF(&eof) == com::S_OK && !eof) {
        com::IDispatch* d = nullptr;
        if (it->get_Item(&d) != com::S_OK || !d) {
            ok = false;
            break;
        }
        com::Ptr<IChannel> c = com::Ptr<com::IDispatch>::Attach(d).As<IChannel>();
        DayChannelLayout row;
        // The null test comes first, so a channel without IChannel ends the walk before it is
        // dereferenced.
        if (!(ok = c && ReadLayout(*c.Get(), row))) break;
        out.push_back(row);
        if (com::Failed(it->MoveNext())) ok = false;
    }
    // End runs after a broken-off walk too, and its failure also makes the result incomplete.
    if (com::Failed(it->End())) ok = false;
    *complete = ok && eof;
    return true;
}

std::unique_ptr<DayChannels> MakeSelectedChannels(DataEngine* engine, const DayChannelSelection& selection) {
    return std::make_unique<SelectedChannels>(engine, selection);
}

// The comma expression runs the registration and then yields true, giving the static initializer a
// value.
[[maybe_unused]] const bool kDayChannelsRegistered = (RegisterDayChannelsMaker(&MakeSelectedChannels), true);

}  // namespace

}  // namespace tessor
