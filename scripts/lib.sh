# Shared by the scripts in this folder: installing missing Debian packages,
# and configuring and building quietly.

# need_packages PACKAGE...: installs those that are missing, with apt-get
# when running as root; otherwise names the commands that would.
need_packages() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages:$missing" >&2
    echo "Install them as root, with either of:" >&2
    echo "  su -c 'apt-get install$missing'" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
  fi
  echo "Installing:$missing" >&2
  if [ -z "${QUINTARO_APT_UPDATED:-}" ]; then
    quietly apt-get update
    QUINTARO_APT_UPDATED=1
  fi
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive quietly apt-get install -y --no-install-recommends $missing
}

# quietly COMMAND...: runs COMMAND with its output held back, and shows that
# output only when it fails.
quietly() {
  log=$(mktemp)
  status=0
  "$@" >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || cat "$log" >&2
  rm -f "$log"
  return "$status"
}

# configure DIR ARGS...: configures the build folder DIR from this source
# folder with cmake ARGS, but only when it is new or the ARGS changed. A DIR
# configured from another source folder (a clone that was copied or
# moved), or with other compilers (CC, CXX), is started afresh.
configure() {
  dir=$1
  shift
  cache="$dir/CMakeCache.txt"
  if [ -f "$cache" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$cache"; then
    echo "$dir was configured from another folder: starting it afresh" >&2
    rm -rf "$dir"
  fi
  # The compilers count as options: CMake keeps the first it found.
  options="CC=${CC:-} CXX=${CXX:-} $*"
  if [ -f "$cache" ] && [ "$(cat "$dir/.configured-with" 2>/dev/null)" = "$options" ]; then return 0; fi
  if [ -f "$dir/.configured-with" ] && [ "$(cut -d' ' -f1-2 "$dir/.configured-with")" != "CC=${CC:-} CXX=${CXX:-}" ]; then
    echo "$dir was configured with other compilers: starting it afresh" >&2
    rm -rf "$dir"
  fi
  quietly cmake -S . -B "$dir" "$@"
  printf '%s' "$options" > "$dir/.configured-with"
}

# need_dictionary: what the default lists are made from, SCOWL as Debian's
# scowl installs it, installed when missing and running as root; without
# it, and unable to install it, the lists are made from wamerican's
# dictionary instead, and one line says so.
need_dictionary() {
  if [ "$(id -u)" -eq 0 ] ||
    dpkg-query -W -f='${Status}' scowl 2>/dev/null | grep -q "ok installed"; then
    need_packages scowl
    return 0
  fi
  echo "No scowl (the default lists' words, best first): making them from wamerican's, A to Z (as root: apt-get install scowl)" >&2
  need_packages wamerican
}

# What building and testing need: g++-multilib and dosbox build quintaro.com
# and run the black-box table against it under DOSBox; dpkg-dev, file and
# lintian make and check the Debian package; strace makes reads fail for
# the fault tests. The default lists' dictionary: need_dictionary.
BUILD_PACKAGES="g++ cmake make libicu-dev libcli11-dev libgtest-dev libgmock-dev tmux g++-multilib dosbox dpkg-dev file lintian strace"

# What scripts/try builds: the programs, the default lists, and what
# `cmake --install` copies besides them.
TRY_TARGETS="quintaro quintaro-find quintaro-lists lists man_pages changelog"

# What the WebAssembly build needs: Debian's clang with wasm-ld (lld) and
# the wasm32-wasi libraries; and node with npm for the page's packages
# (see need_node). The page's tests run in Firefox ESR, in WebKitGTK's
# MiniBrowser through its WebDriver under Xvfb, and in WPE's cog (an
# engine without WebAssembly SIMD), besides Chromium.
WEB_PACKAGES="clang lld binaryen wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32 firefox-esr webkit2gtk-driver xvfb xauth wpewebkit-driver cog"

# need_node: node and npm as the machine has them, or else Debian's (which
# conflict with a node installed another way, so only where there is none);
# then the page's npm packages in web/node_modules, as package-lock.json
# pins them, installed again when the lock file is newer.
need_node() {
  if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    need_packages nodejs npm
  fi
  if [ ! -f web/node_modules/.package-lock.json ] ||
    [ web/package-lock.json -nt web/node_modules/.package-lock.json ]; then
    (cd web && quietly npm ci --no-audit --no-fund)
  fi
}
