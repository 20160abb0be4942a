# The two commands a new user needs: `make run` and `make test`. Both install what they need.
JOBS ?= 2
BUILD ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
WINDOWS_BUILD ?= build-windows

.PHONY: all deps build test test-asan windows test-windows test-windows-window run package bench fuzz format clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BUILD_UI=ON -DTW_SANITIZE=OFF -DTW_BUILD_FUZZ=OFF
	cmake --build $(BUILD) -j $(JOBS)

# Unit, integration and window tests, then the engine tests again under ASan + UBSan, then the
# Windows programs under Wine: the engine tests and the command-line tool, then the window. The
# Windows build runs in the background from the start at the lowest priority (scripts/test-all.sh).
test:
	@scripts/install-deps.sh windows
	MAKE="$(MAKE)" BUILD=$(BUILD) WINDOWS_BUILD=$(WINDOWS_BUILD) JOBS=$(JOBS) scripts/test-all.sh

# The code under test at -O1, which the sanitizers recommend: the longest sanitized tests then run
# two to three times as fast as at -O0, for a slightly longer build.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DTW_SANITIZE=ON \
	    -DTW_BUILD_UI=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L engine

# The engine, the command-line tool, the window ticketwatch.exe, the engine tests and the download
# ticketwatch-windows-x64.zip for 64-bit Windows (MinGW-w64). A Release build: the download carries
# no debug information anyway, and the build is much quicker without it.
windows:
	@scripts/install-deps.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_UI=OFF -DTW_SANITIZE=OFF -DTW_BUILD_FUZZ=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows engine tests under Wine in both code pages, and the Windows command-line tool against
# the Linux one on the example site (files and nginx).
test-windows: windows build
	scripts/test-windows.sh $(WINDOWS_BUILD) $(BUILD)

# ticketwatch.exe as a real window under Wine on a virtual X server (Xvfb, openbox, trayer), driven
# with xdotool; screenshots in $(WINDOWS_BUILD)/screenshots/.
test-windows-window: windows
	scripts/test-windows-window.sh $(WINDOWS_BUILD)

run: build
	scripts/demo.sh $(BUILD)

# The Debian package, in $(BUILD)/ticketwatch_<version>_<arch>.deb.
package: build
	cmake --build $(BUILD) --target package

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_BENCH=ON -DTW_BUILD_UI=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	scripts/bench.sh $(BENCH_BUILD)

fuzz:
	@scripts/install-deps.sh fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BUILD_FUZZ=ON -DTW_BUILD_UI=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	find src tests bench fuzz -name '*.cpp' -o -name '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)
