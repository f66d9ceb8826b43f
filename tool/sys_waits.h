// The file primitives' waits for locks, which end by the clock, and Ctrl+C during them: for the
// sys layer's own files only.
#pragma once

#include <signal.h>

#include <chrono>

class TempFile;

/// The pause between two tries of a lock.
inline constexpr int kLockStepMs = 10;

/// One wait for a lock: it ends by the clock, `waitMs` after its first pause or at the end of
/// the command's waits (waitsAnew), whichever comes first; Ctrl+C during it ends the command
/// (onInterruptedWait), while nothing of its write is moved yet.
class LockWait {
 public:
  explicit LockWait(int waitMs, int stepMs = kLockStepMs) : waitMs_(waitMs), stepMs_(stepMs) {}
  LockWait(const LockWait&) = delete;
  LockWait& operator=(const LockWait&) = delete;
  ~LockWait();
  /// Pauses before the next try; false once the time is up.
  bool pause();

 private:
  void watch();
  void stopWhenPressed();
  int waitMs_, stepMs_;
  bool started_ = false;
  bool watching_ = false;
  std::chrono::steady_clock::time_point end_;
  struct sigaction before_ {};
};

/// A write's move: from here on, until the write ends, Ctrl+C no longer ends it.
void writeMoves();
/// While it lives, a wait goes on whatever Ctrl+C says: what was moved is being put back.
class PuttingBack {
 public:
  PuttingBack();
  PuttingBack(const PuttingBack&) = delete;
  PuttingBack& operator=(const PuttingBack&) = delete;
  ~PuttingBack();

 private:
  bool was_;
};

/// A temporary file that has its name, and one let go: those that still have their names go
/// with a command that Ctrl+C ends during a wait, so that it leaves nothing behind.
void tempNamed(const TempFile* temp);
void tempGone(const TempFile* temp);
