// A pair opened and decoded in the background, fitted as at start-up: the pair again
// after one of its files was saved, or files dropped on the window. The pair on the
// screen stays until it is ready.
#pragma once

#include "FullResolution.h"
#include "PictureFiles.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

struct TReloadedPair {
    TPairFiles Files;
    // The files' times of change as they were read: a pair decoded ahead is read again
    // when a file has changed since.
    std::filesystem::file_time_type ChangedA, ChangedB;
    // The fitted decodes, B covering A's frame.
    std::unique_ptr<TBitmap> Base, Reveal;
};

// A file's time of change; the least time when it cannot be had.
std::filesystem::file_time_type ChangedTime(const std::string& Path);

class TPairReload {
public:
    // Runs on the loop's thread once the reload has ended: with the pair, or null and
    // the file that failed and why ("b.jpg: is empty").
    using TEndEvent = std::function<void(std::unique_ptr<TReloadedPair> Pair, const std::string& Failure)>;

    // Reloading: a file saved again (OpenPair's Reloading), else files opened anew.
    // Ahead: the next pair, decoded while another is shown (OpenPair's KeepWhole off).
    TPairReload(std::string NameA, std::string NameB, TPoint Room, bool Reloading, TFullResolution::TPost Post,
                TEndEvent OnEnd, bool Ahead = false);
    // Tells the decodes to stop and joins them; OnEnd never runs.
    ~TPairReload();
    TPairReload(const TPairReload&) = delete;
    TPairReload& operator=(const TPairReload&) = delete;

    struct TShared;

private:
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};
