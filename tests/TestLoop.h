// The loop's queue held by a test or a benchmark: what a background decode posts waits
// here until the holder runs it on its own thread, as the window's loop would.
#pragma once

#include "app/FullResolution.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TTestLoop {
public:
    TFullResolution::TPost Post()
    {
        return [this](std::function<void()> Proc) {
            std::lock_guard<std::mutex> hold(FLock);
            FQueue.push_back(std::move(Proc));
            FPosted.notify_all();
        };
    }
    // Waits for something posted (a minute at most) and runs it; false if nothing came.
    bool RunOne()
    {
        std::function<void()> proc;
        {
            std::unique_lock<std::mutex> wait(FLock);
            if (!FPosted.wait_for(wait, std::chrono::minutes(1), [this] { return !FQueue.empty(); }))
                return false;
            proc = std::move(FQueue.front());
            FQueue.pop_front();
        }
        proc();
        return true;
    }
    // Runs what is queued now, without waiting.
    void RunQueued()
    {
        std::unique_lock<std::mutex> hold(FLock);
        while (!FQueue.empty()) {
            auto proc = std::move(FQueue.front());
            FQueue.pop_front();
            hold.unlock();
            proc();
            hold.lock();
        }
    }

private:
    std::mutex FLock;
    std::condition_variable FPosted;
    std::deque<std::function<void()>> FQueue;
};
