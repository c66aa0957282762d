#include "async_runtime.h"

#include <memory>

#include <glib.h>

namespace fern {

void run_async(std::function<void()> work) {
  // Never freed: a task may still be running when the process ends.
  static GThreadPool* pool = g_thread_pool_new(
      [](gpointer data, gpointer) {
        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
        (*job)();
      },
      nullptr, 4, FALSE, nullptr);
  g_thread_pool_push(pool, std::make_unique<std::function<void()>>(std::move(work)).release(), nullptr);
}

}  // namespace fern
