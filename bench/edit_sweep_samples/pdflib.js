// The edit sweep's sample pages through pdf-lib: standard fonts, lines justified by hand, a drawn table.
const { PDFDocument, StandardFonts } = require('pdf-lib');
const fs = require('fs');
(async () => {
  const pages = JSON.parse(fs.readFileSync(process.argv[2]));
  const doc = await PDFDocument.create();
  const body = await doc.embedFont(StandardFonts.TimesRoman);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  const size = 11, left = 72, width = 451;
  const w = (s, f = body, z = size) => f.widthOfTextAtSize(s, z);
  for (const p of pages) {
    const page = doc.addPage([595, 842]);
    let y = 760;
    page.drawText(p.title, { x: left + (width - w(p.title, bold, 16)) / 2, y, size: 16, font: bold });
    y -= 22;
    page.drawText(p.date, { x: left + width - w(p.date), y, size, font: body });
    y -= 22;
    for (const para of p.paras) {
      const lines = [];
      let cur = [];
      for (const word of para.split(' ')) {
        if (cur.length && w([...cur, word].join(' ')) > width) { lines.push(cur); cur = []; }
        cur.push(word);
      }
      lines.push(cur);
      lines.forEach((ws, i) => {
        let gap = w(' ');
        if (i + 1 < lines.length && ws.length > 1)
          gap = (width - ws.reduce((a, t) => a + w(t), 0)) / (ws.length - 1);
        let x = left;
        for (const t of ws) { page.drawText(t, { x, y, size, font: body }); x += w(t) + gap; }
        y -= 14;
      });
      y -= 8;
    }
    if (p.table) {
      for (const row of p.table) {
        [[72, 150], [222, 80], [302, 150]].forEach(([x, cw], i) => {
          page.drawRectangle({ x, y: y - 5, width: cw, height: 17, borderWidth: 0.5 });
          const tx = i === 1 ? x + cw - 4 - w(row[i]) : x + 4;
          page.drawText(row[i], { x: tx, y, size, font: body });
        });
        y -= 17;
      }
    }
  }
  fs.writeFileSync(process.argv[3], await doc.save());
})();
