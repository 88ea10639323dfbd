#!/usr/bin/env bash
# Makes the corpus of the edit sweep (bench_edit_sweep) in a folder: the sample pages kept in bench/data/edit-sweep
# (made by edit_sweep_samples.sh, one kind of page from each of many producers), typeset pages made here with
# groff and Ghostscript (Type 1C fonts, a contents list, a turned page), and, when a git directory of pdf.js is
# given, the public test PDFs named in edit_sweep_files.txt (each under its own licence, see that repository).
#
# Usage: bench/edit_sweep_corpus.sh <output folder> [a git directory of github.com/mozilla/pdf.js]
# then:  build/bin/bench_edit_sweep --jobs 4 <output folder>/list.txt
set -euo pipefail
out=$1
repo=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
: > "$out/list.txt"
samples=$here/data/edit-sweep
while IFS=$'\t' read -r name pages producer; do
  [ -n "$name" ] || continue
  cp "$samples/$name" "$out/$name"
  printf '%s\t%s\t%s\n' "$name" "$pages" "$producer" >> "$out/list.txt"
done < "$samples/list.txt"
if [ -n "$repo" ]; then
  producer=pdf.js
  while IFS=$'\t' read -r name pages; do
    case $name in
      '# pdf.js'*|'') continue ;;
      '#'*) producer=${name#\# }; continue ;;
    esac
    git --git-dir="$repo" show "HEAD:test/pdfs/$name" > "$out/$name"
    printf '%s\t%s\t%s\n' "$name" "${pages:-5}" "$producer" >> "$out/list.txt"
  done < "$here/edit_sweep_files.txt"
fi
python3 - "$out/typeset.tr" <<'PY'
import random, sys
random.seed(7)
words = ("lorem ipsum dolor sit amet consetetur sadipscing elitr sed diam nonumy eirmod tempor invidunt labore "
         "dolore magna aliquyam erat voluptua vero eos accusam justo duo dolores rebum clita kasd gubergren "
         "takimata sanctus est").split()
def para(n):
    s = " ".join(random.choice(words) for _ in range(n))
    return s[0].upper() + s[1:] + "."
out = [".ll 6i", ".po 1i", ".ps 11", ".vs 13", ".ft B", ".ce", "A Sample of Typeset Pages", ".ft R", ".sp 2",
       ".ft B", "Contents", ".ft R", ".sp", ".nf", ".ta 5iR"]
for i in range(1, 10):
    out.append(f"{i}. {random.choice(words).capitalize()} {random.choice(words)}\t{i*3}")
out += [".fi", ".sp"]
for sec in range(1, 10):
    out += [".sp", ".ft B", f"{sec}. {random.choice(words).capitalize()} {random.choice(words)}", ".ft R", ".br"]
    for p in range(3):
        out += [".ti 2m", para(70), ".br"]
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY
groff -Tps "$out/typeset.tr" > "$out/typeset.ps"
ps2pdf "$out/typeset.ps" "$out/typeset-cff.pdf"
qpdf --rotate=+90 "$out/typeset-cff.pdf" "$out/typeset-cff-turned.pdf"
printf 'typeset-cff.pdf\t4\tgroff and Ghostscript (contents)\ntypeset-cff-turned.pdf\t2\tgroff and Ghostscript (turned)\n' >> "$out/list.txt"
rm -f "$out/typeset.tr" "$out/typeset.ps"
