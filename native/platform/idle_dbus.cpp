// Idle time from a compositor's method on the session bus: one call a second on the process's
// shared connection, through a proxy kept for the life of the source.
#include <string_view>

#include "glib_ptr.h"
#include "idle_sources.h"

FERN_GLIB_OWNED(GDBusProxy);
FERN_GLIB_OWNED(GVariant);

namespace fern {
namespace {

// The poll runs on the UI thread: a compositor that does not answer must not hold it long.
constexpr int kCallTimeoutMs = 1000;

class DbusIdle final : public IdleSource {
 public:
  DbusIdle(GPtr<GDBusProxy> proxy, const DbusIdleMethod& method) : proxy_(std::move(proxy)), method_(method) {}

  std::optional<int64_t> idle_ms() override {
    GPtr<GError> error;
    GPtr<GVariant> reply(g_dbus_proxy_call_sync(proxy_.get(), method_.method, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallTimeoutMs, nullptr, GOut(error)));
    if (!reply || !g_variant_is_of_type(reply.get(), G_VARIANT_TYPE(method_.reply))) return std::nullopt;
    if (std::string_view(method_.reply) == "(t)") {
      guint64 ms = 0;
      g_variant_get(reply.get(), "(t)", &ms);
      if (ms > static_cast<guint64>(INT64_MAX)) return std::nullopt;
      return static_cast<int64_t>(ms);
    }
    guint32 ms = 0;
    g_variant_get(reply.get(), "(u)", &ms);
    return static_cast<int64_t>(ms);
  }

 private:
  GPtr<GDBusProxy> proxy_;
  const DbusIdleMethod& method_;
};

}  // namespace

std::unique_ptr<IdleSource> open_dbus_idle(const DbusIdleMethod& method) {
  GPtr<GError> error;
  const auto flags = static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                                  G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS |
                                                  G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START);
  GPtr<GDBusProxy> proxy(g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, flags, nullptr, method.name, method.path,
                                                       method.interface, nullptr, GOut(error)));
  if (!proxy) return nullptr;
  GPtr<char> owner(g_dbus_proxy_get_name_owner(proxy.get()));
  if (!owner) return nullptr;
  return std::make_unique<DbusIdle>(std::move(proxy), method);
}

}  // namespace fern
