#pragma once
// The update that has been downloaded and verified and waits to be installed. Its lock is held
// only to compare, store, copy or take: never across network or disk work.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "update_manifest.h"

namespace fern {

struct DownloadedUpdate {
  UpdateOffer offer;
  std::string bytes;  // the installer download, already verified against offer.signature
};

class PendingUpdate {
 public:
  std::optional<std::string> version() const {
    std::lock_guard lock(mutex_);
    if (!waiting_) return std::nullopt;
    return waiting_->offer.version;
  }

  bool holds_version(std::string_view version) const {
    std::lock_guard lock(mutex_);
    return waiting_ && waiting_->offer.version == version;
  }

  void store(DownloadedUpdate update) {
    std::optional<DownloadedUpdate> previous(std::move(update));
    {
      std::lock_guard lock(mutex_);
      waiting_.swap(previous);
    }
    // The replaced download (possibly large) is freed here, outside the lock.
  }

  std::optional<DownloadedUpdate> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiting_, std::nullopt);
  }

 private:
  mutable std::mutex mutex_;
  std::optional<DownloadedUpdate> waiting_;
};

}  // namespace fern
