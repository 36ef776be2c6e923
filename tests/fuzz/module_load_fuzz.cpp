// The module's load path on any saved data: each input is a block tree (block_tree_bytes.h), loaded into
// a fresh instance of the module file, with and without the "PLUG" block. The oracle is the stand-in
// host's own contract checks, the load's documented results, and a round trip: what the instance then
// saves loads into another fresh instance that saves the same blocks and gives the same sample.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "host/block_tree.h"
#include "host/host_session.h"
#include "tests/fuzz/block_tree_bytes.h"
#include "tests/fuzz/fuzz_check.h"

#ifndef VX_MODULE_FILE
#error "VX_MODULE_FILE names the built module file"
#endif

namespace {

// The stand-in host keeps a record of every parameter it ever made, so a session serves a bounded number
// of inputs; then the module is unloaded, which checks that nothing is still held, and opened again.
// Opening it for every input would measure the loader.
constexpr int kInputsPerSession = 256;

void requireNoFaults(HostSession &host, bool fileFromOutside);

HostSession &session() {
  static std::unique_ptr<HostSession> current;
  static int inputs = 0;
  if (current && ++inputs % kInputsPerSession == 0) {
    current->unload();
    requireNoFaults(*current, false);
    current.reset();
  }
  if (!current) {
    current = std::make_unique<HostSession>(false); // evaluations counted, not journaled
    if (!current->open(VX_MODULE_FILE)) fuzzFinding("the module file does not open", current->error().c_str());
    if (current->activateHandler() != kHostActivateOk) fuzzFinding("the handler activation fails");
  }
  return *current;
}

// An encoding that the host cannot load into the parameter (cut short, another version, a colour under
// "ALPH"): the host names it as the module's fault, since its saved data comes from the module's saves,
// but in a tree from the fuzzer it is the input's doing. What the module saves itself is held to it (see
// loadAndRoundTrip).
bool isUnloadableEncoding(const std::string &violation) {
  static const std::string kLoad = "LWVParmFuncs 2: load into ";
  static const std::string kKept = "; the parameter keeps its value";
  return violation.compare(0, kLoad.size(), kLoad) == 0 && violation.size() >= kKept.size() &&
         violation.compare(violation.size() - kKept.size(), kKept.size(), kKept) == 0;
}

void requireNoFaults(HostSession &host, bool treeFromInput) {
  for (const std::string &violation : host.host().takeViolations())
    if (!(treeFromInput && isUnloadableEncoding(violation))) fuzzFinding("host contract", violation.c_str());
}

HostInstance freshInstance(HostSession &host) {
  HostInstance instance = host.create();
  fuzzRequire(instance != nullptr, "create failed", host.createError() ? host.createError() : "");
  return instance;
}

void loadAndRoundTrip(HostSession &host, const BlockTree &input, std::int32_t mode) {
  HostInstance loaded = freshInstance(host);
  const char *result = host.load(loaded, input, mode);
  fuzzRequire(result == nullptr || std::strcmp(result, "ERROR: Plugin could not load data!") == 0,
              "a load result that is neither success nor the load failure text", result);
  requireNoFaults(host, true);

  BlockTree saved;
  fuzzRequire(host.save(loaded, saved, mode) == nullptr, "the save after a load failed");
  HostInstance reloaded = freshInstance(host);
  fuzzRequire(host.load(reloaded, saved, mode) == nullptr, "what the module saved does not load");
  BlockTree resaved;
  fuzzRequire(host.save(reloaded, resaved, mode) == nullptr, "the save after the reload failed");
  fuzzRequire(resaved == saved, "saved, reloaded and saved again, the blocks differ");

  fuzzRequire(host.newTime(loaded, 0, 0.5) == nullptr, "newTime failed");
  const HostSession::Ray ray{2.0, -0.3, 0.5, 4.0};
  const HostSession::Evaluation first = host.evaluate(loaded, ray);
  const HostSession::Evaluation second = host.evaluate(reloaded, ray);
  fuzzRequire(first.samples == 1 && second.samples == 1, "an evaluation handed over no single sample");
  fuzzRequire(std::memcmp(&first.sample, &second.sample, sizeof first.sample) == 0,
              "the reloaded instance gives another sample");
  host.destroy(reloaded);
  host.destroy(loaded);
  requireNoFaults(host, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const BlockTree input = treeFromBytes(data, size);
  HostSession &host = session();
  for (std::int32_t mode : {kHostPlugMode, 0}) loadAndRoundTrip(host, input, mode);
  fuzzRequire(host.parameters().liveParameters() == 0 && host.parameters().liveGroups() == 0,
              "parameters or groups outlive their instances");
  fuzzRequire(!host.host().held("LWVParmFuncs 2"), "the handler's services are still held without instances");
  host.journal().clear(); // the host's one journal, which would grow with every input
  return 0;
}
