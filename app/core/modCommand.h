#pragma once
// The one boundary every event handler and command runs behind. An exception
// that escapes a Qt slot ends the program, and a failure swallowed there is a
// command that silently does nothing; so every handler body runs through Run,
// which shows the standard error box and logs what it caught. The cancel code
// of the file dialogs (32755) ends a command quietly.
#include <functional>
#include <string>

namespace modCommand {

// "Error #<n>:<description>", the program's standard error text. The main
// toolbar's handlers write it without the colon (`separator` "").
std::string ErrorText(long number, const std::string& description, const std::string& separator = ":");
// The standard error box: that text, OK button, the application title.
void ShowError(long number, const std::string& description, const std::string& separator = ":");
// Shows the exception being handled (a RuntimeError, std::bad_alloc, another
// std::exception or anything else) in the standard error box and logs it;
// the cancel code shows nothing. Call only inside a catch block. Returns the
// error number.
long ReportCurrentError(const std::string& where, const std::string& separator = ":");

// Runs a handler body; true when it ended without a failure.
bool Run(const std::string& where, const std::function<void()>& body, const std::string& separator = ":");
// Runs one step of a sequence that goes on after a failure (loading the
// settings, say): a failure is logged, not shown. True when it ran through.
bool Quietly(const std::string& where, const std::function<void()>& body);

// Where caught failures are logged (a line each). Default: standard error.
using LogSink = std::function<void(const std::string& line)>;
void SetLogSink(LogSink sink);

}  // namespace modCommand
