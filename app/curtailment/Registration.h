#pragma once
// The curtailment folder's entry point for the program's start.
namespace curtailment {
// The calendar editors in formreg::Dialogs(); the views in formreg::Views() as they land.
void RegisterForms();
}
