#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>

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

// Runs call on another thread; true when it returns within the wait deadline.
// Otherwise release runs (to free it) and the answer is false.
bool ReturnsWithoutWaiting(const std::function<void()>& call, const std::function<void()>& release);

} // namespace testsupport
