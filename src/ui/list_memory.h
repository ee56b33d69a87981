// Memory for the lists of every card, made ready before the first one is filled.
#pragma once

#include <QtGlobal>

// The search and delete windows' lists hold every card's name, sorted: at a million cards the first fill
// allocates about 220 MB at once (the names, the lists, the sort keys), which the system hands out page by
// page as each is first written. Measured on the development machine (a virtual machine), those first writes
// made the first Ctrl+S of a process take about twice as long as the later ones, which found the memory the
// earlier list had freed. So, once per process, the allocator is told to keep what is freed (instead of
// giving it back to the system, and the large buffers of the sort their own mappings each time), and is
// handed that much memory for `cards`, written on a background thread meanwhile and freed again for the lists
// to take. Nothing else changes: the memory is what the first fill would take anyway, only taken while the
// user signs in rather than while waiting for the list. Without the GNU C library's allocator this does
// nothing.
void PrepareMemoryForLists(qsizetype cards);
