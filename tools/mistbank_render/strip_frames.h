#pragma once
// Which frames a strip shows: a count of them spread evenly over a run of frames, the first and the last
// included, each the frame nearest its even share.

#include <string>
#include <vector>

// A strip holds at most this many cells.
constexpr int kMaxStripCells = 64;

// The frames from first to last, both included. Frames lie within ±2^30 (kWholeNumberBound), so the count
// needs more than an int.
long long frameCount(int first, int last);

// count frames from first to last (first <= last, count from 1 to frameCount), in order, none twice.
std::vector<int> stripFrames(int first, int last, int count);

// Why a strip of count cells cannot show frames first to last, or empty.
std::string stripProblem(int count, int first, int last);
