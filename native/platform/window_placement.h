// Where a window that is shown again belongs, and which of its moves the page hears of.
// A window manager places a window anew each time it maps (openbox, xfwm4 and fluxbox each pick a
// spot of their own); the window is put back where it was, and the spots picked on the way are
// neither announced nor taken as its place, so they are never saved as the user's.
// Positions are the window's outer top-left corner in the toolkit's (logical) pixels.
#pragma once

#include <optional>

#include "geometry.h"

namespace fern {

class Placement {
 public:
  enum class Step { Nothing, Announce, MoveBack };

  // About to map: where to put the window first, when it has a place.
  std::optional<Point> showing() {
    shown_ = placing_ = true;
    mapped_ = program_moved_ = false;
    tries_ = 0;
    return home_;
  }
  void hiding() { shown_ = placing_ = false; }
  // The program moved the window (shown or not): that is its place from now on, and once the window
  // is there the page hears of the move, even while the window is still being placed.
  void moved_by_program(Point to) {
    home_ = to;
    tries_ = 0;
    program_moved_ = placing_;
  }
  // The user took the window (a drag): whatever it does next is theirs.
  void taken_by_user() { placing_ = false; }

  Step mapped(Point at) {
    mapped_ = true;
    return configured(at);
  }

  Step configured(Point at) {
    if (!shown_) return Step::Nothing;
    if (placing_) {
      // Before the map the window manager has not placed the window yet.
      if (!mapped_) return Step::Nothing;
      if (home_ && same(at, *home_)) {
        const bool announce = program_moved_;
        settle(at);
        return announce ? Step::Announce : Step::Nothing;
      }
      if (home_ && tries_ < kTries) {
        ++tries_;
        return Step::MoveBack;
      }
      return Step::Nothing;
    }
    home_ = at;
    if (last_ && same(at, *last_)) return Step::Nothing;
    last_ = at;
    return Step::Announce;
  }

  // The window manager has had its time (it placed a window that had no place, or kept it where
  // it wanted): the window stays where it is, unannounced, so that spot is never saved.
  void settle(Point at) {
    if (!placing_) return;
    placing_ = program_moved_ = false;
    home_ = last_ = at;
  }

  bool placing() const { return placing_; }
  std::optional<Point> home() const { return home_; }

 private:
  static constexpr int kTries = 3;
  static bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

  std::optional<Point> home_, last_;
  bool shown_ = false, placing_ = false, mapped_ = false, program_moved_ = false;
  int tries_ = 0;
};

}  // namespace fern
