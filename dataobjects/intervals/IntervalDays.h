#pragma once
// The interval days of a recorder or an account over a range of whole days
// (coclasses IntervalDays and IntervalDay). The collection holds a table of
// the channels (IChannels' order is the channel index every day member
// takes); an iterator over it walks one IntervalDay per calendar day, read by
// an IntervalDayReader that fetches the whole range once when the first day
// loads. A day answers for the reader's current day; it holds a shared handle
// to the reader, which End lets go of, so a day kept past End answers
// DBO_E_FAIL instead of reading freed data. Every channel index is checked.
//
//   IntervalDays* days = ...;                  // made by the engine's child creator
//   days->Init(-1, rid, start, end, -99, 0);
//   IIterator: Begin, get_Item -> IIntervalDay, GetIntervals(channel, R8 array), MoveNext ... End
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dataobjects/core/DayChannelsLink.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/DboIterator.h"
#include "dataobjects/intervals/IntervalDayReader.h"
#include "dataobjects/intervals/IntervalDaysInterface.h"

namespace tessor {

class IntervalDay;
class IntervalDays;

// What an iterator's cursor and its days share: the reader while the
// iterator holds it.
struct IntervalDayReaderHandle {
    std::unique_ptr<intervals::IntervalDayReader> reader;
};

class IntervalDay : public DboRecordOf<IIntervalDay> {
public:
    IntervalDay() = default;
    ~IntervalDay() override;

    HRESULT Edit(std::int32_t editMode = 0) override;
    HRESULT get_RecID(std::int32_t chanindex, std::int32_t* out) override;
    HRESULT put_RecID(std::int32_t chanindex, std::int32_t value) override;
    HRESULT get_LocalDate(std::int32_t chanindex, double* out) override;
    HRESULT put_LocalDate(std::int32_t chanindex, double value) override;
    HRESULT get_GMTDate(std::int32_t chanindex, double* out) override;
    HRESULT put_GMTDate(std::int32_t chanindex, double value) override;
    HRESULT get_DSTBoundaryType(std::int32_t* out) override;
    HRESULT put_DSTBoundaryType(std::int32_t value) override;
    HRESULT GetIntervals(std::int32_t channel, Variant* values, std::int32_t* count) override;
    HRESULT SetIntervals(std::int32_t channel, const Variant& values) override;
    HRESULT GetPulses(std::int32_t channel, Variant* pulses, std::int32_t* count) override;
    HRESULT SetPulses(std::int32_t channel, const Variant& pulses) override;
    HRESULT GetStatus(std::int32_t channel, Variant* status, std::int32_t* count) override;
    HRESULT SetStatus(std::int32_t channel, const Variant& status) override;
    HRESULT GetExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, Variant* values) override;
    HRESULT SetExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, const Variant& values) override;
    HRESULT GetExtraHourPulses(std::int32_t channel, std::int32_t ehtype, Variant* pulses) override;
    HRESULT SetExtraHourPulses(std::int32_t channel, std::int32_t ehtype, const Variant& pulses) override;
    HRESULT GetExtraHourStatus(std::int32_t channel, std::int32_t ehtype, Variant* status) override;
    HRESULT SetExtraHourStatus(std::int32_t channel, std::int32_t ehtype, const Variant& status) override;
    HRESULT get_LogicalChannelNumber(std::int32_t chanindex, std::int32_t* out) override;
    HRESULT put_LogicalChannelNumber(std::int32_t chanindex, std::int32_t value) override;
    HRESULT GetAdjustedIntervals(std::int32_t channel, Variant* values, std::int32_t* count) override;
    HRESULT GetAdjustedExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, Variant* values) override;
    HRESULT AdjustIntervals(std::int32_t channel, Variant* values) override;
    HRESULT AdjustExtraHourIntervals(std::int32_t channel, std::int32_t ehtype, Variant* values) override;
    HRESULT get_DSTBoundaryTypeByChannel(std::int32_t channel, std::int32_t* out) override;
    HRESULT GetExtraHourIntervalsAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* values,
                                           std::int32_t* count) override;
    HRESULT GetExtraHourPulsesAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* pulses,
                                        std::int32_t* count) override;
    HRESULT GetExtraHourStatusAndOffset(std::int32_t channel, std::int32_t ehtype, Variant* status,
                                        std::int32_t* count) override;

    // The template's parts: the reader's current day (load) or a refusal
    // (save); a day by index has no cursor; keys by day index or date.
    HRESULT Transfer(TableCursorBase* cursor, bool save) override;
    std::unique_ptr<TableCursorBase> OpenCursor(int mode, bool* found) override;
    bool SetKey(std::int32_t parentKey, const Variant& key) override;
    void SetParent(IntervalDays* collection, std::int32_t accountId, std::int32_t recorderKey, double startDay,
                   double endDay);
    Variant* Columns() override { return nullptr; }
    unsigned short ColumnCount() const override { return 0; }
    const com::DispatchMembers& Members() const override;
    std::uint32_t PublishedMembers() const override;
    com::HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,
                        const com::DispParams& params, Variant* result) override;

private:
    // The reader while its iterator holds it; null after End or before a load.
    intervals::IntervalDayReader* Reader() const { return handle_ ? handle_->reader.get() : nullptr; }
    // The day of one channel into the caller's array; count = intervals per day.
    HRESULT Get(std::int32_t channel, Variant* array, std::int32_t* count,
                bool (intervals::IntervalDayReader::*getter)(std::int32_t, Variant&));
    HRESULT GetExtraHour(std::int32_t channel, std::int32_t ehtype, Variant* array, std::int32_t* count,
                         bool (intervals::IntervalDayReader::*getter)(std::int32_t, std::int32_t, Variant&));
    HRESULT Refuse(HRESULT hr);
    // A number the reader answers, the channel index checked when asked.
    HRESULT ReaderAnswer(std::int32_t chanindex, bool checked, std::int32_t* out,
                         const std::function<std::int32_t(intervals::IntervalDayReader&)>& value);

    IntervalDays* parent_ = nullptr;
    std::int32_t accountId_ = -1;
    std::int32_t recorderKey_ = -1;
    double startDay_ = -1.0;
    double endDay_ = -1.0;
    std::shared_ptr<IntervalDayReaderHandle> handle_;
};

class IntervalDays : public DboCollectionOf<IIntervalDays, IntervalDay, IIntervalDay>, public IIntervalDaysChannels {
public:
    IntervalDays();
    ~IntervalDays() override;

    // Account (or -1), recorder key (or -1), the whole days of start and end,
    // locale (-99 local days, 0 GMT days), channel mode (1: inactive channels
    // too); then the channel table. False when the table does not load.
    bool Init(std::int32_t accountId, std::int32_t recorderKey, double start, double end, std::int32_t locale,
              std::int32_t channelMode);
    // Loads the channel table once; false when it was loaded before or a
    // channel does not read.
    bool LoadDays();
    // Whether the days of the range exist: S_OK for every range.
    HRESULT IntervalDaysExist(double start, double end, std::int32_t status);

    HRESULT get_Item(const Variant& index, IIntervalDay** out) override;
    HRESULT get_Channels(IChannels** out) override;
    HRESULT get_IntervalCount(std::int32_t channum, std::int32_t* out) override;
    HRESULT get_MaxIntervalCount(std::int32_t* out) override;
    HRESULT get_OffsetOfChannel(const Variant& recid, const Variant& logchan, std::int32_t* out) override;

    std::unique_ptr<TableCursorBase> OpenCursor(int mode, bool* found) override;
    int GetBeginMode() override { return 1; }
    void OnBegin(DboRecord* item) override;

    std::int32_t AccountId() const { return accountId_; }
    std::int32_t RecorderKey() const { return recorderKey_; }
    double StartDay() const { return startDay_; }
    double EndDay() const { return endDay_; }
    // -1 until the table is loaded.
    std::int32_t ChannelCount() const { return channelCount_; }
    const std::vector<intervals::DayChannel>& ChannelTable() const { return channels_; }

    // Only these logical channels are read when the days are walked (empty,
    // as made: every channel); the others' intervals do not read.
    void FetchOnlyChannels(std::vector<std::int32_t> logicalChannels) override {
        fetchOnly_ = std::move(logicalChannels);
    }
    // A walk that only reads fetches this many days at a time (0, as made:
    // the whole range when the first day loads).
    void FetchDaysAtATime(std::int32_t days) override { daysAtATime_ = days; }
    // The recorder's dictionary row was read within the engine's current
    // call: the readers take its key as found instead of reading it again.
    void RecorderRowRead(bool read) { recorderRowRead_ = read; }

    // For tests: the channel table as given (LoadDays then leaves it), and
    // how a cursor's reader is opened instead of from the database.
    void SetChannelTable(std::vector<intervals::DayChannel> channels);
    using ReaderOpener = std::function<std::unique_ptr<intervals::IntervalDayReader>(IntervalDays& days, int mode)>;
    void SetReaderOpener(ReaderOpener opener) { opener_ = std::move(opener); }

protected:
    HRESULT OwnIdOfName(const std::string& name, com::DISPID* id) override;
    HRESULT InvokeOwn(com::DISPID id, std::uint16_t flags, const com::DispParams& params, Variant* result) override;

private:
    // The channels of the days' selection, made on first use: DBO_E_NOTSET
    // unlinked, DBO_E_NOTAVAILABLE (logged) when no channel classes are
    // registered.
    HRESULT ChannelSource(DayChannels** out);

    std::int32_t accountId_ = -1;
    std::int32_t recorderKey_ = -1;
    double startDay_ = -1.0;
    double endDay_ = -1.0;
    std::int32_t locale_ = -99;
    std::int32_t channelMode_ = 0;
    std::int32_t channelCount_ = -1;
    std::vector<intervals::DayChannel> channels_;
    std::vector<std::int32_t> fetchOnly_;
    std::int32_t daysAtATime_ = 0;
    bool recorderRowRead_ = false;
    std::unique_ptr<DayChannels> channelSource_;
    ReaderOpener opener_;
};

}  // namespace tessor
