// The observer around the encoder: the bits its records show are the
// stream, and its lines follow the model, for inputs that halve rows.
#include <gtest/gtest.h>

#include "coder_trace.h"
#include "test_support.h"

namespace ordpack_test {
namespace {

using ordpack::CoderObserver;
using ordpack::END_OF_STREAM;
using ordpack::TraceEnd;
using ordpack::TraceStep;

struct Traced {
  std::vector<TraceStep> steps;
  TraceEnd end;
  std::uint64_t stream_bytes = 0;
};

Traced trace(const Bytes& input) {
  Traced t;
  CoderObserver observer;
  for (const std::uint8_t b : input) t.steps.push_back(observer.step(b));
  t.steps.push_back(observer.step(END_OF_STREAM));
  t.end = observer.finish();
  t.stream_bytes = observer.stream_bytes();
  return t;
}

struct InputCase {
  const char* name;
  Bytes input;
  // Positions of the lines marked as halving the new context's row.
  std::vector<std::uint64_t> halved_at;
};

const InputCase kInputs[] = {
    {"empty", {}, {}},
    {"abc", bytes_of("abc"), {}},
    // Row 1 (after 0x00) reaches 16384 with the 16127th zero, which is also
    // the new context: the halving is on that byte's line.
    {"zeros_20000", repeat(0, 20000), {16126}},
    // Each row reaches 16384 on the line that codes into it, while the other
    // letter becomes the context; it is halved one line later, when it is
    // the new context. Row 'a' is full after the 16127th 'b' (position
    // 32253) and is rebuilt at 32254; row 'b' then at 32255.
    {"ab_20000", alternating(20000), {32254, 32255}},
    {"varied", varied(), {}},
};

TEST(Trace, BitsOfTheTraceAreTheStream) {
  for (const InputCase& c : kInputs) {
    const Traced t = trace(c.input);
    ASSERT_EQ(t.steps.size(), c.input.size() + 1) << c.name;
    std::string bits;
    for (const TraceStep& s : t.steps) bits += s.bits;
    bits += t.end.bits + t.end.fill;
    const Bytes stream = pack(c.input);
    EXPECT_EQ(bytes_from_bits(bits), stream) << c.name;
    EXPECT_EQ(t.stream_bytes, stream.size()) << c.name;
    EXPECT_EQ(t.end.bits.size(), 16u + static_cast<std::size_t>(t.end.owed)) << c.name;
    EXPECT_TRUE(t.end.fill.size() >= 1 && t.end.fill.size() <= 8) << c.name;
    EXPECT_EQ(t.end.fill.find('1'), std::string::npos) << c.name;
  }
}

TEST(Trace, LinesFollowTheModel) {
  for (const InputCase& c : kInputs) {
    const Traced t = trace(c.input);
    std::vector<std::uint64_t> halved_at;
    for (std::size_t i = 0; i < t.steps.size(); ++i) {
      const TraceStep& s = t.steps[i];
      EXPECT_EQ(s.position, std::min<std::uint64_t>(i, c.input.size())) << c.name;
      EXPECT_EQ(s.symbol, i < c.input.size() ? c.input[i] : END_OF_STREAM) << c.name;
      EXPECT_EQ(s.context, i == 0 ? 0 : c.input[i - 1]) << c.name << " at " << i;
      // The share is inside the interval, and the owed bits of a line are
      // those left over from the one before.
      EXPECT_TRUE(s.low <= s.narrowed_low && s.narrowed_low <= s.narrowed_high &&
                  s.narrowed_high <= s.high)
          << c.name << " at " << i;
      if (i > 0) {
        EXPECT_EQ(s.owed_before, t.steps[i - 1].owed_after) << c.name;
        EXPECT_EQ(s.low, t.steps[i - 1].low_after) << c.name << " at " << i;
        EXPECT_EQ(s.high, t.steps[i - 1].high_after) << c.name << " at " << i;
      }
      // The bits are the settled ones and the owed ones they paid; what is
      // owed afterwards is what was left plus the new straddles.
      EXPECT_EQ(s.bits.size(), static_cast<std::size_t>(s.settled + s.owed_paid)) << c.name;
      EXPECT_EQ(s.owed_paid, s.settled > 0 ? s.owed_before : 0) << c.name << " at " << i;
      EXPECT_EQ(s.owed_after, s.owed_before - s.owed_paid + s.straddles) << c.name;
      if (s.halved) halved_at.push_back(s.position);
      // The added columns recompute the share as docs/format.md writes it.
      EXPECT_EQ(s.count, s.cum_high - s.cum_low) << c.name << " at " << i;
      EXPECT_EQ(s.range, s.high - s.low + 1) << c.name << " at " << i;
      EXPECT_EQ(s.narrowed_high, (s.low + s.range * s.cum_high / s.total - 1) & 0xFFFF) << i;
      EXPECT_EQ(s.narrowed_low, (s.low + s.range * s.cum_low / s.total) & 0xFFFF) << i;
      if (s.symbol == END_OF_STREAM) {
        EXPECT_EQ(s.cum_high, s.total) << c.name;
      }
    }
    EXPECT_EQ(halved_at, c.halved_at) << c.name;
  }
  // After the halving of row 1 the zero's count is 16128 / 2 and the other
  // 256 symbols keep their 1 each.
  const Traced zeros = trace(repeat(0, 16200));
  EXPECT_EQ(zeros.steps[16126].total, 16383);
  EXPECT_EQ(zeros.steps[16127].count, 8064);
  EXPECT_EQ(zeros.steps[16127].total, 8320);
}

}  // namespace
}  // namespace ordpack_test
