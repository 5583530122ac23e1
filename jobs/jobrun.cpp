#include "jobrun.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "filewrite.h"
#include "jobline.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr char ProgramPrefix[] = "curvana-plot: ";
// A longer line is no job anyone wrote; it fails without being held whole in memory.
constexpr std::size_t MaxLineBytes = std::size_t{1} << 20;
constexpr std::size_t MaxListedFailures = 20;
// Jobs read ahead of the output, per thread: enough to keep every thread busy while one slow
// job holds the output back, few enough that the pictures waiting for their turn stay small.
constexpr std::size_t JobsInFlightPerThread = 4;
// With fewer threads than that, the jobs in flight are still enough to make a batch of files
// worth its one sync.
constexpr std::size_t MinJobsInFlight = 16;
// The most jobs whose files are committed together; a finished job waits at most a
// ProgressInterval for others to join its batch. A batch goes once half the jobs in flight are
// ready for it, so the workers go on with the other half and the reader refills meanwhile,
// rather than running dry while it is committed.
constexpr std::size_t MaxBatchJobs = 64;
constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// The job file, read a line at a time.
class TLineReader {
 public:
  // Opens name ("-": standard input); false, with the reason in errno, when it cannot.
  bool Open(const std::string& name) {
    if (name == "-") {
      file_ = stdin;
      return true;
    }
    file_ = std::fopen(name.c_str(), "re");
    owned_ = file_ != nullptr;
    return owned_;
  }
  TLineReader() = default;
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;
  ~TLineReader() {
    if (owned_) std::fclose(file_);
  }

  // The next line without its newline; false at the end of the file or on a read error (then
  // Failed() says so). A line longer than MaxLineBytes comes cut there, with tooLong set.
  bool Next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    int c = 0;
    while ((c = getc_unlocked(file_)) != EOF && c != '\n') {
      if (line.size() < MaxLineBytes) {
        line += static_cast<char>(c);
      } else {
        tooLong = true;
      }
    }
    if (c == EOF && std::ferror(file_)) {
      error_ = errno;
      return false;
    }
    return c != EOF || !line.empty() || tooLong;
  }
  // The errno of a failed read, 0 when none failed.
  int Failed() const { return error_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  int error_ = 0;
};

struct TJob {
  std::uint64_t Sequence;
  std::uint64_t Line;
  std::vector<std::string> Words;
};

// A finished job waiting for its turn at the output.
struct TFinished {
  std::uint64_t Line;
  TJobResult Result;
  bool Cancelled = false;  // never started: the run was stopped by a signal
};

// The progress line on standard error, and the totals it shows.
class TProgress {
 public:
  explicit TProgress(bool shown) : shown_(shown), start_(TClock::now()) {}

  // Redraws the line when it is shown and the last drawing is old enough: done of read jobs,
  // read being all of them when allRead.
  void Draw(std::uint64_t done, std::uint64_t read, bool allRead) {
    if (!shown_) return;
    const TClock::time_point now = TClock::now();
    if (drawn_ && now - lastDrawn_ < ProgressInterval) return;
    lastDrawn_ = now;
    drawn_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    // Appended piece by piece: GCC 12 warns wrongly of overlapping copies in "\r" + text.
    std::string line = "\r";
    line += std::to_string(done) + "/" + std::to_string(read) + (allRead ? "" : "+") + " jobs, " +
            RateText(rate) + " a second";
    if (allRead && rate > 0)
      line += ", " + DurationText(static_cast<double>(read - done) / rate) + " left";
    if (failed_ > 0) line += ", " + std::to_string(failed_) + " failed";
    line += "\033[K";
    Write(line);
  }
  // Clears the line before other text goes to standard error.
  void Clear() {
    if (shown_ && drawn_) Write("\r\033[K");
  }
  // The last line, which stays: the totals.
  void Finish(std::uint64_t done, std::uint64_t skipped) {
    if (!shown_) return;
    const double seconds = std::chrono::duration<double>(TClock::now() - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string line = "\r";
    line += std::to_string(done) + " jobs in " + DurationText(seconds) + ", " + RateText(rate) +
            " a second, " + std::to_string(failed_) + " failed";
    if (skipped > 0) line += ", " + std::to_string(skipped) + " skipped";
    Write(line + "\033[K\n");
  }
  void CountFailure() { ++failed_; }

 private:
  static std::string RateText(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, rate < 10 ? "%.1f" : "%.0f", rate);
    return text;
  }
  static std::string DurationText(double seconds) {
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[48];
    if (whole < 60) {
      std::snprintf(text, sizeof text, "%.1f s", seconds);
    } else {
      std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                    whole % 60);
    }
    return text;
  }
  static void Write(const std::string& text) {
    [[maybe_unused]] const int error = WriteAllBytes(STDERR_FILENO, text);
  }

  bool shown_;
  bool drawn_ = false;
  TClock::time_point start_;
  TClock::time_point lastDrawn_{};
  std::uint64_t failed_ = 0;
};

// The signals that stop a run, blocked in every thread of it and taken by one thread that
// waits for them, so that no handler runs in the middle of a job.
class TStopSignals {
 public:
  TStopSignals() {
    sigemptyset(&set_);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction action {};
      // A signal ignored from the start (nohup, a background job) stays ignored.
      if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
        sigaddset(&set_, signal);
    }
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  }
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;
  // A signal still pending takes effect here, as it would have without the run.
  ~TStopSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

  // The signal that came within the wait, or 0.
  int Wait(std::chrono::milliseconds wait) const {
    const timespec timeout{0, static_cast<long>(wait.count()) * 1000000};
    const int signal = sigtimedwait(&set_, nullptr, &timeout);
    return signal > 0 ? signal : 0;
  }
  // A descriptor that becomes readable when one of the signals comes, or -1.
  int OpenDescriptor() const { return signalfd(-1, &set_, SFD_CLOEXEC); }
  // Ends the process by signal as its default action does.
  [[noreturn]] static void DieOf(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
  }

 private:
  sigset_t set_;
  sigset_t previous_;
};

// Everything the reader, the workers and the writer share, behind one mutex.
class TRunState {
 public:
  TRunState(const TJobRun& run, bool progressShown)
      : inFlightLimit_(std::max(JobsInFlightPerThread * run.Threads, MinJobsInFlight)),
        batchJobs_(std::min(MaxBatchJobs, inFlightLimit_ / 2)),
        progress_(progressShown) {}

  // The reader: waits for room, then hands the job on; false once the run is stopped.
  bool Push(TJob job) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || issued_ - written_ < inFlightLimit_; });
    if (stopped_) return false;
    job.Sequence = issued_++;
    queue_.push_back(std::move(job));
    work_.notify_one();
    return true;
  }
  // The reader: a line that is a job but failed before it could run, kept in its place.
  bool PushFailed(std::uint64_t line, int status, std::string message) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || issued_ - written_ < inFlightLimit_; });
    if (stopped_) return false;
    TFinished failed{line, {}};
    failed.Result.Status = status;
    failed.Result.Err = std::move(message);
    finished_.emplace(issued_++, std::move(failed));
    output_.notify_one();
    return true;
  }
  void EndOfJobs() {
    const std::lock_guard lock(mutex_);
    allRead_ = true;
    work_.notify_all();
    output_.notify_one();
  }

  // A worker: the next job, or nothing when there will be none for it.
  std::optional<TJob> Take() {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [&] { return stopped_ || allRead_ || !queue_.empty(); });
    if (stopped_ || queue_.empty()) return std::nullopt;
    TJob job = std::move(queue_.front());
    queue_.pop_front();
    return job;
  }
  void Finish(const TJob& job, TJobResult result) {
    const std::lock_guard lock(mutex_);
    finished_.emplace(job.Sequence, TFinished{job.Line, std::move(result)});
    // The writer is woken only when this job may let a batch go, or starts the wait of the next
    // in line; otherwise its next look, at most a ProgressInterval away, sees the job.
    if (job.Sequence == written_ || finished_.size() >= batchJobs_ ||
        finished_.size() == issued_ - written_)
      output_.notify_one();
  }
  void WorkerEnded() {
    const std::lock_guard lock(mutex_);
    --workers_;
    output_.notify_one();
  }
  void WorkerStarted() {
    const std::lock_guard lock(mutex_);
    ++workers_;
  }

  // A signal: no job starts from now on; the jobs not started are dropped.
  void Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    for (TJob& job : queue_) finished_.emplace(job.Sequence, TFinished{job.Line, {}, true});
    queue_.clear();
    work_.notify_all();
    room_.notify_all();
    output_.notify_one();
  }
  // Waits until every job handed on has been written.
  void WaitUntilWritten() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return writerEnded_; });
  }

  // The writer: writes every finished job in the order of the lines until the last one. A batch's
  // files are synced on a thread of their own while the batch before is put in place and
  // reported, so that neither the sync nor the folder's renames wait for the other.
  void WriteInOrder() {
    std::thread syncer;
    try {
      syncer = std::thread([this] { SyncBatches(); });
    } catch (const std::exception&) {
      // Without the thread each batch is synced as it is put in place.
    }
    WriteBatches(syncer.joinable());
    {
      const std::lock_guard lock(mutex_);
      writerEnded_ = true;
    }
    syncWork_.notify_one();
    if (syncer.joinable()) syncer.join();
    drained_.notify_all();
  }

  // After the writer: the progress line's totals and the failed lines; the run's status.
  int Report() {
    progress_.Finish(written_ - cancelled_, skipped_);
    if (!failedLines_.empty()) {
      std::string text = ProgramPrefix + std::to_string(failures_) + " of " +
                         std::to_string(written_ - cancelled_) + " jobs failed, on line" +
                         (failures_ > 1 ? "s " : " ");
      for (std::size_t k = 0; k < failedLines_.size(); ++k)
        text += (k > 0 ? ", " : "") + std::to_string(failedLines_[k]);
      if (failures_ > failedLines_.size()) {
        // Formatted from one literal: an optimised " more" would be split into stores whose
        // bytes read as a misspelt word to a package checker.
        std::array<char, 48> tail{};
        std::snprintf(tail.data(), tail.size(), " and %zu more",
                      static_cast<std::size_t>(failures_ - failedLines_.size()));
        text += tail.data();
      }
      WriteError(text + "\n");
    }
    return status_;
  }

  // The reader: a failure of the run itself, after the jobs' reports.
  void RaiseStatus(int status) {
    const std::lock_guard lock(mutex_);
    status_ = std::max(status_, status);
  }

 private:
  // Jobs whose files are committed together, and the job of each file in the batch's order.
  struct TCommit {
    std::vector<TFinished> Jobs;
    TFileBatch Files;
    std::vector<std::size_t> Owners;
  };

  // The syncer: syncs each batch handed to it, until the writer ends.
  void SyncBatches() {
    std::unique_lock lock(mutex_);
    for (;;) {
      syncWork_.wait(lock, [&] { return writerEnded_ || syncing_ != nullptr; });
      if (syncing_ == nullptr) return;
      lock.unlock();
      try {
        syncing_->Sync();
      } catch (const std::exception&) {
        // Out of memory: the files are synced when they are put in place.
      }
      lock.lock();
      syncing_ = nullptr;
      output_.notify_one();
    }
  }

  // The writer's loop, the lock held but while files are written and reported: each batch of
  // finished jobs next in line goes to the syncer once it is due, the batch before it is put in
  // place and reported meanwhile, until every job handed on has been written.
  void WriteBatches(bool syncerRuns) {
    std::unique_lock lock(mutex_);
    // When the next job in line was seen finished; NotSeen while it is not.
    TClock::time_point headSeen = NotSeen;
    // The batch whose files the syncer has or had, to be put in place once it is synced.
    std::optional<TCommit> synced;
    for (;;) {
      const std::size_t ready = ReadyJobs();
      if (ready == 0) {
        headSeen = NotSeen;
      } else if (headSeen == NotSeen) {
        headSeen = TClock::now();
      }
      const bool syncerFree = syncing_ == nullptr;
      if (syncerFree && BatchIsDue(ready, headSeen)) {
        HandOnBatch(lock, TakeBatch(ready), synced, syncerRuns);
        headSeen = NotSeen;
        DrawProgress(lock);
        continue;
      }
      if (synced && syncerFree) {
        // Nothing goes meanwhile: the synced batch is reported now rather than later.
        PlaceBatch(lock, *synced);
        synced.reset();
        DrawProgress(lock);
        continue;
      }
      if (AllWritten() && !synced) break;
      DrawProgress(lock);
      output_.wait_for(lock, ProgressInterval);
    }
  }

  static constexpr TClock::time_point NotSeen = TClock::time_point::min();

  // The finished jobs next in line, at most MaxBatchJobs; with the lock held.
  std::size_t ReadyJobs() const {
    std::size_t ready = 0;
    while (ready < MaxBatchJobs && finished_.contains(written_ + ready)) ++ready;
    return ready;
  }

  // Whether ready jobs make a batch now: half the jobs in flight are ready, or nothing else is in
  // progress, or the first of them has waited since headSeen long enough; with the lock held.
  bool BatchIsDue(std::size_t ready, TClock::time_point headSeen) const {
    return ready > 0 && (ready >= batchJobs_ || ready == issued_ - written_ || stopped_ ||
                         TClock::now() - headSeen >= ProgressInterval);
  }

  // Takes the ready jobs next in line out of the finished ones as a batch and counts them
  // written, so that the reader may go on while the batch is committed; with the lock held.
  TCommit TakeBatch(std::size_t ready) {
    TCommit batch;
    batch.Jobs.reserve(ready);
    for (std::size_t k = 0; k < ready; ++k) {
      const auto next = finished_.find(written_ + k);
      batch.Jobs.push_back(std::move(next->second));
      finished_.erase(next);
    }
    written_ += ready;
    room_.notify_all();
    return batch;
  }

  // Gathers the batch's files without the lock, makes it the synced batch and hands its files to
  // the syncer when one runs, then puts the batch synced before it in place.
  void HandOnBatch(std::unique_lock<std::mutex>& lock, TCommit batch,
                   std::optional<TCommit>& synced, bool syncerRuns) {
    lock.unlock();
    GatherFiles(batch);
    lock.lock();
    std::optional<TCommit> previous = std::move(synced);
    synced = std::move(batch);
    if (syncerRuns) {
      syncing_ = &synced->Files;
      syncWork_.notify_one();
    }
    if (previous) PlaceBatch(lock, *previous);
  }

  // Puts a synced batch in place and reports its jobs, without the lock.
  void PlaceBatch(std::unique_lock<std::mutex>& lock, TCommit& batch) {
    lock.unlock();
    PlaceFiles(batch);
    for (TFinished& job : batch.Jobs) Write(job);
    lock.lock();
  }

  // Draws the progress line from the counts read with the lock held, without the lock.
  void DrawProgress(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t done = written_ - cancelled_, read = issued_ - cancelled_;
    const bool allRead = allRead_;
    lock.unlock();
    progress_.Draw(done, read, allRead);
    lock.lock();
  }

  // Whether every line has been read (or the run stopped) and every job handed on written, no
  // worker left; with the lock held.
  bool AllWritten() const {
    return (allRead_ || stopped_) && workers_ == 0 && queue_.empty() && written_ == issued_;
  }

  // Writes the files a job left unwritten to their temporary names, in its batch; a file that
  // cannot be fails its job with the message, after the job's own.
  static void WriteUnwritten(TJobResult& result) {
    for (const auto& [name, bytes] : result.Unwritten) {
      try {
        result.Files.Add(name, bytes);
      } catch (const std::exception& error) {
        result.Status = std::max(result.Status, ExitRaised);
        if (!result.Err.empty() && !result.Err.ends_with('\n')) result.Err += '\n';
        result.Err += OneLine(error.what()) + "\n";
      }
    }
    result.Unwritten.clear();
  }

  // Puts the files of the batch's jobs in one batch of files, writing those left unwritten.
  static void GatherFiles(TCommit& batch) {
    for (std::size_t k = 0; k < batch.Jobs.size(); ++k) {
      TJobResult& result = batch.Jobs[k].Result;
      WriteUnwritten(result);
      batch.Owners.insert(batch.Owners.end(), result.Files.Size(), k);
      batch.Files.Take(std::move(result.Files));
    }
  }

  // Puts the batch's files in place, syncing first what the syncer has not; a file that cannot
  // be fails its job with the message. Only the writer thread comes here.
  static void PlaceFiles(TCommit& batch) {
    if (batch.Owners.empty()) return;
    const std::vector<std::string> messages = batch.Files.Place();
    for (std::size_t k = 0; k < messages.size(); ++k) {
      if (messages[k].empty()) continue;
      TJobResult& result = batch.Jobs[batch.Owners[k]].Result;
      result.Status = std::max(result.Status, ExitRaised);
      if (!result.Err.empty() && !result.Err.ends_with('\n')) result.Err += '\n';
      // A file name may hold any byte; the message stays on its own line.
      result.Err += OneLine(messages[k]) + "\n";
    }
  }

  // Only the writer thread comes here, so what it changes needs no lock.
  void Write(TFinished& job) {
    if (job.Cancelled) {
      ++cancelled_;
      return;
    }
    TJobResult& result = job.Result;
    if (!result.Out.empty() && !stdoutFailed_) {
      const int error = WriteAllBytes(STDOUT_FILENO, result.Out);
      if (error != 0) {
        stdoutFailed_ = true;
        result.Status = std::max(result.Status, ExitRaised);
        result.Err += std::string(result.Err.empty() || result.Err.ends_with('\n') ? "" : "\n") +
                      "cannot write to standard output: " +
                      std::generic_category().message(error);
      }
    } else if (!result.Out.empty()) {
      result.Status = std::max(result.Status, ExitRaised);
    }
    if (!result.Err.empty()) {
      std::string lines;
      std::string_view rest = result.Err;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        lines += "line " + std::to_string(job.Line) + ": ";
        lines += rest.substr(0, end);
        lines += '\n';
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      }
      WriteError(lines);
    }
    if (result.Skipped) ++skipped_;
    if (result.Status != 0) {
      ++failures_;
      progress_.CountFailure();
      if (failedLines_.size() < MaxListedFailures) failedLines_.push_back(job.Line);
      const std::lock_guard lock(mutex_);
      status_ = std::max(status_, result.Status);
    }
  }
  void WriteError(const std::string& text) {
    progress_.Clear();
    [[maybe_unused]] const int error = WriteAllBytes(STDERR_FILENO, text);
  }

  std::mutex mutex_;
  std::condition_variable work_, room_, output_, drained_, syncWork_;
  TFileBatch* syncing_ = nullptr;  // the files the syncer has, until it is done with them
  const std::uint64_t inFlightLimit_;
  const std::size_t batchJobs_;  // the ready jobs that make a batch go at once
  std::deque<TJob> queue_;
  std::map<std::uint64_t, TFinished> finished_;
  std::uint64_t issued_ = 0;   // jobs handed on, the sequence number of the next
  std::uint64_t written_ = 0;  // jobs written, the sequence number of the next to write
  bool allRead_ = false;
  bool stopped_ = false;
  bool writerEnded_ = false;
  int workers_ = 0;
  int status_ = 0;
  // The writer's own.
  TProgress progress_;
  bool stdoutFailed_ = false;
  std::uint64_t failures_ = 0, skipped_ = 0, cancelled_ = 0;
  std::vector<std::uint64_t> failedLines_;
};

TJobResult RunCaught(TJobWorker& worker, const std::vector<std::string>& words) {
  try {
    return worker.Run(words);
  } catch (const std::exception& error) {
    return {ExitRaised, {}, error.what(), false};
  } catch (...) {
    return {ExitRaised, {}, "an unexpected error occurred", false};
  }
}

using TMakeWorker = std::function<std::unique_ptr<TJobWorker>()>;

// A worker thread: makes its worker and runs the jobs it takes until there are none. A thread
// that cannot make its worker (out of memory) fails the jobs it takes.
void RunWorkerThread(TRunState& state, const TMakeWorker& makeWorker) {
  std::unique_ptr<TJobWorker> worker;
  std::string failure;
  try {
    worker = makeWorker();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  while (std::optional<TJob> job = state.Take())
    state.Finish(*job, worker ? RunCaught(*worker, job->Words)
                              : TJobResult{ExitRaised, {}, failure, false});
  state.WorkerEnded();
}

// Starts the writer and up to threads worker threads. When the system gives no more threads (or
// no memory for one) the run goes on with those it has; raises std::system_error or
// std::bad_alloc when it has not even one worker.
void StartThreads(TRunState& state, unsigned threads, const TMakeWorker& makeWorker,
                  std::thread& writer, std::vector<std::thread>& workers) {
  writer = std::thread([&state] { state.WriteInOrder(); });
  for (unsigned k = 0; k < threads; ++k) {
    state.WorkerStarted();
    try {
      workers.emplace_back([&state, &makeWorker] { RunWorkerThread(state, makeWorker); });
    } catch (const std::exception&) {
      state.WorkerEnded();
      if (workers.empty()) throw;
      break;
    }
  }
}

// Reads the job file to its end, or until the run is stopped, and hands on each job of the
// run's shard in the order of the lines; a line that cannot be split fails in its place.
void HandOutJobs(TLineReader& reader, const TJobRun& run, TRunState& state) {
  std::string line;
  std::vector<std::string> words;
  std::string error;
  bool tooLong = false;
  std::uint64_t lineNumber = 0, jobIndex = 0;
  while (reader.Next(line, tooLong)) {
    ++lineNumber;
    const bool split = !tooLong && SplitJobLine(line, words, error);
    if (split && words.empty()) continue;  // a blank or comment line is no job
    if (jobIndex++ % run.ShardCount != run.ShardIndex) continue;
    const bool handed =
        split ? state.Push({0, lineNumber, std::move(words)})
              : state.PushFailed(lineNumber, ExitUsage,
                                 tooLong ? "a job cannot be longer than " +
                                               std::to_string(MaxLineBytes) + " bytes"
                                         : error);
    if (!handed) break;
  }
}

// The signal thread of a run, from its start until Stop: on a signal the run stops, the jobs in
// progress end and are written, and then the process dies of it. The signals are blocked before
// any thread of the run starts, and stay so until the watcher is gone.
class TSignalWatcher {
 public:
  explicit TSignalWatcher(TRunState& state)
      : signalDescriptor_(signals_.OpenDescriptor()),
        stopDescriptor_(eventfd(0, EFD_CLOEXEC)),
        thread_([this, &state] { Watch(state); }) {}
  TSignalWatcher(const TSignalWatcher&) = delete;
  TSignalWatcher& operator=(const TSignalWatcher&) = delete;
  ~TSignalWatcher() {
    Stop();
    for (const int descriptor : {signalDescriptor_, stopDescriptor_})
      if (descriptor >= 0) close(descriptor);
  }

  // Ends the watching at once; a signal that comes later waits for the watcher's end.
  void Stop() {
    finished_ = true;
    if (stopDescriptor_ >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(stopDescriptor_, &one, sizeof one);
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Watch(TRunState& state) {
    const int signal = WaitForSignal();
    if (signal == 0) return;
    state.Stop();
    state.WaitUntilWritten();
    TStopSignals::DieOf(signal);
  }

  // The signal that came, or 0 once the watching is stopped. Woken by Stop at once, so that the
  // run's end never waits for a look at the clock; without the descriptors it looks every
  // ProgressInterval.
  int WaitForSignal() {
    if (signalDescriptor_ >= 0 && stopDescriptor_ >= 0) {
      std::array<pollfd, 2> ready = {
          {{signalDescriptor_, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}}};
      for (;;) {
        if (poll(ready.data(), ready.size(), -1) < 0) {
          if (errno == EINTR) continue;
          break;
        }
        if ((ready[1].revents & POLLIN) != 0) return 0;
        signalfd_siginfo info{};
        if ((ready[0].revents & POLLIN) != 0 &&
            read(signalDescriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
          return static_cast<int>(info.ssi_signo);
      }
    }
    while (!finished_)
      if (const int signal = signals_.Wait(ProgressInterval); signal != 0) return signal;
    return 0;
  }

  const TStopSignals signals_;
  const int signalDescriptor_;
  const int stopDescriptor_;
  std::atomic<bool> finished_ = false;
  std::thread thread_;
};

// Tells a failure of the run itself on standard error, after the program's name.
void TellRunFailure(const std::string& text) {
  [[maybe_unused]] const int error = WriteAllBytes(STDERR_FILENO, ProgramPrefix + text + "\n");
}

}  // namespace

unsigned DefaultJobThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

int RunJobs(const TJobRun& run, const TMakeWorker& makeWorker) {
  TLineReader reader;
  if (!reader.Open(run.Source)) {
    const int error = errno;
    TellRunFailure("cannot read the job file " + run.Source + ": " + std::strerror(error));
    return ExitUsage;
  }
  const bool progressShown = run.Progress == TJobProgress::Always ||
                             (run.Progress == TJobProgress::OnTerminal && isatty(STDERR_FILENO));
  TRunState state(run, progressShown);
  TSignalWatcher watcher(state);
  std::thread writer;
  std::vector<std::thread> workers;
  try {
    StartThreads(state, run.Threads, makeWorker, writer, workers);
  } catch (const std::exception& failure) {
    state.EndOfJobs();
    if (writer.joinable()) writer.join();
    watcher.Stop();
    TellRunFailure(std::string("cannot start a thread: ") + failure.what());
    return ExitRaised;
  }
  HandOutJobs(reader, run, state);
  state.EndOfJobs();
  for (std::thread& worker : workers) worker.join();
  writer.join();
  watcher.Stop();
  if (reader.Failed() != 0) {
    TellRunFailure("cannot read the job file " + run.Source +
                   " to its end: " + std::strerror(reader.Failed()));
    state.RaiseStatus(ExitRaised);
  }
  return state.Report();
}

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}
