# The commands a newcomer uses; CMake does the building.
#   make play          the game in this terminal
#   make guide         the documentation viewer in this terminal
#   make play-window   the game in a desktop window (guide-window: the viewer)
#   make web           both programs as a static web folder, build-web/web
#   make serve-web     serves that folder on 127.0.0.1 (WEB_PORT, default 8080)
#   make hall          the hall of fame with the pages on 127.0.0.1 (HALL_PORT, default 8081)
#   make test          every test (installs what it needs first)
#   make bench         the benchmarks (bench-hall: the hall's alone)
#   make package       a Debian package

BUILD ?= build
ASAN_BUILD ?= build-asan
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
HALL_PORT ?= 8081
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DVARMIX_WERROR=ON
endif

.PHONY: all deps test-deps bench-deps web-deps build play guide play-window guide-window web serve-web hall test bench bench-hall package clean

all: build

deps:
	@scripts/install-deps

test-deps:
	@scripts/install-deps --test

bench-deps:
	@scripts/install-deps --bench

web-deps:
	@scripts/install-deps --web

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

play: deps build
	@$(BUILD)/launch/varmix

guide: deps build
	@$(BUILD)/varguide

play-window: deps build
	@$(BUILD)/launch/varmix-window

guide-window: deps build
	@$(BUILD)/varguide-window

# Emscripten's tools need Debian's node modules, whichever node runs them.
web: web-deps
	NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} emcmake cmake -S . -B $(WEB_BUILD) \
	  -DCMAKE_BUILD_TYPE=Release -DVARMIX_TESTS=OFF
	NODE_PATH=/usr/share/nodejs$${NODE_PATH:+:$$NODE_PATH} cmake --build $(WEB_BUILD) -j $(JOBS)

serve-web: web
	@node platform/web/serve.mjs $(WEB_BUILD)/web $(WEB_PORT)

# The hall of fame with its default database, the game's pages under /play/.
hall: deps web $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target varmix-hall
	@$(BUILD)/hall/varmix-hall serve --listen 127.0.0.1:$(HALL_PORT) --web $(WEB_BUILD)/web

# The code's format (.clang-format), the whole suite on the normal build, then
# the unit and flow tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then a bounded fuzz run of every fuzz target
# (tests/fuzz).
test: test-deps
	scripts/check-format
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVARMIX_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600 -LE e2e
	JOBS=$(JOBS) scripts/fuzz

bench: bench-deps build
	cmake --build $(BUILD) -j $(JOBS) --target bench

# The hall's part of the benchmarks alone.
bench-hall: bench-deps build
	cmake --build $(BUILD) -j $(JOBS) --target bench_hall_alone

package: deps build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WEB_BUILD)
