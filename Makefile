# The two entry points of a fresh machine: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# A semicolon list of component folders to build alone (empty: all).
HY_COMPONENTS ?=

# Lets a fresh clone in another folder reuse what ccache already compiled.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps configure build run test sanitize clean

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) "-DHY_COMPONENTS=$(HY_COMPONENTS)" $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@if [ -x $(BUILD_DIR)/bin/hy-loom ]; then \
	  exec $(BUILD_DIR)/bin/hy-loom; \
	else \
	  echo "hy-loom has no entry point yet: the build finished, nothing to start."; \
	fi

# A test that fails is run once more before the run counts it as failed:
# end-to-end tests drive real processes on a machine that may be busy.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

# Address and undefined-behaviour sanitizer build of everything, tests run.
sanitize:
	$(MAKE) test BUILD_DIR=build-sanitize BUILD_TYPE=Debug CMAKE_FLAGS="-DHY_SANITIZE=address,undefined"

clean:
	rm -rf $(BUILD_DIR) build-sanitize
