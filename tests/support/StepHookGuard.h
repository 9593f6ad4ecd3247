#pragma once
#include "platform/files/AtomicFile.h"

namespace testsupport {

// AtomicFile's step hook for a scope; none again after it.
struct StepHookGuard {
    explicit StepHookGuard(platform::AtomicFile::StepHook hook)
    {
        platform::AtomicFile::SetStepHookForTests(hook);
    }
    ~StepHookGuard() { platform::AtomicFile::SetStepHookForTests(nullptr); }
    StepHookGuard(const StepHookGuard&) = delete;
    StepHookGuard& operator=(const StepHookGuard&) = delete;
};

} // namespace testsupport
