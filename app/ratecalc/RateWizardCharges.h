#pragma once
// The energy and demand charges of the rate wizard without a window: one
// ChargeKind picks the block list of a time-of-use period and the names of a
// page's controls, and the box numbers of its grids say which period and block
// a box holds.
#include "app/tariff/CRate.h"

namespace ratecalc {

enum class ChargeKind { Energy, Demand };

// Where a value of a charge grid belongs: a time-of-use period as the tariff
// numbers them (0 off peak … 3 on peak; 0 without time of use) and a block
// (0 … 4, 4 being the "over" block; 0 for a single charge).
struct ChargeCell {
    bool tou = false;
    int period = 0;
    int block = 0;
    bool operator==(const ChargeCell&) const = default;
};

// Box numbers of a page's grids, as the controls are named. A single charge:
// 0, or 10 (on peak) … 13 (off peak). A block size: the block, or 10 + block.
// A block price: the block, or 10 (on peak) … 40 (off peak) + block.
int CostBox(const ChargeCell& c);
int SizeBox(const ChargeCell& c);
int PriceBox(const ChargeCell& c);
ChargeCell CostCell(int box);
ChargeCell SizeCell(int box);
ChargeCell PriceCell(int box);

// Unit labels of a page: 0 after the single price, 1 to 4 after the
// time-of-use ones; from 5 on beside the block sizes.
constexpr int kLastPriceUnitLabel = 4;

constexpr int kOverBlock = 4;
constexpr int kLastPeriod = 3;

// The rows of the hour grids and of the charge grids list the periods from
// on peak down to off peak.
constexpr int PeriodOfRow(int row) { return kLastPeriod - row; }
constexpr int RowOfPeriod(int period) { return kLastPeriod - period; }

// The names and texts each kind gives its page.
struct ChargeTexts {
    const char* question;       // whether the page's charge has blocks
    const char* seasonCaption;  // before the season list
    const char* choiceOption;   // the two options answering the question
    const char* singleCaption;
    const char* blocksCaption;
    const char* costBox;        // a single charge
    const char* sizeBox;        // a block size
    const char* priceBox;       // a block price
    const char* unitLabel;      // units beside the sizes and single charges
    const char* costUnitLabel;  // units under the price columns
    const char* singleFrame;
    const char* singleTouFrame;
    const char* blockFrame;
    const char* blockTouFrame;
    const char* singleTitle;
    const char* singleTouTitle;
    const char* blockTitle;
    const char* blockTouTitle;
    const char* singleText;
    const char* singleTouText;
    const char* blockText;
    const char* blockNote;   // under the blocks without time of use; "" for none
    const char* notNumeric;  // a single charge that is not a number
    bool perPeakKW;          // blocks may be sized per peak kW (energy only)
};
const ChargeTexts& Texts(ChargeKind kind);

// The block list of a period for the kind.
int LastBlock(const CRateTOUElement& p, ChargeKind kind);
CRateBlockRef Block(const CRateTOUElement& p, ChargeKind kind, int k);
// Five blocks numbered 0 … 4 (those there are kept), or just the first.
void SetBlocks(CRateTOUElement& p, ChargeKind kind, bool fiveBlocks);
// The price of the first block; 0 when there is none.
float SingleCharge(const CRateTOUElement& p, ChargeKind kind);
// A single charge is the first block's price; an energy one holds for every unit.
void SetSingleCharge(CRateTOUElement& p, ChargeKind kind, float price);
// Sets the limit of the blocks numbered `block` and makes the over block's
// limit the sum of the others, which it answers.
float SetBlockLimit(CRateTOUElement& p, ChargeKind kind, int block, float limit);
void SetBlockPrice(CRateTOUElement& p, ChargeKind kind, int block, float price);

}  // namespace ratecalc
