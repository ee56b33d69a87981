// What every orderly end of the process must do, also an end through _Exit, which runs no destructors:
// the folder's lock and the program's socket are removed so that nothing of the run is left behind.
#pragma once

#include <functional>

namespace ProcessEnd {

// Registers `step`; returns an id for remove().
int add(std::function<void()> step);
void remove(int id);
// Runs the registered steps (the newest first), then releases every folder lock of the process.
void run();

} // namespace ProcessEnd
