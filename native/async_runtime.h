// The program's asynchronous runtime: a small worker pool, created on first use.
#pragma once

#include <functional>

namespace fern {

// Runs work on a worker thread; never waited for, so work may still run when the process ends.
void run_async(std::function<void()> work);

}  // namespace fern
