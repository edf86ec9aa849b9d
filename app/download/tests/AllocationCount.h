#pragma once
// Counts the allocations made through operator new on the calling thread, so a
// test can bound the work of a step without timing it.
namespace dltest {

long AllocationsOnThisThread();

}  // namespace dltest
