# Each target names one step; the work is in CMake and the scripts.
BUILD ?= build
ASAN  ?= build-asan
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all test asan valgrind demo bench faults fuzz install uninstall clean

all:
	cmake -S . -B $(BUILD) -DKVX_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) asan

asan:
	CXX=clang++ cmake -S . -B $(ASAN) -DKVX_SANITIZE=ON -DKVX_WERROR=ON >/dev/null
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

valgrind: all
	for t in $(BUILD)/unit_*; do [ -f "$$t" ] && [ -x "$$t" ] || continue; \
	  valgrind --error-exitcode=1 --leak-check=full -q --suppressions=tests/valgrind.supp $$t || exit 1; done

demo: all
	sh tools/demo.sh $(BUILD)/karvelox $(BUILD)/board

bench: all
	$(BUILD)/kvx_bench $(BUILD)/karvelox

install: all
	install -d "$(DESTDIR)$(PREFIX)/bin" "$(DESTDIR)$(PREFIX)/share/man/man1"
	install -m 755 "$(BUILD)/karvelox" "$(DESTDIR)$(PREFIX)/bin/karvelox"
	install -m 644 man/karvelox.1 "$(DESTDIR)$(PREFIX)/share/man/man1/karvelox.1"

uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/karvelox" "$(DESTDIR)$(PREFIX)/share/man/man1/karvelox.1"

clean:
	rm -rf $(BUILD) $(ASAN)
