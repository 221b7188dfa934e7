#ifndef ALLOCATORARENAS_H
#define ALLOCATORARENAS_H

// Every device has its own network manager and so its own HTTP thread, and
// glibc gives each thread an arena of its own: with a hundred devices memory
// freed on one thread stays spread over a hundred arenas and the resident
// size creeps up while devices come and go. Capping the arenas keeps it flat;
// two is the count that kept it within 3 MiB an hour, at about a sixth more
// CPU in the steady state than the allocator's default (the benchmark's
// steady state and churn phases measure the two).

// The arena count set by limitAllocatorArenas(); 0 where the allocator has no
// such setting and nothing is set.
int allocatorArenaLimit();

// Sets the cap. Call it first in main(), before any thread is started; a
// MALLOC_ARENA_MAX in the environment is left to win.
void limitAllocatorArenas();

#endif // ALLOCATORARENAS_H
