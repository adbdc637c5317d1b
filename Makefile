# Thin wrapper: installs what is missing, configures once, builds incrementally.
BUILD ?= build
# The libFuzzer targets, built with clang.
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifdef CI
CMAKE_FLAGS += -DKALVO_WERROR=ON
endif
FUZZ_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	-DCMAKE_CXX_COMPILER=clang++ -DKALVO_FUZZ=ON -DKALVO_BUILD_BENCH=OFF
.PHONY: all deps configure build test fuzz bench run clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

fuzz: deps
	@cmake -S . -B $(BUILD_FUZZ) $(FUZZ_FLAGS) >/dev/null
	@cmake --build $(BUILD_FUZZ) --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz $(BUILD_FUZZ)

bench: configure
	@cmake --build $(BUILD) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

run: build
	$(BUILD)/src/app/kalvo $(FILE)

clean:
	rm -rf $(BUILD) $(BUILD_FUZZ)
