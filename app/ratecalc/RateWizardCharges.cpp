/*
 * Maps the wizard's charge grid boxes to periods and blocks and back, and reads and changes the
 * block list of one time-of-use period. ChargeKind is the single switch: it selects the energy or
 * the demand list and the control names and texts that go with it. SetBlocks gives the list its
 * shape first; the price and limit setters then change only blocks that exist.
 */
#include "app/ratecalc/RateWizardCharges.h"

#include <algorithm>

namespace ratecalc {

// Box numbers rise as periods fall, hence the subtraction: on peak (3) is box 10, off peak (0) is
// box 13.
int CostBox(const ChargeCell& c) { return c.tou ? 13 - c.period : 0; }
// The period is left out of the number, so SizeCell cannot give it back and answers 0.
int SizeBox(const ChargeCell& c) { return (c.tou ? 10 : 0) + c.block; }
int PriceBox(const ChargeCell& c) { return c.tou ? 10 * (4 - c.period) + c.block : c.block; }

// Expects 0 or 10 to 13; another number would give a period outside 0 to 3.
ChargeCell CostCell(int box) { return box == 0 ? ChargeCell{} : ChargeCell{true, 13 - box, 0}; }
ChargeCell SizeCell(int box) { return {box >= 10, 0, box % 10}; }
// The tens give the period and the units the block: box 23 is period 4 - 2 = 2, block 3.
ChargeCell PriceCell(int box) {
    return box < 10 ? ChargeCell{false, 0, box} : ChargeCell{true, 4 - box / 10, box % 10};
}

const ChargeTexts& Texts(ChargeKind kind) {
    // Values are matched to the fields of ChargeTexts by position, so both tables must follow its
    // order; two swapped strings would still compile.
    static const ChargeTexts energy{
        "Some rates include a charge based on the number of \"blocks\" of energy used.  Is this rate a block rate?",
        "Values shown are for ",
        "optBlockRate",
        "No, this rate does not have a block rate for consumption",
        "Yes, this rate uses block rates for consumption",
        "txtUseCost",
        "txtUseBlockSize",
        "txtUseBlockCost",
        "lblUnits",
        "lblCostUnit",
        "fraUseChargeWithoutToU",
        "fraUseChargeWithToU",
        "fraBlockChargeWithoutToU",
        "fraBlockChargeWithToU",
        "Energy consumption costs",
        "Energy consumption costs",
        "Block charges for consumption (no time-of-use periods)",
        "Block charges with time-of-use periods",
        "Since you have specified no block or time-of-use components to this rate, you only need to enter a single "
        "consumption charge value for each season.",
        "Since you have specified no block components to this rate, you only need to enter a single consumption "
        "charge value for each time-of- use period for each season.",
        "Because you have not specified time- of-use periods you only need to enter a rate for each block size.",
        "You can include up to 5 blocks.",
        "Input must be a numeric value ",
        true,
    };
    static const ChargeTexts demand{
        "Some rates include a demand charge based on the number of \"blocks\" of demand.  Does this rate have a "
        "demand block component?",
        "Values shown are for",
        "optDemandBlock",
        "No, this rate does not use demand blocks ",
        "Yes, this rate uses demand blocks",
        "txtDemandCost",
        "txtDemandBlockSize",
        "txtDemandBlockCost",
        "lblDemandUnits",
        "lblDemandCostUnit",
        "fraDemandChargeWithoutToU",
        "fraDemandChargeWithToU",
        "fraDemandBlockWithoutToU",
        "fraDemandBlockWithToU",
        "Demand charge without time-of-use component",
        "Demand charge with time-of-use component",
        "Demand block charges without time-of-use component",
        "Demand block charges with time-of-use component",
        "Since you have specified no block or time-of-use components for this rate, you only need to enter a single "
        "demand charge for each season.",
        "You only need to enter a single demand charge for each time-of-use period for each season.",
        "Because you have not specified time- of-use periods you only need to enter a rate for each block size",
        "",
        "Input must be a numeric value!",
        false,
    };
    return kind == ChargeKind::Demand ? demand : energy;
}

int LastBlock(const CRateTOUElement& p, ChargeKind kind) { return p.nGetLastBlockIndex(kind == ChargeKind::Demand); }

CRateBlockRef Block(const CRateTOUElement& p, ChargeKind kind, int k) {
    return kind == ChargeKind::Demand ? p.o_DemandBlockRate(k) : p.o_EnergyBlockRate(k);
}

void SetBlocks(CRateTOUElement& p, ChargeKind kind, bool fiveBlocks) {
    const bool demand = kind == ChargeKind::Demand;
    // Appends a zero block and numbers it by its place in the list, because the limit and price
    // setters find blocks by n_BlockID.
    auto add = [&] {
        if (demand)
            p.nAddDemandBlockRate(0, 0);
        else
            p.nAddEnergyBlockRate(0, 0, 0);
        const int last = p.nGetLastBlockIndex(demand);
        Block(p, kind, last)->n_BlockID = last;
    };
    if (fiveBlocks) {
        while (p.nGetLastBlockIndex(demand) < kOverBlock) add();
    } else {
        // An empty list has last index -1 and gets one block, so a single charge has somewhere to
        // go; a first block already there keeps its price.
        if (p.nGetLastBlockIndex(demand) < 0) add();
        while (p.nGetLastBlockIndex(demand) > 0) p.nDeleteLastBlock(demand);
    }
}

float SingleCharge(const CRateTOUElement& p, ChargeKind kind) {
    const CRateBlockRef b = Block(p, kind, 0);
    return b ? b->f_PricePerUnit : 0.0f;
}

void SetSingleCharge(CRateTOUElement& p, ChargeKind kind, float price) {
    // Without a block the price is dropped, so SetBlocks has to come first. A demand block's limit
    // stays as it was.
    if (CRateBlockRef b = Block(p, kind, 0)) {
        b->f_PricePerUnit = price;
        if (kind == ChargeKind::Energy) b->f_Limit = -1;
    }
}

float SetBlockLimit(CRateTOUElement& p, ChargeKind kind, int block, float limit) {
    const int last = std::min(kOverBlock, LastBlock(p, kind));
    // Blocks are matched by number, not by place. An empty list gives last = -1, so no loop runs
    // and the answer is 0.
    for (int k = 0; k <= last; ++k)
        if (Block(p, kind, k)->n_BlockID == block) Block(p, kind, k)->f_Limit = limit;
    // Summed after the new limit is in: with 100, 200, 300 and 400, changing block 1 to 250 gives
    // 1050.
    float sum = 0;
    for (int k = 0; k <= last; ++k)
        if (Block(p, kind, k)->n_BlockID != kOverBlock) sum += Block(p, kind, k)->f_Limit;
    // Comes last, so a limit passed in for the over block itself is replaced by the sum.
    for (int k = 0; k <= last; ++k)
        if (Block(p, kind, k)->n_BlockID == kOverBlock) Block(p, kind, k)->f_Limit = sum;
    return sum;
}

void SetBlockPrice(CRateTOUElement& p, ChargeKind kind, int block, float price) {
    // Unlike the limits, this covers the whole list; a number no block has changes nothing.
    for (int k = 0; k <= LastBlock(p, kind); ++k)
        if (Block(p, kind, k)->n_BlockID == block) Block(p, kind, k)->f_PricePerUnit = price;
}

}  // namespace ratecalc
