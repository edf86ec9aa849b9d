/*
 * Moves single fields and whole blocks between a record and an open file through modFile. The
 * one-value readers share get(), which turns a short read into a BadRecord error naming what was
 * cut off. CheckFits compares a count with the bytes Remaining() reports, so a caller should check
 * first and size its vector afterwards.
 */
#include "app/model/RecordIO.h"

#include <bit>
#include <cmath>

#include "app/core/modFile.h"
#include "platform/oleaut/RuntimeError.h"

// The block routines copy vector memory to the file as it stands, so the host's byte order becomes
// the record's.
static_assert(std::endian::native == std::endian::little, "records are little-endian");

namespace RecordIO {

void ThrowNewerVersion() { throw RuntimeError(BadRecord); }

void ThrowDamaged(const std::string& what) {
    throw RuntimeError(BadRecord, "The profile data is damaged or incomplete (" + what + ").");
}

namespace {
template <class T>
T get(int fn, const char* what) {
    T v{};
    if (!modFile::GetValue(fn, v)) ThrowDamaged(std::string("the file ends inside ") + what);
    return v;
}
}  // namespace

double GetVersion(int fn, double current, const char* recordName) {
    double v = get<double>(fn, recordName);
    // NaN needs its own test: it compares false with everything, so it would pass the check
    // against current.
    if (std::isnan(v) || v < 0) ThrowDamaged(std::string("no version at the start of ") + recordName);
    if (v > current) ThrowNewerVersion();
    return v;
}

void PutDouble(int fn, double v) { modFile::PutValue(fn, v); }
void PutLong(int fn, int32_t v) { modFile::PutValue(fn, v); }
void PutInteger(int fn, int16_t v) { modFile::PutValue(fn, v); }
void PutFlag(int fn, bool v) { modFile::PutValue(fn, static_cast<int16_t>(v ? -1 : 0)); }
void PutText(int fn, const std::string& v) {
    if (!modFile::PutPrefixedString(fn, v)) throw RuntimeError(57, "The text could not be written.");
}

double GetDouble(int fn) { return get<double>(fn, "a number"); }
int32_t GetLong(int fn) { return get<int32_t>(fn, "a number"); }
int16_t GetInteger(int fn) { return get<int16_t>(fn, "a number"); }
bool GetFlag(int fn) { return get<int16_t>(fn, "a flag") != 0; }

std::string GetText(int fn) {
    std::string text;
    if (!modFile::GetPrefixedString(fn, text)) ThrowDamaged("a text runs past the end of the file");
    return text;
}

// File positions count from 1: a 100-byte file at position 101 has 100 - 101 + 1 = 0 bytes left.
int64_t Remaining(int fn) {
    int64_t left = modFile::FileLength(fn) - modFile::FilePosition(fn) + 1;
    return left < 0 ? 0 : left;
}

void CheckFits(int fn, int64_t count, int64_t size, const char* what) {
    if (count < 0) ThrowDamaged(std::string("negative count of ") + what);
    // Dividing the remainder keeps count * size from overflowing. With 95 bytes left and 10 per
    // sample, 9 samples fit and 10 do not.
    if (count > Remaining(fn) / size) ThrowDamaged(std::string("more ") + what + " than the file holds");
}

void Skip(int fn, int64_t bytes) {
    CheckFits(fn, bytes, 1, "bytes");
    modFile::SeekFile(fn, modFile::FilePosition(fn) + bytes);
}

// Texts vary in length, so each has to be read to find the next.
void SkipTexts(int fn, int count) {
    for (int i = 0; i < count; ++i) GetText(fn);
}

void PutDoubles(int fn, const std::vector<double>& v) {
    if (!v.empty()) modFile::WriteBytes(fn, v.data(), v.size() * sizeof(double));
}

void PutIntegers(int fn, const std::vector<int16_t>& v) {
    if (!v.empty()) modFile::WriteBytes(fn, v.data(), v.size() * sizeof(int16_t));
}

void GetDoubles(int fn, std::vector<double>& v) {
    size_t bytes = v.size() * sizeof(double);
    if (bytes && modFile::ReadBytes(fn, v.data(), bytes) != bytes) ThrowDamaged("the file ends inside the values");
}

void GetIntegers(int fn, std::vector<int16_t>& v) {
    size_t bytes = v.size() * sizeof(int16_t);
    if (bytes && modFile::ReadBytes(fn, v.data(), bytes) != bytes) ThrowDamaged("the file ends inside the flags");
}

}  // namespace RecordIO
