# Each target names one step; the work is in CMake and the scripts.
BUILD ?= build
ASAN  ?= build-asan
FUZZ  ?= build-fuzz
WIN   ?= build-win
FUZZERS = textnumber decodekey updatepass menumode
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DIST  ?= $(BUILD)
COMPLETIONS = share/bash-completion/completions

.PHONY: all test asan windows test-windows valgrind demo bench faults fuzz install uninstall \
        dist deb clean

all:
	cmake -S . -B $(BUILD) -DKVX_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) asan
	$(MAKE) test-windows

asan:
	CXX=clang++ cmake -S . -B $(ASAN) -DKVX_SANITIZE=ON -DKVX_WERROR=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# The Windows program, cross-built with mingw-w64 into $(WIN)/karvelox.exe.
windows:
	@command -v x86_64-w64-mingw32-g++-posix >/dev/null || \
	  { echo "windows: x86_64-w64-mingw32-g++-posix is not installed" >&2; exit 1; }
	cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=tools/mingw-toolchain.cmake -DKVX_WERROR=ON >/dev/null
	cmake --build $(WIN) -j $(JOBS)

# Its unit and end-to-end tests under wine; skipped, saying so, where the
# cross compiler or wine is missing.
test-windows:
	@if sh tools/windows-tools.sh check; then \
	  $(MAKE) all windows && sh tests/windows/run.sh $(BUILD) $(WIN); \
	else \
	  echo "test-windows: skipped: needs x86_64-w64-mingw32-g++-posix and wine64 (.ci/run installs them)"; \
	fi

valgrind: all
	for t in $(BUILD)/unit_*; do \
	  [ -f "$$t" ] && [ -x "$$t" ] || continue; \
	  valgrind --error-exitcode=1 --leak-check=full -q --suppressions=tests/valgrind.supp $$t || exit 1; done

# Every system call of a pass killed and failed in turn (the tests run a
# sample of them).
faults: all
	sh tests/e2e/crash_test.sh $(BUILD)/karvelox $(BUILD)/board all
	sh tests/e2e/inject_test.sh $(BUILD)/karvelox $(BUILD)/board all

# Each fuzz target for 60 s from its committed corpus; what it finds goes
# to $(FUZZ)/corpus and crashes to $(FUZZ)/<target>-crash-*.
fuzz:
	CXX=clang++ cmake -S . -B $(FUZZ) -DKVX_SANITIZE=ON -DKVX_FUZZ=ON -DKVX_WERROR=ON >/dev/null
	cmake --build $(FUZZ) -j $(JOBS) --target $(FUZZERS:%=fuzz_%)
	for f in $(FUZZERS); do mkdir -p $(FUZZ)/corpus/$$f && \
	  ASAN_OPTIONS=detect_leaks=0 $(FUZZ)/fuzz_$$f -max_total_time=60 -timeout=10 \
	    -artifact_prefix=$(FUZZ)/$$f- $(FUZZ)/corpus/$$f fuzz/corpus/$$f || exit 1; done

demo: all
	sh tools/demo.sh $(BUILD)/karvelox $(BUILD)/board

bench: all
	$(BUILD)/kvx_bench $(BUILD)/karvelox

install: all
	install -d "$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/man/man1" \
	  "$(DESTDIR)$(PREFIX)/$(COMPLETIONS)"
	install -m 755 "$(BUILD)/karvelox" "$(DESTDIR)$(PREFIX)/bin/karvelox"
	install -m 644 man/karvelox.1 "$(DESTDIR)$(PREFIX)/share/man/man1/karvelox.1"
	install -m 644 completion/karvelox.bash "$(DESTDIR)$(PREFIX)/$(COMPLETIONS)/karvelox"

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/karvelox" "$(DESTDIR)$(PREFIX)/share/man/man1/karvelox.1" \
	  "$(DESTDIR)$(PREFIX)/$(COMPLETIONS)/karvelox"

# The release archives and the Debian package, in $(DIST); the Windows zip
# only when $(WIN)/karvelox.exe has been built.
# With the cross compiler present, the Windows program is built for the zip.
MINGW_CXX := $(shell command -v x86_64-w64-mingw32-g++-posix 2>/dev/null)
dist: all $(if $(MINGW_CXX),windows)
	sh tools/dist.sh "$(BUILD)/karvelox" "$(WIN)/karvelox.exe" "$(DIST)"

deb: all
	sh tools/deb.sh "$(BUILD)/karvelox" "$(DIST)"

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(WIN)
