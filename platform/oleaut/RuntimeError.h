// The numbered error every command of the program raises and shows.
#pragma once
#include <stdexcept>
#include <string>

// A numbered run-time error: the program's commands catch these and show
// "Error #<n>:<description>".
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(long number, std::string description = {});
    long Number() const noexcept { return number_; }
    const std::string& Description() const noexcept { return description_; }
    // The classic description of a standard error number ("Type mismatch" for 13 ...).
    static std::string StandardDescription(long number);

private:
    long number_;
    std::string description_;
};

// Standard error numbers used across the program.
namespace vberr {
constexpr long InvalidCall = 5;       // invalid procedure call or argument
constexpr long Overflow = 6;
constexpr long OutOfMemory = 7;
constexpr long SubscriptRange = 9;
constexpr long DivisionByZero = 11;
constexpr long TypeMismatch = 13;
constexpr long BadFileNumber = 52;
constexpr long FileNotFound = 53;
constexpr long BadFileMode = 54;
constexpr long InputPastEnd = 62;
constexpr long PathNotFound = 76;
constexpr long ObjectRequired = 424;
constexpr long ObjectVarNotSet = 91;
constexpr long KeyInUse = 457;
constexpr long DialogCancel = 32755;
constexpr long FileAlreadyOpen = 55;
constexpr long DeviceIO = 57;
constexpr long PathFileAccess = 75;
constexpr long InvalidPattern = 93;
constexpr long InvalidUseOfNull = 94;
constexpr long MenuInUse = 365;  // a menu entry that cannot be removed at this moment
constexpr long InvalidPropertyValue = 380;
constexpr long InvalidPropertyIndex = 381;
constexpr long PropertyReadOnly = 383;
constexpr long MemberNotFound = 438;  // a late-bound call of a member the object lacks
constexpr long IndexOutOfBounds = 35600;
constexpr long ElementNotFound = 35601;
constexpr long KeyNotUnique = 35602;
constexpr long ImageListNotInitialized = 35613;
// The program's own numbers.
constexpr long Validation = 50000;
constexpr long BadRecord = 50001;  // a damaged or foreign file or record, or one of a newer version
}
