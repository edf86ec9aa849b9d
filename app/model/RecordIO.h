#pragma once
// Field-by-field reading and writing of the profile record and the source
// descriptor records in a file opened for binary access (modFile numbers).
// Numbers are little-endian, texts length-prefixed windows-1252, logicals
// 16-bit (-1 true, 0 false).
//
// Readers check every count and length against what the file still holds, so
// a damaged or foreign file gives error RecordIO::BadRecord (with a
// description) instead of a huge allocation or a read past the end; a record
// newer than its reader gives BadRecord without a description.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/oleaut/RuntimeError.h"

namespace RecordIO {

constexpr long BadRecord = vberr::BadRecord;

// Error BadRecord, no description: the record is newer than this program.
[[noreturn]] void ThrowNewerVersion();
// Error BadRecord with a description of the damage.
[[noreturn]] void ThrowDamaged(const std::string& what);
// Reads a record's version: damaged when it is no number or negative, newer
// when it is above `current`.
double GetVersion(int fn, double current, const char* recordName);

void PutDouble(int fn, double v);
void PutLong(int fn, int32_t v);
void PutInteger(int fn, int16_t v);
void PutFlag(int fn, bool v);
void PutText(int fn, const std::string& v);

double GetDouble(int fn);
int32_t GetLong(int fn);
int16_t GetInteger(int fn);
bool GetFlag(int fn);
std::string GetText(int fn);

// Bytes left after the current position.
int64_t Remaining(int fn);
// Damaged unless `count` elements of `size` bytes (count >= 0) still fit.
void CheckFits(int fn, int64_t count, int64_t size, const char* what);
// Skips bytes that must be there.
void Skip(int fn, int64_t bytes);
void SkipTexts(int fn, int count);

// Blocks of bare elements.
void PutDoubles(int fn, const std::vector<double>& v);
void PutIntegers(int fn, const std::vector<int16_t>& v);
void GetDoubles(int fn, std::vector<double>& v);    // v already sized
void GetIntegers(int fn, std::vector<int16_t>& v);  // v already sized

}  // namespace RecordIO
