// A step worked by hand: every number a reader needs to redo it with a
// pencil, from the row's counts to the magnified interval, and the same
// step seen as a binary fraction on [0, 1) and from the decoder's side.
#include <algorithm>
#include <cmath>

#include "decoder_trace.h"
#include "interval.h"
#include "page_figures.h"
#include "page_style.h"
#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

namespace {

// Renders one coding step as an HTML block that redoes its arithmetic with the step's own numbers.
// worked_step builds the block: the first column holds the row of counts, the narrowing, the
// settled bits and the expansions about the middle, and the second takes fraction_view and then
// decoder_view. The narrowed and final registers come from the TraceStep, while the rounded
// products and the interval between settling and expansion are worked out again here.
// StepSurroundings supplies what lies outside the step: its row, the bits sent before it and the
// decoder's code value. The functions share no state and hand back strings.
std::string binary16(unsigned v) {
  std::string bits;
  for (int i = 15; i >= 0; --i) bits += static_cast<char>('0' + ((v >> i) & 1));
  return bits;
}

// A value in hex as the trace writes it, with its decimal.
std::string hex_dec(unsigned v) {
  return hex4(v) + format(" (%u)", v);
}

// The row as cumulative intervals: runs of symbols still at count 1 in one
// entry, the others and the coded symbol each in their own. A row with
// more entries than a reader would add up by hand is given as the symbols
// below the coded one, the coded one and those above it.
std::string cumulative_row(const std::vector<std::int32_t>& counts, int symbol) {
  // The limit is on entries, not symbols: a row made only of 1s needs at most three, the run below
  // the coded symbol, the symbol itself and the run above it.
  constexpr std::size_t kMostEntries = 40;
  std::vector<std::string> entries;
  // The lower bound of the next entry. Each branch must advance it by exactly the counts it
  // consumes, or the intervals after it come out wrong.
  std::int32_t at = 0;
  std::size_t i = 0;
  const auto mark = [](const std::string& text) {
    return "<span class=\"mark\">" + text + "</span>";
  };
  while (i < counts.size()) {
    const int sym = static_cast<int>(i);
    // A run stops short of the coded symbol, so that symbol is marked on its own even at count 1.
    // With counts 1, 1, 3, 1 and symbol 2 the entries are 0 to 1 at [0, 2), 2 at [2, 5) and 3 at
    // [5, 6).
    if (counts[i] == 1 && sym != symbol) {
      std::size_t j = i;
      while (j + 1 < counts.size() && counts[j + 1] == 1 && static_cast<int>(j + 1) != symbol) ++j;
      const std::int32_t n = static_cast<std::int32_t>(j - i + 1);
      entries.push_back(n == 1 ? format("%s 1 [%d, %d)", name_html(sym).c_str(), at, at + 1)
                               : format("%s&#8211;%s: %d &#215; 1 [%d, %d)", name_html(sym).c_str(),
                                        name_html(static_cast<int>(j)).c_str(), n, at, at + n));
      at += n;
      i = j + 1;
      continue;
    }
    const std::string entry =
        format("%s %d [%d, %d)", name_html(sym).c_str(), counts[i], at, at + counts[i]);
    entries.push_back(sym == symbol ? mark(entry) : entry);
    at += counts[i];
    ++i;
  }
  std::string s;
  if (entries.size() <= kMostEntries) {
    for (const std::string& e : entries) s += (s.empty() ? "" : " &#183; ") + e;
    return s;
  }
  // The symbol must be an index into counts, since counts[k] is read below without a bounds check.
  const auto k = static_cast<std::size_t>(symbol);
  std::int32_t below = 0, above = 0;
  for (std::size_t x = 0; x < k; ++x) below += counts[x];
  for (std::size_t x = k + 1; x < counts.size(); ++x) above += counts[x];
  // A group of symbols from first to last with their counts' sum.
  const auto group = [](int first, int last, std::int32_t from, std::int32_t sum) {
    const std::string names =
        first == last ? name_html(first) : name_html(first) + "&#8211;" + name_html(last);
    return format("%s: %d symbol%s, counts adding up to %d [%d, %d)", names.c_str(),
                  last - first + 1, last == first ? "" : "s", sum, from, from + sum);
  };
  // Either group is left out when the coded symbol is the first or last of the row, as there would
  // be no symbol to name in it.
  if (k > 0) s += group(0, symbol - 1, 0, below) + " &#183; ";
  s += mark(
      format("%s %d [%d, %d)", name_html(symbol).c_str(), counts[k], below, below + counts[k]));
  if (k + 1 < counts.size()) {
    s += " &#183; " +
         group(symbol + 1, static_cast<int>(counts.size()) - 1, below + counts[k], above);
  }
  return s + format(" (%zu entries in all, too many to add up by hand)", entries.size());
}

// The sent bits as the start of a binary fraction: "0." and at most the
// last kTailBits of them.
std::string sent_fraction(std::uint64_t count, const std::string& tail) {
  // Equal lengths mean that the tail is everything sent so far, so no ellipsis is needed; before
  // the first sent bit this gives a bare "0.".
  if (count == tail.size()) return "0." + tail;
  return "0.&#8230;" + tail;
}

}  // namespace

// Takes the count and tail as they stood before the step and appends the step's own bits, so the
// digits line up with low_after and high_after. A caller that passed the state after the step
// would show its bits twice.
std::string fraction_view(const TraceStep& st, std::uint64_t bits_before,
                          const std::string& tail_before, bool explain) {
  std::string tail = tail_before + st.bits;
  const std::uint64_t sent = bits_before + st.bits.size();
  if (tail.size() > StepSurroundings::kTailBits) {
    tail = tail.substr(tail.size() - StepSurroundings::kTailBits);
  }
  const int owed = st.owed_after;
  const std::string fraction = sent_fraction(sent, tail);
  std::string s = format(
      "<p><strong>On [0, 1).</strong> %sAfter this step %s bit%s are sent",
      explain ? "The stream is one binary fraction; every settled bit is one more digit of it. "
              : "",
      thousands(static_cast<long long>(sent)).c_str(), sent == 1 ? "" : "s");
  s += sent > tail.size() ? format(" (the last %zu shown)", tail.size()) : std::string();
  s += ", and the interval is:</p>\n<p class=\"binary\">";
  const std::string lo = binary16(st.low_after), hi = binary16(st.high_after);
  if (owed == 0) {
    s += "low  = " + fraction + " <span class=\"settle\">" + lo + "</span>\n";
    // Past its 16 digits high goes on in 1s and low in 0s, matching what the shifts bring into
    // each register, so only high gets a printed continuation.
    s += "high = " + fraction + " <span class=\"settle\">" + hi + "</span>1111&#8230;</p>\n";
    if (explain) {
      s += "<p>The 16-bit low and high are the next 16 digits; no bit is owed, so the next "
           "digit is known as soon as low and high agree on it.</p>\n";
    }
    return s;
  }
  // Each owed bit is one expansion about the middle: in [0, 1) the interval
  // lies around a point 0.S0111... = 0.S1000..., low below it, high above.
  const std::string ones(static_cast<std::size_t>(std::min(owed, 24)), '1');
  const std::string zeros(ones.size(), '0');
  // At most 24 owed digits are drawn. The number in brackets is the whole debt, not the part left
  // out: 30 owed bits show 24 digits and then (30).
  const std::string more = owed > 24 ? format("&#8230;(%d)", owed) : std::string();
  // The owed digits belong between the register's first bit and its other 15. With 2 bits owed, a
  // low of 5000 reads 0, then 11, then 101000000000000, which is 18 digits in all.
  s += "low  = " + fraction + " <span class=\"settle\">" + lo.substr(0, 1) + ones + more +
       "</span> " + lo.substr(1) + "\n";
  s += "high = " + fraction + " <span class=\"settle\">" + hi.substr(0, 1) + zeros + more +
       "</span> " + hi.substr(1) + "1111&#8230;</p>\n";
  // The count is owed + 1 because the register's first bit is undecided too: with 2 owed, low goes
  // on 011 and high 100, which differ in three digits.
  s += format(
      "<p>%d bit%s owed: low goes on 0 then %d 1s, high 1 then %d 0s, so they differ in each "
      "of the next %d digits and none can be sent yet. Whichever side of the middle the "
      "interval settles on, all %d become known at once: 0111&#8230; or 1000&#8230;.",
      owed, owed == 1 ? " is" : "s are", owed, owed, owed + 1, owed + 1);
  if (explain) {
    s += " The 16-bit registers keep only the first of those digits and the digits after "
         "them, which is why the coder can go on with 16 bits however many are owed.";
  }
  return s + "</p>\n";
}

// Gives an empty string when the code value is not known, so the block simply ends without a
// decoder part.
std::string decoder_view(const TraceStep& st, const StepSurroundings& a) {
  if (!a.has_code) return "";
  // The full interval 0000 to FFFF has a range of 65536, one more than 16 bits can hold.
  const std::int32_t range = std::int32_t{st.high} - st.low + 1;
  const std::int32_t target = decoder_target(a.code, st.low, st.high, st.total);
  std::string s =
      a.explain
          ? "<p><strong>The decoder</strong> holds the same interval and the same row, and a "
            "<i>code value</i>: the next 16 bits of the stream as the encoder's low and high "
            "see them. While bits are owed it skips them, as the registers do: its first bit, "
            "then the 15 bits after the owed ones. So the code value always lies between low "
            "and high.</p>\n"
          : "<p><strong>The decoder</strong>, with its code value:</p>\n";
  s += "<p class=\"formula\">code   = " + hex_dec(a.code) + "\n       = " + binary16(a.code) + "\n";
  // The + 1 and the − 1 undo the encoder's rounding down: the target is the largest cumulative
  // count whose rounded boundary is not above the code. With low 0, range 65536, total 257 and
  // code 32768 it is (32769 × 257 − 1) / 65536, rounded down to 128.
  s += format(
      "target = &#8970;((code &#8722; low + 1) &#215; total\n"
      "            &#8722; 1) / range&#8971;\n"
      "       = &#8970;((%u &#8722; %u + 1) &#215; %d &#8722; 1) / %d&#8971;\n"
      "       = %d</p>\n",
      a.code, st.low, st.total, range, target);
  s += format(
      "<p>It looks the target up in the row: %d lies in [%d, %d), the interval of %s. So it "
      "finds %s, narrows to %s&#8211;%s exactly as the encoder did, and shifts its registers "
      "as the encoder shifted low and high, %d time%s",
      target, st.cum_low, st.cum_high, name_html(st.symbol).c_str(), name_html(st.symbol).c_str(),
      hex4(st.narrowed_low).c_str(), hex4(st.narrowed_high).c_str(), st.settled + st.straddles,
      st.settled + st.straddles == 1 ? "" : "s");
  // There is one character in a.read per shift, settled or about the middle, so it is empty
  // exactly when the step shifts nothing.
  if (a.read.empty()) {
    s += ": it reads no stream bit.</p>\n";
  } else {
    s += format(", reading the stream bits <span class=\"mono\">%s</span> into its code value",
                a.read.c_str());
    // The value after the step is taken from the next step of the window, so the window's last
    // step ends the sentence without one.
    s += a.has_code_after ? format(", which becomes %s.", hex4(a.code_after).c_str()) : ".";
    // Taking away 4000 and doubling equals a left shift with the top bit flipped: 5000 shifts to
    // A000 and flips to 2000, which is also 2 × (5000 − 4000).
    if (st.straddles > 0) {
      s += " Its expansions about the middle flip its top bit as they flip low's and high's.";
    }
    s += "</p>\n";
  }
  return s;
}

// The heading goes in as it is, so the caller must have escaped it. The total must not be 0,
// because both products are divided by it.
std::string worked_step(const TraceStep& st, const StepSurroundings& a,
                        const std::string& heading) {
  const unsigned long long at = st.position;
  const std::int32_t range = st.range;
  // The product is taken in 64 bits because a range of 65536 times a cumulative count of 32768
  // would already overflow 32. With range 65536, total 257 and the share [97, 98), lower is 24735
  // and upper 24990.
  const std::int32_t lower = static_cast<std::int32_t>(std::int64_t{range} * st.cum_low / st.total);
  const std::int32_t upper =
      static_cast<std::int32_t>(std::int64_t{range} * st.cum_high / st.total);
  std::string s = format(
      "<div class=\"worked\" id=\"w%llu\" data-low=\"%u\" data-high=\"%u\" data-cum-low=\"%d\" "
      "data-cum-high=\"%d\" data-total=\"%d\">\n<h3>%s</h3>\n<div class=\"pair\"><div>\n",
      at, st.low, st.high, st.cum_low, st.cum_high, st.total, heading.c_str());
  // A step without a kept row skips this paragraph; the rest of the block needs only the step's
  // own numbers.
  if (!a.counts.empty()) {
    s += format(
        "<p><strong>The row.</strong> Context %s's counts laid end to end: each symbol owns "
        "the interval [cum_low, cum_high) of the total, %d.</p>\n<p class=\"cum\">",
        name_html(st.context).c_str(), st.total);
    s += cumulative_row(a.counts, st.symbol) + "</p>\n";
  }
  s += format(
      "<p>For %s: cum_low = %d, cum_high = %d, total = %d. Its share is %d/%d, which costs "
      "log<sub>2</sub>(%d/%d) = %.3f bits.</p>\n",
      name_html(st.symbol).c_str(), st.cum_low, st.cum_high, st.total, st.count, st.total, st.total,
      st.count, st.cost);
  s += format(
      "<p><strong>The narrowing.</strong> The interval is low = %s to high = %s, in hex "
      "(decimal in brackets).</p>\n",
      hex_dec(st.low).c_str(), hex_dec(st.high).c_str());
  // Lines of at most about 45 characters, which a phone shows unbroken.
  s += format("<p class=\"formula\">range = high &#8722; low + 1\n      = %u &#8722; %u + 1 = %d\n",
              st.high, st.low, range);
  s += format(
      "nlow  = low + &#8970;range &#215; cum_low / total&#8971;\n"
      "      = %u + &#8970;%d &#215; %d / %d&#8971;\n"
      "      = %u + %d = %s\n",
      st.low, range, st.cum_low, st.total, st.low, lower, hex_dec(st.narrowed_low).c_str());
  // One is taken off because upper is where the next symbol's interval begins. From low 0, the
  // upper bound 24990 gives nhigh 24989, or 619D, beside an nlow of 609F.
  s += format(
      "nhigh = low + &#8970;range &#215; cum_high / total&#8971; &#8722; 1\n"
      "      = %u + &#8970;%d &#215; %d / %d&#8971; &#8722; 1\n"
      "      = %u + %d &#8722; 1 = %s</p>\n",
      st.low, range, st.cum_high, st.total, st.low, upper, hex_dec(st.narrowed_high).c_str());

  const std::string lo = binary16(st.narrowed_low), hi = binary16(st.narrowed_high);
  // The settled count splits both strings and must stay within 0 to 16, as substr throws beyond
  // the end. 609F and 619D agree in their first 7 bits, 0110000.
  const auto n = static_cast<std::size_t>(st.settled);
  s += "<p><strong>Settling.</strong> nlow and nhigh in binary:</p>\n<p class=\"binary\">";
  s += "nlow  = <span class=\"settle\">" + lo.substr(0, n) + "</span>" + lo.substr(n) + "\n";
  s += "nhigh = <span class=\"settle\">" + hi.substr(0, n) + "</span>" + hi.substr(n) + "</p>\n";
  if (n == 0) {
    s += "<p>Their first bits differ: no bit settles.";
  } else {
    s += format(
        "<p>Their first %zu bit%s agree: every value between them starts so, so %s "
        "settled and sent: <span class=\"mono\">%s</span>.",
        n, n == 1 ? "" : "s", n == 1 ? "it is" : "they are", lo.substr(0, n).c_str());
    // Owed bits can be paid only once a bit settles, hence the place inside this branch. If 10
    // settles with 2 bits owed, the step sends 1, then 00, then 0.
    if (st.owed_paid > 0) {
      s += format(
          " The %d owed bit%s of earlier steps follow%s the first of them as its opposite, so "
          "the step sends <span class=\"mono\">%s</span>, %zu bits in all.",
          st.owed_paid, st.owed_paid == 1 ? "" : "s", st.owed_paid == 1 ? "s" : "", st.bits.c_str(),
          st.bits.size());
    }
    // Works on copies, to show the interval after settling but before any expansion about the
    // middle, which low_after and high_after already include. Shifting 609F and 619D by 7 gives
    // 4F80 and CEFF, and the width grows from 255 to 32640, which is 128 times.
    std::uint16_t l = st.narrowed_low, h = st.narrowed_high;
    shift_settled(l, h, st.settled);
    s += format(
        " Shifting them out, 0s into low and 1s into high, magnifies the interval "
        "&#215;%u (2<sup>%zu</sup>%s): %s&#8211;%s, %u values wide instead of %u.",
        1u << n, n, st.owed_paid > 0 ? "; the owed bits magnify nothing" : "", hex4(l).c_str(),
        hex4(h).c_str(), unsigned{h} - l + 1u, unsigned{st.narrowed_high} - st.narrowed_low + 1u);
  }
  // The debt can exceed this step's expansions: if no bit settled, 2 bits owed before and 1
  // expansion now leave 3 owed.
  if (st.straddles > 0) {
    s += format(
        " The interval now lies across the middle (low from 4000, high below C000), where its "
        "next bit cannot settle; it is magnified about the middle %d time%s (&#215;%u), each "
        "time owing a bit: %s&#8211;%s, %d bit%s owed.",
        st.straddles, st.straddles == 1 ? "" : "s", 1u << st.straddles, hex4(st.low_after).c_str(),
        hex4(st.high_after).c_str(), st.owed_after, st.owed_after == 1 ? "" : "s");
  } else if (st.owed_after > 0) {
    s += format(" %d bit%s still owed.", st.owed_after, st.owed_after == 1 ? "" : "s");
  }
  s += format(" The next step starts from %s&#8211;%s.</p>\n", hex4(st.low_after).c_str(),
              hex4(st.high_after).c_str());
  // Two rows are involved: the count grows in the row of the step's context, while the row halved
  // is that of the symbol just coded, which is the next context. Rounding up keeps each count at 1
  // or more, so no symbol loses its interval.
  if (st.halved) {
    s += format(
        "<p><strong>Halving.</strong> %s's count grows by 1 in context %s's row. The row of "
        "context %s, current from now on, has reached a total of 16,384 or more, so each of "
        "its byte counts c becomes &#8970;(c + 1) / 2&#8971; (a 1 stays 1); END_OF_STREAM's "
        "count stays as it is.</p>\n",
        name_html(st.symbol).c_str(), name_html(st.context).c_str(), name_html(st.symbol).c_str());
  }
  s += interval_figure(st, format("wf%llu", at),
                       "The step to scale: the interval, the share (dark), and the magnifications");
  // Closes the first column and opens the second; the return below closes that column, the pair
  // and the whole block.
  s += "</div><div>\n";
  s += fraction_view(st, a.bits_before, a.tail_before, a.explain);
  s += decoder_view(st, a);
  return s + "</div></div>\n</div>\n";
}

}  // namespace ordpack
