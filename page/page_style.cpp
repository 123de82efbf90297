// The style sheet. Every colour pair of text on its background reaches at
// least 4.5:1; the shading of the cost classes gets lighter text only from
// the class on whose background black text would fall below that.
#include "page_style.h"

#include "coder_trace.h"

namespace ordpack {

namespace {

const char* const kCostColours[kCostClasses] = {"#ffffcc", "#ffeda0", "#fed976",
                                                "#feb24c", "#fd8d3c", "#fc4e2a",
                                                "#e31a1c", "#bd0026", "#800026"};
// The same classes for paper: greys from light to mid, under black text,
// and an underline that thickens with the cost, which prints even when the
// browser leaves backgrounds out.
const char* const kCostGreys[kCostClasses] = {"#fafafa", "#f0f0f0", "#e3e3e3", "#d6d6d6", "#c8c8c8",
                                              "#bababa", "#acacac", "#9e9e9e", "#909090"};
// From this class on the shade is dark enough to need light text.
constexpr int kFirstDarkClass = 6;

const char* const kStyle =
    "body{font-family:sans-serif;font-size:14px;margin:24px;color:#222;max-width:1000px;"
    "line-height:1.45}"
    // The heading names the file: a long path breaks anywhere rather than
    // widen a phone's page.
    "h1{font-size:21px;margin-bottom:4px;overflow-wrap:anywhere}"
    "h2{font-size:17px;margin:30px 0 8px;border-bottom:1px solid #ddd;padding-bottom:3px}"
    "h3{font-size:15px;margin:18px 0 6px}"
    "p{margin:6px 0}code,.mono{font-family:monospace}"
    "nav ol{margin:6px 0;padding-left:22px;columns:2}"
    ".primer{background:#f7f7f7;border:1px solid #e2e2e2;padding:6px 14px}"
    ".text{font-family:monospace;font-size:13px;line-height:1.6;white-space:pre-wrap;"
    "word-break:break-all;border:1px solid #ccc;padding:8px}"
    ".text a,.hexview a{color:inherit;text-decoration:none}"
    ".hex,.bad{font-size:9px;border:1px solid #888;border-radius:2px;padding:0 1px;"
    "vertical-align:middle}"
    ".bad{border-color:#c00;border-style:dashed}"
    ".hexview{font-family:monospace;font-size:13px;line-height:1.55;white-space:pre;"
    "border:1px solid #ccc;padding:8px;overflow-x:auto}"
    ".hexview .off{color:#666}.hexview .asc{color:#444}"
    "a:focus span,a:target span{outline:2px solid #08519c;outline-offset:1px}"
    ".skip{display:inline-block;margin:4px 0;font-size:13px}"
    ".legend{font-size:13px}.legend span{display:inline-block;padding:1px 6px;"
    "font-family:monospace}"
    "table{border-collapse:collapse;font-size:13px}"
    "td,th{border:1px solid #ccc;padding:3px 8px;text-align:left;vertical-align:top}"
    "td.v{text-align:right;font-family:monospace;word-break:break-all;max-width:300px}"
    ".scroll{overflow-x:auto;max-width:100%}"
    ".details td{font-family:monospace;padding:1px 6px;white-space:nowrap}"
    ".details-box{overflow:auto;max-height:85vh;border:1px solid #ccc}"
    ".details th{position:sticky;top:0;background:#eee}"
    // A followed link scrolls its row to just below the sticky header.
    ".details tr{scroll-margin-top:2.5em}"
    ".details tr:target{background:#fff3b0;outline:2px solid #e6550d}"
    ".details tr:target td{font-weight:bold}"
    ".owed{color:#666;text-decoration:underline}"
    "figure{margin:14px 0}figcaption{font-size:13px;margin-bottom:2px}"
    "figcaption strong{color:#a63603}"
    "svg{display:block;font-family:sans-serif;font-size:11px;max-width:100%;height:auto}"
    ".wide svg{min-width:800px}"
    ".swatch{display:inline-block;width:12px;height:12px;vertical-align:-1px;margin:0 3px;"
    "border:1px solid #555}"
    ".worked{border:1px solid #ccc;padding:4px 12px;margin:12px 0}"
    ".worked h3{margin-top:6px}"
    ".formula{font-family:monospace;font-size:13px;white-space:pre-wrap;"
    "overflow-wrap:anywhere;margin:4px 0}"
    ".cum{font-family:monospace;font-size:13px;overflow-wrap:anywhere}"
    ".cum .mark{background:#08519c;color:#fff;padding:0 3px}"
    ".binary{font-family:monospace;font-size:13px;white-space:pre-wrap;overflow-wrap:anywhere}"
    ".settle{background:#fdd0a2;color:#222}"
    ".bounds td.v{white-space:nowrap}"
    // A rule is typed as written: its lines scroll rather than wrap.
    ".formula.rule{white-space:pre;overflow-wrap:normal}"
    ".onramp td.v{white-space:nowrap;word-break:normal;max-width:none}"
    ".pair{display:grid;grid-template-columns:1fr 1fr;gap:12px}"
    ".pair div{min-width:0}"
    "details summary{cursor:pointer;font-size:13px}"
    "@media (max-width:600px){body{margin:10px;font-size:15px}nav ol{columns:1}"
    ".pair{grid-template-columns:1fr}td.v{max-width:140px}.formula,.binary,.cum{font-size:12px}"
    ".details td{white-space:normal}}"
    // Paper: black and white, everything that carries meaning kept whether
    // or not the browser prints backgrounds.
    "@media print{*{-webkit-print-color-adjust:exact;print-color-adjust:exact}"
    "body{color:#000;margin:0;max-width:none}a{color:#000}"
    ".primer{background:none}.details th{position:static}"
    ".details-box{overflow:visible;max-height:none}.wide svg{min-width:0}"
    ".scroll{overflow:visible}.skip{display:none}"
    ".cum .mark{background:none;color:#000;border:2px solid #000}"
    ".settle{background:none;color:#000;font-weight:bold;text-decoration:underline}"
    "figure,.worked,svg,table.bounds,.pair div{break-inside:avoid}"
    // The details table is the trace of every byte of the window: on paper
    // its first rows, with a note where it stops, keep the page short.
    ".details tr:nth-child(n+42){display:none}.print-note{display:block}}"
    ".print-note{display:none}";

}  // namespace

int cost_class(double cost) {
  int i = 0;
  while (i < kCostClasses - 1 && cost >= kCostBounds[i]) ++i;
  return i;
}

std::string page_style() {
  std::string s = kStyle;
  for (int i = 0; i < kCostClasses; ++i) {
    s += format(".c%d{background:%s%s}", i, kCostColours[i],
                i >= kFirstDarkClass ? ";color:#fff" : "");
  }
  s += "@media print{";
  for (int i = 0; i < kCostClasses; ++i) {
    s += format(".c%d{background:%s;color:#000;border-bottom:%dpx solid #000}", i, kCostGreys[i],
                i / 2);
  }
  return s + "}";
}

std::string swatch(const char* colour, const char* extra) {
  return format("<span class=\"swatch\" style=\"background:%s%s\"></span>", colour, extra);
}

}  // namespace ordpack
