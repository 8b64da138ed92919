# The page files on drive C and the list of the pages we shipped: sourced by scripts/run.sh,
# scripts/package.sh, scripts/release/record-shipped-pages.sh and the script tests. Each function
# takes every path it uses as an argument and sets no shell option.
#
# A list of shipped pages has one line per page: its SHA-256, its letter (a, c or s), then free
# words (the version, the commit); lines that start with "#" are comments. A page on drive C is
# replaced only when it is byte for byte one listed under its own letter: a page an operator put
# there, or changed, never is.

# unlisted_pages LIST DIR WORDS...: a line "SHA-256 letter WORDS..." for each of DIR's a, c and
# s that LIST does not name under its letter yet.
unlisted_pages() {
  local list=$1 dir=$2 letter hash
  shift 2
  for letter in a c s; do
    [ -f "$dir/$letter" ] || continue
    hash=$(sha256sum -- "$dir/$letter") || return 1
    hash=${hash%% *}
    listed "$list" "$hash" "$letter" || echo "$hash $letter $*"
  done
}

# listed LIST SHA-256 LETTER: whether LIST has a line for that page under that letter.
listed() {
  local hash letter rest
  while read -r hash letter rest; do
    letter=${letter%$'\r'}  # a list with Windows line ends
    [ "$hash" = "$2" ] && [ "$letter" = "$3" ] && return 0
  done <"$1"
  return 1
}

# install_pages FROM LIST DRIVE_C: for each of FROM's a, c and s, the file of that letter on
# DRIVE_C is copied where there is none, replaced where it is a page LIST names under its letter,
# left where it holds FROM's page already, and kept where it is any other file or a symbolic
# link (an operator's own). One line each says which; the status is 1 when a page could not be
# read or written (that file is left as it was).
install_pages() {
  local from=$1 list=$2 drive=$3 letter page want have failed=0
  for letter in a c s; do
    [ -f "$from/$letter" ] || continue
    page=$drive/$letter
    if [ -L "$page" ]; then
      echo "C:\\$letter kept: a symbolic link ($page), which this never replaces"
      continue
    fi
    if [ ! -e "$page" ]; then
      if cp -- "$from/$letter" "$page"; then
        echo "C:\\$letter copied from $from/$letter"
      else
        echo "C:\\$letter could not be written ($page)"
        failed=1
      fi
      continue
    fi
    if ! have=$(sha256sum -- "$page" 2>/dev/null) || ! want=$(sha256sum -- "$from/$letter"); then
      echo "C:\\$letter could not be read ($page): kept as it is"
      failed=1
      continue
    fi
    have=${have%% *}
    want=${want%% *}
    if [ "$have" = "$want" ]; then
      echo "C:\\$letter is $from/$letter already: unchanged"
    elif listed "$list" "$have" "$letter"; then
      # A new file put in place by a rename: a reader sees the old page or the new, never a part.
      if cp -- "$from/$letter" "$page.new" && mv -f -- "$page.new" "$page"; then
        echo "C:\\$letter replaced by $from/$letter: it held a page of an earlier build"
      else
        rm -f -- "$page.new"
        echo "C:\\$letter could not be replaced ($page): kept as it is"
        failed=1
      fi
    else
      echo "C:\\$letter kept: no build shipped it (your own?); delete $page to get $from/$letter"
    fi
  done
  return $failed
}
