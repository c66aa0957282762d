#include "update_loop.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace fern {
namespace {

using Json = nlohmann::json;
constexpr std::uint64_t kHour = 3600;

std::optional<Json> parsed(const char* text) {
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;  // as the host reports invalid JSON
  return doc;
}

TEST(UpdateInterval, ReadsUpdateCheckHours) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* settings;  // nullptr: no file
    std::uint64_t seconds;
  } cases[] = {
      {nullptr, 43200},
      {"{}", 43200},
      {R"({"updateCheckHours":1})", 3600},
      {R"({"updateCheckHours":1.0})", 3600},
      {R"({"updateCheckHours":1.2})", 4320},
      {R"({"updateCheckHours":24})", 86400},
      {R"({"updateCheckHours":2.00005})", 7200},  // 7200.18 cut toward zero
      {R"({"updateCheckHours":0.5})", 43200},
      {R"({"updateCheckHours":0})", 43200},
      {R"({"updateCheckHours":-3})", 43200},
      {R"({"updateCheckHours":"24"})", 43200},
      {R"({"updateCheckHours":true})", 43200},
      {R"({"updateCheckHours":null})", 43200},
      {R"({"updateCheckHours":1e30})", kMax},
      {R"({"updateCheckHours":5124095576030431})", 5124095576030431ULL * 3600},  // largest exact fit
      {R"({"updateCheckHours":5124095576030432})", kMax},
      {R"({"updateCheckHours":18446744073709551615})", kMax},
      {R"([{"updateCheckHours":1}])", 43200},
      {R"("updateCheckHours")", 43200},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update_interval_seconds(c.settings ? parsed(c.settings) : std::nullopt), c.seconds)
        << (c.settings ? c.settings : "no file");
}

TEST(UpdateAutoCheck, OnlyABooleanCounts) {
  EXPECT_EQ(update_auto_check(parsed(R"({"updateAutoCheck":false})")), false);
  EXPECT_EQ(update_auto_check(parsed(R"({"updateAutoCheck":true})")), true);
  for (const char* unset : {R"({})", R"({"updateAutoCheck":"false"})", R"({"updateAutoCheck":0})",
                            R"({"updateAutoCheck":null})", R"([false])"})
    EXPECT_EQ(update_auto_check(parsed(unset)), std::nullopt) << unset;
  EXPECT_EQ(update_auto_check(std::nullopt), std::nullopt);
}

// Drives the loop on a fake clock: sleeping advances it, and the loop ends once it passes the
// horizon. Settings are a function of the fake time, so a test can change them mid-run.
class LoopRun {
 public:
  using Settings = std::function<std::optional<Json>(std::uint64_t now)>;

  static std::vector<std::uint64_t> pass_times(Settings settings, std::uint64_t horizon,
                                               std::uint64_t pass_seconds = 0) {
    LoopRun run;
    update_check_loop({
        [&](std::uint64_t seconds) {
          run.now_ += seconds;
          return run.now_ <= horizon;
        },
        [&] { return settings(run.now_); },
        [&] {
          run.passes_.push_back(run.now_);
          run.now_ += pass_seconds;
        },
    });
    return run.passes_;
  }

  static std::vector<std::uint64_t> pass_times(const char* settings, std::uint64_t horizon) {
    return pass_times([settings](std::uint64_t) { return settings ? parsed(settings) : std::nullopt; },
                      horizon);
  }

 private:
  std::uint64_t now_ = 0;
  std::vector<std::uint64_t> passes_;
};

using Times = std::vector<std::uint64_t>;

TEST(UpdateCheckLoop, PassesFollowTheConfiguredInterval) {
  struct Case {
    const char* settings;
    Times passes;  // within the first 49 hours
  } cases[] = {
      {nullptr, {12 * kHour, 24 * kHour, 36 * kHour, 48 * kHour}},
      {R"({"updateCheckHours":0.5})", {12 * kHour, 24 * kHour, 36 * kHour, 48 * kHour}},
      {"{not json", {12 * kHour, 24 * kHour, 36 * kHour, 48 * kHour}},
      {R"({"updateCheckHours":"1"})", {12 * kHour, 24 * kHour, 36 * kHour, 48 * kHour}},
      {R"({"updateCheckHours":24})", {24 * kHour, 48 * kHour}},
      {R"({"updateCheckHours":1e30})", {}},
      {R"({"updateAutoCheck":false})", {}},
      {R"({"updateAutoCheck":"false"})", {12 * kHour, 24 * kHour, 36 * kHour, 48 * kHour}},
      {R"({"updateAutoCheck":true,"updateCheckHours":24})", {24 * kHour, 48 * kHour}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LoopRun::pass_times(c.settings, 49 * kHour), c.passes)
        << (c.settings ? c.settings : "no file");
}

TEST(UpdateCheckLoop, PeriodRoundsUpToWholeTicks) {
  // 1 hour is two ticks, the shortest period; 1.2 hours (4320 s) takes three ticks.
  EXPECT_EQ(LoopRun::pass_times(R"({"updateCheckHours":1})", 4 * kHour),
            (Times{1 * kHour, 2 * kHour, 3 * kHour, 4 * kHour}));
  EXPECT_EQ(LoopRun::pass_times(R"({"updateCheckHours":1.2})", 6 * kHour),
            (Times{5400, 10800, 16200, 21600}));
}

TEST(UpdateCheckLoop, NextSleepStartsAfterThePassEnds) {
  auto passes = LoopRun::pass_times([](std::uint64_t) { return parsed(R"({"updateCheckHours":1})"); },
                                    4 * kHour, /*pass_seconds=*/600);
  EXPECT_EQ(passes, (Times{3600, 7800, 12000}));
}

TEST(UpdateCheckLoop, SwitchingAutoCheckBackOnWaitsAFullIntervalFromTheLastSkip) {
  // Off for the first 30 hours: the due times at 12 h and 24 h are skipped and each restarts the
  // count, so the first pass comes 12 h after the 24 h skip.
  auto passes = LoopRun::pass_times(
      [](std::uint64_t now) {
        return parsed(now < 30 * kHour ? R"({"updateAutoCheck":false})" : R"({"updateAutoCheck":true})");
      },
      49 * kHour);
  EXPECT_EQ(passes, (Times{36 * kHour, 48 * kHour}));
}

TEST(UpdateCheckLoop, IntervalChangesApplyAgainstTheCountSoFar) {
  // 24 h at first; lowered to 1 h at the tenth hour, when 10 h have already been counted.
  auto passes = LoopRun::pass_times(
      [](std::uint64_t now) {
        return parsed(now < 10 * kHour ? R"({"updateCheckHours":24})" : R"({"updateCheckHours":1})");
      },
      12 * kHour);
  EXPECT_EQ(passes, (Times{10 * kHour, 11 * kHour, 12 * kHour}));
}

}  // namespace
}  // namespace fern
