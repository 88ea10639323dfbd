#!/usr/bin/env python3
"""Guards the PDF engine's error rule in the code that calls it.

The engine reports errors with setjmp/longjmp: a longjmp out of an fz_try block (or out of the body given
to guarded(), which runs it in one) skips the destructors of every C++ object made inside it, leaking or
corrupting what they own. And a local changed inside fz_try and read in its fz_catch must be declared with
fz_var, or the longjmp may bring back a stale copy from a register. This fails on:

  - a declaration, inside an fz_try block or a guarded() body, of an object whose type has a destructor:
    std:: containers, strings, smart pointers and functions, Qt's owning types (QString, QByteArray, QList,
    QImage...), and the project's own classes and structs that declare a destructor or hold such members;
  - a plain local assigned inside an fz_try block and read in its fz_always or fz_catch (which run after a
    longjmp out of it) without fz_var(name) before.

  scripts/fz_try_check.py               check src/ (what the test suite runs)
  scripts/fz_try_check.py FILE...       check these files
  scripts/fz_try_check.py --self-test   show that planted violations are found
"""
import os
import re
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")

STD_OWNING = (r"std::(?:string|wstring|vector|unique_ptr|shared_ptr|weak_ptr|map|multimap|unordered_map|set|"
              r"multiset|unordered_set|function|optional|list|deque|pair|tuple|variant|any|stringstream|"
              r"ostringstream|istringstream|lock_guard|unique_lock|scoped_lock)\b")
# Qt types with trivial destructors, which may be made anywhere.
QT_TRIVIAL = {"QPointF", "QPoint", "QRectF", "QRect", "QSizeF", "QSize", "QColor", "QLineF", "QLine", "QMarginsF",
              "QMargins", "QTransform", "QChar", "QLatin1String", "QLatin1Char", "QStringView", "QByteArrayView",
              "QFlags", "QRgb"}
CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(\w+)\b[^;{()]*\{")
TRY = re.compile(r"\bfz_try\s*\(\s*\w+\s*\)")
GUARDED = re.compile(r"\bguarded\s*\(\s*[\w>().-]+\s*,\s*\[[^\]]*\]\s*(?:\([^)]*\))?\s*(?:mutable\s*)?\{")
CATCH = re.compile(r"\bfz_catch\s*\(\s*\w+\s*\)")
ALWAYS = re.compile(r"\bfz_always\s*\(\s*\w+\s*\)")


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked out, offsets kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else " " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def matching_brace(text, open_at):
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text) - 1


def statement_after(text, at):
    """The block or single statement starting at `at`: (start, end) of its text."""
    while at < len(text) and text[at].isspace():
        at += 1
    if at < len(text) and text[at] == "{":
        return at + 1, matching_brace(text, at)
    end = text.find(";", at)
    return at, (len(text) if end < 0 else end + 1)


def owning_project_types(files):
    """Names of the project's classes and structs that have a destructor of their own or hold a member
    that has one (followed through other project types)."""
    bodies = {}
    for path in files:
        text = strip_comments_and_strings(open(path, encoding="utf-8", errors="replace").read())
        for m in CLASS_HEAD.finditer(text):
            open_at = m.end() - 1
            bodies.setdefault(m.group(1), []).append(text[open_at:matching_brace(text, open_at) + 1])
    owning = set()
    for name, texts in bodies.items():
        for body in texts:
            if re.search(r"~\s*" + name + r"\s*\(", body) or re.search(STD_OWNING, body) or any(
                    q not in QT_TRIVIAL for q in re.findall(r"\b(Q[A-Z]\w+)\b\s*(?:<[^;]*>)?\s+\w+\s*[;={]", body)):
                owning.add(name)
    changed = True
    while changed:
        changed = False
        for name, texts in bodies.items():
            if name in owning:
                continue
            if any(re.search(r"\b(" + "|".join(map(re.escape, owning)) + r")\b\s*(?:<[^;]*>)?\s+\w+\s*[;={]", body)
                   for body in texts if owning):
                owning.add(name)
                changed = True
    return owning


def declaration_pattern(owning):
    ours = "|".join(sorted(map(re.escape, owning))) or "(?!)"
    qt = r"Q[A-Z]\w*"
    type_ = r"(?:(?:\w+::)*(?:" + ours + r")\b|" + qt + r"\b|" + STD_OWNING + r")(?:\s*<[^;{}()]*>)?"
    return re.compile(r"(?:^|[;{}])\s*(?:const\s+|static\s+|volatile\s+)*(" + type_ + r")\s*[&*]?\s*(\w+)\s*(?:[({=;]|\[)",
                      re.M)


def problems_in(path, text, owning):
    found = []
    code = strip_comments_and_strings(text)
    declaration = declaration_pattern(owning)

    def line_of(offset):
        return code.count("\n", 0, offset) + 1

    def check_declarations(start, end, where):
        block = code[start:end]
        for m in declaration.finditer(block):
            type_name, var = m.group(1), m.group(2)
            base = re.sub(r"<.*", "", type_name).strip().split("::")[-1]
            if base in QT_TRIVIAL or var in ("operator",):
                continue
            # A pointer or reference to such an object owns nothing.
            between = block[m.start(1) + len(type_name):m.start(2)]
            if "*" in between or "&" in between:
                continue
            found.append("%s:%d: %s %s declared inside %s" % (os.path.relpath(path, ROOT), line_of(start + m.start(1)),
                                                             type_name.strip(), var, where))

    for m in TRY.finditer(code):
        start, end = statement_after(code, m.end())
        check_declarations(start, end, "fz_try")
        # The fz_catch that belongs to this try: after an optional fz_always.
        cursor = end + 1 if end < len(code) and code[end] == "}" else end
        after = code[cursor:cursor + 400]
        always = ALWAYS.match(after.lstrip())
        always_text = ""
        if always:
            always_start, always_end = statement_after(code, cursor + (len(after) - len(after.lstrip())) + always.end())
            always_text = code[always_start:always_end]
            cursor = always_end + 1 if always_end < len(code) and code[always_end] == "}" else always_end
        tail = code[cursor:cursor + 400]
        catch = CATCH.match(tail.lstrip())
        if not catch:
            continue
        catch_at = cursor + (len(tail) - len(tail.lstrip())) + catch.end()
        catch_start, catch_end = statement_after(code, catch_at)
        # What runs after a longjmp out of the try: fz_always, then fz_catch.
        catch_text = always_text + "\n" + code[catch_start:catch_end]
        body = code[start:end]
        assigned = set(re.findall(r"(?<![\w.>:*])(\w+)\s*(?:[+\-*/|&^]?=(?!=)|\+\+|--)", body))
        assigned |= set(re.findall(r"(?:\+\+|--)(\w+)\b", body))
        declared_inside = {d.group(2) for d in re.finditer(r"\b(\w[\w:<>*&]*)\s+[*&]?\s*(\w+)\s*(?:=|;|\()", body)
                           if d.group(1) not in ("return", "delete", "else", "case", "throw", "goto", "new")}
        # The enclosing function: from the last line that starts a definition at the file's outer level.
        head = code[:m.start()]
        fn_start = max(head.rfind("\n}"), head.rfind("\n{") - 200, 0)
        before = code[fn_start:m.start()]
        for var in sorted(assigned):
            # Set there without being read first is no read.
            read = re.sub(r"(?<![\w.>:])" + var + r"\s*=(?!=)", "", catch_text)
            if var in declared_inside or not re.search(r"\b" + var + r"\b", read):
                continue
            if re.search(r"\bfz_var\s*\(\s*" + var + r"\s*\)", before):
                continue
            if re.search(r"\bvolatile\b[^;]*\b" + var + r"\b", before):
                continue
            # Only locals of the function: a member or a global is not in a register across the longjmp.
            if not re.search(r"[\w>*&]\s+[*&]?\s*" + var + r"\s*(?:=|;|\{|\(|,)", before):
                continue
            found.append("%s:%d: %s is changed inside fz_try and read after a longjmp out of it (fz_always, fz_catch) without fz_var(%s)"
                         % (os.path.relpath(path, ROOT), line_of(m.start()), var, var))
    for m in GUARDED.finditer(code):
        open_at = m.end() - 1
        check_declarations(open_at + 1, matching_brace(code, open_at), "a guarded() body")
    return found


def sources(top):
    for base, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                yield os.path.join(base, name)


def check(paths, all_files):
    owning = owning_project_types(all_files)
    problems = []
    for path in paths:
        text = open(path, encoding="utf-8", errors="replace").read()
        if "fz_try" not in text and "guarded(" not in text:
            continue
        # guarded() itself is where the rule is kept; its definition is not a use.
        problems += problems_in(path, text, owning)
    return problems


PLANTED = {
    "owning.cpp": """
void f(fz_context* c, pdf_obj* obj)
{
    fz_try(c) {
        QString text = QString::fromUtf8(pdf_to_text_string(c, obj));
        std::vector<int> numbers;
    }
    fz_catch(c) {}
}
""",
    "guarded.cpp": """
void g(fz_context* c, pdf_obj* obj)
{
    guarded(c, [&] {
        QByteArray bytes(16, 0);
        Thing thing;
        pdf_dict_get(c, obj, PDF_NAME(Type));
    });
}
struct Thing { ~Thing(); };
""",
    "var.cpp": """
void h(fz_context* c, pdf_document* doc)
{
    pdf_obj* made = nullptr;
    fz_try(c) {
        made = pdf_new_dict(c, doc, 4);
        pdf_dict_put_int(c, made, PDF_NAME(N), 1);
    }
    fz_catch(c) {
        pdf_drop_obj(c, made);
    }
}
""",
    "always.cpp": """
void m(fz_context* c, pdf_document* doc)
{
    pdf_obj* count = nullptr;
    fz_try(c) {
        count = pdf_new_int(c, 3);
    }
    fz_always(c) {
        pdf_drop_obj(c, count);
    }
    fz_catch(c) { fz_rethrow(c); }
}
""",
    "clean.cpp": """
void k(fz_context* c, pdf_document* doc)
{
    pdf_obj* made = nullptr;
    fz_var(made);
    QRectF box;
    fz_try(c) {
        made = pdf_new_dict(c, doc, 4);
        QRectF inside(0, 0, 1, 1);
        const char* name = pdf_to_name(c, made);
    }
    fz_catch(c) {
        pdf_drop_obj(c, made);
    }
    guarded(c, [&] { int count = pdf_dict_len(c, made); (void)count; });
}
""",
}


def self_test():
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, text in PLANTED.items():
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text)
            paths.append(path)
        problems = check(paths, paths)
    want = {"owning.cpp": 2, "guarded.cpp": 2, "var.cpp": 1, "always.cpp": 1, "clean.cpp": 0}
    got = {name: sum(1 for p in problems if os.path.basename(p.split(":")[0]) == name) for name in want}
    for p in problems:
        print(p)
    if got != want:
        print("planted violations found %s, expected %s" % (got, want))
        return 1
    print("every planted violation found, nothing in the clean file")
    return 0


def main(argv):
    if argv[1:2] == ["--self-test"]:
        return self_test()
    all_files = list(sources(SRC))
    paths = [os.path.abspath(p) for p in argv[1:]] or [p for p in all_files if os.sep + "pdf" + os.sep in p]
    problems = check(paths, all_files)
    for p in problems:
        print(p)
    if problems:
        print("%d breaks of the engine's fz_try rule (see scripts/fz_try_check.py)" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
