// The page's look: its style sheet, its colours (one meaning each on the
// whole page) and the shading of bytes by their cost.
#ifndef ORDTRACE_PAGE_STYLE_H
#define ORDTRACE_PAGE_STYLE_H

#include <string>

namespace ordpack {

// Shades by the cost of a byte in bits: class c<i> for costs below
// kCostBounds[i], the last class for everything above.
inline constexpr double kCostBounds[] = {1, 2, 3, 4, 5, 6, 8, 10};
inline constexpr int kCostClasses = sizeof kCostBounds / sizeof kCostBounds[0] + 1;
int cost_class(double cost);

// The pictures' colours.
inline constexpr const char* kIntervalColour = "#c6dbef";
inline constexpr const char* kShareColour = "#08519c";
inline constexpr const char* kFrameColour = "#e6550d";
inline constexpr const char* kMiddleColour = "#9e9ac8";
inline constexpr const char* kWrittenColour = "#2171b5";
inline constexpr const char* kIdealColour = "#31a354";
inline constexpr const char* kOverheadColour = "#a50f15";
// Owed bits where they are paid: dark enough to read (5.7:1 on white) and
// underlined, so that they stay apart from the settled bits in print.
inline constexpr const char* kOwedColour = "#666";

// The whole style sheet, cost classes and print rules included.
std::string page_style();

// A coloured square for a legend; it keeps its colour in print.
std::string swatch(const char* colour, const char* extra = "");

}  // namespace ordpack

#endif  // ORDTRACE_PAGE_STYLE_H
