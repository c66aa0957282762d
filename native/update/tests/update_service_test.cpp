#include "update_service.h"

#include <gtest/gtest.h>

namespace fern {
namespace {

TEST(UpdateEndpoint, HostSettingGetsTheFixedSchemeAndPath) {
  EXPECT_EQ(update_endpoint_for_host("updates.fernstroll.app"),
            "https://updates.fernstroll.app/api/fernstroll/update");
  EXPECT_EQ(update_endpoint_for_host("127.0.0.1:8443"), "https://127.0.0.1:8443/api/fernstroll/update");
  // Anything that could change the scheme, the path or the credentials is refused.
  for (const char* bad : {"", "host/evil", "host:", "host:abc", "host:123456", "user@host", "-host",
                          ".host", "host?x", "host#x", "https://host", "ho st"})
    EXPECT_EQ(update_endpoint_for_host(bad), std::nullopt) << '"' << bad << '"';
}

}  // namespace
}  // namespace fern
