#pragma once
// Helpers that several of the model's test files use, defined once so that
// files compiled in one batch share them.
#include <initializer_list>
#include <memory>

#include "platform/oleaut/Collection.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

// The OLE date of a calendar time.
inline double at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return oledate::DateSerial(y, mo, d) + oledate::TimeSerial(h, mi, s);
}

// A collection of the profiles, in order, without keys.
inline Collection Of(std::initializer_list<std::shared_ptr<clsLoadshape>> profiles) {
    Collection c;
    for (const auto& p : profiles) c.Add(Variant(p));
    return c;
}
