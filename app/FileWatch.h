// Watching the pair's files for saves: inotify on their folders, so that an editor that
// writes a new file and renames it over the old one is seen as well as one that writes
// in place. A burst of changes to a file is told once, when it has been quiet a while.
#pragma once

#include "FullResolution.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TFileWatch {
public:
    // Runs on the loop's thread (through Post) with the index in Files of a file that
    // was written or renamed over and has been left alone for QuietMs since.
    using TChangedEvent = std::function<void(std::size_t Index)>;

    // Only regular files are watched: a pipe or a device is read once. When a folder
    // cannot be watched, one line on stderr says so, and the program goes on without.
    TFileWatch(std::vector<std::string> Files, TFullResolution::TPost Post, TChangedEvent OnChanged, int QuietMs = 150);
    // Stops the watch and joins its thread; what it had posted no longer runs.
    ~TFileWatch();
    TFileWatch(const TFileWatch&) = delete;
    TFileWatch& operator=(const TFileWatch&) = delete;

    struct TShared;

private:
    std::shared_ptr<TShared> FShared;
    std::thread FThread;
};
