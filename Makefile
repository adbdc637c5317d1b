# Thin wrapper: installs what is missing, configures once, builds incrementally.
BUILD ?= build
PREFIX ?= /usr/local
# The same project built with AddressSanitizer and UndefinedBehaviorSanitizer (g++), and the
# libFuzzer targets (clang).
BUILD_SAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifdef CI
CMAKE_FLAGS += -DKALVO_WERROR=ON
endif
# -O1 builds much faster than -O2 and still finds what the sanitizers look for; asserts stay on.
SAN_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	-DKALVO_SANITIZE=ON -DKALVO_BUILD_BENCH=OFF
FUZZ_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	-DCMAKE_CXX_COMPILER=clang++ -DKALVO_FUZZ=ON -DKALVO_BUILD_BENCH=OFF
# Any sanitizer report fails the test that caused it; leaks that belong to the system libraries
# are listed, with reasons, in the suppression file.
SAN_ENV := ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0

.PHONY: all deps configure build test test-sanitized fuzz bench run install package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2
	@$(MAKE) --no-print-directory test-sanitized

test-sanitized: deps
	@cmake -S . -B $(BUILD_SAN) $(SAN_FLAGS) >/dev/null
	@cmake --build $(BUILD_SAN)
	cd $(BUILD_SAN) && $(SAN_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

fuzz: deps
	@cmake -S . -B $(BUILD_FUZZ) $(FUZZ_FLAGS) >/dev/null
	@cmake --build $(BUILD_FUZZ) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz $(BUILD_FUZZ)

bench: configure
	@cmake --build $(BUILD) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# `make install PREFIX=$HOME/.local` installs for one user; DESTDIR stages the files elsewhere.
install: configure
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) --target kalvo kalvo-check kalvo-diff kalvo_install_files
	cmake --install $(BUILD)

package: configure
	@cmake --build $(BUILD) --target kalvo kalvo-check kalvo-diff kalvo_install_files
	cd $(BUILD) && cpack -G DEB

run: build
	$(BUILD)/src/app/kalvo $(FILE)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ)
