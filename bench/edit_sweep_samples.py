#!/usr/bin/python3
# Makes the edit sweep's own sample pages, the same kind of page from many producers: a centred title, a
# right-aligned line, justified paragraphs and, on every other page, a table. Run by
# bench/edit_sweep_samples.sh (which names the tools it needs); writes <out>/*.pdf and <out>/list.txt
# (file, pages to try, producer).
import os, random, shutil, subprocess, sys, tempfile

out = os.path.abspath(sys.argv[1])
only = set(sys.argv[2:])
PAGES = 15
os.makedirs(out, exist_ok=True)
work = tempfile.mkdtemp(prefix="sweep-samples-")
here = os.path.dirname(os.path.abspath(__file__))

# Letters q, x, z, j and k never occur, so an edit can always bring two letters the page has not drawn.
WORDS = ("the of and to in that is was for on are with as be at by this had not but from or have an they "
         "which one you were her all she there would their we him been has when who will more no if out so "
         "said what up its about into than them can only other new some time could these two may then do "
         "first any my now such like our over man me even most made after also did many before must through "
         "years where much your way well down should because each just those people how too little state good "
         "very make world still own see men work long get here between both life being under never day same "
         "another know while last might us great old year off come since against go came right used take three "
         "house paper letter garden river window morning evening station harbour mountain reader printer "
         "council history measure pattern surface chapter section figure results method").split()
TITLES = ["Annual Report of the Harbour Council", "Notes on the Printing of Letters", "A Short History of Stations",
          "The Garden and the River", "Measures of the Evening Surface", "Methods for Reading Patterns"]


def sentence(rng, n):
    s = " ".join(rng.choice(WORDS) for _ in range(n))
    return s[0].upper() + s[1:] + "."


def paragraph(rng, sentences=5):
    return " ".join(sentence(rng, rng.randint(9, 16)) for _ in range(sentences))


def content(seed):
    rng = random.Random(seed)
    pages = []
    for i in range(PAGES):
        page = {"title": f"{rng.choice(TITLES)} {i + 1}",
                "date": f"Printed on the {i + 3}th of March",
                "paras": [paragraph(rng) for _ in range(3)], "table": None}
        if i % 2 == 0:
            head = ["Station", "Measure", "Results"]
            rows = [[rng.choice(WORDS).capitalize() + " " + rng.choice(WORDS), str(rng.randint(10, 990)),
                     rng.choice(WORDS) + " " + rng.choice(WORDS)] for _ in range(4)]
            page["table"] = [head] + rows
        pages.append(page)
    return pages


listing = []


def done(name, producer, pages=PAGES):
    if os.path.exists(os.path.join(out, name)):
        listing.append((name, pages, producer))
    else:
        print(f"samples: {name} was not made", file=sys.stderr)


def run(args, cwd=work, **kw):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def want(name):
    return not only or name in only


# TeX: one source, five engines and font sets.
def latex_source(pages, preamble):
    esc = lambda s: s
    body = []
    for p in pages:
        body.append(r"\begin{center}\Large " + esc(p["title"]) + r"\end{center}")
        body.append(r"\begin{flushright}" + esc(p["date"]) + r"\end{flushright}")
        for para in p["paras"]:
            body.append(esc(para) + "\n")
        if p["table"]:
            body.append(r"\begin{center}\begin{tabular}{|l|r|l|}\hline")
            for row in p["table"]:
                body.append(" & ".join(row) + r" \\ \hline")
            body.append(r"\end{tabular}\end{center}")
        body.append(r"\newpage")
    return (r"\documentclass[11pt]{article}" + preamble +
            r"\usepackage[margin=1in]{geometry}\pagestyle{plain}\begin{document}" + "\n".join(body) + r"\end{document}")


def tex(name, engine, preamble, seed, producer, dvi=None):
    if not want(name):
        return
    src = os.path.join(work, name.replace(".pdf", ".tex"))
    open(src, "w").write(latex_source(content(seed), preamble))
    stem = src[:-4]
    if dvi is None:
        run([engine, "-interaction=nonstopmode", src])
        shutil.copy(stem + ".pdf", os.path.join(out, name))
    elif dvi == "dvipdfmx":
        run(["latex", "-interaction=nonstopmode", src])
        run(["dvipdfmx", "-o", os.path.join(out, name), stem + ".dvi"])
    else:
        run(["latex", "-interaction=nonstopmode", src])
        run(["dvips", "-o", stem + ".ps", stem + ".dvi"])
        run(["ps2pdf", stem + ".ps", os.path.join(out, name)])
    done(name, producer)


tex("pdftex-cm.pdf", "pdflatex", "", 1, "pdfTeX CM Type 1")
tex("pdftex-times.pdf", "pdflatex", r"\usepackage{mathptmx}\usepackage[T1]{fontenc}", 2, "pdfTeX Times Type 1")
tex("dvipdfmx.pdf", None, r"\usepackage{mathptmx}", 3, "dvipdfmx", dvi="dvipdfmx")
tex("dvips-gs.pdf", None, "", 4, "dvips and Ghostscript", dvi="dvips")
tex("lualatex.pdf", "lualatex", r"\usepackage{fontspec}", 5, "LuaTeX OpenType")
tex("xelatex.pdf", "xelatex", r"\usepackage{fontspec}\setmainfont{DejaVu Serif}", 6, "XeTeX OpenType")


# groff: through Ghostscript, and its own PDF writer.
def troff_source(pages):
    lines = [".ll 6i", ".po 1i", ".ps 11", ".vs 13"]
    for i, p in enumerate(pages):
        if i:
            lines.append(".bp")
        lines += [".ps 14", ".ce", p["title"], ".ps 11", ".sp", ".ad r", p["date"], ".br", ".ad b", ".sp"]
        for para in p["paras"]:
            lines += [".ti 2m", para, ".sp 0.5"]
        if p["table"]:
            lines += [".TS", "center box tab(|);", "l | r | l.",
                      *["|".join(r) for r in p["table"]], ".TE"]
    return "\n".join(lines) + "\n"


if want("groff-gs.pdf") or want("gropdf.pdf"):
    src = os.path.join(work, "groff.tr")
    open(src, "w").write(troff_source(content(7)))
    if want("groff-gs.pdf"):
        ps = subprocess.run(["groff", "-t", "-Tps", src], check=True, capture_output=True).stdout
        open(os.path.join(work, "groff.ps"), "wb").write(ps)
        run(["ps2pdf", "groff.ps", os.path.join(out, "groff-gs.pdf")])
        done("groff-gs.pdf", "groff and Ghostscript")
    if want("gropdf.pdf"):
        pdf = subprocess.run(["groff", "-t", "-Tpdf", src], check=True, capture_output=True).stdout
        open(os.path.join(out, "gropdf.pdf"), "wb").write(pdf)
        done("gropdf.pdf", "groff gropdf")


# HTML for the word processors and browsers.
def html_source(pages, font="Liberation Serif", breaks=True):
    css = (f"body {{ font-family: '{font}'; font-size: 11pt; }} p {{ text-align: justify; margin: 0 0 8pt 0; }} "
           "h1 { text-align: center; font-size: 16pt; } .date { text-align: right; } "
           "table { border-collapse: collapse; margin: 8pt auto; } td, th { border: 1px solid black; padding: 2pt 6pt; }")
    body = []
    for i, p in enumerate(pages):
        brk = ' style="page-break-before: always"' if breaks and i else ""
        body.append(f"<h1{brk}>{p['title']}</h1><p class=\"date\" align=\"right\">{p['date']}</p>")
        body += [f'<p align="justify">{para}</p>' for para in p["paras"]]
        if p["table"]:
            body.append('<table border="1" cellspacing="0">' + "".join(
                "<tr>" + "".join(f"<td>{c}</td>" for c in r) + "</tr>" for r in p["table"]) + "</table>")
    return f"<html><head><meta charset='utf-8'><style>{css}</style></head><body>{''.join(body)}</body></html>"


def html(name, seed):
    path = os.path.join(work, name)
    open(path, "w").write(html_source(content(seed)))
    return path


if want("writer.pdf"):
    src = html("writer.html", 8)
    run(["soffice", "--headless", "--writer", "--convert-to", "pdf:writer_pdf_Export", "--outdir", work, src])
    shutil.copy(os.path.join(work, "writer.pdf"), os.path.join(out, "writer.pdf"))
    done("writer.pdf", "LibreOffice Writer")
if want("writer-docx.pdf"):
    # A word processor's document with tables: saved as .docx first, then exported from it.
    src = html("writer-docx.html", 9)
    run(["soffice", "--headless", "--writer", "--convert-to", "docx:MS Word 2007 XML", "--outdir", work, src])
    run(["soffice", "--headless", "--convert-to", "pdf", "--outdir", os.path.join(work, "docx"),
         os.path.join(work, "writer-docx.docx")])
    shutil.copy(os.path.join(work, "docx", "writer-docx.pdf"), os.path.join(out, "writer-docx.pdf"))
    done("writer-docx.pdf", "LibreOffice from .docx")
if want("abiword.pdf"):
    src = html("abiword.html", 10)
    run(["abiword", "--to=pdf", "--to-name=" + os.path.join(out, "abiword.pdf"), src])
    done("abiword.pdf", "AbiWord")
if want("chromium.pdf"):
    src = html("chromium.html", 11)
    run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
         "--print-to-pdf=" + os.path.join(out, "chromium.pdf"), "file://" + src])
    done("chromium.pdf", "Chromium print")
if want("wkhtmltopdf.pdf"):
    src = html("wkhtml.html", 12)
    run(["wkhtmltopdf", "-q", src, os.path.join(out, "wkhtmltopdf.pdf")])
    done("wkhtmltopdf.pdf", "wkhtmltopdf (Qt WebKit)")

if want("reportlab.pdf"):
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import getSampleStyleSheet, ParagraphStyle
    from reportlab.lib.enums import TA_JUSTIFY, TA_CENTER, TA_RIGHT
    from reportlab.platypus import SimpleDocTemplate, Paragraph, Table, TableStyle, PageBreak, Spacer
    ss = getSampleStyleSheet()
    body = ParagraphStyle("b", ss["Normal"], fontName="Times-Roman", fontSize=11, leading=14, alignment=TA_JUSTIFY)
    title = ParagraphStyle("t", body, fontName="Helvetica-Bold", fontSize=16, leading=20, alignment=TA_CENTER)
    right = ParagraphStyle("r", body, alignment=TA_RIGHT)
    story = []
    for p in content(13):
        story += [Paragraph(p["title"], title), Paragraph(p["date"], right), Spacer(1, 8)]
        story += [x for para in p["paras"] for x in (Paragraph(para, body), Spacer(1, 6))]
        if p["table"]:
            t = Table(p["table"])
            t.setStyle(TableStyle([("GRID", (0, 0), (-1, -1), 0.5, "black"), ("FONT", (0, 0), (-1, -1), "Times-Roman", 11)]))
            story.append(t)
        story.append(PageBreak())
    SimpleDocTemplate(os.path.join(out, "reportlab.pdf"), pagesize=A4).build(story)
    done("reportlab.pdf", "ReportLab")


def greedy_lines(words, width, measure, space):
    lines, cur = [], []
    for w in words:
        if cur and measure(" ".join(cur + [w])) > width:
            lines.append(cur)
            cur = []
        cur.append(w)
    if cur:
        lines.append(cur)
    return lines


if want("cairo.pdf"):
    import cairo
    surface = cairo.PDFSurface(os.path.join(out, "cairo.pdf"), 595, 842)
    cr = cairo.Context(surface)
    for p in content(14):
        left, width, y = 72, 451, 90
        cr.select_font_face("DejaVu Serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
        cr.set_font_size(16)
        w = cr.text_extents(p["title"]).x_advance
        cr.move_to(left + (width - w) / 2, y); cr.show_text(p["title"]); y += 24
        cr.select_font_face("DejaVu Serif", cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        cr.set_font_size(11)
        w = cr.text_extents(p["date"]).x_advance
        cr.move_to(left + width - w, y); cr.show_text(p["date"]); y += 22
        measure = lambda s: cr.text_extents(s).x_advance
        for para in p["paras"]:
            lines = greedy_lines(para.split(), width, measure, 0)
            for i, ws in enumerate(lines):
                x = left
                gap = measure(" ")
                if i + 1 < len(lines) and len(ws) > 1:
                    gap = (width - sum(measure(t) for t in ws)) / (len(ws) - 1)
                for t in ws:
                    cr.move_to(x, y); cr.show_text(t); x += measure(t) + gap
                y += 14
            y += 8
        if p["table"]:
            cols = [left + 40, left + 200, left + 290, left + 440]
            for r in p["table"]:
                for c in range(3):
                    cr.move_to(cols[c] + 4, y); cr.show_text(r[c])
                cr.rectangle(cols[0], y - 12, cols[3] - cols[0], 17); cr.set_line_width(0.5); cr.stroke()
                y += 17
        cr.show_page()
    surface.finish()
    done("cairo.pdf", "cairo")

if want("pango.pdf"):
    parts = []
    for i, p in enumerate(content(15)):
        open(os.path.join(work, "pango.txt"), "w").write(p["title"] + "\n\n" + "\n\n".join(p["paras"]))
        parts.append(os.path.join(work, f"pango-{i}.pdf"))
        run(["pango-view", "-q", "--font=DejaVu Sans 10", "--width=450", "--justify", "--margin=72",
             "--output=" + parts[-1], os.path.join(work, "pango.txt")])
    run(["qpdf", "--empty", "--pages", *parts, "--", os.path.join(out, "pango.pdf")])
    done("pango.pdf", "Pango and cairo")

if want("enscript.pdf"):
    text = "\n\f".join(p["title"] + "\n\n" + "\n\n".join(p["paras"]) for p in content(16))
    open(os.path.join(work, "enscript.txt"), "w").write(text)
    run(["enscript", "-q", "-B", "--word-wrap", "-f", "Courier10", "-o", "enscript.ps", "enscript.txt"])
    run(["ps2pdf", "enscript.ps", os.path.join(out, "enscript.pdf")])
    done("enscript.pdf", "enscript and Ghostscript")

# PHP: FPDF and TCPDF.
import json
for name, seed, prog in (("fpdf.pdf", 17, "fpdf.php"), ("tcpdf.pdf", 18, "tcpdf.php")):
    if not want(name):
        continue
    data = os.path.join(work, name + ".json")
    json.dump(content(seed), open(data, "w"))
    run(["php", os.path.join(here, "edit_sweep_samples", prog), data, os.path.join(out, name)])
    done(name, "FPDF" if name == "fpdf.pdf" else "TCPDF")

# Node: PDFKit, jsPDF and pdf-lib (installed into node_modules beside the work folder by the shell script).
for name, seed, prog, producer in (("pdfkit.pdf", 19, "pdfkit.js", "PDFKit"), ("jspdf.pdf", 20, "jspdf.js", "jsPDF"),
                                   ("pdf-lib.pdf", 21, "pdflib.js", "pdf-lib")):
    if not want(name):
        continue
    data = os.path.join(work, name + ".json")
    json.dump(content(seed), open(data, "w"))
    env = dict(os.environ, NODE_PATH=os.environ.get("SAMPLES_NODE_PATH", ""))
    run(["node", os.path.join(here, "edit_sweep_samples", prog), data, os.path.join(out, name)], env=env)
    done(name, producer)

# Qt: QTextDocument printed through QPdfWriter (the program is built by the shell script).
if want("qt.pdf") and os.environ.get("SAMPLES_QT"):
    data = os.path.join(work, "qt.json")
    json.dump(content(22), open(data, "w"))
    run([os.environ["SAMPLES_QT"], data, os.path.join(out, "qt.pdf")], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    done("qt.pdf", "Qt QPdfWriter")

with open(os.path.join(out, "list.txt"), "a") as f:
    for name, pages, producer in listing:
        f.write(f"{name}\t{pages}\t{producer}\n")
shutil.rmtree(work)
