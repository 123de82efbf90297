// The on-ramp: arithmetic coding on [0, 1) with real numbers and three
// symbols of fixed probability, before the 16-bit registers; then why a
// coder works in integers, what owed bits are for and why the cost stays
// within 2 bits of the ideal. The example is fixed: it is the same for
// every file, and every number in it is exact (all are multiples of 1/32).
#include "trace_page.h"

namespace ordpack {

// Returns one constant block of HTML, built from adjacent string literals and reading no member,
// so it can be called before any step is traced. Its numbers hang together: the widths 1/4, 1/8
// and 1/32 come from multiplying the probabilities, 1/32 gives the 5 bits, and 0.59375 is 19/32,
// whose five binary digits are 10011. A change to the message or a probability therefore means
// reworking the table, the binary digits and the decoder's walk back through B, A and C. The links
// need elements with the ids bounds and rules on the finished page.
std::string TracePage::onramp_section() const {
  return "<p>Arithmetic coding turns a whole message into one number. Take three symbols with "
         "fixed probabilities, <code>A</code> 1/2, <code>B</code> 1/4 and <code>C</code> 1/4, and "
         "the message "
         "<code>B A C</code>. Lay the probabilities end to end on [0, 1): A owns [0, 0.5), B owns "
         "[0.5, 0.75), C owns [0.75, 1). Each symbol picks its stretch of the current "
         "interval, and that stretch becomes the interval:</p>\n"
         "<div class=\"scroll\"><table class=\"onramp\"><tr><th>symbol</th><th>its stretch"
         "</th><th>the interval becomes</th><th>width</th></tr>\n"
         "<tr><td>(start)</td><td></td><td class=\"v\">[0, 1)</td><td class=\"v\">1</td></tr>\n"
         "<tr><td>B</td><td class=\"v\">[0.5, 0.75)</td><td class=\"v\">[0 + 1 &#215; 0.5, "
         "0 + 1 &#215; 0.75) = [0.5, 0.75)</td><td class=\"v\">1/4</td></tr>\n"
         "<tr><td>A</td><td class=\"v\">[0, 0.5)</td><td class=\"v\">[0.5 + 0.25 &#215; 0, "
         "0.5 + 0.25 &#215; 0.5) = [0.5, 0.625)</td><td class=\"v\">1/8</td></tr>\n"
         "<tr><td>C</td><td class=\"v\">[0.75, 1)</td><td class=\"v\">[0.5 + 0.125 &#215; "
         "0.75, 0.5 + 0.125 &#215; 1) = [0.59375, 0.625)</td><td class=\"v\">1/32</td></tr>\n"
         "</table></div>\n"
         "<p>The rule each time: new low = low + width &#215; (where the symbol's stretch "
         "starts), new high = low + width &#215; (where it ends), with the old low. The final "
         "width, 1/32, is the message's probability, 1/4 &#215; 1/2 &#215; 1/4: the message "
         "costs &#8722;log<sub>2</sub>(1/32) = 5 bits, its <i>ideal cost</i>. In binary the "
         "interval is [0.10011, 0.10100), so the five digits <code>10011</code> name it: every "
         "number that starts 0.10011 lies inside.</p>\n"
         "<p>The decoder reads the number back, 0.59375. It lies in B's stretch [0.5, 0.75), "
         "so the first symbol is B; stretched back to [0, 1), (0.59375 &#8722; 0.5) / 0.25 = "
         "0.375 lies in A's [0, 0.5): A; and 0.375 / 0.5 = 0.75 lies in C's [0.75, 1): C.</p>\n"
         "<p><strong>Why integers.</strong> Exact fractions need ever more digits. A real "
         "coder keeps only a window of them: ordpack holds low and high as 16-bit integers, "
         "the next 16 binary digits of the interval's ends, and rounds each narrowing down to "
         "whole values. Once low and high agree on their first digit, every number between "
         "them starts with it: that digit is <i>settled</i>, sent, and shifted out, which "
         "doubles the interval and brings in a new digit at the bottom. The rounding costs a "
         "little, and the probabilities are counts of what came before in the same context "
         "instead of fixed ones; the rest is the table above.</p>\n"
         "<p><strong>What owed bits are for.</strong> An interval can shrink around the middle, "
         "say [0.49, 0.51]: its ends differ in their first digit, 0.0111&#8230; and "
         "0.1000&#8230;, so no digit settles, while 16 bits of precision run out. The coder "
         "then doubles the interval about the middle and <i>owes</i> a digit: whichever side "
         "the interval finally settles on, the owed digits are the opposite of that side's "
         "first digit (0111&#8230; or 1000&#8230;), so they are sent then.</p>\n"
         "<p><strong>Why the cost stays within 2 bits of the ideal.</strong> A message of "
         "probability P ends on an interval of width P. Among the binary fractions of "
         "&#8968;&#8722;log<sub>2</sub> P&#8969; + 1 digits, one lies wholly inside any "
         "interval that wide, so with exact arithmetic a coder needs fewer than "
         "&#8722;log<sub>2</sub> P + 2 bits for the whole message, however long. ordpack's "
         "16-bit coder adds the rounding and ends with all 16 bits of low and a fill to the "
         "byte, which <a href=\"#bounds\">the bounds</a> count.</p>\n"
         "<p>The rest of the page is this idea with the real numbers of your file; "
         "<a href=\"#rules\">the rules</a> give every formula.</p>\n";
}

}  // namespace ordpack
