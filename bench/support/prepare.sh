# Sourced by the benchmarks' scripts once `root` (the source tree) and `build` (the build folder)
# are set.

# Installs the Debian package of each tool, named TOOL:PACKAGE, that is missing.
install_missing_tools() {
  local need=() tool
  for tool in "$@"; do
    command -v "${tool%%:*}" >/dev/null || need+=("${tool#*:}")
  done
  if [ ${#need[@]} -gt 0 ]; then
    apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  fi
}

# Builds TARGET... in $build, configuring it first when it is not yet.
build_targets() {
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja >/dev/null
  fi
  ninja -C "$build" "$@" >/dev/null
}
