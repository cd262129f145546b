/*
 * Opens and decodes a pair on a thread of its own and hands the outcome to the loop's thread. The
 * constructor fills the shared state before the thread starts; the thread decodes, then posts a
 * function that calls OnEnd. That function holds the shared state itself, so it may still run, to
 * no effect, after the owner is gone.
 */
#include "PairReload.h"

#include <atomic>
#include <pthread.h>

std::filesystem::file_time_type ChangedTime(const std::string& Path)
{
    std::error_code error;
    return std::filesystem::last_write_time(Path, error);
}

struct TPairReload::TShared {
    std::string NameA, NameB;
    TPoint Room{0, 0};
    bool Reloading = true;
    bool Ahead = false;
    TFullResolution::TPost Post;
    TEndEvent OnEnd;
    // Atomic, since the destructor sets it while the decode reads it on other threads.
    std::atomic<bool> Stop{false};
    // Written by the reload before it posts, read on the loop's thread after.
    std::unique_ptr<TReloadedPair> Result;
    std::string Failure;
    // The loop's thread only: the owner is gone.
    bool Cancelled = false;

    void Run();
};

void TPairReload::TShared::Run()
{
    auto pair = std::make_unique<TReloadedPair>();
    pair->Base = std::make_unique<TBitmap>();
    pair->Reveal = std::make_unique<TBitmap>();
    // Taken before the files are read, so that a save during the read still shows as a later
    // change.
    pair->ChangedA = ChangedTime(NameA);
    pair->ChangedB = ChangedTime(NameB);
    try {
        pair->Files = OpenPair(NameA, NameB, Room, *pair->Base, *pair->Reveal, Reloading, &Stop, !Ahead);
    } catch (const EPairFile& e) {
        Failure = e.File + ": " + e.what();
        return;
    }
    if (!Stop)
        Result = std::move(pair);
}

TPairReload::TPairReload(std::string NameA, std::string NameB, TPoint Room, bool Reloading, TFullResolution::TPost Post,
                         TEndEvent OnEnd, bool Ahead)
    : FShared(std::make_shared<TShared>())
{
    FShared->NameA = std::move(NameA);
    FShared->NameB = std::move(NameB);
    FShared->Room = Room;
    FShared->Reloading = Reloading;
    FShared->Ahead = Ahead;
    FShared->Post = std::move(Post);
    FShared->OnEnd = std::move(OnEnd);
    FThread = std::thread([shared = FShared] {
        pthread_setname_np(pthread_self(), "reload");
        try {
            shared->Run();
        } catch (const std::exception& e) {
            // Only what neither file's step holds: a little memory for the pair itself.
            shared->Failure = shared->NameA + ", " + shared->NameB + ": " + e.what();
        }
        shared->Post([shared] {
            if (!shared->Cancelled)
                shared->OnEnd(std::move(shared->Result), shared->Stop ? std::string() : shared->Failure);
        });
    });
}

TPairReload::~TPairReload()
{
    FShared->Cancelled = true;
    // Set before the join, which would otherwise wait for the whole decode.
    FShared->Stop = true;
    FThread.join();
    // The posted function may still be queued and hold the shared state; the bitmaps are freed
    // now, not when it runs.
    FShared->Result.reset();
}
