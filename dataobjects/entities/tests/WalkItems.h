#pragma once
// Walks a collection of entity objects with its iterator and joins a text
// of each item, "(none)" when the walk cannot begin and "(failed)" where an
// item cannot be had; and takes what a getter hands out as an interface.
#include <string>

#include <gtest/gtest.h>

#include "dataobjects/framework/DboIterator.h"

namespace entitytest {

template <class Item, class Collection, class Text>
std::string WalkItems(Collection* collection, Text text) {
    com::Ptr<tessor::IIterator> it;
    if (collection->get_NewIterator(it.Put()) != com::S_OK || it->Begin() != com::S_OK) return "(none)";
    std::string out;
    std::int32_t eof = 0;
    for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
        com::IDispatch* d = nullptr;
        if (it->get_Item(&d) != com::S_OK) return out + "(failed)";
        out += text(com::Ptr<com::IDispatch>::Attach(d).As<Item>().Get()) + ";";
    }
    return out;
}

// What a getter with an IDispatch out-parameter hands out, as the interface.
template <class Itf, class Get>
com::Ptr<Itf> Got(Get get) {
    com::IDispatch* d = nullptr;
    EXPECT_EQ(get(&d), com::S_OK);
    return com::Ptr<com::IDispatch>::Attach(d).template As<Itf>();
}

}  // namespace entitytest
