#include "FullResolution.h"

#include "pictures/PictureStep.h"
#include "platform/window/Forms.h"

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
    const long long pixels = static_cast<long long>(Graphic.Width()) * Graphic.Height() * 4;
    *Kept = pixels + pixels / 3;
    *Extra = Graphic.HeldWholeWhileDecoding() ? pixels : 0;
}

} // namespace

TFullMemory FullMemoryNeeded(const TFileGraphic& A, const TFileGraphic& B)
{
    long long keptA = 0, extraA = 0, keptB = 0, extraB = 0;
    PictureNeeds(A, &keptA, &extraA);
    PictureNeeds(B, &keptB, &extraB);
    TFullMemory m;
    m.A = keptA + extraA;
    m.B = keptB + extraB;
    m.Together = m.A + m.B;
    m.InTurn = keptA + keptB + (extraA > extraB ? extraA : extraB);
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

bool TFullResolution::Decode(const TFileGraphic& Graphic, const std::string& File, TPictureLevels& Levels)
{
    try {
        auto full = std::make_unique<TBitmap>();
        Graphic.DecodeInto(*full, TPictureScale{});
        if (!FStop)
            Levels = TPictureLevels(std::move(full));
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
    auto pair = std::make_shared<TFullPair>();
    bool okA = false, okB = false;
    if (unknown || need.Together <= available) {
        // Two cores at once, as at start-up.
        std::thread second([&] { okB = Decode(*FFiles.B, FFileB, pair->B); });
        okA = Decode(*FFiles.A, FFileA, pair->A);
        second.join();
    } else {
        okA = Decode(*FFiles.A, FFileA, pair->A);
        okB = okA && !FStop && Decode(*FFiles.B, FFileB, pair->B);
    }
    // The files' bytes are no longer needed.
    FFiles.A.reset();
    FFiles.B.reset();
    if (!okA || !okB || FStop || pair->A.Empty() || pair->B.Empty())
        return;
    TReadyEvent ready = FOnReady;
    Application->Queue([ready, pair] { ready(pair); });
}
