# Set-up, build and run on a Debian machine. Everything goes into build/.
BUILD   ?= build
JOBS    ?= $(shell nproc)
PACKAGES := cmake make g++ qt6-base-dev qt6-qpa-plugins libgl-dev fonts-wine fonts-dejavu-core libbenchmark-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build run test pictures bench clean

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
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Started from the repository root, where img/ lies.
run: build
	cd $(CURDIR) && ./$(BUILD)/test-qor-cnc

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Timer accuracy and the program's costs, as one table (takes about a minute).
bench: build
	cd $(CURDIR) && ./$(BUILD)/bench/qor-bench

# Redraws img/sh0.bmp .. img/sh15.bmp and the contact sheet from the board model.
pictures: build
	./$(BUILD)/tools/draw-pictures img --sheet docs/steps.png

clean:
	rm -rf $(BUILD)
