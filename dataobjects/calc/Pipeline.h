#pragma once
// One calculation run: which input channels it needs, the range each must
// cover, the store's fetch, and the type's calculation over the result days.
// The requests of a run (RequestList) are in core/ChannelRequest.h.
#include "dataobjects/calc/Expressions.h"
#include "dataobjects/core/ChannelRequest.h"
