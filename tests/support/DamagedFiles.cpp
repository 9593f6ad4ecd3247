/*
 * Puts unreadable or endless things where a program expects a file, and runs a check on them in a
 * child process that is limited in memory and time. The parent turns the child's exit code or
 * signal into a test result. The player functions choose the user for permission checks: root
 * gives way to an unprivileged user, anyone else stays as they are.
 */
#include "support/DamagedFiles.h"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>

#include "support/TestSupport.h"

namespace testsupport {

// Missing parent folders are made, but the path itself should be free: the FIFO, the link and the
// sparse file throw if something is there.
void PlaceDamage(const std::filesystem::path& path, Damage kind, std::uintmax_t oversizedBytes)
{
    std::filesystem::create_directories(path.parent_path());
    switch (kind) {
    case Damage::Fifo:
        if (::mkfifo(path.c_str(), 0644) != 0)
            throw std::system_error(errno, std::generic_category(), "mkfifo");
        return;
    case Damage::Device:
        std::filesystem::create_symlink("/dev/zero", path);
        return;
    case Damage::Folder:
        std::filesystem::create_directory(path);
        // With something inside, the folder can't be removed by a plain remove() or rmdir().
        std::filesystem::create_directory(path / "inside");
        return;
    case Damage::Oversized: {
        // ftruncate sets the length without writing data, so a huge file takes hardly any disk
        // space where sparse files are supported.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(oversizedBytes)) != 0)
            throw std::system_error(errno, std::generic_category(), "sparse file");
        ::close(fd);
        return;
    }
    }
}

void ReleaseFifo(const std::filesystem::path& path)
{
    struct stat st {};
    // lstat doesn't follow a link, so only a FIFO at the path itself is opened.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    // Succeeds only while a reader waits in open(); closing gives it its end of file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

namespace {
constexpr uid_t NOBODY = 65534;
}

uid_t PlayerUid()
{
    return ::geteuid() == 0 ? NOBODY : ::geteuid();
}

gid_t PlayerGid()
{
    return ::geteuid() == 0 ? static_cast<gid_t>(NOBODY) : ::getegid();
}

bool BecomePlayer()
{
    if (::geteuid() != 0)
        return true;
    const gid_t gid = PlayerGid();
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Setting the real, effective and saved ids leaves no way back to root.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
           ::setresuid(NOBODY, NOBODY, NOBODY) == 0 && ::geteuid() == NOBODY;
}

bool CanMakeAnotherUsersFiles()
{
    return ::geteuid() == 0;
}

::testing::AssertionResult ReturnsWithinBounds(const std::function<bool()>& check)
{
    // What the process maps already (under AddressSanitizer, terabytes of shadow) plus the headroom.
    std::uintmax_t pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ju", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages == 0)
        return ::testing::AssertionFailure() << "cannot read /proc/self/statm";
    // RLIMIT_AS counts the whole address space, so the present size has to be included: 25600
    // pages of 4096 bytes are 100 MiB, which gives a limit of 612 MiB.
    const rlim_t limit =
        static_cast<rlim_t>(pages * static_cast<std::uintmax_t>(::sysconf(_SC_PAGESIZE)) + BOUNDED_HEADROOM);
    const pid_t child = ForkWhenThreadsRest();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) {
        const rlimit bound{limit, limit};
        ::setrlimit(RLIMIT_AS, &bound);
        ::signal(SIGALRM, SIG_DFL);
        // A blocked signal stays blocked across fork, and the alarm would then never end the
        // child.
        sigset_t alarmOnly;
        sigemptyset(&alarmOnly);
        sigaddset(&alarmOnly, SIGALRM);
        ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
        ::alarm(static_cast<unsigned>(WAIT_DEADLINE.count()));
        // Exit codes: 0 for true, 1 for false, 2 for out of memory; 3 remains for any other
        // exception.
        int code = 3;
        try {
            code = check() ? 0 : 1;
        } catch (const std::bad_alloc&) {
            code = 2;
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    // A signal to the parent can interrupt the wait, which is then simply repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case 0:
            return ::testing::AssertionSuccess();
        case 1:
            return ::testing::AssertionFailure() << "the check failed";
        case 2:
            return ::testing::AssertionFailure() << "it ran out of memory";
        default:
            return ::testing::AssertionFailure() << "it threw";
        }
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        return ::testing::AssertionFailure()
               << "it was still running after " << WAIT_DEADLINE.count() << " s";
    return ::testing::AssertionFailure()
           << "it ended by signal " << WTERMSIG(status) << " (a sanitizer's report on memory, say)";
}

} // namespace testsupport
