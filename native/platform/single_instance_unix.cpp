#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <glib-unix.h>
#include <glib.h>

#include "glib_ptr.h"
#include "single_instance.h"

namespace fern {
namespace fs = std::filesystem;

namespace {

// A connection that has not brought its whole message by then is dropped, well within the time a
// sender waits for its answer, so a sender that stalls never holds the receiver.
constexpr guint kReceiverTimeoutMs = 3000;

struct Frame {
  uint32_t tag;
  uint32_t length;
};

// "5 seconds", "0.2 seconds".
std::string seconds(std::chrono::milliseconds wait) {
  const auto s = std::chrono::duration<double>(wait).count();
  char text[32];
  std::snprintf(text, sizeof text, "%g second%s", s, s == 1 ? "" : "s");
  return text;
}

// One byte on a connection that has carried nothing the other way: it goes at once.
void answer(int fd, HandOffAnswer what) {
  const char byte = static_cast<char>(what);
  while (::send(fd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

std::optional<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

// One connection to the receiver, read without blocking the UI thread.
struct Connection {
  int fd;
  std::string buffer;
  guint io_source = 0, timeout_source = 0;
  std::function<void(SecondLaunch)>* handler;

  ~Connection() {
    if (io_source) g_source_remove(io_source);
    if (timeout_source) g_source_remove(timeout_source);
    ::close(fd);
  }
};

gboolean on_connection_timeout(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->timeout_source = 0;
  delete c;
  return G_SOURCE_REMOVE;
}

gboolean on_connection_readable(gint fd, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  char chunk[4096];
  ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    c->io_source = 0;
    delete c;
    return G_SOURCE_REMOVE;
  }
  c->buffer.append(chunk, static_cast<size_t>(n));
  if (c->buffer.size() < sizeof(Frame)) return G_SOURCE_CONTINUE;
  Frame frame;
  std::memcpy(&frame, c->buffer.data(), sizeof frame);
  if (frame.length > kMaxSecondInstanceMessage) {
    answer(fd, HandOffAnswer::TooLarge);
    c->io_source = 0;
    delete c;
    return G_SOURCE_REMOVE;
  }
  if (c->buffer.size() < sizeof(Frame) + frame.length) return G_SOURCE_CONTINUE;

  // A sender that has closed its end gave up waiting and told its user the launch was not taken:
  // handling it now would bring the dashboard forward long after.
  pollfd peer{fd, 0, 0};
  if (!(::poll(&peer, 1, 0) == 1 && (peer.revents & POLLHUP))) {
    if (auto launch = decode_second_instance_message(
            frame.tag, std::string_view(c->buffer).substr(sizeof(Frame), frame.length)))
      (*c->handler)(std::move(*launch));
    answer(fd, HandOffAnswer::Taken);  // other tags are answered as handled too
  }
  c->io_source = 0;
  delete c;
  return G_SOURCE_REMOVE;
}

gboolean on_listen_readable(gint fd, GIOCondition, gpointer data) {
  int conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (conn < 0) return G_SOURCE_CONTINUE;
  // Only the same user may hand over a launch.
  if (!socket_peer_is(conn, ::getuid())) {
    ::close(conn);
    return G_SOURCE_CONTINUE;
  }
  auto* c = new Connection{conn, {}, 0, 0, static_cast<std::function<void(SecondLaunch)>*>(data)};
  c->io_source = g_unix_fd_add(conn, G_IO_IN, on_connection_readable, c);
  c->timeout_source = g_timeout_add(kReceiverTimeoutMs, on_connection_timeout, c);
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string encode_second_instance_message(std::string_view cwd, std::span<const std::string> args) {
  std::string text(cwd);
  for (const std::string& arg : args) text += "|" + arg;
  text.push_back('\0');
  return text;
}

std::optional<SecondLaunch> decode_second_instance_message(uint32_t tag, std::string_view data) {
  if (tag != kSecondInstanceTag) return std::nullopt;
  data = data.substr(0, data.find('\0'));
  const std::string text(GPtr<char>(g_utf8_make_valid(data.data(), static_cast<gssize>(data.size()))).get());
  SecondLaunch launch;
  size_t start = 0;
  for (bool first = true;; first = false) {
    size_t bar = text.find('|', start);
    std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first) launch.cwd = std::move(piece);
    else launch.args.push_back(std::move(piece));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return launch;
}

std::optional<std::string> send_second_launch(int fd, std::string_view cwd, std::span<const std::string> args,
                                              std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  // Whether fd became ready for `events` before the deadline (also when its peer has gone).
  const auto ready = [&](short events) {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p{fd, events, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::max<decltype(left)>(left, 0)));
      if (n < 0 && errno == EINTR) continue;
      return n > 0;
    }
  };
  const std::string text = encode_second_instance_message(cwd, args);
  const Frame frame{kSecondInstanceTag, static_cast<uint32_t>(text.size())};
  std::string message(reinterpret_cast<const char*>(&frame), sizeof frame);
  message += text;
  const std::string no_answer = "it did not answer within " + seconds(wait);

  // Sent without blocking: a receiver that stops reading must not hold the launch past the deadline.
  for (size_t sent = 0; sent < message.size();) {
    const ssize_t n = ::send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
    } else if (errno == EAGAIN) {
      if (!ready(POLLOUT)) return no_answer;
    } else if (errno != EINTR) {
      break;  // the receiver closed its end: an answer it gave first still says why
    }
  }

  if (!ready(POLLIN)) return no_answer;
  char byte = 0;
  ssize_t n;
  while ((n = ::recv(fd, &byte, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  if (n < 0 && errno != ECONNRESET) return std::string("the connection to it failed: ") + std::strerror(errno);
  if (n <= 0) return std::string("it closed the connection without answering");
  switch (static_cast<HandOffAnswer>(byte)) {
    case HandOffAnswer::Taken:
      return std::nullopt;
    case HandOffAnswer::TooLarge:
      return "it refused this launch's working folder and arguments as too large (" + std::to_string(text.size()) +
             " bytes; it takes " + std::to_string(kMaxSecondInstanceMessage) + " at most)";
  }
  return "it gave an answer this copy does not know (" + std::to_string(static_cast<unsigned char>(byte)) + ")";
}

std::optional<std::string> not_a_private_folder(const fs::path& dir, uid_t uid) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return "cannot read " + dir.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077) != 0)
    return dir.string() + ": it is not a private folder of this user";
  return std::nullopt;
}

namespace {

// Makes the folder 0700 when it is missing; an error text when it cannot be made or will not do.
std::optional<std::string> private_folder_at(const fs::path& dir, uid_t uid) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + dir.string() + ": " + std::strerror(errno);
  return not_a_private_folder(dir, uid);
}

}  // namespace

std::variant<fs::path, std::string> runtime_dir_at(const RuntimeDirPlaces& places, RuntimePlace place) {
  switch (place) {
    case RuntimePlace::Session: {
      if (places.xdg_runtime_dir.empty() || places.xdg_runtime_dir.front() != '/')
        return std::string("XDG_RUNTIME_DIR names no folder");
      // A folder others can write lets them put a link or a lock file of their own at the lock's path.
      const fs::path dir(places.xdg_runtime_dir);
      if (auto refused = not_a_private_folder(dir, places.uid)) return *refused;
      return dir;
    }
    case RuntimePlace::Temporary: {
      const fs::path dir = places.temp_dir / ("fernstroll-" + std::to_string(places.uid));
      if (auto refused = private_folder_at(dir, places.uid)) return *refused;
      return dir;
    }
    case RuntimePlace::Cache: {
      // Anyone may make a folder of the temporary one's name first; none but this user can make one
      // under their home.
      if (!places.cache_dir.is_absolute()) return std::string("no cache folder");
      const fs::path dir = places.cache_dir / std::string(places.identifier) / "run";
      // Folders it makes on the way are the user's alone too, as the cache folder should be.
      g_mkdir_with_parents(dir.parent_path().c_str(), 0700);
      if (auto refused = private_folder_at(dir, places.uid)) return *refused;
      return dir;
    }
  }
  return std::string("no such place");
}

RuntimeDirPlaces user_runtime_places(std::string_view identifier) {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  return {xdg ? xdg : "", g_get_tmp_dir(), g_get_user_cache_dir(), identifier, ::getuid()};
}

bool socket_peer_is(int fd, uid_t uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == uid;
}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (listen_source_) g_source_remove(listen_source_);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

SingleInstanceGuard::Acquired SingleInstanceGuard::acquire(std::string_view identifier, std::string_view cwd,
                                                          std::span<const std::string> args) {
  return acquire(user_runtime_places(identifier), cwd, args);
}

namespace {

// Hands the launch to the receiver at addr. Unguarded when there is none of this user's: the
// working folder and arguments go to no one else, and the launch starts as an instance of its own.
SingleInstanceGuard::Acquired hand_over(const sockaddr_un& addr, std::string_view cwd,
                                        std::span<const std::string> args) {
  using Role = SingleInstanceGuard::Role;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {Role::Unguarded, {}, {}};
  // A receiver that has stopped accepting keeps connect waiting once its queue is full.
  const timeval limit{kSecondInstanceWait.count() / 1000, (kSecondInstanceWait.count() % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int connected;
  while ((connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr)) != 0 && errno == EINTR) {
  }
  if (connected != 0 && errno == EAGAIN) {
    ::close(fd);
    return {Role::NotTaken, {}, "it did not let this launch in within " + seconds(kSecondInstanceWait)};
  }
  if (connected != 0 || !socket_peer_is(fd, ::getuid())) {
    ::close(fd);
    return {Role::Unguarded, {}, {}};
  }
  auto why_not = send_second_launch(fd, cwd, args, kSecondInstanceWait);
  ::close(fd);
  if (why_not) return {Role::NotTaken, {}, std::move(*why_not)};
  return {Role::HandedOff, {}, {}};
}

}  // namespace

SingleInstanceGuard::Acquired SingleInstanceGuard::acquire(const RuntimeDirPlaces& places, std::string_view cwd,
                                                          std::span<const std::string> args) {
  std::string refusals;
  const auto refuse = [&](std::string why) { refusals += (refusals.empty() ? "" : "; ") + why; };
  for (RuntimePlace place : kRuntimePlaces) {
    auto dir = runtime_dir_at(places, place);
    if (auto* why = std::get_if<std::string>(&dir)) {
      refuse(*why);
      continue;
    }
    const fs::path& runtime = std::get<fs::path>(dir);
    const fs::path lock_path = runtime / (std::string(places.identifier) + "-sim");
    const fs::path socket_path = runtime / (std::string(places.identifier) + "-siw");

    // A lock without a socket beside it would guard nothing: no second launch could hand over.
    auto addr = socket_address(socket_path);
    if (!addr) {
      refuse(socket_path.string() + ": the socket's path is longer than a socket's path may be (" +
             std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)");
      continue;
    }
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (lock_fd_ < 0) {
      refuse("cannot open " + lock_path.string() + ": " + std::strerror(errno));
      continue;
    }
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0) {
      // First instance: the lock stays held until the process ends.
      ::unlink(socket_path.c_str());
      listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (listen_fd_ >= 0 && (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 ||
                              ::listen(listen_fd_, 8) != 0)) {
        ::close(listen_fd_);
        listen_fd_ = -1;
      }
      return {Role::First, {}, {}};
    }
    const int err = errno;
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (err != EWOULDBLOCK) {
      refuse("cannot lock " + lock_path.string() + ": " + std::strerror(err));
      continue;
    }
    // Another instance holds the lock: hand over, unless its receiver is gone, in which case this
    // launch starts as an instance of its own.
    return hand_over(*addr, cwd, args);
  }
  return {Role::Unguarded, refusals, {}};
}

void SingleInstanceGuard::listen(std::function<void(SecondLaunch)> on_second_instance) {
  if (listen_fd_ < 0) return;
  on_second_instance_ = std::make_unique<std::function<void(SecondLaunch)>>(std::move(on_second_instance));
  listen_source_ = g_unix_fd_add(listen_fd_, G_IO_IN, on_listen_readable, on_second_instance_.get());
}

}  // namespace fern
