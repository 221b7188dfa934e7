/*
 * Caps the allocator's arenas, allocates on more threads than the cap, and checks that malloc_info
 * then lists no more heaps than the cap. The limit goes in before the threads start, because an
 * arena once opened stays in the count. The test skips where glibc's malloc is not in use or the
 * environment already sets the count.
 */
#include <QtTest>

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/AllocatorArenas.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The allocator's heaps as malloc_info lists them: the main arena and one
// per arena opened for other threads.
int allocatorHeaps()
{
#if defined(__GLIBC__)
    char *pText = nullptr;
    size_t nSize = 0;
    FILE *pStream = open_memstream(&pText, &nSize);
    if (!pStream)
        return -1;
    malloc_info(0, pStream);
    // The buffer and its size are only settled once the stream is closed, so the close comes
    // before the read; the buffer is then the caller's to free.
    std::fclose(pStream);
    const QByteArray aText(pText, int(nSize));
    std::free(pText);
    return aText.count("<heap nr=");
#else
    return -1;
#endif
}

// Threads that each allocate while all of them are alive at once, as the
// HTTP threads of many devices are.
void allocateOnThreads(int nThreads)
{
    QMutex aMutex;
    QWaitCondition aAllThere;
    int nThere = 0;
    std::vector<std::unique_ptr<QThread>> lThreads;
    for (int i = 0; i < nThreads; ++i) {
        lThreads.emplace_back(QThread::create([&]() {
            void *pBlock = std::malloc(4096);
            QMutexLocker aLock(&aMutex);
            // The last thread to arrive wakes the rest. Until then each one holds its block, so
            // none ends early and leaves its arena to another.
            if (++nThere == nThreads)
                aAllThere.wakeAll();
            while (nThere < nThreads)
                aAllThere.wait(&aMutex);
            aLock.unlock();
            std::free(pBlock);
        }));
        lThreads.back()->start();
    }
    for (auto &pThread : lThreads)
        pThread->wait();
}

} // namespace

class tst_AllocatorArenas : public QObject
{
    Q_OBJECT

private slots:
    void threadsShareTheCappedArenas();
};

void tst_AllocatorArenas::threadsShareTheCappedArenas()
{
#if !defined(__GLIBC__)
    QSKIP("only glibc has per-thread arenas to cap");
#else
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizer's allocator stands in for glibc's");
#endif
    if (qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        QSKIP("MALLOC_ARENA_MAX in the environment sets the count instead");
    QVERIFY(allocatorArenaLimit() > 0);
    limitAllocatorArenas();
    // A limit of 8 gives 36 threads, well past the cap.
    allocateOnThreads(4 * allocatorArenaLimit() + 4);
    const int nHeaps = allocatorHeaps();
    QVERIFY2(nHeaps >= 1 && nHeaps <= allocatorArenaLimit(),
             qPrintable(QStringLiteral("%1 heaps, the cap is %2").arg(nHeaps).arg(allocatorArenaLimit())));
#endif
}

QTEST_GUILESS_MAIN(tst_AllocatorArenas)
#include "tst_allocatorarenas.moc"
