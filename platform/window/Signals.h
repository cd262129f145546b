// SIGINT, SIGTERM and SIGHUP end the program the way its close box does: the main
// window's OnClose and OnDestroy run and the exit status is 0; an error box that is up
// closes, and the program ends with the status that box would have led to. While the
// picture files are read and decoded, one ends the program at once with status 0.
#pragma once

// Blocks the three signals in this thread and every thread started after it, and
// starts the thread that takes them. Call before any other thread starts.
void WatchEndingSignals();

// Ends that thread, at teardown; the signals stay blocked, so one that comes after
// changes nothing.
void StopWatchingSignals();

// Whether one of them has come.
bool EndingSignalArrived();

// SDL's event queue is up (a signal then posts SDL_QUIT, which the loop takes as a
// close request) or about to go down.
void SetSignalQueue(bool Up);

// While one lives, a signal ends the program at once with status 0, without a word:
// around reading and decoding the picture files, before anything is on screen, so that
// a pipe that sends nothing or a long decode never holds it. A signal that came before
// ends it as the first one is made.
class TEndAtOnceOnSignal {
public:
    TEndAtOnceOnSignal();
    ~TEndAtOnceOnSignal();
    TEndAtOnceOnSignal(const TEndAtOnceOnSignal&) = delete;
    TEndAtOnceOnSignal& operator=(const TEndAtOnceOnSignal&) = delete;
};
