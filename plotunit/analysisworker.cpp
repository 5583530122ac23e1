/*
 * Hands requests to one thread through a single slot guarded by mutex_. Serve empties the slot,
 * analyses with the mutex free, then locks again to decide whether to post. The cancel flag only
 * shortens the work; the generation number decides what is delivered.
 */
#include "analysisworker.h"

#include <exception>
#include <utility>

TAnalysisWorker::TAnalysisWorker(TPost post, TAnalyse analyse)
    : post_(std::move(post)), analyse_(std::move(analyse)), thread_([this] { Serve(); }) {}

TAnalysisWorker::~TAnalysisWorker() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    pending_.reset();
    ++generation_;
    cancel_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void TAnalysisWorker::Request(std::uint64_t id, std::string formula, double xmin, double xmax,
                              TDone done) {
  {
    const std::lock_guard lock(mutex_);
    pending_ = TRequest{id, std::move(formula), xmin, xmax, std::move(done)};
    ++generation_;
    cancel_ = true;
  }
  wake_.notify_one();
}

void TAnalysisWorker::Cancel() {
  const std::lock_guard lock(mutex_);
  pending_.reset();
  ++generation_;
  cancel_ = true;
}

void TAnalysisWorker::Serve() {
  for (;;) {
    TRequest request;
    std::uint64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || pending_; });
      if (stopping_) break;
      request = std::move(*pending_);
      pending_.reset();
      generation = generation_;
      // Cleared under the lock that takes the request, so a later Request or Cancel cannot have
      // its flag wiped.
      cancel_ = false;
    }
    std::string refusal;
    std::optional<TAnalysis> analysis;
    try {
      analysis = analyse_(request.Formula, request.XMin, request.XMax, refusal, &cancel_);
    } catch (const std::exception&) {
      analysis.reset();  // an analysis that fails shows no marks, as a refused one
    }
    const std::lock_guard lock(mutex_);
    // Taken at generation 1, a result is dropped if a Request or Cancel has made it 2, even when
    // analyse_ finished normally.
    if (stopping_ || generation != generation_) continue;  // a newer view asked meanwhile
    // post_ runs with mutex_ held, so it must queue the call: a done run in place that called
    // Request would lock mutex_ twice.
    post_([done = std::move(request.Done), id = request.Id, result = std::move(analysis)] {
      done(id, result);
    });
  }
  // Arb's caches of this thread go with it.
  ReleaseAnalysisThreadMemory();
}
