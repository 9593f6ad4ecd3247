#pragma once

namespace platform {

// Gives the calling thread a stack of its own for signal handlers, once per
// thread (a stack already set, say by a sanitizer, is kept). A handler
// installed with SA_ONSTACK then still runs when the thread's own stack is
// used up. Freed when the thread ends.
void UseAlternateSignalStack();

} // namespace platform
