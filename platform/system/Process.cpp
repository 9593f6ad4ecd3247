/*
 * Starts helper programs from an argument list and looks up names in PATH. RunProgram spawns the
 * child, then collects its exit status either in the calling thread or in a detached one, so a
 * finished child does not linger. Failures come back in the result or as false.
 */
#include "platform/system/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {

namespace {

int Reap(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; other errors give -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child killed by a signal has no exit code and also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProcessResult RunProgram(const std::vector<std::string>& args, bool wait)
{
    ProcessResult result;
    if (args.empty() || args[0].empty()) {
        result.Error = "no program";
        return result;
    }
    // The spawn call wants writable char pointers. argv points into these strings, so they must
    // stay unchanged until it returns.
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (auto& a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // posix_spawnp returns the error number itself, so rc is used and not errno.
        result.Error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return result;
    }
    result.Started = true;
    if (wait)
        result.ExitCode = Reap(pid);
    else
        std::thread([pid] { Reap(pid); }).detach(); // leaves no zombie behind
    return result;
}

bool ProgramOnPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return false;
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs(path);
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // Empty entries are skipped, so they do not stand for the current folder.
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace platform
