// The pair at full resolution, decoded on a thread of its own once the window shows,
// so that start-up waits only for the fitted decode.
#pragma once

#include "PictureFiles.h"
#include "view/View.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

struct TFullPair {
    TPictureLevels A, B;
};

class TFullResolution {
public:
    using TReadyEvent = std::function<void(std::shared_ptr<TFullPair> Pair)>;

    // Starts decoding Files (named FileA and FileB in messages). OnReady runs on the
    // loop's thread with both pictures' levels once they are built. When the memory
    // cannot be had, or a picture fails to decode whole, one line on stderr names the
    // file and OnReady never runs: the pair stays at its fitted pixels.
    TFullResolution(TFullPictureFiles Files, std::string FileA, std::string FileB, TReadyEvent OnReady);
    // A decode that has ended is joined; one still at work is told to stop and left to
    // itself: it holds all it uses, and says and queues nothing from then on. The
    // program then ends without waiting for it (FullResolutionAbandoned).
    ~TFullResolution();
    TFullResolution(const TFullResolution&) = delete;
    TFullResolution& operator=(const TFullResolution&) = delete;

    struct TShared;

private:
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};

// Whether a decode was left at work at teardown: the process must then end without
// running the destructors of static objects under it (std::_Exit after flushing).
bool FullResolutionAbandoned();

// The bytes the pair needs at full resolution, levels included, with both decoded at
// once (Together) or one after the other.
struct TFullMemory {
    long long A = 0, B = 0, Together = 0, InTurn = 0;
};
TFullMemory FullMemoryNeeded(const TFileGraphic& A, const TFileGraphic& B);
