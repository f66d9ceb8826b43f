# Installs the Debian packages that building and testing vorn needs, only when missing.
# Sourced by the other scripts.
vorn_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

VORN_BUILD_PACKAGES=(cmake g++ ninja-build libssl-dev pkg-config python3)
VORN_TEST_PACKAGES=(libgtest-dev python3 clang libclang-rt-14-dev libbenchmark-dev)
