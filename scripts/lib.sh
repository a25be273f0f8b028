# Shared by the scripts in this folder: installing missing Debian packages.

# need_packages PACKAGE...: installs those that are missing, with apt-get
# when running as root; otherwise names the one command that would.
need_packages() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages:$missing" >&2
    echo "Install them with: sudo apt-get install$missing" >&2
    exit 1
  fi
  echo "Installing:$missing" >&2
  if [ -z "${QUINTARO_APT_UPDATED:-}" ]; then
    apt-get update -qq >&2
    QUINTARO_APT_UPDATED=1
  fi
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >&2
}

# What building and testing need; g++-multilib and dosbox build quintaro.com
# and run the black-box table against it under DOSBox.
BUILD_PACKAGES="g++ cmake make libicu-dev libcli11-dev libgtest-dev libgmock-dev tmux g++-multilib dosbox"
