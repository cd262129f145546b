// wake_cost [MB...]: what one wake-up of a process costs this machine, by how much
// memory the process holds. For each size, a bare loop touches that many megabytes,
// then sleeps in poll 100 ms at a time, 30 times, and prints the CPU time the
// scheduler charged it (/proc/thread-self/schedstat) a wake-up. What the program's
// rest is held against: it wakes about once a second, and does little more.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long ThreadNanoseconds()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    long long ns = -1;
    stat >> ns;
    return ns;
}

// In a child of its own, so that memory let go of by one size is not in the next.
double CostOfAWakeUp(std::size_t Megabytes)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char> held(Megabytes << 20);
        std::memset(held.data(), 1, held.size());
        const int wakes = 30;
        const long long before = ThreadNanoseconds();
        for (int i = 0; i < wakes; ++i)
            poll(nullptr, 0, 100);
        const double each = double(ThreadNanoseconds() - before) / 1e6 / wakes;
        const bool written = write(pipeFds[1], &each, sizeof each) == ssize_t(sizeof each) && held[held.size() / 2] == 1;
        _exit(written ? 0 : 1);
    }
    close(pipeFds[1]);
    double each = -1;
    if (read(pipeFds[0], &each, sizeof each) != ssize_t(sizeof each))
        each = -1;
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? each : -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::strtoul(argv[i], nullptr, 10));
    if (sizes.empty())
        sizes = {16, 48, 180};
    for (const std::size_t mb : sizes) {
        const double each = CostOfAWakeUp(mb);
        if (each < 0) {
            std::fprintf(stderr, "wake_cost: the loop holding %zu MB failed\n", mb);
            return 1;
        }
        std::printf("%zu MB held: %.3f ms of CPU a wake-up\n", mb, each);
    }
    return 0;
}
