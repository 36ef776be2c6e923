#include "host/service_registry.h"

#include <cstdint>
#include <utility>

namespace {

// The services of this host that answer a record, in no particular order.
const char *const kRecordServices[] = {
    "Channel Info 2",       "Directory Info",       "LWM: Dynamic Conversion", "LWM: Dynamic Request 2",
    "Animation Envelopes",  "File IO",              "LW Image List 3",         "Image Utility",
    "Instance Update",      "Info Messages 2",      "MultiThreading Utilities", "Scene Objects 4",
    "Surface Functions 2",  "Texture Functions 2",  "LWVParmFuncs 2",          "Color Picker",
    "File Request 2",       "File Request",         "File Type Pattern",       "LWPanelServices",
    "Preview Functions",    "RasterServices",       "LWShelfFuncs",            "SurfaceEditor Functions",
    "Texture Editor 2",     "LWXPanel",             "LW Backdrop Info 2",      "LW Compositing Info",
    "LW Fog Info",          "LW Scene Info 3",      "LW Time Info",            "LW Interface Info 3",
    "LW Bone Info 3",       "LW Camera Info 2",     "Global Memory",           "LW Item Info 3",
    "LW Light Info 3",      "LW Object Info 4",     "Particle Services",       "LW Command Interface",
};

const char kSystemId[] = "System ID";
// How a lookup begins in the journal.
constexpr char kLookupLine[] = "lookup ";

// The number itself travels in the pointer, so such an answer must never be dereferenced or freed.
void *valueAnswer(std::uint32_t value) { return reinterpret_cast<void *>(static_cast<std::uintptr_t>(value)); }

} // namespace

ServiceRegistry::ServiceRegistry(bool journalsRendering) : CurrentHost(this), journal_(journalsRendering) {
  for (const char *name : kRecordServices) {
    Service &service = services_[name];
    // Allocated separately and owned by the map entry, so its address stays valid even after
    // provide() replaces the answer.
    service.emptyRecord = std::make_unique<EmptyRecord>();
    service.answer = service.emptyRecord.get();
  }
  services_["Locale Info"].answer = valueAnswer(kDefaultLocale);
  services_["Product Info"].answer = valueAnswer(kDefaultProduct);
  services_[kSystemId].answer = valueAnswer(kDefaultSystemWord);
}

ServiceRegistry::~ServiceRegistry() = default;

void *ServiceRegistry::lookup(const char *serviceName, std::int32_t useCode) noexcept {
  ServiceRegistry *host = current();
  // Without a current registry there is nowhere to report to, so the null comes back silently.
  return host ? host->receive(serviceName, useCode) : nullptr;
}

void *ServiceRegistry::receive(const char *name, std::int32_t useCode) {
  if (!name) {
    reportViolation("HostGlobalFunc", "called without a service name");
    return nullptr;
  }
  // Recorded before any check except that for a null name, so refused, unknown and late lookups
  // appear in the journal too.
  journal_.record(CallJournal::Family::lookups, std::string(kLookupLine) + std::to_string(useCode) + ' ' + name);
  if (shutDown_) {
    reportViolation(name, "asked for after the host shut down");
    return nullptr;
  }
  // Uses find, since indexing would make an unknown name known.
  const auto found = services_.find(name);
  if (found == services_.end()) {
    if (strict_) reportViolation(name, "not a service of this host");
    return nullptr;
  }
  Service &service = found->second;
  switch (useCode) {
  case kHostUseGiveBack:
    giveBack(name, service);
    return nullptr;
  case kHostUseNow:
  case kHostUseAcquire:
    break;
  default:
    reportViolation(name, "asked for with the unknown use code " + std::to_string(useCode));
    return nullptr;
  }
  // Counted before the refusal test, so the first request is number 1: with refusedFrom 3,
  // requests 1 and 2 are answered and request 3 onward gets null.
  ++service.requests;
  if (service.refusedFrom != 0 && service.requests >= service.refusedFrom) return nullptr;
  // A refused or null answer never becomes held, so the module owes no give-back for it.
  if (useCode == kHostUseAcquire && service.answer) {
    if (service.held) reportViolation(name, "acquired twice without being given back");
    // A flag, not a count: after two acquisitions the first give-back clears it and a second is
    // reported as "given back twice".
    service.held = true;
    ++service.acquisitions;
  }
  return service.answer;
}

void ServiceRegistry::giveBack(const std::string &name, Service &service) {
  if (service.held) {
    service.held = false;
    return;
  }
  reportViolation(name, service.acquisitions == 0 ? "given back but never acquired" : "given back twice");
}

// Only the answer changes; request count, refusal and held state carry over.
void ServiceRegistry::provide(const std::string &name, void *service) { services_[name].answer = service; }

void ServiceRegistry::refuse(const std::string &name, int fromRequest) {
  const auto found = services_.find(name);
  if (found == services_.end()) {
    reportViolation(name, "refused but not a service of this host");
    return;
  }
  // Clamped to 1 because 0 means never refused.
  found->second.refusedFrom = fromRequest < 1 ? 1 : fromRequest;
}

void ServiceRegistry::refuseNothing() {
  for (auto &entry : services_) entry.second.refusedFrom = 0;
}

void ServiceRegistry::setSystemWord(std::uint32_t word) { services_[kSystemId].answer = valueAnswer(word); }

void ServiceRegistry::setStrict(bool strict) { strict_ = strict; }

void *ServiceRegistry::answer(const std::string &name) const {
  const auto found = services_.find(name);
  return found == services_.end() ? nullptr : found->second.answer;
}

bool ServiceRegistry::held(const std::string &name) const {
  const auto found = services_.find(name);
  return found != services_.end() && found->second.held;
}

std::vector<ServiceLookup> ServiceRegistry::journal() const {
  std::vector<ServiceLookup> lookups;
  for (const std::string &line : journal_.linesOf(CallJournal::Family::lookups)) {
    // "  lookup <use code> <name>", indented under a call of the session.
    const std::size_t code = line.find(kLookupLine) + sizeof kLookupLine - 1;
    const std::size_t name = line.find(' ', code) + 1;
    lookups.push_back({line.substr(name), std::stoi(line.substr(code, name - 1 - code))});
  }
  return lookups;
}

std::string ServiceRegistry::journalText() const {
  std::string text;
  for (const ServiceLookup &lookup : journal()) text += std::to_string(lookup.useCode) + ' ' + lookup.name + '\n';
  return text;
}

void ServiceRegistry::shutDown() {
  for (auto &entry : services_) {
    if (!entry.second.held) continue;
    reportViolation(entry.first, "still held at shutdown");
    // Cleared so that a second shutDown does not report the same service again.
    entry.second.held = false;
  }
  shutDown_ = true;
}

void ServiceRegistry::reportViolation(const std::string &service, const std::string &what) {
  std::string violation = service + ": " + what;
  std::lock_guard<std::mutex> lock(reportsMutex_);
  violations_.push_back(std::move(violation));
}

std::vector<std::string> ServiceRegistry::takeViolations() {
  std::vector<std::string> taken;
  std::lock_guard<std::mutex> lock(reportsMutex_);
  // Swapping under the lock empties the list in one step, so a concurrent report lands either in
  // this batch or in the next.
  taken.swap(violations_);
  return taken;
}

