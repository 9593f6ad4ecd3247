/*
 * Registers a heap block as the calling thread's alternate signal stack. UseAlternateSignalStack
 * records the block in a thread_local only once sigaltstack has accepted it, and that record's
 * destructor undoes the registration at thread exit.
 */
#include "platform/system/SignalStack.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace platform {

namespace {

struct ThreadSignalStack {
    std::unique_ptr<char[]> memory;
    size_t size = 0;

    // This body runs before the members are destroyed, so the stack is disabled while its memory
    // still exists.
    ~ThreadSignalStack()
    {
        if (!memory)
            return;
        // Switch it off only while it is still ours.
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory.get()) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
    }
};

thread_local ThreadSignalStack threadStack;

} // namespace

void UseAlternateSignalStack()
{
    if (threadStack.memory)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    long minimum = sysconf(_SC_SIGSTKSZ);
    // sysconf gives -1 when it has no value, which leaves 64 KiB.
    const size_t size = std::max<size_t>(64 * 1024, minimum > 0 ? static_cast<size_t>(minimum) : 0);
    // Left unwritten: its pages cost nothing until a handler runs on them.
    auto memory = std::make_unique_for_overwrite<char[]>(size);
    stack_t stack{};
    stack.ss_sp = memory.get();
    stack.ss_size = size;
    if (sigaltstack(&stack, nullptr) == 0) {
        threadStack.memory = std::move(memory);
        threadStack.size = size;
    }
}

} // namespace platform
