// Entry point of redo-velto-server: the same program as Project1.exe on the POSIX front end. No
// window: what Window1 would show is held by the front end and shown by the panel, every box is a
// state the panel closes, and the one loop is poll()'s.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/form/window1_form.h"
#include "app/program.h"
#include "app/server_flags.h"
#include "app/window1_proc.h"
#include "platform/output_lines.h"
#include "platform/posix_os.h"
#include "platform/posix_port_output.h"
#include "platform/posix_signals.h"

namespace {
constexpr int kExitUsage = 2;
constexpr int kExitNoServer = 1;
// After SIGINT or SIGTERM, answers that are going out get this long to finish: ms.
constexpr std::uint64_t kEndingAnswersMs = 3000;
// Buffers at least this large (a page file read for an answer) are mapped on their own and
// given back to the system when freed: bytes. Left to itself, glibc raises this threshold to
// the largest block freed so far, and a 1 MiB page then stays resident after its answer has gone.
constexpr int kOwnMappingBytes = 128 * 1024;

// pages/ in the program's own folder: build/pages beside build/redo-velto-server.
std::string pagesBesideProgram() {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "pages";
  const std::string path(self, static_cast<std::size_t>(length));
  return path.substr(0, path.rfind('/')) + "/pages";
}

// Window1's controls as its description makes them: their texts and which start enabled.
void createControls(PosixFront& front) {
  for (std::size_t i = 1; i < window1Form.count; ++i) {
    const FormEntry& entry = window1Form.entries[i];
    PosixControl& control = front.controls[form::controlId(entry)];
    control.text = entry.text != nullptr ? entry.text : "";
    control.enabled = entry.enabled != 0;
  }
}

// The window's close: the procedure hears it as Window1 hears its destruction (the run record
// saved as a clean end); no more connections; the answers going out finish (bounded); the link
// is closed. A move has stopped already: its box returned at the signal, before its next step.
// The settings are saved whole or not at all by each write, so nothing waits half-saved.
void end(PosixOs& system, Program& program) {
  system.logLine("ending");
  window1Proc(&program, PosixOs::kMainWindow, os::kWmDestroy, 0, 0);
  PosixLoop& loop = system.loop();
  loop.wakeFd = -1;  // stays readable once a signal came: it would wake every poll
  if (program.server.listener != os::kInvalidSocket) {
    system.closesocket(program.server.listener);
    program.server.listener = os::kInvalidSocket;
  }
  const std::uint64_t until = monotonicMs() + kEndingAnswersMs;
  ConnectionTable& connections = program.server.connections;
  while (connections.oldest(ConnectionState::Sending, system.tickCount()) != nullptr &&
         monotonicMs() < until) {
    runOneTurn(loop, 50);
  }
  if (program.link.isOpen()) {
    program.link.close();
    system.logLine("serial link closed");
  }
}
}  // namespace

int main(int argc, char** argv) {
  ServerFlags flags;
  std::string error;
  if (!parseServerFlags(std::vector<std::string>(argv + 1, argv + argc), flags, error)) {
    std::fprintf(stderr, "redo-velto-server: %s\n\n%s", error.c_str(), kServerUsage);
    return kExitUsage;
  }
  if (flags.help) {
    std::fputs(kServerUsage, stdout);
    return 0;
  }
  if (!installEndSignals()) {
    std::perror("redo-velto-server: signals");
    return kExitNoServer;
  }

  ::mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);

  PosixFront front;
  front.pagesFolder = flags.pagesFolder.empty() ? pagesBesideProgram() : flags.pagesFolder;
  front.setupFile = flags.setupFile;
  front.serialNames = flags.serialNames;
  createControls(front);

  static PosixOs system(front);
  static Program program(system);
  program.server.port = flags.port;
  program.server.listenAddress = flags.listenAddress;
  system.loop().procedure = window1Proc;
  system.loop().context = &program;

  window1Proc(&program, PosixOs::kMainWindow, os::kWmCreate, 0, 0);
  if (!system.listening()) {
    system.logLine("cannot listen on " + flags.listenText + ":" + std::to_string(flags.port) +
                   ": " + system.listenError());
    return kExitNoServer;
  }
  // The outputs: the parallel port where there is one, else the GPIO lines the setup maps, else
  // none; read once, so a changed mapping takes effect at the next start.
  std::vector<std::string> outputProblems;
  const OutputLines lines = outputLinesFromSetup(program.setup.store.entries, outputProblems);
  const std::unique_ptr<PortOutputDevice> output =
      openPortOutput(kParallelPortDevice, lines, outputProblems);
  for (const std::string& problem : outputProblems) {
    system.logLine("outputs: " + problem);
  }
  system.bindPortOutput(output.get());
  system.logLine("listening on " + flags.listenText + ":" + std::to_string(flags.port) +
                 "; pages " + front.pagesFolder + "; settings " +
                 (program.setup.file.empty() ? "(not kept)" : program.setup.file) + "; outputs " +
                 output->describe());
  if (!program.setup.notice.empty()) system.logLine(program.setup.notice);
  for (const auto& [name, path] : front.serialNames) {
    system.logLine("port name " + name + " opens " + path);
  }

  while (!endAsked()) runOneTurn(system.loop(), -1);
  end(system, program);
  system.bindPortOutput(nullptr);
  return 0;
}
