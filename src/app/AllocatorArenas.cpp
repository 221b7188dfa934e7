/*
 * Caps the number of glibc malloc arenas; QUILO_GLIBC_ARENAS decides both functions together, so
 * the reported limit is non-zero exactly where mallopt() is compiled in.
 */
#include "app/AllocatorArenas.h"

#include <QtGlobal>

#include <cstdlib>

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS) && defined(__GLIBC__)
#include <malloc.h>
#define QUILO_GLIBC_ARENAS 1
#endif

int allocatorArenaLimit()
{
#ifdef QUILO_GLIBC_ARENAS
    return 2;
#else
    return 0;
#endif
}

void limitAllocatorArenas()
{
#ifdef QUILO_GLIBC_ARENAS
    // glibc reads the variable itself, at its first allocation.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, allocatorArenaLimit());
#endif
}
