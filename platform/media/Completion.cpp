/*
 * Gathers the events of a run into one state that a caller can sleep on. Events are noted under
 * mutex_ and wake Wait, which returns once CompleteLocked holds: a flag is set, or there are sinks
 * and all have ended. Restart forgets the sinks too, so they are added after it, while Reset
 * clears only the flags and the error. Failure falls back on what NoteSource left when the run
 * noted no error text.
 */
#include "platform/media/Completion.h"

#include <chrono>

void Completion::Restart() {
  {
    // The inner scope releases mutex_ before Reset locks it again, since std::mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    ended_.clear();
    ended_count_ = 0;
  }
  Reset();
}

int Completion::AddSink() {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_.push_back(false);
  return static_cast<int>(ended_.size()) - 1;
}

void Completion::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  delivered_ = false;
  failed_ = false;
  error_ = EngineError();
  past_end_ = false;
  missed_ = false;
  unreliable_ = false;
}

bool Completion::CompleteLocked() const {
  // Without the empty test, 0 ended of 0 sinks would count as complete.
  return failed_ || delivered_ || past_end_ || missed_ || unreliable_ ||
         (!ended_.empty() && ended_count_ == static_cast<int>(ended_.size()));
}

bool Completion::Wait(long timeout_ms, Outcome* outcome) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto complete = [this] { return CompleteLocked(); };
  if (timeout_ms < 0) {
    changed_.wait(lock, complete);
  } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), complete)) {
    return false;
  }
  outcome->delivered = delivered_;
  outcome->failed = failed_;
  return true;
}

void Completion::NoteEndOfStream(int sink, bool ended) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A repeated report must not count twice, or ended_count_ would drift from the true entries in
  // ended_. A report of false takes an earlier end back.
  if (ended_[sink] == ended) return;
  ended_[sink] = ended;
  ended_count_ += ended ? 1 : -1;
  changed_.notify_all();
}

void Completion::Set(bool Completion::*flag) {
  std::lock_guard<std::mutex> lock(mutex_);
  this->*flag = true;
  changed_.notify_all();
}

void Completion::NoteDelivered() { Set(&Completion::delivered_); }

void Completion::NoteMissed() { Set(&Completion::missed_); }

void Completion::NoteUnreliable() { Set(&Completion::unreliable_); }

void Completion::NotePastEnd() { Set(&Completion::past_end_); }

void Completion::NoteError(const std::string& message, const std::string& detail) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the first error's words are kept; later ones just leave failed_ set.
  if (!failed_) {
    error_.message = message;
    error_.detail = detail;
  }
  failed_ = true;
  changed_.notify_all();
}

void Completion::NoteCause(const std::string& cause) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With message A and detail B, cause C leaves message C and detail "A: B".
  if (!error_.message.empty()) error_.detail = error_.message + (error_.detail.empty() ? "" : ": " + error_.detail);
  error_.message = cause;
  failed_ = true;
  changed_.notify_all();
}

bool Completion::Unreliable() {
  std::lock_guard<std::mutex> lock(mutex_);
  return unreliable_;
}

void Completion::NoteSource(const std::string& account, const EngineError& probe) {
  std::lock_guard<std::mutex> lock(mutex_);
  account_ = account;
  probe_error_ = probe;
}

void Completion::NoteAccount(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  account_ = account;
}

// A run's error is its own account; the engine's words are the same.
EngineError Completion::Failure() {
  std::lock_guard<std::mutex> lock(mutex_);
  EngineError failure = error_.message.empty() ? probe_error_ : error_;
  failure.account = error_.message.empty() ? account_ : error_.message;
  return failure;
}
