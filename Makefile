# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up, build, run and test. Every target first installs the Debian packages still missing:
# `run` those that building the program needs, the others every one the developers' tasks need.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= load_normalisation line_operations page_assembly jpeg_image text_view_walk

.PHONY: all deps build run test test-release test-sanitize test-wide test-stress check-format bench package autopkgtest install uninstall fuzz clean

all: build

# Every package the developers' tasks need (tools/install-deps.sh all).
deps:
	@tools/install-deps.sh

# The program, its tests and its benchmarks.
build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTESSARIN_WERROR=ON \
		-DTESSARIN_TESTS=ON -DTESSARIN_BENCHMARKS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only what building the program needs (the Build-Depends of debian/control), and only the
# program; a build folder made by `make build` keeps its tests.
run:
	@tools/install-deps.sh build
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DTESSARIN_WERROR=ON -DTESSARIN_TESTS=OFF -DTESSARIN_BENCHMARKS=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tessarin
	$(BUILD_DIR)/app/tessarin

# The formatting check and both halves, each run whatever became of the one before; a summary
# of all three at the end, and a non-zero status when any failed.
test: deps
	@tools/test-all.sh "$(MAKE)"

# Every tracked C++ source formatted as .clang-format says.
check-format: deps
	tools/check-format.sh

test-release: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The fault table over every file system image the machine can mount (CTest label `wide`),
# alone; `make test` runs it too.
test-wide: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -L wide

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_OPTIONS := -DCMAKE_BUILD_TYPE=Debug -DTESSARIN_SANITIZE=ON -DTESSARIN_BENCHMARKS=OFF \
	-DTESSARIN_WERROR=ON
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) $(SANITIZE_OPTIONS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

# Every test that starts the program, a session bus, an X server or the screen reader's event
# recorder, repeated in both builds while stress-ng keeps twice as many CPU workers busy as
# there are cores, as on a shared machine; not part of `make test`. stress-ng is stopped
# however the run ends.
STRESS_WORKERS ?= $(shell echo $$((2 * $$(nproc))))
STRESS_REPEAT ?= 5
STRESS_TESTS := ^(about_box_tests|bad_input_tests|document_commands_tests|error_display_tests|main_window_tests|alt_keys_tests|accessibility_tests|large_body_commands_tests|modal_wait_tests|qt_translation_.*|StartUp\..*|JournalRecovery\..*|x_session_test|screen_reader_test)$$

test-stress: build
	cmake -S . -B $(SANITIZE_DIR) $(SANITIZE_OPTIONS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@stress-ng --cpu $(STRESS_WORKERS) --quiet & stress=$$!; \
	trap 'kill $$stress; wait $$stress' EXIT; trap 'exit 130' INT TERM; \
	failed=""; \
	for dir in $(BUILD_DIR) $(SANITIZE_DIR); do \
		echo "== $$dir: the tests that start the program $(STRESS_REPEAT) times beside stress-ng --cpu $(STRESS_WORKERS)"; \
		(cd $$dir && ctest --repeat until-fail:$(STRESS_REPEAT) -R '$(STRESS_TESTS)' \
			--output-on-failure -j $(JOBS)) || failed="$$failed $$dir"; \
	done; \
	[ -z "$$failed" ] || { echo "test-stress failed in:$$failed"; exit 1; }

bench: build
	$(BUILD_DIR)/bench/page_bench
	$(BUILD_DIR)/bench/gui_bench

# The upstream tarball tessarin_VERSION.orig.tar.xz, made from the tree without debian/, and
# the Debian package of the program alone, built by dpkg-buildpackage from debian/, in build/.
package: deps
	tools/build-package.sh $(BUILD_DIR) $(JOBS)

# The package's own tests (debian/tests) run by autopkgtest's null runner on this system,
# against the package in BUILD_DIR (`make package` makes it where there is none). The runner
# installs the package and what the tests need on this system itself: the place for it is a
# throwaway system or container. Both names are expanded only in the recipe, once `deps` has
# installed dpkg-dev.
PACKAGE = $(BUILD_DIR)/tessarin_$(shell dpkg-parsechangelog -S Version)
DEB = $(PACKAGE)_$(shell dpkg --print-architecture).deb
autopkgtest: deps
	[ -f $(DEB) ] || $(MAKE) package
	tools/build-package.sh --source-only $(BUILD_DIR)
	autopkgtest $(PACKAGE).dsc $(DEB) -- null

# Under PREFIX and DESTDIR; uninstall removes exactly what install put there.
install: build
	DESTDIR="$(DESTDIR)" tools/install.sh $(BUILD_DIR) "$(PREFIX)"

uninstall:
	tools/uninstall.sh $(BUILD_DIR)

# Each fuzz target under libFuzzer with AddressSanitizer and UBSan for FUZZ_SECONDS, starting
# from the seed corpus in fuzz/corpus; what it finds new is kept in $(FUZZ_DIR)/corpus.
fuzz:
	@tools/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTESSARIN_FUZZ=ON -DTESSARIN_SANITIZE=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@for target in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_DIR)/corpus/$$target; \
		echo "== $$target"; \
		log=$(FUZZ_DIR)/$$target.log; \
		QT_QPA_PLATFORM=offscreen LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp \
			$(FUZZ_DIR)/fuzz/$${target}_fuzz -max_total_time=$(FUZZ_SECONDS) \
			-print_final_stats=1 $(FUZZ_DIR)/corpus/$$target fuzz/corpus/$$target >$$log 2>&1; \
		status=$$?; \
		grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units|cov:|ERROR|SUMMARY' $$log | tail -n 4; \
		[ $$status -eq 0 ] || { echo "$$target failed; its log: $$log"; exit 1; }; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
