// The primer: what a reader needs to know before the pictures. Every
// sentence holds for the page it is on: the numbers come from the run.
#include "trace_page.h"

#include <cmath>

#include "page_text.h"
#include "svg_draw.h"

namespace ordpack {

// Builds the introduction as HTML: fixed paragraphs on the context, the counts, the interval and
// the cost, then one sentence filled in from the run. The two arguments supply the figures of that
// sentence, while input_bytes_ chooses how it ends. The limits and widths quoted in the fixed
// paragraphs are not computed, so they have to be edited by hand if the coder's rules change.
std::string TracePage::primer_section(double overhead, double ideal) const {
  // The closing words on cost follow from the counts: a new byte in a fresh row costs -log2(1/257)
  // = 8.006 bits, and with the row's total at 16,383 it costs about 14, hence "or more".
  std::string s =
      "<p><strong>Context.</strong> ordpack codes each byte in the <i>context</i> of the byte "
      "before it (the first byte after an imagined 0x00). Each of the 256 contexts has its own "
      "row of <i>counts</i>, one per byte value and one for END_OF_STREAM, all starting at 1. "
      "After a byte is coded its count in that context grows by one. That is the whole model: "
      "order 1, adaptive.</p>\n"
      "<p><strong>Count and total.</strong> A byte's probability is its count divided by the "
      "row's <i>total</i>. When a row's total reaches 16,384 its counts are halved, rounding up "
      "((count + 1) / 2, so that no count falls to 0), all but END_OF_STREAM's, which stays "
      "as it is. That keeps the arithmetic in 32 bits and lets the model forget old "
      "habits.</p>\n"
      "<p><strong>Interval.</strong> The coder holds an interval of the 16-bit code space 0000 "
      "to FFFF. Coding a byte narrows it to the byte's <i>share</i>: the row's counts are laid "
      "end to end, and the byte's stretch of them, from cum_low to cum_high out of the total, "
      "picks the same stretch of the interval. Once low and high agree on their top bits those "
      "bits are <i>settled</i>: they are sent and shifted out, which doubles the interval's "
      "width once per bit. An interval caught in the middle half (4000 to C000) cannot settle "
      "its next bit yet; it is doubled about the middle instead and <i>owes</i> a bit, sent "
      "later as the opposite of the next settled bit.</p>\n"
      "<p><strong>Cost.</strong> A share of count/total costs "
      "&#8722;log<sub>2</sub>(count/total) bits: the model's <i>ideal cost</i>. A likely byte "
      "costs a fraction of a bit; a byte new to its context about 8 bits or more.";
  // The sign of overhead picks the word, and the amount is printed without it. An overhead of 24
  // against an ideal of 16 reads "24.0 bits above the ideal cost of 16 bits (150 % of it)".
  s += format(" On this file the coder wrote %s the ideal cost of %s bits (%s of it); ",
              bits_either_way(overhead, "above", "below").c_str(),
              thousands(std::llround(ideal)).c_str(), percent_text(overhead, ideal).c_str());
  // An empty input has no bytes to bound: its bits are END_OF_STREAM's.
  s += input_bytes_ == 0
           ? "with no byte to code, they are END_OF_STREAM's rounding, the termination and the "
             "fill, as <a href=\"#summary\">the summary</a> lists them.</p>\n"
           : "<a href=\"#bounds\">the bounds</a> show where they go, and how the result "
             "compares with entropy and with Huffman codes.</p>\n";
  // These links need elements with the ids worked and input on the finished page; renaming one
  // there breaks the link without any error.
  s += "<p><a href=\"#worked\">Steps of each kind</a> are worked number by number, as you would "
       "with a pencil, with the decoder's side beside each. Use <code>--from</code> and "
       "<code>--bytes</code> to look elsewhere in the file; every byte in "
       "<a href=\"#input\">the window's text</a> links to its row of details.</p>\n"
       "";
  return s;
}

}  // namespace ordpack
