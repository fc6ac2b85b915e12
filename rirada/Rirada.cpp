// The database server program: rirada [--folder DIR] [--help]
#include <cstdio>
#include <exception>
#include <vector>

#include "engine/core/sys/MemoryPolicies.h"
#include "engine/server/DataServer.h"
#include "platform/os/OsFileSystem.h"
#include "platform/os/OsSystem.h"
#include "platform/rtl/Strings.h"
#include "rirada/RiradaKillPoint.h"
#include "rirada/RiradaOptions.h"
#include "rirada/RiradaServer.h"
#include "rirada/RiradaStopSignal.h"

namespace {

// The program's file name without folder and extension: its ini file takes the same name.
String OwnName(const char* argv0) {
  // The system's answer comes first because argv[0] is whatever the caller chose to pass.
  String path = OsGetExecutablePath();
  if (path.empty() && argv0) path = argv0;
  String name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  // A dot in first place is kept: "rirada.exe" becomes "rirada", but ".rirada" stays whole rather
  // than becoming empty.
  if (dot != String::npos && dot > 0) name.erase(dot);
  return name.empty() ? String("rirada") : name;
}

String Where(const String& address, Integer port) {
  return (address.empty() ? String("all addresses") : address) + " port " + IntToStr(port);
}

int Run(int argc, char** argv) {
  const String name = OwnName(argc > 0 ? argv[0] : nullptr);
  // With argc 0 both ends are argv itself, so the list is empty.
  std::vector<String> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  TRiradaOptions options;
  String error;
  if (!ParseRiradaArguments(arguments, options, error)) {
    std::fprintf(stderr, "%s: %s\n%s", name.c_str(), error.c_str(), RiradaUsage(name).c_str());
    return 2;
  }
  if (options.Help) {
    std::fputs(RiradaUsage(name).c_str(), stdout);
    return 0;
  }
  // The move comes before the ini is read and the server started, because the ini, configuration
  // and log are opened by bare file names.
  const String folder = options.Folder.empty() ? ExtractFilePath(OsGetExecutablePath()) : options.Folder;
  if (!folder.empty() && !OsSetCurrentDirectory(folder)) {
    std::fprintf(stderr, "%s: cannot work in the folder \"%s\"\n", name.c_str(), folder.c_str());
    return 1;
  }
  ReadRiradaIni(name + ".ini", options);
  PrepareStopSignals();
  // Armed before the server exists, so that its first write is already counted.
  ArmRiradaKillPoint();
  TRiradaServer server;
  if (!server.Start(options, error)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s: serving data on %s, administration on %s, in %s\n", name.c_str(),
              Where(options.ServerAddress, options.ServerPort).c_str(),
              Where(options.AdministrationAddress, options.AdministrationPort).c_str(),
              OsGetCurrentDirectory().c_str());
  // Output to a pipe is buffered in blocks; without the flush a parent process would wait for this
  // line.
  std::fflush(stdout);
  // The main thread sleeps here while the server's own threads do the work.
  const char* reason = WaitForStopSignal();
  server.Stop();
  std::printf("%s: stopped (%s), configuration saved\n", name.c_str(), reason);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  OsApplyMemoryPolicy(ServerMemoryPolicy());
  // An exception unwinds Run first, so the server's destructor has stopped it before the message
  // is printed.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "rirada: %s\n", e.what());
    return 1;
  }
}
