#pragma once
// The open flags of tk_file_open, for the tests that open files.
#include <cstdint>

namespace fileflags {

inline constexpr uint32_t kCreateNew = 0x00010000, kTemporary = 0x00080000, kDescriptor = 0x00200000,
                          kStream = 0x00400000, kStorage = 0x00800000, kReplace = 0x08000000, kWrite = 0x10000000,
                          kRead = 0x20000000, kShareRead = 0x02000000;

}  // namespace fileflags
