// The rules: every rule of the model, the encoder and the decoder, each as
// the formula a reader types into a coder of their own, with the values it
// uses. docs/format.md is the reference; a test codes inputs with a coder
// that takes its formulas from this section's text alone and holds its
// streams to ordpack's.
#include "trace_page.h"

#include "page_text.h"

namespace ordpack {

// Writes out the coder's rules as HTML in the order they are applied: model, narrowing, settling,
// middle expansion, update and termination, then the decoder. The text is fixed apart from one
// sentence after rule 6, which end fills with this run's last low, its owed bits and its fill.
// Rules 3 and 4 form one loop and rule 5 comes after a symbol is coded, so the order of the
// sections carries meaning. The halving limit, the minimum width and the product bound depend on
// one another and have to change together.
std::string TracePage::rules_section(const TraceEnd& end) const {
  // For the input a, rule 2 takes counts 97 to 98 of 257 and gives low = 24735 (0x609F) and high =
  // 24990 - 1 = 24989 (0x619D). Their top 7 bits agree and are sent, which leaves 0x4F80 and
  // 0xCEFF. The least width after rule 4 is 0x8000 - 0x3FFF + 1 = 16,386. That exceeds the largest
  // total in use, 16,383, so every symbol keeps at least one value. Halving a total of 16,384
  // leaves at most 8,320, hence the single pass.
  std::string s =
      "<p>Everything a coder needs to write ordpack's stream bit for bit, and a decoder to "
      "read it. Values in 0x are hex; &#8970;x&#8971; rounds down; all registers are 16 bits "
      "wide, and a shift drops what leaves the top (&amp; 0xFFFF).</p>\n"
      "<h3 id=\"rule-model\">1. The model</h3>\n"
      "<p>257 symbols: the bytes 0 to 255 in order, then END_OF_STREAM (256), coded once "
      "after the last byte. The context is the byte before; the first byte's context is 0x00. "
      "Each of the 256 contexts has a row of 257 counts, every count starting at 1 (total "
      "257). In the current row, symbol s owns [cum_low, cum_high) of the total:</p>\n"
      "<div class=\"scroll\"><p class=\"formula rule\">cum_low  = count[0] + &#8230; + count[s "
      "&#8722; 1]\n"
      "cum_high = cum_low + count[s]\n"
      "total    = count[0] + &#8230; + count[256]</p></div>\n"
      "<h3 id=\"rule-narrow\">2. The narrowing</h3>\n"
      "<p>Start with low = 0x0000, high = 0xFFFF and no bit owed. For each symbol, both ends "
      "from the old low:</p>\n"
      "<div class=\"scroll\"><p class=\"formula rule\">range = high &#8722; low + 1\n"
      "high  = low + &#8970;range &#215; cum_high / total&#8971; &#8722; 1\n"
      "low   = low + &#8970;range &#215; cum_low / total&#8971;</p></div>\n"
      "<p>The products stay below 2<sup>30</sup>: range is at most 65,536 and total at most "
      "16,383.</p>\n"
      "<h3 id=\"rule-settle\">3. Settling, and paying owed bits</h3>\n"
      "<p>Then repeat rules 3 and 4 until neither applies. While the top bits of low and high "
      "are equal, that bit b is settled:</p>\n"
      "<div class=\"scroll\"><p class=\"formula rule\">while (low &amp; 0x8000) == (high &amp; "
      "0x8000):\n"
      "  send b, then each owed bit as 1 &#8722; b; owed = 0\n"
      "  low  = (low &lt;&lt; 1) &amp; 0xFFFF\n"
      "  high = ((high &lt;&lt; 1) | 1) &amp; 0xFFFF</p></div>\n"
      "<h3 id=\"rule-middle\">4. The expansion about the middle</h3>\n"
      "<p>While low is in [0x4000, 0x8000) and high in [0x8000, 0xC000), the interval lies "
      "across the middle and its next bit cannot settle; it is doubled about the middle and "
      "one more bit is owed, to be paid as the opposite of the next settled bit (rule 3). "
      "high gets a 1 shifted in, as in settling:</p>\n"
      "<div class=\"scroll\"><p class=\"formula rule\">while 0x4000 &#8804; low &lt; 0x8000 and "
      "0x8000 &#8804; high &lt; "
      "0xC000:\n"
      "  low  = 2 &#215; (low &#8722; 0x4000)\n"
      "  high = 2 &#215; (high &#8722; 0x4000) + 1\n"
      "  owed = owed + 1</p></div>\n"
      "<p>Between symbols the interval is then at least 16,386 values wide.</p>\n"
      "<h3 id=\"rule-update\">5. The update and halving</h3>\n"
      "<p>After symbol s is coded: its count in the row it was coded with grows by 1, and the "
      "row of context s becomes the current row. Only then is halving checked, on that row, "
      "the one about to be used; a row that has grown is halved when it becomes current "
      "again:</p>\n"
      "<div class=\"scroll\"><p class=\"formula rule\">count[s] = count[s] + 1 in the row just "
      "used\n"
      "row = the row of context s\n"
      "while the row's total &#8805; 16384:\n"
      "  count[k] = &#8970;(count[k] + 1) / 2&#8971; for k = 0 to 255\n"
      "  count[256] stays: END_OF_STREAM is never halved</p></div>\n"
      "<p>Rounding up keeps every count at least 1; one pass always suffices.</p>\n"
      "<h3 id=\"rule-end\">6. The termination and the fill</h3>\n"
      "<p>After END_OF_STREAM has been coded and settled, the 16 bits of low end the code, "
      "every bit still owed placed after the first of them:</p>\n"
      "<div class=\"scroll\"><p class=\"formula rule\">send bit 15 of low, b\n"
      "send each owed bit as 1 &#8722; b\n"
      "send bits 14 to 0 of low\n"
      "fill: 0 bits up to the end of the byte;\n"
      "      a whole 0x00 byte if already at its end</p></div>\n";
  // For the input a, low is zero with no bit owed, and since the termination ends on a byte
  // boundary the fill is a whole byte of eight zeros. With low = 0x2000 and 2 bits owed, the
  // termination would be 0, then 11, then the other 15 bits of low: 18 bits in all.
  s += format(
      "<p>On this file low is %s at the end and %d bit%s %s owed: the termination is "
      "<span class=\"mono\">%s</span> and the fill <span class=\"mono\">%s</span>.</p>\n",
      hex4(end.low).c_str(), end.owed, end.owed == 1 ? "" : "s", end.owed == 1 ? "is" : "are",
      end.bits.c_str(), end.fill.c_str());
  // The target formula undoes the narrowing in spite of its rounding. For the stream 61 9D 00 00
  // 00 the code starts at 24989, so target is (24990 * 257 - 1) / 65536 rounded down, 97, which
  // lies in the stretch of the byte a. The flip in the expansion is the encoder's subtraction in
  // another form: 2 * (x - 0x4000) equals 2x - 0x8000, so 0x5000 doubles to 0xA000 and becomes
  // 0x2000.
  s += "<h3 id=\"rule-decoder\">7. The decoder</h3>\n"
       "<p>It keeps the same model, low and high, and a code register, which starts as the "
       "first 16 stream bits. For each symbol it finds the target count, then the symbol whose "
       "stretch holds it, then narrows, settles and expands exactly as the encoder did:</p>\n"
       "<div class=\"scroll\"><p class=\"formula rule\">code   = the first 16 stream bits\n"
       "range  = high &#8722; low + 1\n"
       "target = &#8970;((code &#8722; low + 1) &#215; total &#8722; 1) / range&#8971;\n"
       "symbol = the s with cum_low &#8804; target &lt; cum_high</p></div>\n"
       "<p>Every shift of low and high also shifts the next stream bit into the code "
       "register; an expansion about the middle also flips its top bit, after the shift, as it "
       "does to low and high:</p>\n"
       "<div class=\"scroll\"><p class=\"formula rule\">settling:  code = ((code &lt;&lt; 1) | "
       "next bit) &amp; 0xFFFF\n"
       "expansion: code = (((code &lt;&lt; 1) | next bit) &amp; 0xFFFF) ^ 0x8000</p></div>\n"
       "<p>The stream ends right after END_OF_STREAM. The decoder accepts it only if its "
       "renormalisation found every bit it read in the stream (else the stream is <i>cut</i>), "
       "the code register then equals low, which is what the termination wrote, and the fill "
       "that follows is as rule 6 says, zero bits to the byte's end or a whole 0x00 byte "
       "(else it is <i>damaged</i>), and nothing follows the fill (else it is "
       "<i>extended</i>).</p>\n"
       "<p>Check a coder on the three smallest inputs: the empty input codes to "
       "<span class=\"mono\">FF 00 00 00</span>, <span class=\"mono\">a</span> to "
       "<span class=\"mono\">61 9D 00 00 00</span>, <span class=\"mono\">abc</span> to "
       "<span class=\"mono\">61 00 9E D3 04 00 00</span>. <code>ordtrace --compare</code> "
       "names the first step where a coder's trace differs.</p>\n";
  return s;
}

}  // namespace ordpack
