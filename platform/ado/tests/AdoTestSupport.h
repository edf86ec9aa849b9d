#pragma once
// What the suites of this folder share.
#include "platform/com/Com.h"

namespace adotest {

// The HRESULT a call raised, or S_OK when it raised none.
template <class F>
com::HRESULT Raised(F&& f) {
    try {
        f();
    } catch (const com::Error& e) {
        return e.Result();
    }
    return com::S_OK;
}

}  // namespace adotest
