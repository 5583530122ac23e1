# make run   - install what is missing, build, open the window
# make check - install what is missing, build, run the plain build's tests: the quick loop while
#              working (no sanitizer build, no fuzzers)
# make test  - install what is missing, build, run every test (plain and sanitizer builds), then
#              each fuzzer for a few seconds; the whole gate, as CI runs it
# make bench - build in Release and run the benchmarks (make build and make test only build them)
# make fuzz  - build the fuzzers with clang and run each for FUZZ_SECONDS, all at once
# make build-release - build everything in Release, tests and benchmarks too, and run nothing
# make package - build, then the Debian package build/curvana_VERSION_ARCH.deb
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_CXX ?= clang++-14
FUZZ_SECONDS ?= 600
# How long make test runs each fuzzer from its seeds.
FUZZ_TEST_SECONDS ?= 5
# Whether FUZZ_CXX is installed with the libFuzzer runtime.
HAVE_FUZZER = command -v $(FUZZ_CXX) >/dev/null 2>&1 && \
  [ -e "$$($(FUZZ_CXX) -print-resource-dir)/lib/linux/libclang_rt.fuzzer-x86_64.a" ]

.PHONY: all deps build run check test test-plain test-asan test-fuzz build-fuzz fuzz build-release \
  bench package clean

all: build

deps:
	@scripts/install-deps

# The benchmarks are built here too, so a change that breaks one fails make test; only make
# bench runs them.
build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCURVANA_BENCH=ON $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start Curvana from a desktop session, or run it under Xvfb with 'xvfb-run build/bin/curvana'." >&2; \
	  exit 1; \
	fi
	build/bin/curvana

check: test-plain

test: test-plain test-asan test-fuzz

test-plain: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# LeakSanitizer stays off: the window under X (the whole-program test) leaves a libdbus
# allocation of Qt's xcb platform unfreed at exit, which it reports as a leak and aborts on.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCURVANA_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

build-fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCURVANA_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

test-fuzz: deps
	@if $(HAVE_FUZZER); then \
	  $(MAKE) --no-print-directory build-fuzz && tests/fuzz/run-fuzzers build-fuzz $(FUZZ_TEST_SECONDS); \
	else \
	  echo "make test: fuzzing skipped: $(FUZZ_CXX) with the libFuzzer runtime is not installed (scripts/install-deps installs clang-14 and libclang-rt-14-dev)"; \
	fi

fuzz: build-fuzz
	tests/fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS) --keep

# GCC inlines deeper at -O3 than the plain build's -O2, and warns of what it then sees (such as
# -Wrestrict through std::string), so CI builds this too.
build-release: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCURVANA_BENCH=ON -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)

bench: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DCURVANA_BENCH=ON -DBUILD_TESTING=OFF $(CMAKE_FLAGS)
	cmake --build build-release -j $(JOBS)
	@for b in build-release/bench/*/bench_*; do [ -x "$$b" ] && "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true || exit 1; done
	@scripts/bench-processes build-release

package: build
	cmake --build build --target package

clean:
	rm -rf build build-asan build-release build-fuzz
