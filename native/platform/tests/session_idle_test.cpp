#include "session_idle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idle_sources.h"

namespace fern {
namespace {

// The machine's two clocks: time passing moves both, a suspend only the boot-time one.
struct World {
  int64_t boot = 5'000'000;
  int64_t mono = 4'000'000;
  void pass(int64_t ms) {
    boot += ms;
    mono += ms;
  }
  void sleep(int64_t ms) { boot += ms; }
};

class FakeClocks final : public IdleClocks {
 public:
  explicit FakeClocks(World& w) : w_(w) {}
  int64_t boottime_ms() override { return w_.boot; }
  int64_t monotonic_ms() override { return w_.mono; }

 private:
  World& w_;
};

// A source measuring on a clock that stops in a suspend (as the X server and Mutter do) or, with
// `counts_sleep`, one that runs through it; `latency` passes during each call.
struct SourceState {
  World& world;
  bool counts_sleep = false;
  int64_t latency = 0;
  bool answering = true;
  int64_t last_input_mono = 0, last_input_boot = 0;
  int opens = 0, calls = 0;
  void input() {
    last_input_mono = world.mono;
    last_input_boot = world.boot;
  }
};

class FakeSource final : public IdleSource {
 public:
  explicit FakeSource(SourceState& s) : s_(s) {}
  std::optional<int64_t> idle_ms() override {
    ++s_.calls;
    if (!s_.answering) return std::nullopt;
    s_.world.pass(s_.latency / 2);
    const int64_t idle = s_.counts_sleep ? s_.world.boot - s_.last_input_boot : s_.world.mono - s_.last_input_mono;
    s_.world.pass(s_.latency - s_.latency / 2);
    return idle;
  }

 private:
  SourceState& s_;
};

IdleCandidate candidate(std::string label, SourceState& s, bool in_session = true, std::string note = {}) {
  return {std::move(label),
          [&s, in_session]() -> std::unique_ptr<IdleSource> {
            ++s.opens;
            if (!in_session) return nullptr;
            return std::make_unique<FakeSource>(s);
          },
          std::move(note)};
}

struct Said {
  std::vector<std::string> lines;
  SessionIdle::Say say() {
    return [this](std::string_view t) { lines.emplace_back(t); };
  }
};

TEST(SessionIdle, CountsTheTimeAsleepAsIdleWhateverTheSourcesClockDid) {
  struct Case {
    const char* name;
    bool counts_sleep;
    int64_t latency;
  };
  for (const Case c : {Case{"source clock stops in a suspend", false, 0}, Case{"source clock runs on", true, 0},
                       Case{"stopping clock, slow calls", false, 15}, Case{"running clock, slow calls", true, 15}}) {
    SCOPED_TRACE(c.name);
    World w;
    SourceState s{w, c.counts_sleep, c.latency};
    Said said;
    SessionIdle idle({candidate("fake", s)}, std::make_unique<FakeClocks>(w), said.say());
    s.input();
    EXPECT_EQ(idle.idle_secs(), 0);
    // 1999 ms after the input as the source reads it: the calls' own time is part of it.
    w.pass(1999 - c.latency - c.latency / 2);
    EXPECT_EQ(idle.idle_secs(), 1);
    w.pass(8001 - c.latency);
    EXPECT_EQ(idle.idle_secs(), 10);
    // An hour with the lid closed, then a second awake: the hour is time without input.
    w.sleep(3'600'000);
    w.pass(1000);
    EXPECT_EQ(idle.idle_secs(), 3611);
    for (int i = 0; i < 5; ++i) {
      w.pass(1000);
      EXPECT_EQ(idle.idle_secs(), 3612 + i) << "second " << i << " after waking";
    }
    // The first input after waking counts at once.
    s.input();
    EXPECT_EQ(idle.idle_secs(), 0);
    w.pass(19'500);
    EXPECT_EQ(idle.idle_secs(), 19);
    EXPECT_TRUE(said.lines.empty());
  }
}

TEST(SessionIdle, InputGoingOnAcrossPollsStaysAtZero) {
  World w;
  SourceState s{w, false, 15};
  Said said;
  SessionIdle idle({candidate("fake", s)}, std::make_unique<FakeClocks>(w), said.say());
  for (int i = 0; i < 20; ++i) {
    s.input();
    w.pass(300);
    EXPECT_EQ(idle.idle_secs(), 0) << i;
    w.pass(700);
  }
}

TEST(SessionIdle, AsksTheFirstCandidateThatAnswersAndSaysItsNoteOnce) {
  World w;
  SourceState absent{w}, silent{w}, good{w}, later{w};
  silent.answering = false;
  Said said;
  SessionIdle idle({candidate("absent", absent, false), candidate("silent", silent), candidate("good", good, true, "partial"),
                    candidate("later", later)},
                   std::make_unique<FakeClocks>(w), said.say());
  good.input();
  w.pass(4200);
  EXPECT_EQ(idle.idle_secs(), 4);
  EXPECT_EQ(idle.source(), "good");
  for (int i = 0; i < 3; ++i) {
    w.pass(1000);
    idle.idle_secs();
  }
  EXPECT_EQ(absent.opens, 1);
  EXPECT_EQ(silent.opens, 1);
  EXPECT_EQ(good.opens, 1) << "the chosen source is kept, not opened again";
  EXPECT_EQ(good.calls, 4);
  EXPECT_EQ(later.opens, 0);
  EXPECT_EQ(said.lines, std::vector<std::string>{"partial"});
}

TEST(SessionIdle, ASourceThatStopsAnsweringIsReplacedAndTheGapIsNotReadAsInput) {
  World w;
  SourceState first{w}, second{w};
  Said said;
  SessionIdle idle({candidate("first", first), candidate("second", second)}, std::make_unique<FakeClocks>(w), said.say());
  first.input();
  second.input();
  EXPECT_EQ(idle.idle_secs(), 0);
  EXPECT_EQ(idle.source(), "first");
  w.pass(60'000);
  first.answering = false;
  second.answering = false;
  // Neither answers: the time since the last input seen goes on, it never drops to 0.
  EXPECT_EQ(idle.idle_secs(), 60);
  EXPECT_EQ(idle.source(), "");
  w.pass(5000);
  EXPECT_EQ(idle.idle_secs(), 65);
  EXPECT_EQ(second.opens, 1) << "the candidates are not tried again every second";
  second.answering = true;
  w.pass(30'000);
  EXPECT_EQ(idle.idle_secs(), 95);
  EXPECT_EQ(idle.source(), "second");
  second.input();
  EXPECT_EQ(idle.idle_secs(), 0);
  EXPECT_EQ(said.lines.size(), 1u) << "the gap was named once";
}

TEST(SessionIdle, WithNoSourceItSaysSoOnceAndNeverReadsAsAlwaysAtTheDesk) {
  World w;
  SourceState absent{w};
  Said said;
  SessionIdle idle({candidate("absent", absent, false)}, std::make_unique<FakeClocks>(w), said.say());
  EXPECT_EQ(idle.idle_secs(), 0);
  ASSERT_EQ(said.lines.size(), 1u);
  EXPECT_NE(said.lines[0].find("breaks cannot be detected in this session"), std::string::npos);
  // No input is ever seen, so the idle time grows from the start: seconds go uncounted and the
  // sit does not climb as if the user never left.
  w.pass(300'000);
  EXPECT_EQ(idle.idle_secs(), 300);
  w.sleep(1'000'000);
  EXPECT_EQ(idle.idle_secs(), 1300);
  EXPECT_EQ(said.lines.size(), 1u);
  EXPECT_GE(absent.opens, 2) << "a source that appears later is still found";
  EXPECT_LE(absent.opens, 11);
}

TEST(NotifiedIdle, IdleFromTheCompositorsNotifications) {
  NotifiedIdle n(1000);
  EXPECT_EQ(n.idle_ms(50'000), 0) << "nothing heard yet";
  n.idled(60'000);  // no input since 59 s
  EXPECT_EQ(n.idle_ms(60'000), 1000);
  EXPECT_EQ(n.idle_ms(75'500), 16'500);
  n.resumed();
  EXPECT_EQ(n.idle_ms(76'000), 0);
  n.idled(90'000);
  EXPECT_EQ(n.idle_ms(91'000), 2000);
}

}  // namespace
}  // namespace fern
