#include "PairReload.h"

#include <atomic>
#include <cstdio>
#include <pthread.h>

struct TPairReload::TShared {
    std::string NameA, NameB;
    TPoint Room{0, 0};
    TFullResolution::TPost Post;
    TEndEvent OnEnd;
    std::atomic<bool> Stop{false};
    // Written by the reload before it posts, read on the loop's thread after.
    std::unique_ptr<TReloadedPair> Result;
    // The loop's thread only: the owner is gone.
    bool Cancelled = false;

    void Run();
};

void TPairReload::TShared::Run()
{
    auto pair = std::make_unique<TReloadedPair>();
    pair->Base = std::make_unique<TBitmap>();
    pair->Reveal = std::make_unique<TBitmap>();
    try {
        pair->Files = OpenPair(NameA, NameB, Room, *pair->Base, *pair->Reveal, true, &Stop);
    } catch (const EPairFile& e) {
        if (!Stop) {
            std::fprintf(stderr, "reveal: %s: %s; the picture shown is kept\n", e.File.c_str(), e.what());
            std::fflush(stderr);
        }
        return;
    }
    if (!Stop)
        Result = std::move(pair);
}

TPairReload::TPairReload(std::string NameA, std::string NameB, TPoint Room, TFullResolution::TPost Post,
                         TEndEvent OnEnd)
    : FShared(std::make_shared<TShared>())
{
    FShared->NameA = std::move(NameA);
    FShared->NameB = std::move(NameB);
    FShared->Room = Room;
    FShared->Post = std::move(Post);
    FShared->OnEnd = std::move(OnEnd);
    FThread = std::thread([shared = FShared] {
        pthread_setname_np(pthread_self(), "reload");
        try {
            shared->Run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "reveal: %s, %s: not reloaded (%s)\n", shared->NameA.c_str(), shared->NameB.c_str(),
                         e.what());
            std::fflush(stderr);
        }
        shared->Post([shared] {
            if (!shared->Cancelled)
                shared->OnEnd(std::move(shared->Result));
        });
    });
}

TPairReload::~TPairReload()
{
    FShared->Cancelled = true;
    FShared->Stop = true;
    FThread.join();
    FShared->Result.reset();
}
