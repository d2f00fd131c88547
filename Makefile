# Set-up, build, play and test on Debian 12. Every target first installs the Debian
# packages the build needs and lacks (nothing when all are there).

PACKAGES := g++ cmake make pkg-config libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev \
            libsdl2-dev xvfb xauth
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
JOBS := $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: all deps build run test clean install

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:$$missing"; \
	  $(SUDO) apt-get update -q && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	@echo "No window yet: recording the demo on virtual time into out/ instead."
	./build/kelmori --record out

test: build
	ctest --preset default -j $(JOBS)

install: build
	cmake --install build --prefix "$(PREFIX)"

clean:
	rm -rf build build-sanitize
