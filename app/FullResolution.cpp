#include "FullResolution.h"

#include "pictures/PictureStep.h"
#include "platform/window/Forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>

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

long long MemoryAvailable()
{
    // Tests make the memory scarce with it.
    if (const char* told = std::getenv("REVEAL_MEMORY_AVAILABLE"); told != nullptr && *told != '\0')
        return std::atoll(told);
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long long kib = 0;
        if (fields >> name >> kib && name == "MemAvailable:")
            return kib * 1024;
    }
    return -1;
}

TFullResolution::TFullResolution(TFullPictureFiles Files, std::string FileA, std::string FileB, TReadyEvent OnReady)
    : FFiles(std::move(Files))
    , FFileA(std::move(FileA))
    , FFileB(std::move(FileB))
    , FOnReady(std::move(OnReady))
{
    if (FFiles.A && FFiles.B)
        FThread = std::thread([this] { Run(); });
}

TFullResolution::~TFullResolution()
{
    FStop = true;
    if (FThread.joinable())
        FThread.join();
}

bool TFullResolution::Attempt(const std::string& File, const std::function<void()>& Step)
{
    try {
        Step();
        return true;
    } catch (const std::bad_alloc&) {
        SayNoFullResolution(File, NotEnoughMemory);
    } catch (const std::exception& e) {
        SayNoFullResolution(File, DescribePictureFault(e));
    }
    return false;
}

void TFullResolution::Run()
{
    const TFullMemory need = FullMemoryNeeded(*FFiles.A, *FFiles.B);
    const long long available = MemoryAvailable();
    // Unknown memory is tried: a failure to get it is caught all the same.
    const bool unknown = available < 0;
    if (!unknown && need.InTurn > available) {
        SayNoFullResolution(need.A > available ? FFileA : FFileB, NotEnoughMemory);
        return;
    }
    auto fullA = std::make_unique<TBitmap>(), fullB = std::make_unique<TBitmap>();
    auto decodeA = [&] { FFiles.A->DecodeInto(*fullA, TPictureScale{}); };
    auto decodeB = [&] { FFiles.B->DecodeInto(*fullB, TPictureScale{}); };
    bool okA = false, okB = false;
    if (unknown || need.Together <= available) {
        // Two cores at once, as at start-up.
        std::thread second([&] { okB = Attempt(FFileB, decodeB); });
        okA = Attempt(FFileA, decodeA);
        second.join();
    } else {
        okA = Attempt(FFileA, decodeA);
        okB = okA && !FStop && Attempt(FFileB, decodeB);
    }
    // The files' bytes are no longer needed.
    FFiles.A.reset();
    FFiles.B.reset();
    if (!okA || !okB || FStop)
        return;
    // Widened one at a time, each freeing its narrow pixels before the next: the
    // most held at once is both pictures and one narrow copy, less than the levels
    // would add if each were built while the other is still narrow.
    okA = Attempt(FFileA, [&] { fullA->SetPixelFormat(pf32bit); });
    okB = okA && Attempt(FFileB, [&] { fullB->SetPixelFormat(pf32bit); });
    auto pair = std::make_shared<TFullPair>();
    okA = okB && !FStop && Attempt(FFileA, [&] { pair->A = TPictureLevels(std::move(fullA)); });
    okB = okA && !FStop && Attempt(FFileB, [&] { pair->B = TPictureLevels(std::move(fullB)); });
    if (!okB || FStop)
        return;
    TReadyEvent ready = FOnReady;
    Application->Queue([ready, pair] { ready(pair); });
}
