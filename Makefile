# Two entry points for a fresh Debian 12 machine: `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps configure build run test test-asan bench install clean screenshot fuzz

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what the program needs: the tests and benchmarks wait for `make test`.
run: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target tavelin_application
	$(BUILD_DIR)/Tavelin/bin/tavelin

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The suite again under the address, undefined-behaviour and leak sanitizers.
# intercept_tls_get_addr=0: the sanitizer finds the thread-local block of a
# library loaded at run time (libjpeg's, with an image plugin) by reading a
# header an older C library put before it; this C library puts none there,
# and where the block happens to start 16 bytes into a page it reads an
# address and size that are none, and the leak check dies ("Tracer caught
# signal 11" on "DTLS ... at 0x187a"). Such blocks are found anyway as heap
# memory the thread's block list points to; leak checking stays on.
ASAN_DIR ?= build-asan
ASAN_TEST_OPTIONS = detect_leaks=1:intercept_tls_get_addr=0
test-asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Asan >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && ASAN_OPTIONS=$(ASAN_TEST_OPTIONS) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	@bash bench/run $(BUILD_DIR)

install: build
	@cmake --install $(BUILD_DIR) --prefix $(PREFIX)

screenshot: build
	@bash scripts/screenshot.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)

# libFuzzer harnesses, built with clang in their own folder (fuzz/README.md);
# not part of `make test`. FUZZ_SECONDS per harness (20).
fuzz: deps
	@bash fuzz/run.sh
