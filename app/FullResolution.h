// The pair at full resolution, decoded on a thread of its own once the window shows,
// so that start-up waits only for the fitted decode.
#pragma once

#include "pictures/FileGraphic.h"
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
    // Runs a function on the loop's thread at one of its next turns; callable from any
    // thread (the application's Queue, or a test's own list).
    using TPost = std::function<void(std::function<void()>)>;
    // Runs on the loop's thread once the decode has ended: with both pictures' levels,
    // or null when they cannot be had (one line on stderr has then named the file).
    using TEndEvent = std::function<void(std::unique_ptr<TFullPair> Pair)>;

    // Starts decoding A and B (named FileA and FileB in messages), which must outlive
    // this object. OnEnd runs once, through Post, unless this object is destroyed first.
    // WholeA and WholeB, when not null, are the pictures already decoded whole (upright,
    // pf32bit; TPairFiles): only their levels are left to build, after what each may
    // still need (RestA, RestB: its pixels laid in, its colours converted).
    TFullResolution(const TFileGraphic& A, const TFileGraphic& B, std::string FileA, std::string FileB, TPost Post,
                    TEndEvent OnEnd, std::unique_ptr<TBitmap> WholeA = nullptr,
                    std::unique_ptr<TBitmap> WholeB = nullptr, TWholeRest RestA = {}, TWholeRest RestB = {});
    // Tells the decode to stop and joins it: within a row for JPEG and PNG files, after
    // the picture at work for the others. What it decoded is freed; OnEnd never runs.
    ~TFullResolution();
    // Whether the full resolution could not be had for want of memory; asked once OnEnd
    // has run without the levels.
    bool LackedMemory() const;
    TFullResolution(const TFullResolution&) = delete;
    TFullResolution& operator=(const TFullResolution&) = delete;

    struct TShared;

private:
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};
