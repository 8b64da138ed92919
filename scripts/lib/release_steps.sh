# What the release scripts share (sourced by scripts/package.sh and scripts/package-deb.sh): the
# version, the time every file of a release carries, and the build steps with their logs.
# Each function sets no shell option; a failure ends the sourcing script, as these run at its top.

# release_version TAG: the version in VERSION (major.minor.patch), as CMake reads it; ends the
# script with a message naming TAG when it holds anything else.
release_version() {
  local version
  version=$(head -n 1 VERSION)
  if ! [[ $version =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]]; then
    echo "$1: VERSION holds \"$version\", not three numbers such as 1.1.0" >&2
    exit 1
  fi
  echo "$version"
}

# release_epoch TAG: exports SOURCE_DATE_EPOCH (by default the commit time of HEAD) and sets
# release_commit (the short commit, or "none" outside a git work tree). The same commit then
# gives the same bytes: every time stamp in a release is this one.
release_epoch() {
  release_commit=none
  if git rev-parse --git-dir >/dev/null 2>&1; then
    SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
    release_commit=$(git rev-parse --short=7 HEAD)
    if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
      echo "$1: note: the work tree has changes that are not committed; the release holds them" >&2
    fi
  elif [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$1: not in a git work tree: set SOURCE_DATE_EPOCH (seconds since 1970)" >&2
    exit 1
  fi
  export SOURCE_DATE_EPOCH
}

# step TAG LOG_DIR NAME COMMAND...: runs one step with its output in LOG_DIR/NAME.log; when it
# fails, says which step and shows its output without ninja's progress lines (the failed command
# and the compiler's or the bundler's error), then ends the script.
step() {
  local tag=$1 log=$2/$3.log name=$3
  shift 3
  echo "$tag: $name" >&2
  if ! "$@" >"$log" 2>&1; then
    echo "$tag: the step \"$name\" failed ($*):" >&2
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" | tail -n 80 >&2
    echo "$tag: the step \"$name\" failed; its whole output is in $log" >&2
    exit 1
  fi
}
