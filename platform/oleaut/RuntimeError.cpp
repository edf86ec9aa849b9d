// Numbered run-time errors and the classic description of each standard number.
#include "platform/oleaut/RuntimeError.h"

namespace {
// This is the text what() returns. Number 13 with its standard description reads "Error #13:Type
// mismatch", with no blank after the colon.
std::string Message(long n, const std::string& d) { return "Error #" + std::to_string(n) + ":" + d; }
}

// The description is needed twice, for the base class text and for the member. The base class is
// built first and only reads the parameter, so the move into description_ must stay the last use.
// An empty description picks the standard one in both places.
RuntimeError::RuntimeError(long number, std::string description)
    : std::runtime_error(Message(number, description.empty() ? StandardDescription(number) : description)),
      number_(number),
      description_(description.empty() ? StandardDescription(number) : std::move(description)) {}

// Numbers without a case of their own, such as vberr::Validation (50000) or vberr::InvalidPattern
// (93), get the general text of the default branch, so an error raised without a description still
// has one.
std::string RuntimeError::StandardDescription(long n) {
    switch (n) {
    case 3: return "Return without GoSub";
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 67: return "Too many files";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 91: return "Object variable or With block variable not set";
    case 94: return "Invalid use of Null";
    case 424: return "Object required";
    case 438: return "Object doesn't support this property or method";
    case 457: return "This key is already associated with an element of this collection";
    case 32755: return "Cancel was selected.";
    default: return "Application-defined or object-defined error";
    }
}
