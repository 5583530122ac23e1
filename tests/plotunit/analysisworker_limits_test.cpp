// The window's analysis worker within the limits of an address space: formulas whose values lie
// astronomically far apart in magnitude are analysed on its thread under 1 GB, as ulimit -v
// 1000000 gives it, and come back with uncertain regions rather than ending the program.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <future>
#include <optional>
#include <string>

#include "analysisworker.h"

namespace {

TEST(AnalysisWorkerLimits, FarApartMagnitudesEndUncertainUnderOneGigabyte) {
  const rlimit space{1000000L * 1024, 1000000L * 1024};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &space), 0);
  const struct {
    const char* formula;
    double xmin, xmax;
  } cases[] = {{"Exp(1/Kub(Kub(x)))", 0.01, 1}, {"Exp(x)", -1e20, -1}, {"Exp(x)", -1e10, -1}};
  // Results are run where they are posted, on the worker's own thread.
  TAnalysisWorker worker([](std::function<void()> deliver) { deliver(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    std::promise<std::optional<TAnalysis>> answer;
    worker.Request(1, c.formula, c.xmin, c.xmax,
                   [&](std::uint64_t, const std::optional<TAnalysis>& analysis) {
                     answer.set_value(analysis);
                   });
    const std::optional<TAnalysis> analysis = answer.get_future().get();
    ASSERT_TRUE(analysis.has_value());
    EXPECT_FALSE(analysis->Uncertain.empty());
  }
}

}  // namespace
