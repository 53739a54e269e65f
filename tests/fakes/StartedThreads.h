#pragma once
// Test programs on Windows: waiting until threads a call started have come through their start.
//
// GoogleTest on Windows keeps its per-thread values (the trace stack, the result reporter)
// with a watcher thread for every thread that touches them, and starts that thread at the
// first assertion of the thread without waiting for it to run. A test process is often over a
// moment later; Wine kills the threads of an exiting process with a signal, and a thread that
// is still starting (no thread block yet) dies of it inside Wine's signal handler: the whole
// process ends with SIGSEGV after its tests have passed. So the mains of the test programs
// start the main thread's watcher before any test and wait for it here. Tests assert on the
// main thread only: a worker thread reports what it saw, and the test asserts on that.
#include <functional>

namespace tamok_test {

// Runs start, then waits (10 s at the most) until every thread of this process that appeared
// meanwhile has been attached by the loader. Elsewhere it only runs start.
void WaitForThreadsStartedBy(const std::function<void()>& start);

}  // namespace tamok_test
