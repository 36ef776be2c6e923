// mistbank-inspect: opens a module file as a LightWave host does and prints what the host sees: the
// descriptor, the servers, the options panel's controls and hints, the default settings and one evaluated
// sample. Everything goes through the stand-in host; the module is known only through its file.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_session.h"
#include "host/utf8_paths.h"
#include "mistbank_version.h"

namespace {

// Exit codes, those of mistbank-render.
constexpr int kExitOk = 0;
constexpr int kExitModuleFailure = 1; // the module refused a call, broke the host's contract or lacks a part
constexpr int kExitBadInput = 2;      // wrong use of the command line, a missing or foreign module file

constexpr char kUsage[] =
    "Usage: mistbank-inspect MODULE_FILE\n"
    "       mistbank-inspect --help | --version\n"
    "\n"
    "Opens MODULE_FILE (vx_mistbank.p) as a LightWave 3D host does and prints what the host sees:\n"
    "the module descriptor, its servers, the options panel's controls and hints, the default\n"
    "settings, and the sample of one rising ray through the default fog. The stand-in host checks\n"
    "every call the module makes on it and reports any breach.\n"
    "\n"
    "Exit codes (those of mistbank-render):\n"
    "  0  the file is a usable module; everything printed\n"
    "  1  the module refused a call, broke the host's contract or does not give a host everything it\n"
    "     needs\n"
    "  2  bad input: wrong use of the command line; a file that is missing, is not a module for this\n"
    "     system, has no _mod_descrip, a wrong magic number or version, or a server that refuses the\n"
    "     host's interface version\n";

// The documented ray: rising from 0.5 above the ground by 0.6 per unit, over distances 0 to 5, through
// the default fog. Its optical depth is 5/7.
constexpr HostSession::Ray kRisingRay{0.5, 0.6, 0.0, 5.0};

// Digits is a least width: shorter values are padded with zeros, so 0x40 with 4 digits gives
// 0x0040, and longer ones keep every digit. The buffer holds the prefix, the 16 digits of a 64-bit
// value and the terminator; a much larger digits would be cut off by snprintf.
std::string hex(unsigned long value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*lX", digits, value);
  return text;
}

// Joins the first channels numbers with single spaces, so 0.5, 1 and 0 give "0.5 1 0"; zero
// channels give an empty text. The count must not exceed what a ParameterValue holds, since the
// index is not tested here.
std::string values(const ParameterValue &value, int channels) {
  std::string text;
  char number[32];
  for (int i = 0; i < channels; ++i) {
    std::snprintf(number, sizeof number, i > 0 ? " %.8g" : "%.8g", value[i]);
    text += number;
  }
  return text;
}

// Hands the exit code back so that a caller can report and leave in one return statement. The
// message goes to stderr, apart from the report on stdout.
int fail(const std::string &why, int exitCode) {
  std::fprintf(stderr, "mistbank-inspect: %s\n", why.c_str());
  return exitCode;
}

// Needs a module that was opened successfully, as inspect makes sure before the call.
void printDescriptor(const ModuleFile &module) {
  const HostModuleDescriptor &descriptor = module.descriptor();
  std::printf("Inspector     mistbank-inspect " VX_MISTBANK_VERSION "\n");
  std::printf("Module file   %s\n", module.path().c_str());
  std::printf("Descriptor    " VX_HOST_MODULE_DESCRIPTOR_SYMBOL ": magic %s, version %d, machine %s\n",
              hex(descriptor.magic, 8).c_str(), static_cast<int>(descriptor.version),
              hex(descriptor.machine, 3).c_str());
  std::printf("Servers\n");
  for (std::size_t i = 0; i < module.servers().size(); ++i) {
    const LWPServerRecord &server = *module.servers()[i];
    std::printf("  %zu  %-21s \"%s\"\n", i, server.className, server.serverName);
  }
}

// The handle must be one the host made: the pointer looked up for it is dereferenced untested, and
// inspect sorts out null and unknown handles first.
void printPanel(HostSession &session, HostPanelHandle handle) {
  const PanelServices::Panel &panel = *session.panels().panel(handle);
  std::printf("Panel         kind %d, %zu controls\n", static_cast<int>(panel.kind), panel.controls.size());
  std::printf("  %-8s %-14s %-11s %-14s %s\n", "id", "label", "control", "value name", "value type");
  for (const PanelServices::Row &control : panel.controls) {
    // A control and its value are separate rows joined by id. A control without a data row keeps
    // the dashes; if several data rows share the id, the last one is shown.
    std::string name = "-", type = "-";
    for (const PanelServices::Row &data : panel.data)
      if (data.id == control.id) name = data.label, type = data.kind;
    std::printf("  %-8s %-14s %-11s %-14s %s\n", hex(control.id, 4).c_str(), control.label.c_str(),
                control.kind.c_str(), name.c_str(), type.c_str());
  }
  std::printf("Hints\n");
  for (const PanelServices::Hint &hint : panel.hints) {
    // A range hint carries four arguments, the control's id and then three numbers. Every other
    // tag is printed as a change callback, so a new kind of hint needs a branch of its own here.
    if (hint.tag == kHostHintRange)
      std::printf("  %s range of %s: %lu %lu %lu\n", hex(hint.tag, 8).c_str(), hex(hint.arguments[0], 4).c_str(),
                  static_cast<unsigned long>(hint.arguments[1]), static_cast<unsigned long>(hint.arguments[2]),
                  static_cast<unsigned long>(hint.arguments[3]));
    else
      std::printf("  %s change callback\n", hex(hint.tag, 8).c_str());
  }
}

// What each control edits: the host's parameter behind the handle that the get callback gives.
bool printDefaults(HostSession &session, HostPanelHandle handle) {
  // The handle must be the host's own here too, as in printPanel. Returns false when at least one
  // control has no parameter behind it, but still lists the remaining controls.
  const PanelServices::Panel &panel = *session.panels().panel(handle);
  std::printf("Defaults      at time 0, read from the host's parameters\n");
  bool complete = true;
  for (const PanelServices::Row &control : panel.controls) {
    // The handle comes from the module's answer, so it may match no parameter of the host; the
    // lookup then gives null and the control is reported instead of read.
    const HostParamHandle parameterHandle = session.panelGet(handle, control.id);
    const ParameterServices::Parameter *parameter = session.parameters().parameter(parameterHandle);
    if (!parameter) {
      std::printf("  %-14s no parameter\n", control.label.c_str());
      complete = false;
      continue;
    }
    // The quoted name and the joined values are temporaries that live until the end of this full
    // statement, so their c_str pointers stay valid for the printf.
    std::printf("  %-14s %-14s %s\n", control.label.c_str(), ('"' + parameter->name + '"').c_str(),
                values(session.parameters().valueAt(parameterHandle, 0.0), parameterChannels(parameter->dataType))
                    .c_str());
  }
  return complete;
}

// Depths and colours get eight fixed decimals, so a depth of 5/7 shows as 0.71428571 and can be
// compared by eye.
void printSample(const HostSession::Evaluation &evaluation) {
  const HostVolumeSample &sample = evaluation.sample;
  std::printf("Sample        rising ray: origin height %g, direction height %g, distances %g to %g\n",
              kRisingRay.originHeight, kRisingRay.directionHeight, kRisingRay.nearDistance, kRisingRay.farDistance);
  std::printf("  start, length  %.8g, %.8g\n", sample.startDistance, sample.segmentLength);
  std::printf("  optical depth  %.8f %.8f %.8f\n", sample.opticalDepth[0], sample.opticalDepth[1],
              sample.opticalDepth[2]);
  std::printf("  color          %.8f %.8f %.8f\n", sample.color[0], sample.color[1], sample.color[2]);
  std::printf("  returned       %.8g\n", evaluation.result);
}

// Walks through a module's whole life in a host's order: open, activate, create, describe, new
// time, panel, evaluate, destroy, unload. Failures before an instance exists end the run at once;
// later ones are only noted, so that the report is printed to its end before the exit code is
// chosen.
int inspect(const std::string &path) {
  HostSession session;
  if (!session.open(path)) return fail(session.error(), kExitBadInput);
  printDescriptor(session.module());

  // A refusal counts as bad input, exit code 2, like a file that does not open; from create
  // onwards failures are the module's, exit code 1.
  if (session.activateHandler() != kHostActivateOk)
    return fail(path + ": the VolumetricHandler server refused interface version 4", kExitBadInput);
  HostInstance instance = session.create();
  if (!instance) {
    // The module may fail without giving a message, so the error can be null and is appended only
    // when present.
    const char *error = session.createError();
    return fail(path + ": the module made no instance" + (error ? std::string(": ") + error : std::string()),
                kExitModuleFailure);
  }
  const std::string description = session.describe(instance);
  std::printf("Instance      \"%s\", flags %s\n", description.c_str(), hex(session.flags(instance), 1).c_str());

  // Turns false when the module falls short of what a host needs, without stopping the report; it
  // is read only after the contract checks at the end.
  bool complete = true;
  // Frame 0 at time 0 is set before the evaluation below, and is the same time at which the
  // defaults are read.
  if (const char *error = session.newTime(instance, 0, 0.0)) {
    std::printf("New time      refused: %s\n", error);
    complete = false;
  }
  // Three outcomes follow: a handle unknown to the host, a real panel, and null for no panel. Only
  // the real one may be passed to the print functions.
  const HostPanelHandle panel = session.buildPanel(instance);
  if (panel && !session.panels().panel(panel)) {
    // A handle the host never made: a module that left the record's panel field as it found it.
    std::printf("Panel         not one the host made: the VolumetricInterface server left no panel\n");
    complete = false;
  } else if (panel) {
    printPanel(session, panel);
    // The call stands left of && so that the defaults are printed even when complete is already
    // false; the other way round, short-circuiting would skip them.
    complete = printDefaults(session, panel) && complete;
  } else {
    std::printf("Panel         none: the VolumetricInterface server built no panel\n");
    complete = false;
  }
  // Evaluated even when the new time was refused or the panel is absent, so the report always has
  // a sample once an instance exists.
  const HostSession::Evaluation evaluation = session.evaluate(instance, kRisingRay, kHostRayEvaluate);
  printSample(evaluation);

  // Instance first, then module, and both before the violations are read: breaches made while
  // tearing down, such as something still held at unload, then count as well.
  session.destroy(instance);
  session.unload();
  const std::vector<std::string> &violations = session.violations();
  if (!violations.empty()) {
    std::printf("Host checks   %zu breaches of the host's contract\n", violations.size());
    for (const std::string &violation : violations) std::printf("  %s\n", violation.c_str());
    return fail(path + ": the module breaks the host's contract", kExitModuleFailure);
  }
  std::printf("Host checks   passed: every call as the host expects, nothing held at unload\n");
  // Reached only without breaches, so a module with both faults is reported for the breach; the
  // exit code is 1 either way.
  if (!complete) return fail(path + ": the module does not give a host everything it needs", kExitModuleFailure);
  return kExitOk;
}

} // namespace

int main(int argc, char **argv) {
  // Comes before any argument is looked at, because the tests below and the path given to inspect
  // use the argc and argv it leaves.
  utf8Arguments(argc, argv);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("mistbank-inspect " VX_MISTBANK_VERSION " (VX_Mistbank " VX_MISTBANK_VERSION ")");
    return kExitOk;
  }
  // The first character is read only when there is exactly one argument. A leading '-' is never
  // taken as a file, so a module of such a name has to be given with a folder, as in ./-name.
  if (argc != 2 || argv[1][0] == '-') {
    if (argc >= 2 && argv[1][0] == '-')
      std::fprintf(stderr, "mistbank-inspect: unknown option %s\n", argv[1]);
    else
      std::fprintf(stderr, "mistbank-inspect: expected one module file, got %d arguments\n", argc - 1);
    std::fputs(kUsage, stderr);
    return kExitBadInput;
  }
  return inspect(argv[1]);
}
