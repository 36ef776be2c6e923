#pragma once
// One bridge for every record function of the stand-in host's services. The records hold plain functions,
// so each finds the services in charge through Services::current() and calls the member of the same
// signature. A call while no Services lives is a violation, reported as Services::kBridgeService.
// Nothing is thrown into the module; should the host run out of memory, the process ends.

#include <string>

#include "host/service_registry.h"

inline void reportCallWithoutServices(const char *service, const char *className) {
  if (ServiceRegistry *host = ServiceRegistry::current())
    host->reportViolation(service, std::string("a record function called while no ") + className + " lives");
}

// The plain function for Method of Services, taking Method's arguments.
template <class Services, class Result, auto Method, class... Args> Result bridgeCall(Args... args) noexcept {
  Services *services = Services::current();
  if (!services) {
    reportCallWithoutServices(Services::kBridgeService, Services::kClassName);
    return Result();
  }
  return (services->*Method)(args...);
}

template <auto Method> struct ServiceBridge;
template <class Services, class Result, class... Args, bool noThrow,
          Result (Services::*Method)(Args...) noexcept(noThrow)>
struct ServiceBridge<Method> {
  static constexpr auto call = &bridgeCall<Services, Result, Method, Args...>;
};

// The plain function for a member, as the records take it.
template <auto Method> constexpr auto bridged = ServiceBridge<Method>::call;
