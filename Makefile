# Thin wrapper around CMake. `make run` builds the program and starts it on
# the user's copy of the demo project (scripts/run-demo), `make test` builds
# and runs the whole suite (GCC) and, side by side with it, the suite under
# ASan/UBSan (clang), `make demo` writes the committed demo project files
# (app/demo) again from the code that builds them.
JOBS ?= $(shell nproc)
# Compile jobs of one tree; `make test` gives each of its two trees half.
BUILD_JOBS ?= $(JOBS)
CMAKE_FLAGS ?=
# A new build folder is generated for Ninja when it is installed: it starts
# the files of a target while the targets it links are still being built.
# An existing folder keeps the generator it was made with.
NINJA := $(shell command -v ninja 2>/dev/null)
generator = $(if $(NINJA),$(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja))
# The sanitizer build is compiled with clang, the plain build with GCC, so
# that every source is compiled by both compilers. An existing folder keeps
# the compiler it was made with.
with_clang = $(if $(wildcard $(1)/CMakeCache.txt),,-DCMAKE_CXX_COMPILER=clang++)

.PHONY: all deps build build-asan run demo test test-plain test-asan test-tsan bench clean

all: build

deps:
	./scripts/install-deps

build: deps
	cmake -S . -B build $(call generator,build) $(CMAKE_FLAGS)
	cmake --build build -j $(BUILD_JOBS)

run: build
	./scripts/run-demo build

demo: build
	QIR_WRITE_DEMO=1 QT_QPA_PLATFORM=offscreen build/tests/e2e/test_e2e --gtest_filter='demo_fixture.*'
	cmake --build build -j $(JOBS)

test-plain: build
	cd build && ctest --output-on-failure -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan $(call generator,build-asan) $(call with_clang,build-asan) -DCMAKE_BUILD_TYPE=Debug -DQIR_SANITIZE=ON -DQIR_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-asan -j $(BUILD_JOBS)

test-asan: build-asan
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# The two trees are built side by side and each suite starts as soon as its
# own tree is built, so that the cores the last steps of one leave idle (the
# first precompiled headers, the last links, the longest tests) work on the
# other. Each part's output is printed whole when that part ends. A failure in
# either part fails the command; the other part still runs to its end. Each
# tree compiles with half the jobs: twice as many compilers as cores slowed
# the whole build down.
test:
	@$(MAKE) --no-print-directory -j2 --keep-going --output-sync=target \
		BUILD_JOBS=$(shell echo $$(( ($(JOBS) + 1) / 2 ))) test-plain test-asan

test-tsan: deps
	cmake -S . -B build-tsan $(call generator,build-tsan) -DCMAKE_BUILD_TYPE=Debug -DQIR_TSAN=ON -DQIR_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -L tsan

bench: build
	@for b in build/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build build-asan build-tsan
