#pragma once
// Writes sent through the database layer, for readers that keep rows.

namespace dao {

// Statements this process ran through this layer that may change rows (all
// but plain selects) and transactions' ends (commit or rollback), failed ones
// too: never reset, so a reader that kept rows compares it to know they may
// be old.
unsigned long WritesSent();

}  // namespace dao
