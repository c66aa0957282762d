#include "fakes.h"

namespace fern {

std::optional<Point> cursor_position() { return testing::fake_cursor; }

}  // namespace fern
