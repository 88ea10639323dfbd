#!/usr/bin/env bash
# Makes the edit sweep's sample pages into bench/data/edit-sweep (committed, so the sweep needs none of these
# tools): the same kind of page from each producer. Needs, for making them only:
#   apt-get install texlive-latex-base texlive-latex-recommended texlive-fonts-recommended texlive-luatex \
#     texlive-xetex lmodern groff libreoffice-writer-nogui abiword chromium wkhtmltopdf python3-reportlab \
#     python3-cairo pango1.0-tools enscript php-cli php-fpdf php-tcpdf fonts-dejavu-core fonts-liberation2 \
#     qt6-base-dev nodejs npm
# Usage: bench/edit_sweep_samples.sh [output folder] [sample names...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/data/edit-sweep}
shift || true
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# PDFKit, jsPDF and pdf-lib from the npm registry, into the temporary folder only.
(cd "$tmp" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent pdfkit jspdf pdf-lib >/dev/null)
export SAMPLES_NODE_PATH=$tmp/node_modules
# The Qt sample program.
if c++ -std=c++17 -fPIC -o "$tmp/qt_pages" "$here/edit_sweep_samples/qt_pages.cpp" \
     $(pkg-config --cflags --libs Qt6Gui) 2>"$tmp/qt.log"; then
  export SAMPLES_QT=$tmp/qt_pages
else
  echo "samples: the Qt program did not build:" >&2; cat "$tmp/qt.log" >&2
fi
[ $# -gt 0 ] || : > "$out/list.txt"
/usr/bin/python3 "$here/edit_sweep_samples.py" "$out" "$@"
du -sh "$out"
