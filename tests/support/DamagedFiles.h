#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace testsupport {

// What a damaged folder can hold where the program expects one of its files.
enum class Damage { Fifo, Device, Folder, Oversized };

struct DamageCase {
    const char* Name;
    Damage Kind;
};

inline void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.Name;
}

inline constexpr DamageCase DAMAGE_CASES[] = {
    {"Fifo", Damage::Fifo},
    {"Device", Damage::Device},
    {"Folder", Damage::Folder},
    {"Oversized", Damage::Oversized},
};

// Puts the damage at path: a FIFO with no writer, a link to /dev/zero, a
// folder holding a file, or a sparse file of oversizedBytes bytes.
void PlaceDamage(const std::filesystem::path& path, Damage kind, std::uintmax_t oversizedBytes);

// Wakes a reader blocked opening the FIFO at path (it then reads an end of
// file), so a test of a reader that waits can fail instead of hanging.
void ReleaseFifo(const std::filesystem::path& path);

// Runs check in a forked child, which may map at most BOUNDED_HEADROOM more
// bytes and is ended by an alarm after the wait deadline: a reader that waits
// or reads without end fails by itself there instead of hanging the test or
// filling the machine. Succeeds when check returned true. The child shares
// nothing back but that answer, and uses no gtest assertion.
inline constexpr std::uintmax_t BOUNDED_HEADROOM = std::uintmax_t{512} << 20;
::testing::AssertionResult ReturnsWithinBounds(const std::function<bool()>& check);

// Permission checks need a user that permissions stop, and tests run as root
// here: the player is then "nobody" (65534), otherwise the user running them.
// A check of a permission runs in a child (ReturnsWithinBounds) that calls
// BecomePlayer first; it gives false when the child could not drop to it.
uid_t PlayerUid();
gid_t PlayerGid();
bool BecomePlayer();
// Whether files of another user than the player can be made (running as root).
bool CanMakeAnotherUsersFiles();

} // namespace testsupport
