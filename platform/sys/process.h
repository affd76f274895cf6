// Starting outside programs without a shell, and opening a file or URL for the user with the
// desktop's opener. Arguments reach the program as they are, one by one: nothing in them is
// read by a shell.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace plat {

// Starts `program` (searched on PATH when it names no folder) with `args` as its argument
// list after its name, in this process's environment. Answers true with its process id, or
// false with the reason in words (a program that cannot be started is an error).
bool StartProgram(const std::string& program, const std::vector<std::string>& args, pid_t* pid,
                  std::string* error);

// Waits up to `timeout` for the program to end. Answers true with its exit status (128 +
// the signal for one a signal ended), false while it still runs.
bool WaitProgram(pid_t pid, std::chrono::milliseconds timeout, int* status);

// How long DesktopOpen waits for the opener to tell its answer; an opener that still runs
// afterwards (one that stays with what it opened) is taken as having opened it.
constexpr std::chrono::milliseconds kDesktopOpenerWait{5000};

// Opens a file or URL for the user with the program of the setting "desktop_opener"
// (default "xdg-open"), the target as its one argument. False with the reason when the
// opener is missing or fails. Under the test runner only an opener a test set (in code or
// through PLEXO_DESKTOP_OPENER) runs; otherwise the call is only recorded.
bool DesktopOpen(const std::string& target, std::string* error);

// The targets DesktopOpen recorded under the test runner without running anything.
std::vector<std::string> DesktopOpenRecords();

}  // namespace plat
