// tarvel-peakrss PROGRAM [ARGS...]: runs the program, passes SIGINT and
// SIGTERM on to it, and once it has ended prints its peak resident set size
// as the last line on stderr ("peak-rss-kib N"), as the kernel counted it for
// that process alone. Exits with the program's exit status (128 + N after
// signal N).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t child = 0;

void passOn(int signal)
{
    if (child > 0)
        kill(pid_t(child), signal);
}
} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: tarvel-peakrss PROGRAM [ARGS...]\n");
        return 2;
    }
    struct sigaction action = {};
    action.sa_handler = passOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return 2;
    if (pid == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    child = pid;
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR)
            return 2;
    }
    std::fprintf(stderr, "peak-rss-kib %ld\n", usage.ru_maxrss);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
