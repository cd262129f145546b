#include "FullResolution.h"

#include "DecodeMemory.h"

#include "pictures/PictureStep.h"
#include "platform/window/Application.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <sstream>
#include <system_error>

namespace {

// One line on stderr about the full resolution that will not come.
void SayNoFullResolution(const std::string& File, const std::string& Why)
{
    std::fprintf(stderr, "reveal: %s: %s; zoom shows the fitted picture\n", File.c_str(), Why.c_str());
    std::fflush(stderr);
}

const char* const NotEnoughMemory = "not enough memory for full resolution";

// One picture's pixels at 4 bytes each with its levels (a third more), and what its
// decode holds besides while it runs: a library that keeps its own full-size picture
// holds about as much again.
void PictureNeeds(const TFileGraphic& Graphic, long long* Kept, long long* Extra)
{
    const long long bytes = static_cast<long long>(Graphic.Width()) * Graphic.Height() * 4;
    *Kept = bytes + bytes / 3;
    *Extra = Graphic.HeldWholeWhileDecoding() ? bytes : 0;
}

// The narrow copy (3 bytes a pixel) that widening holds for a moment.
long long NarrowBytes(const TFileGraphic& Graphic)
{
    return static_cast<long long>(Graphic.Width()) * Graphic.Height() * 3;
}

} // namespace

TFullMemory FullMemoryNeeded(const TFileGraphic& A, const TFileGraphic& B)
{
    long long keptA = 0, extraA = 0, keptB = 0, extraB = 0;
    PictureNeeds(A, &keptA, &extraA);
    PictureNeeds(B, &keptB, &extraB);
    const long long narrow = std::max(NarrowBytes(A), NarrowBytes(B));
    TFullMemory m;
    m.A = keptA + extraA + NarrowBytes(A);
    m.B = keptB + extraB + NarrowBytes(B);
    m.Together = keptA + keptB + extraA + extraB + narrow;
    m.InTurn = keptA + keptB + std::max(extraA, extraB) + narrow;
    return m;
}

struct TFullResolution::TShared {
    TFullPictureFiles Files;
    std::string FileA, FileB;
    TReadyEvent OnReady;
    std::atomic<bool> Stop{false};
    // Held while the decode speaks to the rest of the program; Abandoned set under it.
    std::mutex Lock;
    bool Abandoned = false;
    bool Said = false;
    std::atomic<bool> Ended{false};

    void Run();
    bool Attempt(const std::string& File, const std::function<void()>& Step);
    void Say(const std::string& File, const std::string& Why);
};

namespace {
std::atomic<bool> Abandoned{false};
} // namespace

bool FullResolutionAbandoned()
{
    return Abandoned;
}

TFullResolution::TFullResolution(TFullPictureFiles Files, std::string FileA, std::string FileB, TReadyEvent OnReady)
    : FShared(std::make_shared<TShared>())
{
    FShared->Files = std::move(Files);
    FShared->FileA = std::move(FileA);
    FShared->FileB = std::move(FileB);
    FShared->OnReady = std::move(OnReady);
    if (!FShared->Files.A || !FShared->Files.B)
        return;
    try {
        FThread = std::thread([shared = FShared] {
            try {
                shared->Run();
            } catch (const std::bad_alloc&) {
                shared->Say(shared->FileA, NotEnoughMemory);
            } catch (const std::exception& e) {
                shared->Say(shared->FileA, DescribePictureFault(e));
            }
            shared->Ended = true;
        });
    } catch (const std::system_error&) {
        // No thread to be had is a lack of memory for it, as far as the person can tell.
        SayNoFullResolution(FShared->FileA, NotEnoughMemory);
    }
}

TFullResolution::~TFullResolution()
{
    if (!FThread.joinable())
        return;
    FShared->Stop = true;
    if (FShared->Ended) {
        FThread.join();
        return;
    }
    // A whole decode can take a second or more: closing does not wait for it.
    {
        std::lock_guard<std::mutex> hold(FShared->Lock);
        FShared->Abandoned = true;
    }
    Abandoned = true;
    FThread.detach();
}

void TFullResolution::TShared::Say(const std::string& File, const std::string& Why)
{
    std::lock_guard<std::mutex> hold(Lock);
    // One line, though both pictures may fail at once.
    if (!Abandoned && !Said)
        SayNoFullResolution(File, Why);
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
    return false;
}

void TFullResolution::TShared::Run()
{
    const TFullMemory need = FullMemoryNeeded(*Files.A, *Files.B);
    const long long available = MemoryAvailable();
    // Unknown memory is tried: a failure to get it is caught all the same.
    const bool unknown = available < 0;
    if (!unknown && need.InTurn > available) {
        Say(need.A > available ? FileA : FileB, NotEnoughMemory);
        return;
    }
    auto fullA = std::make_unique<TBitmap>(), fullB = std::make_unique<TBitmap>();
    auto decodeA = [&] { Files.A->DecodeInto(*fullA, TPictureScale{}); };
    auto decodeB = [&] { Files.B->DecodeInto(*fullB, TPictureScale{}); };
    bool okA = false, okB = false;
    if (unknown || need.Together <= available) {
        // Two cores at once, as at start-up; one after the other without a second thread.
        std::thread second;
        try {
            second = std::thread([&] { okB = Attempt(FileB, decodeB); });
        } catch (const std::system_error&) {
        }
        okA = Attempt(FileA, decodeA);
        if (second.joinable())
            second.join();
        else
            okB = okA && !Stop && Attempt(FileB, decodeB);
    } else {
        okA = Attempt(FileA, decodeA);
        okB = okA && !Stop && Attempt(FileB, decodeB);
    }
    // The files' bytes are no longer needed.
    Files.A.reset();
    Files.B.reset();
    if (!okA || !okB || Stop)
        return;
    // Widened one at a time, each freeing its narrow pixels before the next: the
    // most held at once is both pictures and one narrow copy, less than the levels
    // would add if each were built while the other is still narrow.
    okA = Attempt(FileA, [&] { fullA->SetPixelFormat(pf32bit); });
    okB = okA && Attempt(FileB, [&] { fullB->SetPixelFormat(pf32bit); });
    auto pair = std::make_shared<TFullPair>();
    okA = okB && !Stop && Attempt(FileA, [&] { pair->A = TPictureLevels(std::move(fullA)); });
    okB = okA && !Stop && Attempt(FileB, [&] { pair->B = TPictureLevels(std::move(fullB)); });
    std::lock_guard<std::mutex> hold(Lock);
    if (!okB || Abandoned)
        return;
    Application->Queue([ready = OnReady, pair] { ready(pair); });
}
