// The pair opened and decoded again in the background after one of its files was saved,
// fitted as at start-up; the pair on the screen stays until it is ready.
#pragma once

#include "FullResolution.h"
#include "PictureFiles.h"

#include <memory>
#include <string>
#include <thread>

struct TReloadedPair {
    TPairFiles Files;
    // The fitted decodes, B covering A's frame.
    std::unique_ptr<TBitmap> Base, Reveal;
};

class TPairReload {
public:
    // Runs on the loop's thread once the reload has ended: with the pair, or null when
    // a file could not be read or decoded whole (one line on stderr has named it).
    using TEndEvent = std::function<void(std::unique_ptr<TReloadedPair> Pair)>;

    TPairReload(std::string NameA, std::string NameB, TPoint Room, TFullResolution::TPost Post, TEndEvent OnEnd);
    // Tells the decodes to stop and joins them; OnEnd never runs.
    ~TPairReload();
    TPairReload(const TPairReload&) = delete;
    TPairReload& operator=(const TPairReload&) = delete;

    struct TShared;

private:
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};
