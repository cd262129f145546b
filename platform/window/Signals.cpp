// The signals are blocked everywhere and taken by one thread with sigwait: it runs no
// handler, so it may lock, kill and push events. SDL's own handlers (SIGINT and SIGTERM
// only) are not installed; the three signals are handled here alike.
#include "platform/window/Signals.h"

#include "platform/window/ErrorBox.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

std::atomic<bool> Arrived{false};
std::atomic<bool> Stopping{false};
// How many TEndAtOnceOnSignal live: the picture files are being read or decoded.
std::atomic<int> EndingAtOnce{0};
pthread_t Taker;
bool Taking = false;
std::mutex QueueLock;
bool QueueUp = false;

sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

// SDL_QUIT, which the event loop takes as a close request: the main window's OnClose
// and OnDestroy run, as for its close box.
void PostCloseRequest()
{
    std::lock_guard<std::mutex> lock(QueueLock);
    if (!QueueUp)
        return;
    SDL_Event ev;
    SDL_zero(ev);
    ev.type = SDL_QUIT;
    SDL_PushEvent(&ev);
}

void* TakeSignals(void*)
{
    const sigset_t set = EndingSignals();
    for (;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        if (Stopping)
            break;
        Arrived = true;
        // Nothing is on screen and nothing is kept: a read from a silent pipe or a
        // long decode must not hold the program. _exit ends every thread at once.
        if (EndingAtOnce > 0)
            _exit(0);
        CloseErrorBoxes();
        PostCloseRequest();
    }
    return nullptr;
}

} // namespace

void WatchEndingSignals()
{
    const sigset_t set = EndingSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    Taking = pthread_create(&Taker, nullptr, TakeSignals, nullptr) == 0;
    if (!Taking)
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void StopWatchingSignals()
{
    if (!Taking)
        return;
    Stopping = true;
    // The thread takes this one as any other, sees it is to stop, and ends.
    pthread_kill(Taker, SIGHUP);
    pthread_join(Taker, nullptr);
    Taking = false;
}

bool EndingSignalArrived()
{
    return Arrived;
}

void SetSignalQueue(bool Up)
{
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        QueueUp = Up;
    }
    // A signal that came before the queue was up is posted now.
    if (Up && Arrived)
        PostCloseRequest();
}

TEndAtOnceOnSignal::TEndAtOnceOnSignal()
{
    ++EndingAtOnce;
    // One that came before, while the display was opened, ends it here as well.
    if (Arrived)
        _exit(0);
}

TEndAtOnceOnSignal::~TEndAtOnceOnSignal()
{
    --EndingAtOnce;
}
