#ifndef FILESIZELIMIT_H
#define FILESIZELIMIT_H

#include <sys/resource.h>

// Files written by this process stop growing at nBytes while it is alive:
// what a full disk does to a file being saved. SIGXFSZ is ignored, so the
// write fails instead of the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t nBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit my_aSaved;
};

#endif // FILESIZELIMIT_H
