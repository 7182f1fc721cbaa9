// Counts the heap allocations made through operator new while counting is on. Linking this unit
// replaces the program's operator new and delete (both go to malloc and free).
#pragma once

namespace sismova::testing {

// Clears the count and starts counting.
void StartCountingAllocations();
// Stops counting and returns the allocations made since StartCountingAllocations.
long StopCountingAllocations();

}  // namespace sismova::testing
