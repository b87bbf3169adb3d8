# Sourced by scripts/run and scripts/test: installs the Debian 12 packages the build, the programs
# and the tests need, when any is missing. Uses apt as root, or through sudo.
GATEWAY_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev
  xvfb xauth trayer xdotool x11-utils openbox tinyproxy squid imagemagick fonts-dejavu-core
  util-linux
  dpkg-dev debhelper lintian adduser appstream desktop-file-utils
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user googletest
  clang libclang-rt-14-dev
)

gateway_install_deps() {
  local missing=()
  local pkg
  for pkg in "${GATEWAY_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
