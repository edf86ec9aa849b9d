#pragma once
// What the store hands an input engine to load (InputPlan) and the arguments
// of one channel move (ChannelMove) are in core/ChannelRequest.h.
#include "dataobjects/core/ChannelRequest.h"
