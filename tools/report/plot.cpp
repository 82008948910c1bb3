// The report's pictures, each drawn with cairo into a PNG and an SVG.
//
// Sections, in order:
// - drawing helpers: colours, fonts, number formats, axes, titles, legends
// - file output: one drawing written as PNG and SVG, file names
// - hand and field over time
// - payout by source
// - slot outcomes
// - payout ratio over runs
// - writePlots: every picture of a report
#include "plot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <set>

#include "files/files.h"

namespace kovalmi::report {
namespace {

namespace fs = std::filesystem;

// The size of each picture, in pixels for the PNG and in points for the SVG. The layouts below
// subtract fixed margins from it, so a much smaller size would squeeze the plotting areas.
constexpr double kWidth = 960, kHeight = 560;
constexpr double kFramesPerMinute = 1200.0;

// Each part runs from 0 to 1, as cairo takes it.
struct Rgb {
  double r, g, b;
};

// Colours that stay apart for most kinds of colour blindness (Okabe-Ito),
// then shades for the slot symbols.
constexpr Rgb kBlue{0.0, 0.447, 0.698}, kSky{0.337, 0.706, 0.914}, kGreen{0.0, 0.620, 0.451},
    kVermilion{0.835, 0.369, 0.0}, kPurple{0.8, 0.475, 0.655}, kYellow{0.941, 0.894, 0.259},
    kViolet{0.42, 0.24, 0.60}, kGrey{0.6, 0.6, 0.6}, kBlack{0.0, 0.0, 0.0};

void setColor(cairo_t* cr, Rgb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void font(cairo_t* cr, double size, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

// Text anchored at (x, y), turned by `angle`: ax 0 puts its left end there,
// 0.5 its middle, 1 its right end; ay 0 its baseline, 0.5 the middle of the
// capitals, 1 their top.
void text(cairo_t* cr, double x, double y, const std::string& s, double ax, double ay,
          double angle = 0) {
  // Both measurements use the font set at the moment, so font() has to come before text(), and the
  // colour is whatever was set last. The height comes from a capital H and not from the string, so
  // labels with and without descenders share one baseline. y_bearing is negative above the
  // baseline: at -9, ay 1 moves the baseline 9 down and the capitals' top lands on y.
  cairo_text_extents_t e, h;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_text_extents(cr, "H", &h);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  // The offset follows the rotation, so the anchor holds along the turned text too; the axis label
  // at -90 degrees is centred this way.
  cairo_move_to(cr, -e.x_advance * ax, -h.y_bearing * ay);
  cairo_show_text(cr, s.c_str());
  cairo_restore(cr);
}

std::string fmtNumber(double v) {
  char b[64];
  // Only whole numbers from 10000 up get thousands separators: -1234567 becomes "-1,234,567",
  // while 2500 stays "2500". The sign is taken off first so that it doesn't count as a digit.
  if (std::fabs(v) >= 10000 && v == std::round(v)) {
    std::snprintf(b, sizeof b, "%.0f", v);
    std::string s = b, out;
    const bool neg = s[0] == '-';
    if (neg) s.erase(0, 1);
    for (std::size_t i = 0; i < s.size(); ++i) {
      // A comma goes in wherever the digits still to come are a multiple of three, but not before
      // the first one.
      if (i > 0 && (s.size() - i) % 3 == 0) out += ',';
      out += s[i];
    }
    return neg ? "-" + out : out;
  }
  // Ticks are reached by adding steps, so zero may come out as something like 1e-17; it is printed
  // as a plain 0.
  std::snprintf(b, sizeof b, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
  return b;
}

// Finds a round tick distance, the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not
// below range / wanted. A range of 1000 with 6 ticks wanted gives 166.7, so the step is 200. The
// range must be above zero because of the logarithm; both axis functions see to that first.
double niceStep(double range, int wanted) {
  const double raw = range / std::max(1, wanted);
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (raw <= m * p) return m * p;
  return 10 * p;
}

// A plotting area with data ranges.
struct Axes {
  double left, top, right, bottom;  // pixels
  double xmin, xmax, ymin, ymax;
  // Linear maps from data to pixels. With left 90, right 930 and x from 0 to 30, x = 10 lands on
  // 370. py subtracts from the bottom because cairo's y grows downwards. Both divide by the range,
  // so it must not be empty.
  double px(double x) const { return left + (x - xmin) / (xmax - xmin) * (right - left); }
  double py(double y) const { return bottom - (y - ymin) / (ymax - ymin) * (bottom - top); }
};

// Rounds the y range out to ticks; draws grid, ticks, labels and the frame.
void drawYAxis(cairo_t* cr, Axes& a, const std::string& label, int ticks = 6) {
  // An empty range would break both niceStep and the division in py, so it is widened to one unit.
  if (a.ymax <= a.ymin) a.ymax = a.ymin + 1;
  const double step = niceStep(a.ymax - a.ymin, ticks);
  // The caller's axes change here, so data may be drawn with py only after this call; otherwise it
  // would not match the grid. With 0 to 930 and 5 ticks the step is 200 and the top becomes 1000.
  a.ymin = std::floor(a.ymin / step) * step;
  a.ymax = std::ceil(a.ymax / step) * step;
  font(cr, 12);
  // The small allowance keeps the top line when the repeated additions end slightly above ymax.
  for (double y = a.ymin; y <= a.ymax + step * 0.01; y += step) {
    setColor(cr, {0.88, 0.88, 0.88});
    cairo_set_line_width(cr, 1);
    // A line one unit wide centred on a half pixel fills exactly one pixel row, which keeps it
    // sharp in the PNG.
    cairo_move_to(cr, a.left, std::round(a.py(y)) + 0.5);
    cairo_line_to(cr, a.right, std::round(a.py(y)) + 0.5);
    cairo_stroke(cr);
    setColor(cr, kBlack);
    text(cr, a.left - 6, a.py(y), fmtNumber(y), 1.0, 0.5);
  }
  font(cr, 13);
  text(cr, a.left - 62, (a.top + a.bottom) / 2, label, 0.5, 0.0, -M_PI / 2);
}

// Unlike the y axis, this one keeps its range and puts ticks only on the multiples of the step
// inside it. With 0 to 32 minutes and 8 ticks wanted the step is 5: the last tick is 30 and the
// axis runs on to 32.
void drawXAxis(cairo_t* cr, Axes& a, const std::string& label, int ticks = 8) {
  if (a.xmax <= a.xmin) a.xmax = a.xmin + 1;
  const double step = niceStep(a.xmax - a.xmin, ticks);
  font(cr, 12);
  for (double x = std::ceil(a.xmin / step) * step; x <= a.xmax + step * 0.01; x += step) {
    setColor(cr, {0.88, 0.88, 0.88});
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, std::round(a.px(x)) + 0.5, a.top);
    cairo_line_to(cr, std::round(a.px(x)) + 0.5, a.bottom);
    cairo_stroke(cr);
    setColor(cr, kBlack);
    text(cr, a.px(x), a.bottom + 6, fmtNumber(x), 0.5, 1.0);
  }
  font(cr, 13);
  text(cr, (a.left + a.right) / 2, a.bottom + 26, label, 0.5, 1.0);
}

// The dashed line at 100: as many coins back as launched.
void drawBreakEven(cairo_t* cr, const Axes& a) {
  setColor(cr, kBlack);
  cairo_set_line_width(cr, 1.2);
  const double dash[2] = {6, 4};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_move_to(cr, a.left, a.py(100));
  cairo_line_to(cr, a.right, a.py(100));
  cairo_stroke(cr);
  // The dash pattern stays in the context until changed, so without this the later strokes, such
  // as the frame, would be dashed as well.
  cairo_set_dash(cr, nullptr, 0, 0);
}

// The drawings call this after their data, so that the border lies over the ends of bars, lines
// and grid.
void drawFrame(cairo_t* cr, const Axes& a) {
  setColor(cr, kBlack);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, a.left + 0.5, a.top + 0.5, a.right - a.left, a.bottom - a.top);
  cairo_stroke(cr);
}

void title(cairo_t* cr, const std::string& t, const std::string& sub = "") {
  setColor(cr, kBlack);
  font(cr, 17, true);
  // The lines have their capitals' tops at 16 and 40, which leaves them clear of the plotting
  // areas that start at 70.
  text(cr, 20, 16, t, 0.0, 1.0);
  if (!sub.empty()) {
    font(cr, 12);
    setColor(cr, {0.3, 0.3, 0.3});
    text(cr, 20, 40, sub, 0.0, 1.0);
  }
}

// Needed before anything else is drawn: an RGB24 image starts out black and an SVG page has no
// fill at all.
void background(cairo_t* cr, double w, double h) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
}

void legendItem(cairo_t* cr, double x, double y, Rgb c, const std::string& label, bool line = false,
                double lineWidth = 2) {
  if (line) {
    setColor(cr, c);
    cairo_set_line_width(cr, lineWidth);
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + 22, y);
    cairo_stroke(cr);
  } else {
    setColor(cr, c);
    cairo_rectangle(cr, x, y - 6, 14, 12);
    cairo_fill(cr);
  }
  setColor(cr, kBlack);
  font(cr, 12);
  // The label starts 6 after its sample in both cases: 22 + 6 for a line, 14 + 6 for a box.
  text(cr, x + (line ? 28 : 20), y, label, 0.0, 0.5);
}

using Drawing = std::function<void(cairo_t*, double, double)>;

// Cairo hands its PNG and SVG bytes to these in pieces.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  // The closure is the std::string given along with the callback; it has to outlive the surface
  // that writes into it.
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// `bytes` as the file `dir`/`name`: a new file that takes the name when complete.
bool writeFile(const std::string& dir, const std::string& name, const std::string& bytes,
               std::vector<std::string>& written, std::string& error) {
  const std::string path = dir + "/" + name;
  if (!files::replaceFile(path, bytes, error)) return false;
  // Only files really in place are listed, so after a failure `written` still tells what was made.
  written.push_back(path);
  return true;
}

// Runs the same drawing twice, once on an image surface and once on an SVG surface, so `draw` must
// give the same result each time and keep nothing between calls. The PNG is written first; if the
// SVG then fails, the PNG stays on disk and in `written`.
bool writeBoth(const std::string& dir, const std::string& name, const Drawing& draw,
               std::vector<std::string>& written, std::string& error) {
  std::string png, svg;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth),
                                                      static_cast<int>(kHeight));
  cairo_t* cr = cairo_create(image);
  draw(cr, kWidth, kHeight);
  cairo_destroy(cr);
  const cairo_status_t pngStatus = cairo_surface_write_to_png_stream(image, appendBytes, &png);
  cairo_surface_destroy(image);
  if (pngStatus != CAIRO_STATUS_SUCCESS) {
    error = "cannot draw " + dir + "/" + name + ".png: " + cairo_status_to_string(pngStatus);
    return false;
  }
  if (!writeFile(dir, name + ".png", png, written, error)) return false;
  cairo_surface_t* vector = cairo_svg_surface_create_for_stream(appendBytes, &svg, kWidth, kHeight);
  cr = cairo_create(vector);
  draw(cr, kWidth, kHeight);
  cairo_destroy(cr);
  // Finishing makes cairo send the rest of the SVG to appendBytes. The status is read after it, so
  // that it covers these last writes, and `svg` is complete only from here on.
  cairo_surface_finish(vector);
  const cairo_status_t svgStatus = cairo_surface_status(vector);
  cairo_surface_destroy(vector);
  if (svgStatus != CAIRO_STATUS_SUCCESS) {
    error = "cannot draw " + dir + "/" + name + ".svg: " + cairo_status_to_string(svgStatus);
    return false;
  }
  return writeFile(dir, name + ".svg", svg, written, error);
}

std::string fileNameOf(const std::string& policy) {
  std::string out;
  // Each byte that is no letter or digit becomes a dash, so "a/b" gives "a-b" and can't name
  // another folder. The cast matters because isalnum is undefined for negative char values.
  // Different names can come out equal; pictureNames sorts that out.
  for (char c : policy) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return out;
}

std::string runsText(const Report& r, std::size_t runs) {
  char b[160];
  // loopFrames includes the loading frame, so one is taken off. A loop of 36001 frames is shown as
  // 30 min and 36,000 game frames.
  std::snprintf(b, sizeof b, "%zu run%s of %g min (%s game frames) each, from the %s", runs,
                runs == 1 ? "" : "s", (r.loopFrames - 1) / kFramesPerMinute,
                fmtNumber(static_cast<double>(r.loopFrames - 1)).c_str(),
                r.start == "factory" ? "factory machine" : "given save");
  return b;
}

// --- hand and field over time -------------------------------------------------------------

std::size_t samplesOf(const RunResult& r, bool hand) {
  return hand ? r.handSamples.size() : r.fieldSamples.size();
}
double sampleOf(const RunResult& r, bool hand, std::size_t i) {
  return hand ? r.handSamples[i] : r.fieldSamples[i];
}

// Draws one thin, half transparent line for each run and over them the median line. Expects axes
// whose y range is already rounded by drawYAxis. `hand` picks between the two sample lists, so
// both panels share this code.
void drawSeries(cairo_t* cr, const Axes& a, const PolicyReport& p, bool hand, Rgb color) {
  cairo_save(cr);
  cairo_rectangle(cr, a.left, a.top, a.right - a.left, a.bottom - a.top);
  // Keeps thick line ends inside the panel; the restore at the end lifts the clip again.
  cairo_clip(cr);
  std::size_t longest = 0;
  for (const RunResult& r : p.runs) {
    const std::size_t n = samplesOf(r, hand);
    longest = std::max(longest, n);
    // Many lines overlap, so above 20 runs each one is fainter, and dense places still show up
    // darker.
    setColor(cr, color, p.runs.size() > 20 ? 0.18 : 0.35);
    cairo_set_line_width(cr, 0.8);
    for (std::size_t i = 0; i < n; ++i) {
      // Sample i belongs to game frame i * sampleEvery: with samples 600 frames apart, sample 3
      // lies at 1.5 minutes.
      const double x = a.px(static_cast<double>(i * r.sampleEvery) / kFramesPerMinute);
      if (i == 0)
        cairo_move_to(cr, x, a.py(sampleOf(r, hand, i)));
      else
        cairo_line_to(cr, x, a.py(sampleOf(r, hand, i)));
    }
    cairo_stroke(cr);
  }
  // The median of the runs at every sample.
  setColor(cr, kBlack);
  cairo_set_line_width(cr, 2.4);
  std::vector<double> at;
  // Runs may differ in length, so each median is taken over the runs that have this sample. Since
  // i stays below the longest run, `at` holds at least one value.
  for (std::size_t i = 0; i < longest; ++i) {
    at.clear();
    for (const RunResult& r : p.runs) {
      if (i < samplesOf(r, hand)) at.push_back(sampleOf(r, hand, i));
    }
    std::sort(at.begin(), at.end());
    // The first run's interval places the median for all runs, so the runs of a policy must share
    // one sampleEvery.
    const double x = a.px(static_cast<double>(i * p.runs.front().sampleEvery) / kFramesPerMinute);
    const double y = a.py(quantileOfSorted(at, 0.5));
    if (i == 0)
      cairo_move_to(cr, x, y);
    else
      cairo_line_to(cr, x, y);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

void drawTime(cairo_t* cr, double w, double h, const Report& report, const PolicyReport& p) {
  background(cr, w, h);
  title(cr, "Hand and coins on the field over time: " + describePolicy(p.policy),
        runsText(report, p.runs.size()) + "; thin lines: runs, bold: median of the runs");
  const double minutes = (report.loopFrames - 1) / kFramesPerMinute;
  // The hand's range starts from zero on both sides, so its axis always includes 0 and goes below
  // only for negative samples. The field's minimum starts high, to be pulled down by the samples.
  double handMax = 0, fieldMax = 0, fieldMin = 1000, handMin = 0;
  for (const RunResult& r : p.runs) {
    for (double v : r.handSamples) handMax = std::max(handMax, v), handMin = std::min(handMin, v);
    for (double v : r.fieldSamples)
      fieldMax = std::max(fieldMax, v), fieldMin = std::min(fieldMin, v);
  }
  const double gap = 58;
  // Two equal panels share what is left after 70 above, 60 below and the gap, which has to hold
  // the upper panel's tick numbers and axis label. At height 560 each is 186 high: 70 to 256 and
  // 314 to 500.
  const double panel = (h - 70 - 60 - gap) / 2;
  Axes hand{90, 70, w - 30, 70 + panel, 0, minutes, handMin, handMax};
  drawYAxis(cr, hand, "coins in the hand", 5);
  drawXAxis(cr, hand, "simulated time (minutes)");
  drawSeries(cr, hand, p, true, kBlue);
  drawFrame(cr, hand);
  // The field's axis starts near the lowest sample and not at zero, so that small changes stay
  // visible; the margin of 20 is cut off at zero.
  Axes field{90,
             70 + panel + gap,
             w - 30,
             70 + 2 * panel + gap,
             0,
             minutes,
             std::max(0.0, fieldMin - 20),
             fieldMax + 10};
  drawYAxis(cr, field, "coins on the field", 5);
  font(cr, 11);
  setColor(cr, {0.3, 0.3, 0.3});
  text(cr, field.right, field.top - 6, "mean over each sample's frames", 1.0, 0.0);
  drawXAxis(cr, field, "simulated time (minutes)");
  drawSeries(cr, field, p, false, kVermilion);
  drawFrame(cr, field);
}

// --- payout by source ----------------------------------------------------------------------

struct Segment {
  std::string label;
  Rgb color;
  double share;  // per coin launched
};

// Draws three stacked bars for each policy from its totals. The bars are separate views over the
// same number of launched coins and are not added to each other.
void drawPayout(cairo_t* cr, double w, double h, const Report& report) {
  background(cr, w, h);
  title(cr, "Payout by source, per 100 coins launched",
        runsText(report, report.policies.front().runs.size()) +
            " per policy; all runs of a policy added up");
  const Rgb slotShades[6] = {{0.55, 0.27, 0.0},  {0.70, 0.35, 0.0},  {0.84, 0.45, 0.0},
                             {0.93, 0.57, 0.10}, {0.97, 0.70, 0.32}, {0.99, 0.82, 0.55}};
  // Builds the bars of one set of totals; the scale, the bars and the legend all come from it, so
  // order and colours agree. It divides by the launched coins, so callers check for zero before
  // they use a share.
  auto segmentsOf = [&](const RunResult& t) {
    std::vector<std::vector<Segment>> bars(3);
    const double n = static_cast<double>(t.launched);
    bars[0] = {{"tray returns", kBlue, t.trayReturns / n},
               {"pocket catches", kSky, t.pocketCatches / n},
               {"bonus pocket extra", kGreen, t.bonusPocketExtra / n}};
    const char* symbols[6] = {"80", "50", "30", "20", "10", "3"};
    for (int s = 0; s < 6; ++s)
      bars[1].push_back({std::string("slot win ") + symbols[s], slotShades[s], t.slotCoins[s] / n});
    bars[1].push_back({"bonus-game prizes", kPurple, t.bonusCoins / n});
    bars[1].push_back({"special-coin awards", kViolet, t.queueCoins / n});
    bars[1].push_back({"star jackpot", kYellow, t.jackpotCoins / n});
    bars[2] = {{"hand refills", kGrey, t.refillCoins / n}};
    return bars;
  };
  // A first pass finds the tallest stack, because the axis has to be fixed before any bar is
  // drawn. Starting at 1.0 keeps the break-even line at 100 inside the plot even if every bar is
  // lower.
  double top = 1.0;
  for (const PolicyReport& p : report.policies) {
    if (p.total.launched <= 0) continue;
    for (const auto& bar : segmentsOf(p.total)) {
      double sum = 0;
      for (const Segment& s : bar) sum += s.share;
      top = std::max(top, sum);
    }
  }
  Axes a{90, 70, w - 230, h - 80, 0, 1, 0, top * 100 * 1.05};
  drawYAxis(cr, a, "coins per 100 coins launched", 6);
  const std::size_t groups = report.policies.size();
  const double groupWidth = (a.right - a.left) / static_cast<double>(groups);
  // Three bars at 1.25 widths apart span 3.5 widths, so a limit of 4.2 per group leaves a space
  // between neighbours. With four policies the groups are 160 wide and the bars about 38.
  const double barWidth = std::min(60.0, groupWidth / 4.2);
  const char* barNames[3] = {"to hand", "awards", "refills"};
  for (std::size_t g = 0; g < groups; ++g) {
    const PolicyReport& p = report.policies[g];
    const double centre = a.left + groupWidth * (g + 0.5);
    font(cr, 13, true);
    setColor(cr, kBlack);
    text(cr, centre, a.bottom + 30, p.policy.name, 0.5, 1.0);
    // Without launched coins there is no ratio to show; the policy keeps its name and an empty
    // place.
    if (p.total.launched <= 0) continue;
    const auto bars = segmentsOf(p.total);
    for (int b = 0; b < 3; ++b) {
      // b - 1 is -1, 0 or 1, which puts the middle bar on the group's centre.
      const double x = centre + (b - 1) * barWidth * 1.25 - barWidth / 2;
      double base = 0;
      for (const Segment& s : bars[static_cast<std::size_t>(b)]) {
        // Each segment starts where the one below ended. y1 is the upper edge and so the smaller
        // pixel value, which makes y0 - y1 the height.
        const double y0 = a.py(base * 100), y1 = a.py((base + s.share) * 100);
        setColor(cr, s.color);
        cairo_rectangle(cr, x, y1, barWidth, y0 - y1);
        cairo_fill(cr);
        base += s.share;
      }
      setColor(cr, kBlack);
      font(cr, 11);
      char v[32];
      std::snprintf(v, sizeof v, "%.1f", base * 100);
      // After the loop, base is the sum of the segments, so the number stands just above the stack
      // and gives its total.
      text(cr, x + barWidth / 2, a.py(base * 100) - 4, v, 0.5, 0.0);
      text(cr, x + barWidth / 2, a.bottom + 6, barNames[b], 0.5, 1.0);
    }
  }
  // Break-even: as many coins back as launched.
  drawBreakEven(cr, a);
  font(cr, 11);
  text(cr, a.right - 4, a.py(100) - 4, "100 = as many back as launched", 1.0, 0.0);
  drawFrame(cr, a);

  double y = 80;
  // Only labels and colours are read here. With an empty RunResult the shares are 0 / 0, which is
  // harmless in floating point as nothing draws them.
  const auto legend = segmentsOf(
      report.policies.front().total.launched > 0 ? report.policies.front().total : RunResult{});
  font(cr, 12, true);
  setColor(cr, kBlack);
  const char* headings[3] = {"back to the hand", "awards paid out", "free coins"};
  for (int b = 0; b < 3; ++b) {
    font(cr, 12, true);
    setColor(cr, kBlack);
    text(cr, w - 210, y, headings[b], 0.0, 0.5);
    y += 18;
    // Segments are stacked from the bottom up, so reading them backwards puts the legend in the
    // order seen in the bar.
    for (auto it = legend[static_cast<std::size_t>(b)].rbegin();
         it != legend[static_cast<std::size_t>(b)].rend(); ++it) {
      legendItem(cr, w - 205, y, it->color, it->label);
      y += 18;
    }
    y += 8;
  }
}

// --- slot outcomes ----------------------------------------------------------------------------

void drawSlot(cairo_t* cr, double w, double h, const Report& report) {
  background(cr, w, h);
  RunResult all;
  std::size_t runs = 0;
  // The lottery does not depend on the policy here, so the spins of all policies are pooled into
  // one larger sample.
  for (const PolicyReport& p : report.policies) addInto(all, p.total), runs += p.runs.size();
  const ChiSquare chi = lotteryTest(all);
  char sub[200];
  std::snprintf(sub, sizeof sub,
                "%s spins over %zu runs of all policies; chi-square %.2f with %d degrees of "
                "freedom, p = %.3f%s",
                fmtNumber(static_cast<double>(all.spins)).c_str(), runs, chi.statistic,
                chi.degreesOfFreedom, chi.pValue, chi.valid ? "" : " (too few spins)");
  title(cr, "Slot outcomes observed against the lottery", sub);
  // In the order of the outcomes array: index 0 is outcome -1 (lose), then outcomes 0 to 7.
  const char* names[kOutcomes] = {"lose", "80", "50", "30", "20", "10", "3", "bonus", "special"};
  double top = 1;
  for (int k = 0; k < kOutcomes; ++k) {
    const double e = all.spins * static_cast<double>(kLotteryDraws[k]) / kLotteryRange;
    // The range bars below use sqrt(e * (1 - p)), which is never above sqrt(e), so this leaves
    // room for their upper ends. The starting value 1 gives a usable axis when there are no spins.
    top = std::max({top, static_cast<double>(all.outcomes[k]), e + 2 * std::sqrt(e)});
  }
  Axes a{90, 70, w - 30, h - 80, 0, kOutcomes, 0, top * 1.08};
  drawYAxis(cr, a, "spins", 6);
  const double slot = (a.right - a.left) / kOutcomes;
  for (int k = 0; k < kOutcomes; ++k) {
    const double x = a.left + slot * k;
    const double p = static_cast<double>(kLotteryDraws[k]) / kLotteryRange;
    // Expected count: the outcome's share of the draws times all spins.
    const double e = all.spins * p;
    setColor(cr, kSky);
    cairo_rectangle(cr, x + slot * 0.2, a.py(all.outcomes[k]), slot * 0.6,
                    a.bottom - a.py(all.outcomes[k]));
    cairo_fill(cr);
    // Expected count with the range of two standard deviations.
    const double sd = std::sqrt(e * (1 - p));
    setColor(cr, kBlack);
    cairo_set_line_width(cr, 2.5);
    cairo_move_to(cr, x + slot * 0.12, a.py(e));
    cairo_line_to(cr, x + slot * 0.88, a.py(e));
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, x + slot * 0.5, a.py(e - 2 * sd));
    cairo_line_to(cr, x + slot * 0.5, a.py(e + 2 * sd));
    cairo_move_to(cr, x + slot * 0.42, a.py(e - 2 * sd));
    cairo_line_to(cr, x + slot * 0.58, a.py(e - 2 * sd));
    cairo_move_to(cr, x + slot * 0.42, a.py(e + 2 * sd));
    cairo_line_to(cr, x + slot * 0.58, a.py(e + 2 * sd));
    cairo_stroke(cr);
    font(cr, 12);
    text(cr, x + slot / 2, a.bottom + 6, names[k], 0.5, 1.0);
  }
  font(cr, 13);
  text(cr, (a.left + a.right) / 2, a.bottom + 26,
       "slot outcome (coins won, bonus game, special coin, or lose)", 0.5, 1.0);
  drawFrame(cr, a);
  legendItem(cr, a.right - 330, a.top + 16, kSky, "observed spins");
  legendItem(cr, a.right - 200, a.top + 16, kBlack, "expected, with 2 sd range", true, 2.5);
}

// --- payout ratio over runs -----------------------------------------------------------------

void drawRatio(cairo_t* cr, double w, double h, const Report& report) {
  // Shows how far single runs spread, where drawPayout shows only their sum. The first policy's
  // run count stands for all in the subtitle, so the report must hold at least one policy;
  // writePlots returns early otherwise.
  background(cr, w, h);
  title(cr, "Payout ratio of each run (coins back to the hand per coin launched)",
        runsText(report, report.policies.front().runs.size()) +
            " per policy; dots: runs, box: middle half, bar: median, whiskers: 10-90 %");
  double lo = 1e9, hi = -1e9;
  for (const PolicyReport& p : report.policies)
    for (double r : payoutRatios(p)) lo = std::min(lo, r * 100), hi = std::max(hi, r * 100);
  // The limits are still crossed when no policy has a ratio; 0 to 100 then replaces them.
  if (lo > hi) lo = 0, hi = 100;
  // Taking in 100 on both sides keeps the break-even line in view. Ratios from 90 to 96 give 90 to
  // 100, with the padding 89 to 101, and drawYAxis rounds that to 88 to 102.
  lo = std::min(lo, 100.0);
  hi = std::max(hi, 100.0);
  const double pad = std::max(1.0, (hi - lo) * 0.08);
  Axes a{90, 70, w - 30, h - 100, 0, 1, lo - pad, hi + pad};
  drawYAxis(cr, a, "payout ratio (%)", 8);
  const std::size_t groups = report.policies.size();
  const double slot = (a.right - a.left) / static_cast<double>(groups);
  for (std::size_t g = 0; g < groups; ++g) {
    const PolicyReport& p = report.policies[g];
    std::vector<double> v = payoutRatios(p);
    for (double& x : v) x *= 100;
    const double centre = a.left + slot * (g + 0.5);
    const double half = std::min(70.0, slot * 0.3);
    font(cr, 13, true);
    setColor(cr, kBlack);
    text(cr, centre, a.bottom + 8, p.policy.name, 0.5, 1.0);
    if (v.empty()) continue;
    // A copy is sorted for the quantiles; v keeps its order, which fixes each dot's sideways
    // place.
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const double q1 = quantileOfSorted(sorted, 0.25), q3 = quantileOfSorted(sorted, 0.75);
    const double p10 = quantileOfSorted(sorted, 0.1), p90 = quantileOfSorted(sorted, 0.9);
    const double med = quantileOfSorted(sorted, 0.5);
    setColor(cr, kSky, 0.35);
    // q3 is the larger value and so the upper edge on screen.
    cairo_rectangle(cr, centre - half, a.py(q3), 2 * half, a.py(q1) - a.py(q3));
    cairo_fill(cr);
    setColor(cr, kBlack);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, centre - half, a.py(q3), 2 * half, a.py(q1) - a.py(q3));
    cairo_stroke(cr);
    cairo_move_to(cr, centre, a.py(q3));
    cairo_line_to(cr, centre, a.py(p90));
    cairo_move_to(cr, centre, a.py(q1));
    cairo_line_to(cr, centre, a.py(p10));
    cairo_move_to(cr, centre - half / 3, a.py(p90));
    cairo_line_to(cr, centre + half / 3, a.py(p90));
    cairo_move_to(cr, centre - half / 3, a.py(p10));
    cairo_line_to(cr, centre + half / 3, a.py(p10));
    cairo_stroke(cr);
    // Runs, spread sideways by a fixed pattern so that equal values stay visible.
    for (std::size_t i = 0; i < v.size(); ++i) {
      // The fractional part of i times the constant, shifted to -0.5 up to 0.5: dots 0, 1 and 2
      // get -0.5, 0.118 and -0.264. Times 1.6 half widths, they stay within 0.8 of the box's half
      // width. Being fixed, the pattern gives the same picture for the same report.
      const double jitter = std::fmod(static_cast<double>(i) * 0.6180339887, 1.0) - 0.5;
      setColor(cr, kBlue, 0.75);
      cairo_arc(cr, centre + jitter * half * 1.6, a.py(v[i]), 2.6, 0, 2 * M_PI);
      cairo_fill(cr);
    }
    // Drawn after the dots, so that they can't hide the median.
    setColor(cr, kVermilion);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, centre - half, a.py(med));
    cairo_line_to(cr, centre + half, a.py(med));
    cairo_stroke(cr);
    char label[80];
    std::snprintf(label, sizeof label, "median %.1f %%, mean %.1f %%", med,
                  std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size()));
    font(cr, 12);
    setColor(cr, kBlack);
    text(cr, centre, a.bottom + 28, label, 0.5, 1.0);
  }
  drawBreakEven(cr, a);
  font(cr, 11);
  text(cr, a.left + 6, a.py(100) - 4, "100 %: as many back as launched", 0.0, 0.0);
  font(cr, 13);
  text(cr, (a.left + a.right) / 2, a.bottom + 50, "play policy", 0.5, 1.0);
  drawFrame(cr, a);
}

}  // namespace

// --- writePlots -------------------------------------------------------------------------------

namespace {

// The pictures' names without their extension: time-<policy> for each policy
// (one named twice, or two whose names differ only in punctuation, get -2,
// -3, ...), then payout, slot and ratio.
std::vector<std::string> pictureNames(const std::vector<const Policy*>& policies) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (const Policy* p : policies) {
    const std::string base = "time-" + fileNameOf(p->name);
    std::string name = base;
    // Tries -2, -3 and so on until a name is free, checking suffixed names as well: "a", "a" and
    // "a-2" give time-a, time-a-2 and time-a-2-2.
    for (int k = 2; used.count(name) != 0; ++k) name = base + "-" + std::to_string(k);
    used.insert(name);
    names.push_back(name);
  }
  // These need no check against `used`, since the names in it all begin with "time-".
  for (const char* name : {"payout", "slot", "ratio"}) names.push_back(name);
  return names;
}

}  // namespace

// Uses the same pictureNames as writePlots, so both agree on the names. It knows only the
// policies, so it also lists the time pictures that writePlots skips for a policy without runs.
std::vector<std::string> plotFileNames(const std::vector<Policy>& policies) {
  std::vector<const Policy*> all;
  for (const Policy& p : policies) all.push_back(&p);
  std::vector<std::string> files;
  for (const std::string& name : pictureNames(all)) {
    files.push_back(name + ".png");
    files.push_back(name + ".svg");
  }
  return files;
}

bool writePlots(const Report& report, const std::string& dir, std::vector<std::string>& written,
                std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The test on the folder itself decides, and not `ec`, so a folder that was there before is
  // fine.
  if (!fs::is_directory(dir)) {
    error = "cannot make the folder " + dir;
    return false;
  }
  // With no policies there is nothing to draw, and the drawings read policies.front(); this counts
  // as success.
  if (report.policies.empty()) return true;
  std::vector<const Policy*> policies;
  for (const PolicyReport& p : report.policies) policies.push_back(&p.policy);
  // names[i] belongs to policy i and the three common pictures follow at n, n + 1 and n + 2. A
  // policy skipped below still keeps its name, so the places don't shift.
  const std::vector<std::string> names = pictureNames(policies);
  for (std::size_t i = 0; i < report.policies.size(); ++i) {
    const PolicyReport& p = report.policies[i];
    if (p.runs.empty()) continue;
    // The lambda holds references to the loop's variables, which is fine because writeBoth is done
    // with it before it returns.
    if (!writeBoth(
            dir, names[i], [&](cairo_t* cr, double w, double h) { drawTime(cr, w, h, report, p); },
            written, error))
      return false;
  }
  const std::size_t n = report.policies.size();
  // The && chain stops at the first failure, so `error` keeps the message of the picture that
  // failed.
  return writeBoth(
             dir, names[n], [&](cairo_t* cr, double w, double h) { drawPayout(cr, w, h, report); },
             written, error) &&
         writeBoth(
             dir, names[n + 1],
             [&](cairo_t* cr, double w, double h) { drawSlot(cr, w, h, report); }, written,
             error) &&
         writeBoth(
             dir, names[n + 2],
             [&](cairo_t* cr, double w, double h) { drawRatio(cr, w, h, report); }, written, error);
}

}  // namespace kovalmi::report
