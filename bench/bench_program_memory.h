// The program's peak memory at each size, each measured in a fresh copy of the benchmark program.
#pragma once

#include <QString>
#include <vector>

namespace BenchProgram {

// The child's side: measures on the program folder the parent made and prints the figures.
int peakMemoryChild(int count, const QString& folder);
// The parent's side: a child for each size, and the table of their figures.
void reportPeakMemory(const std::vector<int>& sizes);

} // namespace BenchProgram
