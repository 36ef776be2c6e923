// Evaluations from several render threads at once on one instance, through the module file: every
// sample and result is the one a serial run gives, bit for bit, the host's checks hold, and the journal
// keeps each evaluation's reads and sample with it and every other call in order. The render threads run
// in the state they start in, or in one a host sets on its own threads: a directed rounding,
// flush-to-zero with denormals-are-zero, or exceptions unmasked; the serial run in the same state gives
// the same bits, and nothing traps.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "host/host_session.h"
#include "tests/floating_point_state.h"
#include "tests/floating_point_traps.h"
#include "tests/evaluation_bits.h"
#include "tests/target_limits.h"
#include "tests/host_test.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 4;

// Rays above, across and below the ground, level to steep, short to long; both routes of the trampoline.
std::vector<HostSession::Ray> rays() {
  std::vector<HostSession::Ray> all;
  const double origins[] = {0.05, 0.5, 3.0, -1.0};
  const double directions[] = {0.0, 0.6, -0.25, 1.0, -1e-3};
  const double lengths[] = {1e-3, 5.0, 1e4};
  for (double origin : origins)
    for (double direction : directions)
      for (double length : lengths) all.push_back({origin, direction, 0.5, 0.5 + length});
  return all;
}

std::uint32_t rayFlagsOf(std::size_t index) { return index % 2 ? kHostRayEvaluate : 0u; }

// The state each render thread sets before its first evaluation; none: the one the thread starts in.
struct RenderThreadState {
  const char *name;
  std::optional<FloatingPointWords> state;
};
const RenderThreadState kRenderThreadStates[] = {
    {"StartingState", std::nullopt},
    {"RoundingDown", FloatingPointWords{0x27F, 0x3F80}},
    {"FlushToZero", kFlushToZeroFloatingPointState},
    // x87: invalid operation, division by zero and overflow unmasked at 64-bit precision (a Delphi-style
    // runtime); SSE: the same three unmasked.
    {"UnmaskedExceptions", FloatingPointWords{0x1332, 0x1980}},
};

class ParallelEvaluation : public testing::TestWithParam<std::tuple<bool, RenderThreadState>> {
protected:
  ParallelEvaluation() : session(journaled()) {}
  static bool journaled() { return std::get<0>(GetParam()); }
  // As a host unmasks exceptions: with the flags that earlier arithmetic left raised cleared first, or the
  // next x87 instruction would trap on them.
  static void setRenderThreadState() {
    const std::optional<FloatingPointWords> &state = std::get<1>(GetParam()).state;
    if (!state) return;
    clearX87Exceptions();
    state->restoreOnThisThread();
  }

  void SetUp() override {
    VX_SKIP_WITHOUT_THREADS();
    ASSERT_TRUE(session.open(VX_MODULE_FILE)) << session.error();
    ASSERT_EQ(session.activateHandler(), kHostActivateOk);
    instance = session.create();
    ASSERT_NE(instance, nullptr);
    // Keys around the render time, so that every read blends two keys.
    ParameterServices &store = session.parameters();
    const char *const names[] = {"Falloff", "Exponent", "Color", "Ground Level"};
    const ParameterValue early[] = {{0.5}, {1.5}, {0.2, 0.4, 0.6}, {-0.5}};
    const ParameterValue late[] = {{3.0}, {0.75}, {1.0, 0.9, 0.1}, {0.25}};
    for (int i = 0; i < 4; ++i) {
      store.setKey(store.findParameter(names[i]), 0.0, early[i]);
      store.setKey(store.findParameter(names[i]), 1.0, late[i]);
    }
    ASSERT_EQ(session.newTime(instance, 17, 0.7), nullptr);
  }
  void TearDown() override {
    session.unload();
    expectNoHostViolations(session.host());
  }

  HostSession session;
  HostInstance instance = nullptr;
};

TEST_P(ParallelEvaluation, EveryThreadGetsTheSerialSamplesBitForBit) {
  const std::vector<HostSession::Ray> all = rays();
  // The serial run in the render threads' state: the host blends the keys in its own arithmetic, which a
  // directed rounding changes.
  FloatingPointTrapCounter traps;
  std::vector<HostSession::Evaluation> serial;
  const FloatingPointWords testState = FloatingPointWords::ofThisThread();
  setRenderThreadState();
  for (std::size_t index = 0; index < all.size(); ++index)
    serial.push_back(session.evaluate(instance, all[index], rayFlagsOf(index)));
  testState.restoreOnThisThread();
  for (const HostSession::Evaluation &evaluation : serial) ASSERT_EQ(evaluation.samples, 1);

  // Each thread starts at its own ray, so that different rays run side by side.
  std::vector<std::vector<HostSession::Evaluation>> results(kThreads);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread)
    threads.emplace_back([&, thread] {
      setRenderThreadState();
      for (int round = 0; round < kRounds; ++round)
        for (std::size_t step = 0; step < all.size(); ++step) {
          const std::size_t index = (step + static_cast<std::size_t>(thread) * 7) % all.size();
          results[thread].push_back(session.evaluate(instance, all[index], rayFlagsOf(index)));
        }
    });
  for (std::thread &thread : threads) thread.join();
  session.destroy(instance);
  EXPECT_EQ(traps.take(), 0) << "floating-point traps";

  for (int thread = 0; thread < kThreads; ++thread) {
    ASSERT_EQ(results[thread].size(), kRounds * all.size());
    for (std::size_t call = 0; call < results[thread].size(); ++call) {
      const std::size_t index = (call % all.size() + static_cast<std::size_t>(thread) * 7) % all.size();
      EXPECT_TRUE(sameBits(results[thread][call], serial[index])) << "thread " << thread << ", ray " << index;
    }
  }

  const std::size_t evaluations = all.size() * (1 + kThreads * kRounds);
  const CallJournal &journal = session.journal();
  if (!journaled()) {
    // Counted, not journaled: four reads to an evaluation.
    EXPECT_EQ(journal.rendered().evaluations, evaluations);
    EXPECT_EQ(journal.rendered().reads, 4 * evaluations);
    for (const std::string &line : journal.lines()) EXPECT_NE(line.rfind("evaluate ", 0), 0u) << line;
    return;
  }
  // Journaled: each evaluation's four reads and its sample follow it, whichever thread made it; the
  // destroy comes after all of them.
  const std::vector<std::string> &lines = journal.lines();
  std::size_t seen = 0;
  std::size_t destroyAt = lines.size();
  for (std::size_t at = 0; at < lines.size(); ++at) {
    if (lines[at].rfind("destroy ", 0) == 0) destroyAt = at;
    if (lines[at].rfind("evaluate ", 0) != 0) continue;
    ++seen;
    EXPECT_LT(at, destroyAt) << "an evaluation after the destroy";
    ASSERT_LT(at + 5, lines.size());
    for (std::size_t read = 1; read <= 4; ++read)
      EXPECT_EQ(lines[at + read].rfind("  LWVParmFuncs 2 getValue #", 0), 0u) << lines[at + read];
    EXPECT_EQ(lines[at + 5].rfind("  sampleSink start ", 0), 0u) << lines[at + 5];
  }
  EXPECT_EQ(seen, evaluations);
  EXPECT_EQ(journal.rendered().evaluations, 0u);
}

INSTANTIATE_TEST_SUITE_P(Journal, ParallelEvaluation,
                         testing::Combine(testing::Bool(), testing::ValuesIn(kRenderThreadStates)),
                         [](const testing::TestParamInfo<std::tuple<bool, RenderThreadState>> &info) {
                           return std::string(std::get<0>(info.param) ? "Journaled" : "Counted") + '_' +
                                  std::get<1>(info.param).name;
                         });

} // namespace
