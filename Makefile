# Set-up, build and run on a Debian machine. Everything goes into build/.
# CMAKE_ARGS adds options to the configure step, e.g. CMAKE_ARGS=-DQOR_WERROR=ON.
BUILD   ?= build
JOBS    ?= $(shell nproc)
# What building, running and testing need; the fuzz and package targets add their own.
PACKAGES := cmake make g++ pkg-config qt6-base-dev qt6-qpa-plugins qt6-translations-l10n \
            libgl-dev fonts-wine fonts-dejavu-core libsigrok-dev libasound2-dev libbenchmark-dev \
            xvfb xdotool desktop-file-utils poppler-utils
FUZZ_PACKAGES := clang libclang-rt-14-dev
PACKAGE_PACKAGES := dpkg-dev lintian appstream
HW_PACKAGES := qemu-system-x86 busybox-static cpio

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build run test test-hw test-asan fuzz soak package pictures bench clean

all: build

# Installs only what is missing; does nothing when everything is there.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds the program alone (the tests are built by make test), then starts it from the
# repository root, where img/ lies.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target test-qor-cnc
	cd $(CURDIR) && ./$(BUILD)/test-qor-cnc

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The port layer and the whole program on Debian's own kernel under QEMU, with an emulated
# parallel port (about a minute; the kernel is downloaded into build/hw once).
test-hw: PACKAGES += $(HW_PACKAGES)
test-hw: build
	tests/hw/run.sh $(BUILD)

# Every test again, built with AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer.
# Suppressed leaks (tests/lsan.supp) are not counted on standard error, which tests compare.
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQOR_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer on the port-address parse, the picture loader and the session reader,
# FUZZ_SECONDS each. New inputs go to build-fuzz/corpus; fuzz/corpus holds the seeds.
FUZZ_SECONDS ?= 60
fuzz: PACKAGES += $(FUZZ_PACKAGES)
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQOR_FUZZ=ON -DBUILD_TESTING=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS) --target fuzz_address fuzz_bitmap fuzz_session
	mkdir -p build-fuzz/corpus/address build-fuzz/corpus/bitmap build-fuzz/corpus/session
	./build-fuzz/fuzz/fuzz_address -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/address fuzz/corpus/address
	QT_QPA_PLATFORM=offscreen ./build-fuzz/fuzz/fuzz_bitmap -max_total_time=$(FUZZ_SECONDS) \
	  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/ \
	  build-fuzz/corpus/bitmap fuzz/corpus/bitmap
	./build-fuzz/fuzz/fuzz_session -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	  -artifact_prefix=build-fuzz/ build-fuzz/corpus/session fuzz/corpus/session

# An hour of random clicks and keys on the real window under a private X server.
SOAK_SECONDS ?= 3600
soak: build
	tests/soak.sh $(BUILD)/tests/soak $(SOAK_SECONDS) 300

# A Debian package for /usr, built apart (build-package/) and copied next to the build.
package: PACKAGES += $(PACKAGE_PACKAGES)
package: deps
	cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
	cmake --build build-package -j $(JOBS)
	cd build-package && cpack
	mkdir -p $(BUILD) && cp build-package/test-qor-cnc_*.deb $(BUILD)/
	tests/package_test.sh $(BUILD)/test-qor-cnc_*.deb

# Timer accuracy and the program's costs, as one table (takes about a minute).
bench: build
	cd $(CURDIR) && ./$(BUILD)/bench/qor-bench

# Redraws img/sh0.bmp .. img/sh15.bmp and the contact sheet from the board model.
pictures: build
	./$(BUILD)/tools/draw-pictures img --sheet docs/steps.png

clean:
	rm -rf $(BUILD) build-asan build-fuzz
