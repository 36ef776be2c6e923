#pragma once
// Text on pictures, in the font compiled into the renderer (DejaVu Sans), rasterised by stb_truetype with
// its anti-aliased coverage. Colours are linear, as everywhere in a Picture.

#include <memory>
#include <string>

#include "tools/mistbank_render/fog_render.h"

class LabelFont {
public:
  // The one font; its tables are read once.
  static const LabelFont &instance();

  // The width in pixels of UTF-8 text at a height of size pixels (from the top of the tallest letter to the
  // bottom of the lowest).
  double width(const std::string &text, double size) const;
  // Draws text with the top of its line at (left, top), in colour blended over the picture by the
  // letters' coverage. What falls outside the picture is left out.
  void draw(Picture &picture, double left, double top, const std::string &text, double size,
            const Vector3 &color) const;

private:
  LabelFont();
  ~LabelFont();
  struct Font;
  const Font &font() const { return *font_; }
  std::unique_ptr<Font> font_;
};
