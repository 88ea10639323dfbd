#!/usr/bin/env bash
# Installs the built program for the current user alone: no root, nothing outside the home folder.
# `cmake --install` puts the program, its private libraries and its data under ~/.local; the desktop entry,
# icon and metainfo go where file managers and menus look. The list of what was written is kept, so that
# `uninstall` removes exactly those files.
#   install-user.sh BUILD            install
#   install-user.sh BUILD --remove   uninstall
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PREFIX=${PREFIX:-$HOME/.local}
MANIFEST="$PREFIX/share/vellumark/installed-files.txt"

if [ "${2:-}" = --remove ]; then
  [ -f "$MANIFEST" ] || { echo "uninstall: nothing installed under $PREFIX"; exit 0; }
  while IFS= read -r f; do
    [ -n "$f" ] && { [ -f "$f" ] || [ -L "$f" ]; } && rm -f -- "$f"
  done < "$MANIFEST"
  rm -f -- "$MANIFEST"
  # Only the folders that are ours alone, and only once they are empty.
  for d in "$PREFIX/share/vellumark/icons" "$PREFIX/share/vellumark/licenses" "$PREFIX/share/vellumark" "$PREFIX/share/doc/vellumark" \
           "$PREFIX/lib/vellumark"; do
    [ -d "$d" ] && rmdir --ignore-fail-on-non-empty -- "$d"
  done
  DATA=${XDG_DATA_HOME:-$HOME/.local/share}
  command -v update-desktop-database >/dev/null && update-desktop-database -q "$DATA/applications" 2>/dev/null || true
  echo "removed what was installed under $PREFIX"
  exit 0
fi

[ -x "$BUILD/bin/vellumark" ] || { echo "install: build first (make build)"; exit 1; }
# What cmake installed, from its own report: the build folder's install_manifest.txt is shared with any
# other install from the same build (a staged one, a package), which may be running at the same moment.
installed=$(cmake --install "$BUILD" --prefix "$PREFIX" | sed -n -E 's/^-- (Installing|Up-to-date): //p')
DATA=${XDG_DATA_HOME:-$HOME/.local/share}
# What the desktop reads goes to the user's data folder, where menus and file managers look.
declare -A moved=()
if [ "$(realpath -m "$DATA")" != "$(realpath -m "$PREFIX/share")" ]; then
  for f in applications/vellumark.desktop icons/hicolor/scalable/apps/vellumark.svg metainfo/org.vellumark.Vellumark.metainfo.xml; do
    install -Dm644 "$PREFIX/share/$f" "$DATA/$f" && rm -f -- "$PREFIX/share/$f"
    moved["$PREFIX/share/$f"]="$DATA/$f"
  done
fi
entry="$DATA/applications/vellumark.desktop"
# A desktop session's PATH often lacks ~/.local/bin, so the entry names the program by its full path. Launchers
# that read Exec themselves (xdg-open outside GNOME and KDE) do not unquote it, so it is quoted only when needed.
program="$PREFIX/bin/vellumark"
python3 - "$entry" "$program" <<'PY'
import re, sys
entry, program = sys.argv[1], sys.argv[2]
if re.search(r'[\s"\'\\`$<>~|&;*?#()]', program):
    quoted = '"' + re.sub(r'(["`$\\])', r'\\\1', program) + '"'
else:
    quoted = program
value = quoted.replace('\\', '\\\\')  # the desktop file's own escaping of backslashes
text = open(entry, encoding='utf-8').read()
text = re.sub(r'^Exec=vellumark ', lambda m: 'Exec=' + value + ' ', text, flags=re.M)
open(entry, 'w', encoding='utf-8').write(text)
PY
# The manifest lists what cmake wrote, plus itself: uninstall removes exactly these.
{
  while IFS= read -r f || [ -n "$f" ]; do
    [ -n "$f" ] && printf '%s\n' "${moved[$f]:-$f}"
  done <<< "$installed"
  printf '%s\n' "$MANIFEST"
} > "$MANIFEST.new"
mv -- "$MANIFEST.new" "$MANIFEST"

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry"
fi
# Caches that let the desktop offer the program for PDF files at once; harmless where absent.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$DATA/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$DATA/icons/hicolor" 2>/dev/null || true
echo "installed: $program, $entry"
