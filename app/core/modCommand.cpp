/*
 * Runs handler bodies and turns whatever they throw into a logged line and, for Run, an error box.
 * Run hands the exception in flight to ReportCurrentError, which rethrows it to find its type;
 * Quietly sorts the exception itself and only logs. Both write through one replaceable sink, and
 * both treat the dialog cancel code as a silent end that still returns false.
 */
#include "app/core/modCommand.h"

#include <iostream>
#include <new>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace modCommand {
namespace {

LogSink& sink() {
    // A local static is built on first use, so logging works even while other static objects are
    // being initialised.
    static LogSink s = [](const std::string& line) { std::cerr << line << std::endl; };
    return s;
}

void log(const std::string& where, const std::string& text) {
    // An empty sink is allowed and drops the line; calling an empty std::function would throw.
    if (sink()) sink()(ui::applicationTitle() + ": " + (where.empty() ? "" : where + ": ") + text);
}

}  // namespace

std::string ErrorText(long number, const std::string& description, const std::string& separator) {
    return "Error #" + std::to_string(number) + separator + description;
}

void ShowError(long number, const std::string& description, const std::string& separator) {
    ui::prompts().MsgBox(ErrorText(number, description, separator), ui::mb::OKOnly);
}

long ReportCurrentError(const std::string& where, const std::string& separator) {
    long number = vberr::InvalidCall;
    std::string description;
    try {
        // Rethrows the exception being handled so the clauses below can sort it. With none in
        // flight this would end the program.
        throw;
    } catch (const RuntimeError& e) {
        number = e.Number();
        description = e.Description();
    } catch (const std::bad_alloc&) {
        // This clause must stand before std::exception, its base class, or running out of memory
        // would be reported as an invalid call.
        number = vberr::OutOfMemory;
        description = RuntimeError::StandardDescription(vberr::OutOfMemory);
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        description = RuntimeError::StandardDescription(vberr::InvalidCall);
    }
    if (number == vberr::DialogCancel) return number;
    // Logged before the box is shown, so the failure is on record even if the box throws.
    log(where, ErrorText(number, description));
    try {
        ShowError(number, description, separator);
    } catch (...) {
        // The box itself failed (a test script without an answer): the log has it.
    }
    return number;
}

bool Run(const std::string& where, const std::function<void()>& body, const std::string& separator) {
    try {
        body();
        return true;
    } catch (...) {
        ReportCurrentError(where, separator);
        return false;
    }
}

bool Quietly(const std::string& where, const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const RuntimeError& e) {
        if (e.Number() != vberr::DialogCancel) log(where, ErrorText(e.Number(), e.Description()));
    } catch (const std::exception& e) {
        // std::bad_alloc has no clause of its own here, so it is logged under the InvalidCall
        // number with its what() text.
        log(where, ErrorText(vberr::InvalidCall, e.what()));
    } catch (...) {
        log(where, ErrorText(vberr::InvalidCall, RuntimeError::StandardDescription(vberr::InvalidCall)));
    }
    return false;
}

void SetLogSink(LogSink sink_) { sink() = std::move(sink_); }

}  // namespace modCommand
