/*
 * Answers cursor and monitor queries from the tests' own variables.
 */
#include "fakes.h"

namespace fern {

std::optional<Point> cursor_position() { return testing::fake_cursor; }
std::vector<Rect> monitor_rects() { return testing::fake_monitors; }

}  // namespace fern
