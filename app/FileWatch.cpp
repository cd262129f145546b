/*
 * Waits on inotify in a thread of its own and posts a file's index once its changes have settled.
 * The constructor fills the shared state and has the folders registered before the thread starts;
 * the thread then stamps the files that events name and sleeps until the earliest stamp is old
 * enough. Owner, thread and posted calls all hold the shared state, and the last to let go closes
 * the descriptors. Cancelled has no lock, so the destructor must run on the thread that runs the
 * posted calls.
 */
#include "FileWatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;

// What a save looks like: a write closed, or another file renamed or moved over it.
constexpr std::uint32_t SaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE;

// "a/b.png" gives "a" and "b.png" gives "."; "/b.png" needs its own case, as cutting before the
// slash would leave an empty path.
std::string FolderOf(const std::string& Path)
{
    const std::size_t slash = Path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string NameOf(const std::string& Path)
{
    const std::size_t slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

} // namespace

struct TFileWatch::TShared : std::enable_shared_from_this<TShared> {
    std::vector<std::string> Files;
    TFullResolution::TPost Post;
    TChangedEvent OnChanged;
    int QuietMs = 150;
    // -1 means not open, which lets the destructor clean up after a Start that got just one of the
    // two.
    int Notify = -1;
    int Wake = -1;
    // For each file, its folder's watch.
    std::vector<int> Watches;
    // The loop's thread only: the owner is gone.
    bool Cancelled = false;

    ~TShared()
    {
        if (Notify >= 0)
            close(Notify);
        if (Wake >= 0)
            close(Wake);
    }
    bool Start();
    void Run();
    // Marks the files an event names as changed at Now.
    void Take(const inotify_event& Event, TClock::time_point Now, std::vector<TClock::time_point>& Changed) const;
};

// Watches gets one entry for each file, in the order of Files, since Take looks both up by the
// same index. A folder that cannot be watched does not make this fail; the other files are still
// served.
bool TFileWatch::TShared::Start()
{
    Notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    Wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (Notify < 0 || Wake < 0) {
        std::fprintf(stderr, "reveal: the files cannot be watched for changes (%s)\n", std::strerror(errno));
        std::fflush(stderr);
        return false;
    }
    for (const std::string& file : Files) {
        // A pipe or a device is read once: there is no save to wait for.
        struct stat status { };
        if (stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            Watches.push_back(-1);
            continue;
        }
        // A folder watched twice gives the same watch.
        const int watch = inotify_add_watch(Notify, FolderOf(file).c_str(), SaveEvents | IN_ONLYDIR);
        if (watch < 0) {
            std::fprintf(stderr, "reveal: %s: cannot be watched for changes (%s)\n", file.c_str(),
                         std::strerror(errno));
            std::fflush(stderr);
        }
        Watches.push_back(watch);
    }
    return true;
}

void TFileWatch::TShared::Take(const inotify_event& Event, TClock::time_point Now,
                               std::vector<TClock::time_point>& Changed) const
{
    // An event without a name is about the folder itself or a queue that overflowed. The latter
    // carries watch -1, which would otherwise match the files that have none.
    if (Event.len == 0)
        return;
    const std::string name = Event.name;
    // Does not stop at the first match: a file given twice has two indexes, and both are told.
    for (std::size_t i = 0; i < Files.size(); ++i)
        if (Watches[i] == Event.wd && NameOf(Files[i]) == name)
            Changed[i] = Now;
}

void TFileWatch::TShared::Run()
{
    // Files whose last change has not yet been told; the time of that change.
    std::vector<TClock::time_point> changed(Files.size(), TClock::time_point{});
    // Aligned because the events are read in place. It holds 16 events with the longest names;
    // read fails if not even one fits.
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
        // Waits for the first quiet end among the changes not yet told, else for ever.
        int timeout = -1;
        const TClock::time_point now = TClock::now();
        for (std::size_t i = 0; i < changed.size(); ++i) {
            if (changed[i] == TClock::time_point{})
                continue;
            // With QuietMs 150, a change 100 ms ago leaves 50 ms to wait; another write meanwhile
            // renews the stamp and the wait starts again at 150.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(changed[i] - now).count() + QuietMs;
            if (left <= 0) {
                // Cleared before posting, so one burst is told once and a later save counts as
                // new.
                changed[i] = {};
                Post([shared = shared_from_this(), i] {
                    if (!shared->Cancelled)
                        shared->OnChanged(i);
                });
                continue;
            }
            timeout = timeout < 0 ? int(left) : std::min(timeout, int(left));
        }
        pollfd fds[2] = {{Notify, POLLIN, 0}, {Wake, POLLIN, 0}};
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            return;
        // Looked at before the events, so a stop wins, and changes still waiting for their quiet
        // end are dropped.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        // The descriptor does not block: with nothing to read, got is -1 and the loop below is
        // skipped.
        const ssize_t got = read(Notify, buffer, sizeof buffer);
        const TClock::time_point at = TClock::now();
        for (ssize_t at_byte = 0; got > 0 && at_byte < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at_byte);
            Take(*event, at, changed);
            // Names vary in length, so the next event starts after the header plus this one's len.
            at_byte += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

TFileWatch::TFileWatch(std::vector<std::string> Files, TFullResolution::TPost Post, TChangedEvent OnChanged,
                       int QuietMs)
    : FShared(std::make_shared<TShared>())
{
    FShared->Files = std::move(Files);
    FShared->Post = std::move(Post);
    FShared->OnChanged = std::move(OnChanged);
    FShared->QuietMs = QuietMs;
    // Without a thread the object stays usable but silent, and the destructor has nothing to join.
    if (!FShared->Start())
        return;
    FThread = std::thread([shared = FShared] {
        pthread_setname_np(pthread_self(), "file watch");
        shared->Run();
    });
}

TFileWatch::~TFileWatch()
{
    FShared->Cancelled = true;
    if (FThread.joinable()) {
        const std::uint64_t one = 1;
        // Makes poll return even when it waits without a timeout; otherwise the join could hang.
        if (write(FShared->Wake, &one, sizeof one) < 0)
            std::perror("reveal: the file watch cannot be stopped");
        FThread.join();
    }
}
