/*
 * Measures and draws one line of UTF-8 text with stb_truetype, using a font built into the
 * program. Both width and draw decode the text to code points and move a fractional pen by each
 * glyph's advance and kerning, so a caller can measure first and place the text by the result.
 * Drawing blends glyph coverage into a Picture's linear colours and clips at its edges.
 */
#include "tools/mistbank_render/label_font.h"

#include <cmath>
#include <cstdint>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>

extern const unsigned char kLabelFont[];

struct LabelFont::Font {
  stbtt_fontinfo info;
};

namespace {

// The code points of UTF-8 text; a broken sequence is one U+FFFD.
std::vector<int> codePoints(const std::string &text) {
  std::vector<int> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one.
    // For C3 A9 the length is 2, the lead leaves 3, and 3 shifted by six bits with 0x29 added
    // gives U+00E9.
    const int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    int point = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool whole = length > 0 && i + length <= text.size();
    for (int k = 1; whole && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      whole = (next >> 6) == 2;
      point = (point << 6) | (next & 0x3F);
    }
    points.push_back(whole ? point : 0xFFFD);
    // After a broken sequence only one byte is skipped, so a valid character right behind it is
    // still read.
    i += whole ? length : 1;
  }
  return points;
}

} // namespace

LabelFont::LabelFont() : font_(new Font) {
  // The font is the build's own, so it is known to be whole.
  stbtt_InitFont(&font_->info, kLabelFont, stbtt_GetFontOffsetForIndex(kLabelFont, 0));
}

LabelFont::~LabelFont() = default;

const LabelFont &LabelFont::instance() {
  // Built on the first call and shared from then on; the language makes this initialisation happen
  // once even with several threads.
  static const LabelFont font;
  return font;
}

double LabelFont::width(const std::string &text, double size) const {
  const stbtt_fontinfo &info = font().info;
  const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(size));
  const std::vector<int> points = codePoints(text);
  double x = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, points[i], &advance, &bearing);
    x += advance * scale;
    if (i + 1 < points.size()) x += scale * stbtt_GetCodepointKernAdvance(&info, points[i], points[i + 1]);
  }
  return x;
}

void LabelFont::draw(Picture &picture, double left, double top, const std::string &text, double size,
                     const Vector3 &color) const {
  const stbtt_fontinfo &info = font().info;
  const float scale = stbtt_ScaleForPixelHeight(&info, static_cast<float>(size));
  int ascent = 0, descent = 0, lineGap = 0;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &lineGap);
  // The baseline is rounded to a whole pixel row, which is why the glyphs below get a horizontal
  // shift but a vertical one of 0.
  const int baseline = static_cast<int>(std::lround(top + ascent * scale));
  const std::vector<int> points = codePoints(text);
  std::vector<unsigned char> coverage;
  double x = left;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Floor, not truncation, keeps the shift from 0 to 1 left of the picture too: x = -0.25 gives
    // whole -1 and shift 0.75.
    const int whole = static_cast<int>(std::floor(x));
    const float shift = static_cast<float>(x - whole);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointBitmapBoxSubpixel(&info, points[i], scale, scale, shift, 0, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    // A glyph without ink, such as a space, has an empty box: nothing is drawn, but the pen still
    // advances below.
    if (w > 0 && h > 0) {
      coverage.assign(static_cast<std::size_t>(w) * h, 0);
      stbtt_MakeCodepointBitmapSubpixel(&info, coverage.data(), w, h, w, scale, scale, shift, 0, points[i]);
      for (int row = 0; row < h; ++row) {
        const int py = baseline + y0 + row;
        if (py < 0 || py >= picture.height) continue;
        for (int column = 0; column < w; ++column) {
          const int px = whole + x0 + column;
          if (px < 0 || px >= picture.width) continue;
          const double alpha = coverage[static_cast<std::size_t>(row) * w + column] / 255.0;
          double *p = &picture.rgb[3 * (static_cast<std::size_t>(py) * picture.width + px)];
          // Moves each channel towards the text colour by the coverage: 0.2 under colour 1 with
          // coverage 51 of 255 becomes 0.36.
          for (int c = 0; c < 3; ++c) p[c] += (color[c] - p[c]) * alpha;
        }
      }
    }
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&info, points[i], &advance, &bearing);
    // These steps must match those in width, or measured and drawn text would differ in length.
    x += advance * scale;
    if (i + 1 < points.size()) x += scale * stbtt_GetCodepointKernAdvance(&info, points[i], points[i + 1]);
  }
}
