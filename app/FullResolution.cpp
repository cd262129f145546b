#include "FullResolution.h"

#include "DecodeMemory.h"

#include "pictures/PictureStep.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <pthread.h>
#include <system_error>

namespace {

// One line on stderr about the full resolution that will not come.
void SayNoFullResolution(const std::string& File, const std::string& Why)
{
    std::fprintf(stderr, "reveal: %s: %s; zoom shows the fitted picture\n", File.c_str(), Why.c_str());
    std::fflush(stderr);
}

const char* const NotEnoughMemory = "not enough memory for full resolution";

} // namespace

struct TFullResolution::TShared {
    const TFileGraphic* A = nullptr;
    const TFileGraphic* B = nullptr;
    std::unique_ptr<TBitmap> WholeA, WholeB;
    TWholeRest RestA, RestB;
    std::string FileA, FileB;
    TPost Post;
    TEndEvent OnEnd;
    // Set by the owner to end the decode, and by a failure so that the other picture's
    // decode ends too.
    std::atomic<bool> Stop{false};
    std::mutex Lock;
    std::condition_variable Stopped;
    bool Said = false;
    // What was said was the lack of memory.
    bool NoMemory = false;
    // Written by the decode before it posts, read on the loop's thread after.
    std::unique_ptr<TFullPair> Result;
    // The loop's thread only: the owner is gone, OnEnd must not run.
    bool Cancelled = false;

    void Run();
    void HoldWhileTestsAsk();
    bool Attempt(const std::string& File, const std::function<void()>& Step);
    void Say(const std::string& File, const std::string& Why);
    void Deliver();
};

TFullResolution::TFullResolution(const TFileGraphic& A, const TFileGraphic& B, std::string FileA, std::string FileB,
                                 TPost Post, TEndEvent OnEnd, std::unique_ptr<TBitmap> WholeA,
                                 std::unique_ptr<TBitmap> WholeB, TWholeRest RestA, TWholeRest RestB)
    : FShared(std::make_shared<TShared>())
{
    FShared->A = &A;
    FShared->B = &B;
    FShared->WholeA = std::move(WholeA);
    FShared->WholeB = std::move(WholeB);
    FShared->RestA = std::move(RestA);
    FShared->RestB = std::move(RestB);
    FShared->FileA = std::move(FileA);
    FShared->FileB = std::move(FileB);
    FShared->Post = std::move(Post);
    FShared->OnEnd = std::move(OnEnd);
    try {
        FThread = std::thread([shared = FShared] {
            // Named, so that top -H and the tests can tell it from the others.
            pthread_setname_np(pthread_self(), "full resolution");
            try {
                shared->Run();
            } catch (const std::exception&) {
                // Only what no picture's step holds: a little memory for the pair itself.
                shared->Say(shared->FileA + ", " + shared->FileB, NotEnoughMemory);
            }
            shared->Post([shared] { shared->Deliver(); });
        });
    } catch (const std::system_error&) {
        // No thread to be had is a lack of memory for it, as far as the person can tell.
        SayNoFullResolution(FShared->FileA + ", " + FShared->FileB, NotEnoughMemory);
        FShared->NoMemory = true;
        FShared->Post([shared = FShared] { shared->Deliver(); });
    }
}

TFullResolution::~TFullResolution()
{
    FShared->Cancelled = true;
    {
        std::lock_guard<std::mutex> hold(FShared->Lock);
        FShared->Stop = true;
    }
    FShared->Stopped.notify_all();
    if (FThread.joinable())
        FThread.join();
    // A hand-over still queued keeps only the shared state, not the pixels.
    FShared->Result.reset();
}

bool TFullResolution::LackedMemory() const
{
    std::lock_guard<std::mutex> hold(FShared->Lock);
    return FShared->NoMemory;
}

void TFullResolution::TShared::Deliver()
{
    if (Cancelled)
        return;
    // Null unless both pictures were decoded whole.
    OnEnd(std::move(Result));
}

void TFullResolution::TShared::HoldWhileTestsAsk()
{
    // Tests hold the decode until it is told to stop, so that a close surely lands
    // while it is at work.
    const char* hold = std::getenv("REVEAL_FULL_RESOLUTION_HOLD");
    if (hold == nullptr || *hold == '\0')
        return;
    std::unique_lock<std::mutex> wait(Lock);
    Stopped.wait(wait, [this] { return Stop.load(); });
}

void TFullResolution::TShared::Say(const std::string& File, const std::string& Why)
{
    std::lock_guard<std::mutex> hold(Lock);
    // One line, though both pictures may fail at once; none once told to stop.
    if (!Said && !Stop) {
        SayNoFullResolution(File, Why);
        NoMemory = Why == NotEnoughMemory;
    }
    Said = true;
}

bool TFullResolution::TShared::Attempt(const std::string& File, const std::function<void()>& Step)
{
    try {
        Step();
        return true;
    } catch (const std::bad_alloc&) {
        Say(File, NotEnoughMemory);
    } catch (const std::exception& e) {
        Say(File, DescribePictureFault(e));
    }
    // The other picture is of no use alone.
    Stop = true;
    return false;
}

void TFullResolution::TShared::Run()
{
    const TFullMemory need = FullMemoryNeeded(*A, *B);
    const std::optional<std::uint64_t> available = MemoryAvailable();
    // Both already whole: they are held, and only their levels are left to build.
    const TFullPlan plan = WholeA && WholeB ? fpAtOnce : PlanFullResolution(need, available);
    if (plan == fpNone) {
        // The picture that cannot be had even alone, else the second, which cannot be
        // had beside the first.
        Say(Affordable(need.A, available) ? FileB : FileA, NotEnoughMemory);
        return;
    }
    HoldWhileTestsAsk();
    auto pair = std::make_unique<TFullPair>();
    // Each picture is decoded (unless kept whole from the fitted decode) and given its
    // levels on one thread, so that with two threads the levels are built at once too.
    auto make = [this](const TFileGraphic* Picture, std::unique_ptr<TBitmap>& Whole, TWholeRest& Rest,
                       TPictureLevels& Into) {
        std::unique_ptr<TBitmap> full = std::move(Whole);
        if (!full) {
            full = std::make_unique<TBitmap>();
            Picture->DecodeFullWide(*full, &Stop);
        } else {
            Rest.Make(*full);
        }
        if (!Stop)
            Into = TPictureLevels(std::move(full));
    };
    auto makeA = [&] { make(A, WholeA, RestA, pair->A); };
    auto makeB = [&] { make(B, WholeB, RestB, pair->B); };
    bool okA = false, okB = false;
    if (plan == fpAtOnce) {
        // Two cores at once, as at start-up; one after the other without a second thread.
        std::thread second;
        try {
            second = std::thread([&] {
                pthread_setname_np(pthread_self(), "full res B");
                okB = Attempt(FileB, makeB);
            });
        } catch (const std::system_error&) {
        }
        okA = Attempt(FileA, makeA);
        if (second.joinable())
            second.join();
        else
            okB = okA && !Stop && Attempt(FileB, makeB);
    } else {
        okA = Attempt(FileA, makeA);
        okB = okA && !Stop && Attempt(FileB, makeB);
    }
    if (okA && okB && !Stop)
        Result = std::move(pair);
}
