#!/bin/sh
# Installs Brimvale POS for the current user, in the place of any other version. It touches no data.
#
#   sh <this file>                      installs
#   <this file> --restart-after LOCK    as the program runs it: installs, waits until the program has let go
#                                       of LOCK, and starts it again, also when installing failed
set -eu
version=@VERSION@
application_id=@APPLICATION_ID@
program="$HOME/.local/bin/brimvale-pos"
shared="${XDG_DATA_HOME:-$HOME/.local/share}"
unpacked=""
lock=""

unpack() {
  mkdir -p "${program%/*}"
  unpacked=$(mktemp -d "${program%/*}/.brimvale-XXXXXX")
  tail -n +@ARCHIVE_LINE@ "$0" | tar -xzf - --no-same-owner -C "$unpacked"
}

require_libraries() {
  missing=$(LC_ALL=C ldd "$unpacked/brimvale-pos" 2>&1 | grep -E 'not found|not a dynamic') || return 0
  printf 'Brimvale POS was not installed, because this PC lacks system libraries that it needs:\n%s\n' "$missing" >&2
  exit 1
}

write_desktop_entry() {
  quoted=$(printf %s "$program" | sed -e 's/["`$\\]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
  printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Brimvale POS' "Exec=\"$quoted\"" \
    "Icon=$application_id" "StartupWMClass=$application_id" 'Categories=Office;' >"$unpacked/entry"
}

# Whenever the power fails, the old file or the new one is there, whole.
put_in_place() {
  mkdir -p "${2%/*}"
  mv -f "$unpacked/$1" "$2.new"
  sync "$2.new"
  mv -f "$2.new" "$2"
  sync "${2%/*}"
}

finish() {
  [ -z "$unpacked" ] || rm -rf "$unpacked"
  [ -n "$lock" ] || return 0
  flock --wait 120 "$lock" true || echo "The running program did not end." >&2
  exec "$program"
}

if [ $# -eq 2 ] && [ "$1" = --restart-after ]; then
  lock=$2
elif [ $# -gt 0 ]; then
  echo "usage: sh $0" >&2
  exit 2
fi

trap finish EXIT
unpack
require_libraries
write_desktop_entry
put_in_place icon.svg "$shared/icons/hicolor/scalable/apps/$application_id.svg"
put_in_place entry "$shared/applications/$application_id.desktop"
put_in_place brimvale-pos "$program"
echo "Brimvale POS $version is installed as $program"
exit 0
