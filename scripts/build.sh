# Shared by scripts/run, scripts/test and scripts/bench (sourced, not run): configuring a build
# folder only when needed, and building it with the build's own progress lines on standard error.
#
#   kv_configure BUILD_FOLDER [cmake options...]
#   kv_build BUILD_FOLDER [ninja arguments...]
#
# Both expect `root` (the checkout) to be set.

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/kivomar-ccache}
# Checkouts in different folders share the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

# Runs CMake unless the folder was configured already with the same options: once configured,
# ninja itself runs CMake again whenever a CMakeLists.txt or a globbed folder changes, so another
# configure would only cost seconds.
kv_configure() {
  local build=$1
  shift
  local stamp="$build/kivomar-configure.args"
  local wanted
  wanted=$(printf '%s\n' "$root" "$@")
  if [ -f "$build/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    return 0
  fi
  echo "Configuring the build in $build" >&2
  rm -f "$stamp"
  cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
  printf '%s' "$wanted" >"$stamp"
}

# Builds with ninja, its progress lines going to standard error (a first build takes minutes);
# a build with nothing to do prints nothing.
kv_build() {
  local build=$1
  shift
  ninja -C "$build" "$@" 2>&1 | sed -u -e '/^ninja: Entering directory/d' -e '/^ninja: no work to do\.$/d' -e '/^\[0\/[0-9]*\] Re-checking globbed directories\.\.\.$/d' >&2
}
