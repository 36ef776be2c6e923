// Writes the fuzz targets' seed corpora: block trees of settings that the module file itself saved (with
// and without the "PLUG" block, held values and keyed envelopes) as block_tree_bytes.h reads them, and the fog's worked examples and known
// hard segments as inputs of the integral's target. Run once by hand; its output is committed:
//   write_seeds <module file> <tests/fuzz/corpus>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "tests/fuzz/block_tree_bytes.h"
#include "tests/worked_examples.h"

namespace {

bool writeBytes(const std::string &path, const void *data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

bool writeTree(const std::string &dir, const std::string &name, const BlockTree &tree) {
  const std::vector<std::uint8_t> bytes = bytesOfTree(tree);
  return writeBytes(dir + "/module_load_fuzz/" + name, bytes.data(), bytes.size());
}

struct Segment {
  const char *name;
  double inputs[10]; // colour, falloff, exponent, ground, origin, direction, near, far
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_seeds <module file> <corpus folder>\n");
    return 2;
  }
  const std::string dir = argv[2];
  bool written = true;
  {
    HostSession session(false);
    if (!session.open(argv[1]) || session.activateHandler() != kHostActivateOk) {
      std::fprintf(stderr, "write_seeds: %s\n", session.error().c_str());
      return 1;
    }
    HostInstance defaults = session.create();
    HostInstance keyed = session.create();
    ParameterServices &store = session.parameters();
    store.setKey(store.findParameter("Falloff", 1), 0.0, {0.75});
    store.setKey(store.findParameter("Falloff", 1), 2.0, {3.5});
    store.setKey(store.findParameter("Exponent", 1), 0.5, {1.25});
    store.setKey(store.findParameter("Color", 1), 1.0, {0.1, 0.2, 0.3});
    store.setKey(store.findParameter("Ground Level", 1), 0.0, {-4.0});
    for (std::int32_t mode : {kHostPlugMode, 0}) {
      const std::string suffix = mode == kHostPlugMode ? "_plug" : "_bare";
      BlockTree tree;
      written &= session.save(defaults, tree, mode) == nullptr && writeTree(dir, "defaults" + suffix, tree);
      BlockTree keyedTree;
      written &= session.save(keyed, keyedTree, mode) == nullptr && writeTree(dir, "keyed" + suffix, keyedTree);
    }
    written &= writeTree(dir, "empty", BlockTree());
    session.destroy(keyed);
    session.destroy(defaults);
    session.unload();
    for (const std::string &violation : session.violations()) {
      std::fprintf(stderr, "write_seeds: host contract: %s\n", violation.c_str());
      written = false;
    }
  }

  std::vector<Segment> segments;
  for (const WorkedExample &e : kWorkedExamples)
    segments.push_back({e.name, {e.color[0], e.color[1], e.color[2], e.falloff, e.exponent, e.groundLevel,
                                 e.originHeight, e.directionHeight, e.nearDistance, e.farDistance}});
  // Segments at the edges of the closed forms: powers that leave the range of doubles, a far end that
  // is subnormal, near-cancelling exponents.
  segments.push_back({"underflowing_power", {1, 1, 1, 1e-9, 1e308, 0, 1, 0, 0, 4.9406564584124654e-324}});
  segments.push_back({"huge_exponent_backwards",
                      {1, 1, 1, 0.99999999999999889, 1e15, 0, 1.0000000000000002, 0.99999999999999889, 1e15, 0}});
  segments.push_back({"huge_origin_falling",
                      {1, 1, 1, 0.79999999999999982, 105687190.29921012, 0, 1789651969506483.8,
                       -1.7896519695064825, 0, 1e15}});
  segments.push_back({"exponent_one", {1, 1, 1, 2, 1, 0, 1, 0.5, 0, 10}});
  // A density of nearly 1 over a backwards length near the largest double: a finite depth past the opaque
  // one, which the host gets as computed.
  segments.push_back({"tiny_exponent_huge_backwards_length",
                      {1, 1, 1, 2, 3.5601181736115222e-307, -5.4861240687936887e+303, 0.00048732757568314961,
                       0.59999999999999998, 1e308, 6.3108872417680944e-29}});
  // An infinite fog colour over a segment of no length: opacity 0 times an infinite channel.
  segments.push_back({"infinite_colour", {HUGE_VAL, 1, 1, 2, 2, 0, 1, 0.5, 3, 3}});
  for (const Segment &segment : segments) {
    std::string name = segment.name;
    for (char &c : name)
      if (c == ' ' || c == ',') c = '_';
    written &= writeBytes(dir + "/fog_integral_fuzz/" + name, segment.inputs, sizeof segment.inputs);
  }
  if (!written) std::fprintf(stderr, "write_seeds: not every seed was written\n");
  return written ? 0 : 1;
}
