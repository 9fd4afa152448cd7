# The two commands of the README, and the runs CI adds.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CMAKE_FLAGS ?=

# ccache (CMakeLists.txt uses it when installed) keeps its cache outside the clone. Paths
# below this folder are hashed relative to it and the working folder not at all, so a
# fresh clone elsewhere reuses what an earlier one compiled; the precompiled headers are
# hashed by their content.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: deps configure build build-asan build-tsan demo tools test test-asan test-tsan bench format format-check clean

deps:
	@scripts/install-deps test

# The build folder's settings, shared by demo, tools and test. A folder that demo or tools
# set up first leaves out what their packages cannot build; configure turns all of it
# on again, and asks again for the linker that the full set of packages brings.
# Line tables are the debug information kept: the full set was a third of compiling the
# library with optimisation (configure a Debug folder of your own to step through code).
# The library compiles in batches of a layer's files: parsing the same headers for each
# file was most of the work.
RELEASE_FLAGS = -O2 -g1 -DNDEBUG
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEMFA_WERROR=ON -DZEMFA_UNITY_BUILD=ON \
	"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(RELEASE_FLAGS)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(RELEASE_FLAGS)"
NEW_FOLDER = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DZEMFA_TESTS=OFF -DZEMFA_BENCH=OFF)

configure: deps
	@$(CONFIGURE) -DZEMFA_TESTS=ON -DZEMFA_BENCH=ON -DZEMFA_TOOLS=ON -UZEMFA_HAVE_LLD $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

# The sanitizer builds compile the library without optimisation, in batches of files
# with a precompiled header; the plain build in batches without one (g++ 12 reports
# false overflows in precompiled standard headers at -O2). They compile with clang,
# whose sanitizers are the reference ones and which compiles the test programs in half
# the time g++ takes; the plain build keeps g++, the library's own compiler.
# The library compiles with light optimisation, as the sanitizers' authors advise: an
# unoptimised instrumented build runs the tests at half the speed, and its frames are
# too large for the deep recursion that a parse of long input may take.
SANITIZER_COMPILERS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	"-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja $(SANITIZER_COMPILERS) -DCMAKE_BUILD_TYPE=Debug -DZEMFA_WERROR=ON -DZEMFA_SANITIZE=ON -DZEMFA_TESTS=ON -DZEMFA_TOOLS=ON -DZEMFA_BENCH=OFF -DZEMFA_PCH=ON -DZEMFA_UNITY_BUILD=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD)

build-tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja $(SANITIZER_COMPILERS) -DCMAKE_BUILD_TYPE=Debug -DZEMFA_WERROR=ON -DZEMFA_TSAN=ON -DZEMFA_TESTS=ON -DZEMFA_TOOLS=ON -DZEMFA_BENCH=OFF -DZEMFA_PCH=ON -DZEMFA_UNITY_BUILD=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD)

# The library's layers and the two first programs only: the client API and the datasets.
# The tools build with "make tools", the tests and benchmarks with "make test"; each
# installs only the packages it needs.
demo:
	@scripts/install-deps demo
	@$(CONFIGURE) $(NEW_FOLDER) $(if $(NEW_FOLDER),-DZEMFA_TOOLS=OFF) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) --target quickstart datasets
	@$(BUILD)/examples/quickstart
	@$(BUILD)/examples/datasets

# The three tools and the layers they run on, into $(BUILD)/tools.
tools:
	@scripts/install-deps tools
	@$(CONFIGURE) $(NEW_FOLDER) -DZEMFA_TOOLS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) --target zemfa_tools

test: build
	@scripts/run-tests $(BUILD)

test-asan: build-asan
	@scripts/run-tests $(ASAN_BUILD)

test-tsan: build-tsan
	@scripts/run-tests $(TSAN_BUILD)

bench: build
	@set -e; for b in $(BUILD)/bench/*Bench; do echo "== $$b"; $$b; done

# The C and C++ files of the tree, formatted with .clang-format.
FORMAT_FILES = find src tests bench examples tools -name '*.h' -o -name '*.c' -o -name '*.cpp'

format: deps
	@$(FORMAT_FILES) | xargs clang-format -i

format-check: deps
	@$(FORMAT_FILES) | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
