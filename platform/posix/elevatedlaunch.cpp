#include "elevatedlaunch.h"

#include "localpath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

bool isEmpty(const wchar_t *text)
{
    return text == nullptr || *text == L'\0';
}

// The first executable "wine" in PATH, or empty text.
std::string findWine()
{
    const char *path = std::getenv("PATH");
    if (path == nullptr)
        return std::string();
    std::string dirs(path);
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(at, end - at);
        // An empty PATH entry means the current folder; never look there.
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/wine";
            struct stat info {
            };
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        at = end + 1;
    }
    return std::string();
}

enum class Kind { Script, PeImage, Other };

Kind kindOf(const std::string &file)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Kind::Other; // errno tells why
    char head[2] = {};
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    if (got == 2 && head[0] == '#' && head[1] == '!')
        return Kind::Script;
    if (got == 2 && head[0] == 'M' && head[1] == 'Z')
        return Kind::PeImage;
    errno = ENOEXEC;
    return Kind::Other;
}

// Runs argv (argv[0] is the program's path) in directory, waits for it and
// stores its status. False when it could not be started.
bool spawnAndWait(const std::vector<std::string> &args, const std::string &directory,
                  unsigned long *exitCode)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed chdir or exec through this pipe; a successful
    // exec closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;

    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        close(report[0]);
        // An ignored SIGPIPE (the SOAP client ignores it) would outlive exec.
        signal(SIGPIPE, SIG_DFL);
        if (directory.empty() || chdir(directory.c_str()) == 0)
            execv(argv[0], argv.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }

    close(report[1]);
    int childError = 0;
    ssize_t got;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);

    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);

    if (got > 0) {
        errno = childError;
        return false;
    }
    if (exitCode != nullptr && waited == pid) {
        if (WIFEXITED(status))
            *exitCode = static_cast<unsigned long>(WEXITSTATUS(status));
        else if (WIFSIGNALED(status))
            *exitCode = 128ul + static_cast<unsigned long>(WTERMSIG(status));
    }
    return true;
}

} // namespace

bool executeAndWait(WindowHandle parent, const wchar_t *verb, const wchar_t *file,
                    const wchar_t *parameters, const wchar_t *directory, unsigned long *exitCode)
{
    (void)parent;
    (void)verb;
    if (isEmpty(file) || !isEmpty(parameters)) {
        errno = EINVAL;
        return false;
    }
    std::string path = localPath(file);
    // An absolute path: a relative one would change meaning with the working
    // folder, and an argument starting with "-" could be taken for an option.
    if (path.front() != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr)
            return false;
        path = std::string(here) + "/" + path;
    }
    const std::string folder = localPath(directory);

    switch (kindOf(path)) {
    case Kind::Script:
        return spawnAndWait({path}, folder, exitCode);
    case Kind::PeImage: {
        const std::string wine = findWine();
        if (wine.empty()) {
            errno = ENOENT;
            return false;
        }
        return spawnAndWait({wine, path}, folder, exitCode);
    }
    case Kind::Other:
        break;
    }
    return false;
}

bool runElevated(WindowHandle parent, const wchar_t *file, const wchar_t *parameters,
                 const wchar_t *directory, unsigned long *exitCode)
{
    if (!isEmpty(file)) {
        const std::string path = localPath(file);
        struct stat info {
        };
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            (info.st_mode & S_IXUSR) == 0)
            (void)chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR);
    }
    return executeAndWait(parent, L"runas", file, parameters, directory, exitCode);
}
