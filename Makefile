# Thin wrapper: installs what is missing, configures once, builds incrementally.
BUILD ?= build
PREFIX ?= /usr/local
CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ifdef CI
CMAKE_FLAGS += -DKALVO_WERROR=ON
endif

.PHONY: all deps configure build test bench run install package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2

bench: configure
	@cmake --build $(BUILD) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

# `make install PREFIX=$HOME/.local` installs for one user; DESTDIR stages the files elsewhere.
install: configure
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX="$(PREFIX)" >/dev/null
	@cmake --build $(BUILD) --target kalvo kalvo-check
	cmake --install $(BUILD)

package: configure
	@cmake --build $(BUILD) --target kalvo kalvo-check
	cd $(BUILD) && cpack -G DEB

run: build
	$(BUILD)/src/app/kalvo $(FILE)

clean:
	rm -rf $(BUILD)
