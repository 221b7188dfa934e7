/*
 * Sets the process's soft file-size limit for the object's lifetime, then puts the saved one back.
 */
#include "FileSizeLimit.h"

#include <csignal>

FileSizeLimit::FileSizeLimit(rlim_t nBytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &my_aSaved);
    struct rlimit aLimit = my_aSaved;
    aLimit.rlim_cur = nBytes;
    setrlimit(RLIMIT_FSIZE, &aLimit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &my_aSaved);
}
