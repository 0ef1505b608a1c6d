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

# Waits until no program holds any of the locks given, for 120 seconds in all. The program of the release before
# this one locks the files instance.lock and in-use.lock, later ones their folders, and a program lets go of them
# one by one as it ends. A lock that cannot be opened is held by no program.
wait_for_locks() {
  give_up=$(($(date +%s) + 120))
  for held; do
    [ -e "$held" ] || continue
    left=$((give_up - $(date +%s)))
    [ "$left" -gt 0 ] || left=0
    status=0
    flock -E 75 --wait "$left" "$held" true 2>/dev/null || status=$?
    [ "$status" -ne 75 ] || return 1
  done
}

# Another program starts on the data folder only once the running one has let go of it.
finish() {
  [ -z "$unpacked" ] || rm -rf "$unpacked"
  [ -n "$lock" ] || return 0
  window_folder="$shared/$application_id"
  data_folder="$HOME/.brimvale/pos-desktop"
  if ! wait_for_locks "$lock" "$window_folder" "$window_folder/instance.lock" "$window_folder/in-use.lock" \
    "$data_folder" "$data_folder/in-use.lock"; then
    echo "The running program did not end within 120 seconds, so Brimvale POS was not started again." \
      "Close it, then open Brimvale POS." >&2
    exit 1
  fi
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
