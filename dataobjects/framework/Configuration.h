#pragma once
// The configuration rows (table configuration: name, majid, minid, cvalue) as
// entity objects: Configuration holds one row, Configurations a selection
// (all rows, or by name, optionally narrowed to one minor or major id).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "dataobjects/core/ConfigurationInterface.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/DboIterator.h"

namespace tessor {

class Configuration : public DboRecordOf<IConfiguration> {
public:
    Configuration() = default;
    ~Configuration() override;

    HRESULT get_Name(Variant* out) override { return GetField(columns_[0], out); }
    HRESULT put_Name(const Variant& value) override { return PutField(columns_[0], value, vtEmpty); }
    HRESULT get_MajorID(Variant* out) override { return GetField(columns_[1], out); }
    HRESULT put_MajorID(const Variant& value) override { return PutField(columns_[1], value, vtEmpty); }
    HRESULT get_MinorID(Variant* out) override { return GetField(columns_[2], out); }
    HRESULT put_MinorID(const Variant& value) override { return PutField(columns_[2], value, vtEmpty); }
    HRESULT get_ConfValue(Variant* out) override { return GetField(columns_[3], out); }
    HRESULT put_ConfValue(const Variant& value) override { return PutField(columns_[3], value, vtEmpty); }

    // Loads name, majid, minid and cvalue; the uid is the name's first
    // character (the table has no integer key). Saving writes the four
    // columns as they stand.
    HRESULT Transfer(TableCursorBase* cursor, bool save) override;
    // Positioned on the row the record last loaded (its name, majid and
    // minid); a record keyed by a text alone stands on the first row of that
    // name. found stays false without either.
    std::unique_ptr<TableCursorBase> OpenCursor(int mode, bool* found) override;

    Variant* Columns() override { return columns_; }
    unsigned short ColumnCount() const override { return 4; }
    const com::DispatchMembers& Members() const override;
    std::uint32_t PublishedMembers() const override;

private:
    Variant columns_[4];
    std::optional<std::string> searchName_;
    std::int32_t searchMinid_ = -1;
    std::int32_t searchMajid_ = -1;
};

class Configurations : public DboCollectionOf<IConfigurations, Configuration, IConfiguration> {
public:
    Configurations();
    ~Configurations() override;

    // Counts the selected rows (DBO_E_NORECORD when none is selected).
    HRESULT get_Count(std::int32_t* out) override;
    HRESULT SetUniquePoolID(std::int32_t id) override;

    std::unique_ptr<TableCursorBase> OpenCursor(int mode, bool* found) override;

    // The selections the engine's getters make.
    void SetName(std::string name);
    void SetNameMinid(std::string name, std::int32_t minid);
    void SetNameMajid(std::string name, std::int32_t majid);

protected:
    HRESULT OwnIdOfName(const std::string& name, com::DISPID* id) override;
    HRESULT InvokeOwn(com::DISPID id, std::uint16_t flags, const com::DispParams& params, Variant* result) override;

private:
    std::optional<std::string> name_;
    std::int32_t minid_ = -1;
    std::int32_t majid_ = -1;
    bool byMinid_ = false;
    bool byMajid_ = false;
};

}  // namespace tessor
