#pragma once
// The engine's log lines as a client's sink hears them.
//
//   auto sink = com::Counted<tessor::testing::EngineLogSink>::Create();
//   tessor::testing::ListenTo(*engine, sink.Get());   // level 4: every class
//   ... sink->lines
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Log.h"

namespace tessor::testing {

class EngineLogSink : public com::IDispatch {
public:
    com::HRESULT GetIDsOfNames(const std::string&, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    com::HRESULT Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t, const com::DispParams& p,
                        Variant*) override {
        if (id == kLogEventDispid && p.Count() == 5) lines.push_back(p.Arg(4).ToString());
        return com::S_OK;
    }
    std::vector<std::string> lines;

protected:
    void* InterfaceFor(const com::Guid& iid) {
        if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == DIID_LogEvents)
            return static_cast<com::IDispatch*>(this);
        return nullptr;
    }
};

// Advises the sink on the engine's log and lets every class through.
inline void ListenTo(DataEngine& engine, EngineLogSink* sink) {
    engine.put_LogMessageLevel(4);
    com::Ptr<com::IConnectionPoint> point;
    ASSERT_EQ(engine.FindConnectionPoint(DIID_LogEvents, point.Put()), com::S_OK);
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink, &cookie), com::S_OK);
}

}  // namespace tessor::testing
