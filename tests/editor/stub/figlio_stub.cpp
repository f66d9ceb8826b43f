// A stand-in child for the child-process tests. The first argument picks what it does:
//   copia N        standard input to standard output, then N bytes of a pattern to standard error
//   esci N         "out" and "err" on the two streams, exit code N
//   fd             the open descriptors, from /proc/self/fd, joined by ","
//   stato          its process group test, ignored and blocked signals, folder, $VORN_STUB
//   attendi F M    writes its pid to file F once ready, then waits; M: "gestisci" (SIGINT
//                  exits 130), "ignora" (SIGINT ignored) or "muori" (SIGINT kills it)
//   nipote F       starts a grandchild that waits, prints its pid and writes it to file F, waits
//   editore N      runs itself once as the editor would, prints its stream folder, exits with N
//   capo F         runs itself as the editor would, "attendi F ignora", and waits for it
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "edproc.h"

namespace {

// Written aside and renamed, so a reader never sees it half written.
void ready(const std::string& path, const std::string& text) {
  std::ofstream(path + ".tmp") << text;
  std::rename((path + ".tmp").c_str(), path.c_str());
}

[[noreturn]] void waitForever() {
  for (;;) pause();
}

// The standard signals (1-31) that are ignored, and those that are blocked.
std::string signalState() {
  std::string ignored, blocked;
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  for (int sig = 1; sig < 32; ++sig) {
    struct sigaction sa {};
    sigaction(sig, nullptr, &sa);
    if (sa.sa_handler == SIG_IGN) ignored += " " + std::to_string(sig);
    if (sigismember(&mask, sig)) blocked += " " + std::to_string(sig);
  }
  return "ignorati:" + ignored + "\nbloccati:" + blocked;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "copia" && argc > 2) {
    std::string in((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::cout << in << std::flush;
    long n = std::atol(argv[2]);
    std::string pattern;
    for (long i = 0; i < n; ++i) pattern += static_cast<char>('a' + i % 26 + (i / 26 % 2) * ('A' - 'a'));
    std::cerr << pattern << std::flush;
    return 0;
  }
  if (mode == "esci" && argc > 2) {
    std::cout << "out" << std::flush;
    std::cerr << "err" << std::flush;
    return std::atoi(argv[2]);
  }
  if (mode == "fd") {
    DIR* d = opendir("/proc/self/fd");
    std::string list;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == dirfd(d)) continue;
      list += (list.empty() ? "" : ",") + std::string(e->d_name);
    }
    closedir(d);
    std::cout << list;
    return 0;
  }
  if (mode == "stato") {
    char cwd[4096] = "";
    if (getcwd(cwd, sizeof cwd) == nullptr) cwd[0] = 0;
    const char* env = std::getenv("VORN_STUB");
    std::cout << (getpgrp() == getpid() ? "capogruppo" : "nel gruppo del padre") << "\n"
              << signalState() << "\n"
              << cwd << "\n"
              << (env ? env : "") << "\n";
    return 0;
  }
  if (mode == "attendi" && argc > 3) {
    std::string how = argv[3];
    if (how == "gestisci") signal(SIGINT, [](int) { _exit(130); });
    if (how == "ignora") signal(SIGINT, SIG_IGN);
    ready(argv[2], std::to_string(getpid()));
    waitForever();
  }
  if (mode == "nipote" && argc > 2) {
    pid_t g = fork();
    if (g == 0) waitForever();
    std::cout << g << std::flush;
    ready(argv[2], std::to_string(g));
    waitForever();
  }
  if (mode == "editore" && argc > 2) {
    RunResult r = lanciaSincrono({argv[0], "esci", "0"}, "");
    std::cout << cartellaFlussi() << std::flush;
    std::exit(r.code == 0 ? std::atoi(argv[2]) : 99);
  }
  if (mode == "capo" && argc > 2) {
    lanciaSincrono({argv[0], "attendi", argv[2], "ignora"}, "");
    return 0;
  }
  std::cerr << "figlio_stub: unknown mode\n";
  return 2;
}
