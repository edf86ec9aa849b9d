#pragma once
// What the store's matching hands the calculation side, for the tests over both.
#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/intervals/ChannelRequests.h"

namespace storeenginetest {

// The engine matching gave the request.
inline tessor::CalculateDaysEngine* Engine(const intervals::ChannelRequest& r) {
    return dynamic_cast<tessor::CalculateDaysEngine*>(r.subEngine);
}

}  // namespace storeenginetest
