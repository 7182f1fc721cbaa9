// The start of every Windows test program: a crash ends the process with a code of its own (under
// Wine a crash does not reliably give one), and the thread is prepared for windows as the
// program prepares it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "framework/application.h"

namespace {

constexpr UINT kCrashExitCode = 70;

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception) {
  std::fprintf(stderr, "crash: exception 0x%08lx\n",
               static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
  std::fflush(stderr);
  ExitProcess(kCrashExitCode);
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(EndOnCrash);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  sismova::framework::InitializeUserInterface();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
