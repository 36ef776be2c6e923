#pragma once
// Where in a pixel its samples look: the points of the R2 low-discrepancy sequence, shifted per pixel by
// a hash of the pixel's place, so that every count covers the pixel evenly and neighbouring pixels do not
// repeat one pattern (which would show as a pattern of its own). The points depend on the pixel alone,
// never on which thread renders it, so every thread count gives the same picture.

#include <array>

class PixelSamples {
public:
  explicit PixelSamples(int count) : count_(count) {}
  int count() const { return count_; }
  // Sample i of pixel (x, y): an offset from the pixel's top-left corner, each coordinate in [0, 1). One
  // sample is the pixel's centre.
  std::array<double, 2> offset(int x, int y, int i) const;

private:
  int count_;
};
