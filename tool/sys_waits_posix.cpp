// The file primitives' waits for locks by the clock, and Ctrl+C: how a command takes it during
// its waits and its writes.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "sys.h"
#include "sys_waits.h"

namespace {

using Clock = std::chrono::steady_clock;

// The end of this command's waits for locks, set when the first of them has to wait, once the
// command shares it among them (waitsAnew): the limit is time, never a count of tries, and
// several waits do not add up past it.
bool gShared = false;
std::optional<Clock::time_point> gWaitsEnd;

// Ctrl+C as the command catches it (catchInterrupt), and as a write or a wait takes it: a
// press there ends the command during a wait, and is lost once the write moves anything.
volatile sig_atomic_t gCaught = 0;
volatile sig_atomic_t gPressed = 0;
void onCaught(int) { gCaught = 1; }
void onPressed(int) { gPressed = 1; }
// The disposition the command had before its write took Ctrl+C over (deferInterrupt), and how
// deep the writes nest.
struct sigaction gOwn;
int gDeferred = 0;
// Once a write has moved something, a wait (the one that puts a record back) finishes it.
bool gMoving = false;
std::function<void()>& waitStop() {
  static std::function<void()> stop;
  return stop;
}

bool isHandler(const struct sigaction& sa, void (*handler)(int)) {
  return (sa.sa_flags & SA_SIGINFO) == 0 && sa.sa_handler == handler;
}

// The command's own disposition of Ctrl+C, under the writes that took it over.
struct sigaction ownDisposition() {
  struct sigaction now {};
  if (gDeferred > 0) return gOwn;
  ::sigaction(SIGINT, nullptr, &now);
  return now;
}

// Whether a press ends a wait of the command whose own disposition is `own`: one that is left
// to the system, or caught by the command; never one that it ignores or handles otherwise.
bool pressEndsWait(const struct sigaction& own) {
  return isHandler(own, SIG_DFL) || isHandler(own, onCaught);
}

// The temporary files of this process that have their names.
std::vector<const TempFile*>& liveTemps() {
  static std::vector<const TempFile*> temps;
  return temps;
}

[[noreturn]] void stopTheCommand() {
  for (const TempFile* temp : liveTemps()) {
    const FileAt& at = temp->at();
    struct stat named;
    const FileId id = temp->id();
    if (id == FileId{} || at.dir() < 0 || at.name().empty() ||
        ::fstatat(at.dir(), at.name().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    if (FileId{static_cast<std::uint64_t>(named.st_dev), static_cast<std::uint64_t>(named.st_ino)} == id)
      ::unlinkat(at.dir(), at.name().c_str(), 0);
  }
  if (waitStop()) waitStop()();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGINT, &dfl, nullptr);
  ::raise(SIGINT);
  ::_exit(128 + SIGINT);
}

}  // namespace

LockWait::~LockWait() {
  if (watching_) ::sigaction(SIGINT, &before_, nullptr);
}

bool LockWait::pause() {
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    if (waitMs_ <= 0) return false;
    end_ = now + std::chrono::milliseconds(waitMs_);
    if (gShared) {
      if (!gWaitsEnd) gWaitsEnd = now + std::chrono::milliseconds(kLockWaitMs);
      end_ = std::min(end_, *gWaitsEnd);
    }
    watch();
  }
  stopWhenPressed();
  if (now >= end_) return false;
  std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(stepMs_), end_ - now));
  stopWhenPressed();
  return true;
}

// A command that leaves Ctrl+C to the system but ends its own way takes the press here.
void LockWait::watch() {
  if (gMoving || gDeferred > 0 || !waitStop()) return;
  struct sigaction pressed {};
  pressed.sa_handler = onPressed;
  pressed.sa_flags = SA_RESTART;
  ::sigemptyset(&pressed.sa_mask);
  ::sigaction(SIGINT, nullptr, &before_);
  if (!isHandler(before_, SIG_DFL)) return;
  watching_ = ::sigaction(SIGINT, &pressed, nullptr) == 0;
}

void LockWait::stopWhenPressed() {
  if (gMoving || (gCaught == 0 && gPressed == 0) ||
      !pressEndsWait(watching_ ? before_ : ownDisposition()))
    return;
  stopTheCommand();
}

void writeMoves() {
  if (gDeferred > 0) gMoving = true;
}

PuttingBack::PuttingBack() : was_(std::exchange(gMoving, true)) {}
PuttingBack::~PuttingBack() { gMoving = was_; }

void tempNamed(const TempFile* temp) {
  std::vector<const TempFile*>& live = liveTemps();
  if (std::find(live.begin(), live.end(), temp) == live.end()) live.push_back(temp);
}

void tempGone(const TempFile* temp) {
  std::vector<const TempFile*>& live = liveTemps();
  live.erase(std::remove(live.begin(), live.end(), temp), live.end());
}

void waitsAnew() {
  gShared = true;
  gWaitsEnd.reset();
}

struct SavedInterrupt::State {
  struct sigaction previous;
};

SavedInterrupt::SavedInterrupt() = default;
SavedInterrupt::SavedInterrupt(SavedInterrupt&&) noexcept = default;
SavedInterrupt& SavedInterrupt::operator=(SavedInterrupt&& other) noexcept {
  if (this != &other) {
    restoreInterrupt(*this);
    state_ = std::move(other.state_);
  }
  return *this;
}
SavedInterrupt::~SavedInterrupt() { restoreInterrupt(*this); }

SavedInterrupt deferInterrupt() {
  SavedInterrupt saved;
  auto state = std::make_unique<SavedInterrupt::State>();
  struct sigaction previous {};
  if (::sigaction(SIGINT, nullptr, &previous) != 0) return saved;
  const struct sigaction own = gDeferred > 0 ? gOwn : previous;
  // Taken, not ignored, where a press may end the command during the write's waits; ignored,
  // not blocked, elsewhere: a blocked signal would be delivered once unblocked.
  struct sigaction taken {};
  taken.sa_handler = pressEndsWait(own) ? onPressed : SIG_IGN;
  taken.sa_flags = SA_RESTART;
  sigemptyset(&taken.sa_mask);
  if (::sigaction(SIGINT, &taken, &state->previous) != 0) return saved;
  if (gDeferred++ == 0) {
    gOwn = previous;
    gPressed = 0;
  }
  saved.state_ = std::move(state);
  return saved;
}

void restoreInterrupt(SavedInterrupt& saved) {
  if (!saved.state_) return;
  // The outermost write gives the command its own disposition back, as it is now.
  ::sigaction(SIGINT, gDeferred == 1 ? &gOwn : &saved.state_->previous, nullptr);
  saved.state_.reset();
  // The outermost write is over: a press during it is lost.
  if (--gDeferred == 0) {
    gPressed = 0;
    gMoving = false;
  }
}

void catchInterrupt() {
  struct sigaction sa {};
  sa.sa_handler = onCaught;
  sa.sa_flags = SA_RESTART;
  ::sigemptyset(&sa.sa_mask);
  // Inside a write, the command's own disposition is put back as the write ends.
  if (gDeferred > 0)
    gOwn = sa;
  else
    ::sigaction(SIGINT, &sa, nullptr);
}

bool interruptCaught() { return gCaught != 0; }

void onInterruptedWait(std::function<void()> stop) { waitStop() = std::move(stop); }
