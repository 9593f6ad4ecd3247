#pragma once
#include <string>
#include <vector>

namespace platform {

// Starting helper programs with an argument list, never through a shell.
struct ProcessResult {
    bool Started = false;
    std::string Error; // why nothing was started
    int ExitCode = -1; // only when waited for and the program exited
};

// args[0] is looked up in PATH. With wait the call returns when the program
// has ended; otherwise it is reaped in the background.
ProcessResult RunProgram(const std::vector<std::string>& args, bool wait);

// True when name is an executable file in one of PATH's folders.
bool ProgramOnPath(const std::string& name);

} // namespace platform
