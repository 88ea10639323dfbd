#!/bin/sh
# Makes the small real pages the paragraph editing tests retype, from the sources beside them.
set -e
cd "$(dirname "$0")"
groff -ms -Tpdf groff-justified.ms > groff-justified.pdf
groff -ms -Tpdf groff-aligned.ms > groff-aligned.pdf
# groff-gs-page.pdf is one page of groff -Tps output through ps2pdf (justified paragraphs and a table),
# kept as made. Ghostscript sets some word spaces as character spacing inside one string.
groff -ms -Tps groff-justified.ms | ps2pdf - groff-gs-justified.pdf
for page in tex-two-column tex-table tex-layout tex-ruled-table tex-cell-wrap; do
  pdflatex -interaction=batchmode $page.tex >/dev/null
  rm -f $page.aux $page.log
done
# enscript-mono.pdf: a listing in Courier (fixed pitch), whose narrow letters stand far apart in ink.
enscript -B -q -f Courier10 -o - enscript-mono.txt | ps2pdf - enscript-mono.pdf
