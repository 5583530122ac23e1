// The analysis of the view for the points of interest, run off the window's thread so that no
// plot update waits for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "analysis.h"
#include "analysisdoor.h"

// Runs analyses on a thread of its own, one at a time, only the newest: a request replaces one
// not yet started, and one started before a newer request (or Cancel) is told to stop through
// its cancel flag and its result dropped unseen. A result is handed to post, which is to run it
// on the requester's thread.
class TAnalysisWorker {
 public:
  // The analysis, which is to end soon once *cancel is true (what it returns then is dropped).
  using TAnalyse = std::function<std::optional<TAnalysis>(const std::string& formula, double xmin,
                                                          double xmax, std::string& refusal,
                                                          const std::atomic<bool>* cancel)>;
  using TPost = std::function<void(std::function<void()>)>;
  // The result of request id: the analysis, or nothing when it was refused.
  using TDone = std::function<void(std::uint64_t id, const std::optional<TAnalysis>& analysis)>;

  explicit TAnalysisWorker(TPost post, TAnalyse analyse = AnalyseFormula);
  // Drops what is pending, stops the analysis under way and waits for it to end.
  ~TAnalysisWorker();
  TAnalysisWorker(const TAnalysisWorker&) = delete;
  TAnalysisWorker& operator=(const TAnalysisWorker&) = delete;

  // Asks for the analysis of formula over [xmin, xmax]; never waits.
  void Request(std::uint64_t id, std::string formula, double xmin, double xmax, TDone done);
  // Drops the request not yet started and stops the one under way; never waits.
  void Cancel();

 private:
  struct TRequest {
    std::uint64_t Id = 0;
    std::string Formula;
    double XMin = 0, XMax = 0;
    TDone Done;
  };
  void Serve();

  const TPost post_;
  const TAnalyse analyse_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<TRequest> pending_;
  std::uint64_t generation_ = 0;  // counts requests and cancels: a result of an older one is stale
  std::atomic<bool> cancel_ = false;  // set with a new generation, cleared as a request starts
  bool stopping_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};
