/*
 * Defines the layer's failure and success codes as HRESULT constants, plus the upper bound of
 * stage numbers. A failure code is 0x80040000, the severity bit with facility 4, plus a number
 * that runs without gaps from 0x300 to 0x31F. A caller can thus test the sign for failure and
 * compare with a constant for the reason. ReadColumnVariant, for one, both returns DBO_E_FAIL and
 * stores it as its output's error value.
 */
#pragma once
// The result codes every member of the data-object layer answers (facility ITF).
#include "platform/com/Com.h"

namespace tessor {

using com::HRESULT;

// DBOFAILURE
inline constexpr HRESULT DBO_E_FAIL = com::Code(0x80040300);
inline constexpr HRESULT DBO_E_NOSTATEMENT = com::Code(0x80040301);
inline constexpr HRESULT DBO_E_NOEND = com::Code(0x80040302);
// Shares the low part 0x303 with DBO_S_NORECORD, which lacks the severity bit: a failure test
// catches this one and lets the other through, so they are not interchangeable.
inline constexpr HRESULT DBO_E_NORECORD = com::Code(0x80040303);
inline constexpr HRESULT DBO_E_NOCURSOR = com::Code(0x80040304);
inline constexpr HRESULT DBO_E_NOTSET = com::Code(0x80040305);
inline constexpr HRESULT DBO_E_READONLY = com::Code(0x80040306);
inline constexpr HRESULT DBO_E_UNIMP = com::Code(0x80040307);
inline constexpr HRESULT DBO_E_NOTUPDATED = com::Code(0x80040308);
inline constexpr HRESULT DBO_E_BADVALUE = com::Code(0x80040309);
inline constexpr HRESULT DBO_E_AUTHENTICATIONFAILED = com::Code(0x8004030A);
inline constexpr HRESULT DBO_E_NOTAVAILABLE = com::Code(0x8004030B);
inline constexpr HRESULT DBO_E_DATABASEVERSION = com::Code(0x8004030C);
inline constexpr HRESULT DBO_E_BADSTAGENUM = com::Code(0x8004030D);
inline constexpr HRESULT DBO_E_CALC_TYPE = com::Code(0x8004030E);
inline constexpr HRESULT DBO_E_SPEC_STR = com::Code(0x8004030F);
inline constexpr HRESULT DBO_E_RECID_NOT_FOUND = com::Code(0x80040310);
inline constexpr HRESULT DBO_E_RECID_NOT_UNIQUE = com::Code(0x80040311);
inline constexpr HRESULT DBO_E_DOES_DST_VARIES = com::Code(0x80040312);
inline constexpr HRESULT DBO_E_ILEN_VARIES = com::Code(0x80040313);
inline constexpr HRESULT DBO_E_INVALID_ILEN = com::Code(0x80040314);
inline constexpr HRESULT DBO_E_CHAN_NOT_FOUND = com::Code(0x80040315);
inline constexpr HRESULT DBO_E_DATES = com::Code(0x80040316);
inline constexpr HRESULT DBO_E_LOCALE = com::Code(0x80040317);
inline constexpr HRESULT DBO_E_DOES_DST_UNKNOWN = com::Code(0x80040318);
inline constexpr HRESULT DBO_E_NO_CHAN_SPEC = com::Code(0x80040319);
inline constexpr HRESULT DBO_E_EXPR_PARSE = com::Code(0x8004031A);
inline constexpr HRESULT DBO_E_EXPR_RECURSIVE = com::Code(0x8004031B);
inline constexpr HRESULT DBO_E_EXPR_ILEN = com::Code(0x8004031C);
inline constexpr HRESULT DBO_E_RECID_REQUIRED = com::Code(0x8004031D);
inline constexpr HRESULT DBO_E_UNEXPECTED_DATA = com::Code(0x8004031E);
// Ends the run, so the next unused number is 0x80040320; a number used twice would make two
// failures look the same to a caller.
inline constexpr HRESULT DBO_E_EXPR_EXIST = com::Code(0x8004031F);

// The number of stages of a cycle: stage numbers run from 1 to it (DBO_E_BADSTAGENUM outside).
inline constexpr int MAX_NUM_STAGES = 5;

// DBOSUCCESS: a success code, not a failure.
inline constexpr HRESULT DBO_S_NORECORD = com::Code(0x00040303);

}  // namespace tessor
