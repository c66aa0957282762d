#!/usr/bin/env bash
# Installs Fernstroll for this user, without root: builds it, then puts the program in ~/.local/bin
# and its desktop entry, icons, software-centre description, manual page and copyright file under
# $XDG_DATA_HOME (by default ~/.local/share), all as `cmake --install` lays them out. Run again, it
# replaces the installed copy, even while it runs.
# `--remove` takes the installed copy away and keeps the user's data.
# Usage: scripts/install.sh [--remove]
set -euo pipefail
cd "$(dirname "$0")/.."

id=com.fernstroll.app
program="$HOME/.local/bin/fernstroll"
# Relative XDG folders are ignored, as the program ignores them.
data_home="${XDG_DATA_HOME:-}"
[[ "$data_home" == /* ]] || data_home="$HOME/.local/share"
config_home="${XDG_CONFIG_HOME:-}"
[[ "$config_home" == /* ]] || config_home="$HOME/.config"
entry="$data_home/applications/$id.desktop"
autostart="$config_home/autostart/$id.desktop"

# The Exec value that starts `$1`, the same way the program writes its launch-at-login entry: inside
# double quotes `"`, backquote, `$` and `\` are escaped and `%` doubled; then the key file's own
# escapes double every backslash and write newline, tab and return as \n, \t, \r. A path with a `%`
# is handed to a shell's script that runs its first argument: GLib looks for the program under the
# first word before it undoes `%%`, and would neither show nor start an entry whose program it
# cannot find (and `env` would read a path holding a `=` as a setting).
exec_value() {
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//\`/\\\`}
  s=${s//\$/\\\$}
  s="\"${s//%/%%}\""
  [[ "$1" == *%* ]] && s="/bin/sh -c \"exec \\\"\\\$0\\\" \\\"\\\$@\\\"\" $s"
  s=${s//\\/\\\\}
  s=${s//$'\n'/\\n}
  s=${s//$'\t'/\\t}
  printf '%s' "${s//$'\r'/\\r}"
}

# Why `$1` cannot be written in a desktop entry, or nothing when it can: entries are UTF-8, and of
# the control characters only newline, tab and return have escapes their checkers accept.
entry_refusal() {
  local LC_ALL=C
  if ! printf '%s' "$1" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
    echo "it is not valid UTF-8"
  elif [[ "${1//[$'\n\t\r']/}" == *[[:cntrl:]]* ]]; then
    echo "it holds a control character"
  fi
}

remove() {
  rm -f "$program" "$entry" "$data_home/metainfo/$id.metainfo.xml" "$data_home"/icons/hicolor/*/apps/"$id".png \
    "$data_home/man/man1/fernstroll.1.gz"
  rm -rf "$data_home/doc/fernstroll"
  # Launch at login of the installed copy would start nothing now; an entry of another copy (a
  # build folder's) is that copy's to keep.
  if [ -f "$autostart" ] && grep -qxF "Exec=$(exec_value "$program") --minimized" "$autostart"; then
    rm -f "$autostart"
  fi
  echo "Fernstroll is removed. Your settings, usage and notes are kept in $data_home/$id;"
  echo "delete that folder to remove them too."
}

install_for_user() {
  # Checked before anything is built or copied, so a refused install leaves nothing half in place.
  local why shown
  why=$(entry_refusal "$program")
  if [ -n "$why" ]; then
    printf -v shown '%q' "$program"
    echo "Fernstroll is not installed: its menu entry cannot name $shown ($why)." >&2
    exit 1
  fi
  bash scripts/install-deps.sh
  # Only what is installed: in a build folder configured with the tests they stay unbuilt here.
  bash scripts/build.sh fern_installed
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  cmake --install build --prefix "$stage" --strip >/dev/null
  # install(1) writes a new file in place of the old, so a running copy keeps running.
  install -D -m 0755 "$stage/bin/fernstroll" "$program"
  local file
  while IFS= read -r -d '' file; do
    install -D -m 0644 "$stage/share/$file" "$data_home/$file"
  done < <(cd "$stage/share" && find . -type f ! -path "./applications/*" -printf '%P\0')
  # ~/.local/bin is often not on the PATH the desktop started with: the menu's entry names the
  # program by its full path.
  local line
  while IFS= read -r line; do
    [[ "$line" == Exec=* ]] && line="Exec=$(exec_value "$program")"
    printf '%s\n' "$line"
  done < "$stage/share/applications/$id.desktop" > "$stage/$id.desktop"
  install -D -m 0644 "$stage/$id.desktop" "$entry"
  echo "Fernstroll is installed: $program, in the application menu as \"Fernstroll\"."
  echo "Remove it with: bash scripts/install.sh --remove"
}

case "${1:-}" in
  "") install_for_user ;;
  --remove) remove ;;
  *) echo "usage: $0 [--remove]" >&2; exit 2 ;;
esac
