# Installs the Debian packages the build needs, when any is missing. Sourced by run.sh and test.sh.
VANTOR_PACKAGES=(
  cmake ninja-build g++ pkg-config           # build
  nlohmann-json3-dev                         # scene files and saves
  libglm-dev                                 # vectors, quaternions
  libcli11-dev                               # command line
  libfmt-dev                                 # formatting (g++ 12 has no std::format)
  libbullet-dev                              # rigid bodies, trigger volumes, queries
  librecast-dev                              # navigation meshes and crowd agents
  libgtest-dev libgmock-dev libbenchmark-dev # tests and benchmarks
  clang-14 libclang-rt-14-dev                # fuzz targets (libFuzzer, ./fuzz.sh)
  libsdl2-dev libsdl2-ttf-dev # desktop window and sound, text
  libepoxy-dev                               # OpenGL function loader
  libimgui-dev                               # the inspector (F1)
  libstb-dev                                 # screenshots as PNG (and reading them back in tests)
  fonts-dejavu-core                          # the interface's font
  libstb-dev                                 # PNG pictures of the drawn interface (tests)
  xvfb xauth libgl1-mesa-dri libegl-mesa0    # window tests without a screen (llvmpipe)
  libstb-dev                                 # PNG pictures of the 3D view from its tests
  dpkg-dev desktop-file-utils                # the Debian package (cpack's dpkg-shlibdeps) and its test
)

vantor_install_deps() {
  local missing=()
  for p in "${VANTOR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}
