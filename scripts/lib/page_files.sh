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
    [ "$hash" = "$2" ] && [ "$letter" = "$3" ] && return 0
  done <"$1"
  return 1
}

# install_pages FROM LIST DRIVE_C [SHOWN]: for each of FROM's a, c and s, the file of that letter
# on DRIVE_C is copied where there is none, replaced where it is a page LIST names under its
# letter, left where it holds FROM's page already, and kept where it is any other file or a
# symbolic link (an operator's own). One line each says which, naming the page SHOWN and its
# letter (by default C:\, as the program under Wine reads it); the status is 1 when a page could
# not be read or written (that file is left as it was).
install_pages() {
  local from=$1 list=$2 drive=$3 shown=${4:-C:\\} letter page want have failed=0
  for letter in a c s; do
    [ -f "$from/$letter" ] || continue
    page=$drive/$letter
    if [ -L "$page" ]; then
      echo "$shown$letter kept: a symbolic link ($page), which this never replaces"
      continue
    fi
    if [ ! -e "$page" ]; then
      if cp -- "$from/$letter" "$page"; then
        echo "$shown$letter copied from $from/$letter"
      else
        echo "$shown$letter could not be written ($page)"
        failed=1
      fi
      continue
    fi
    if ! have=$(sha256sum -- "$page" 2>/dev/null) || ! want=$(sha256sum -- "$from/$letter"); then
      echo "$shown$letter could not be read ($page): kept as it is"
      failed=1
      continue
    fi
    have=${have%% *}
    want=${want%% *}
    if [ "$have" = "$want" ]; then
      echo "$shown$letter is $from/$letter already: unchanged"
    elif listed "$list" "$have" "$letter"; then
      # A new file put in place by a rename: a reader sees the old page or the new, never a part.
      if cp -- "$from/$letter" "$page.new" && mv -f -- "$page.new" "$page"; then
        echo "$shown$letter replaced by $from/$letter: it held a page of an earlier build"
      else
        rm -f -- "$page.new"
        echo "$shown$letter could not be replaced ($page): kept as it is"
        failed=1
      fi
    else
      echo "$shown$letter kept: no build shipped it (your own?); delete $page to get $from/$letter"
    fi
  done
  return $failed
}

# placeholder LETTER: the page scripts/run.sh puts on drive C when it has no pages build, a
# complete HTTP response.
placeholder() {
  local purpose
  case $1 in
    a) purpose="the start page" ;;
    c) purpose="the command page" ;;
    *) purpose="the answer to a move" ;;
  esac
  local body="<html><head><title>Redo-Velto Server</title></head><body><h1>Redo-Velto Server</h1>
<p>Page $1: $purpose. This is a placeholder: put your own page, a complete HTTP response, in C:\\$1.</p>
</body></html>
"
  printf 'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
    "$(printf %s "$body" | wc -c)" "$body"
}

# put_pages PAGES_DIR RECORDED WORK DRIVE_C: scripts/run.sh's page files. The pages of PAGES_DIR
# (none when it is empty) are installed on DRIVE_C as install_pages does, counting as shipped the
# pages RECORDED lists, PAGES_DIR's own and the placeholders; then a placeholder goes where a
# letter still has no file, and never over one. WORK receives the list (shipped-pages.txt) and
# the placeholders (placeholders/). The status is 1 when a page could not be put in place.
put_pages() {
  local pages_dir=$1 recorded=$2 work=$3 drive=$4 letter page status=0
  mkdir -p "$work/placeholders" || return 1
  for letter in a c s; do
    placeholder "$letter" >"$work/placeholders/$letter" || return 1
  done
  {
    cat "$recorded"
    unlisted_pages "$recorded" "$work/placeholders" placeholder
    [ -z "$pages_dir" ] || unlisted_pages "$recorded" "$pages_dir" this checkout
  } >"$work/shipped-pages.txt" || return 1
  if [ -n "$pages_dir" ]; then
    install_pages "$pages_dir" "$work/shipped-pages.txt" "$drive" || status=1
  fi
  for letter in a c s; do
    page=$drive/$letter
    [ -e "$page" ] || [ -L "$page" ] && continue
    if cp -- "$work/placeholders/$letter" "$page"; then
      echo "C:\\$letter written: a placeholder ($page), as there is no pages build"
    else
      echo "C:\\$letter could not be written ($page)"
      status=1
    fi
  done
  return $status
}
