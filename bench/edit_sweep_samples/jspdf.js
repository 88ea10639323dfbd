// The edit sweep's sample pages through jsPDF: standard fonts, justified text, a drawn table.
const { jsPDF } = require('jspdf');
const fs = require('fs');
const pages = JSON.parse(fs.readFileSync(process.argv[2]));
const doc = new jsPDF({ unit: 'pt', format: 'a4' });
pages.forEach((p, n) => {
  if (n) doc.addPage();
  let y = 90;
  doc.setFont('helvetica', 'bold').setFontSize(16).text(p.title, 297.5, y, { align: 'center' });
  y += 22;
  doc.setFont('times', 'normal').setFontSize(11).text(p.date, 523, y, { align: 'right' });
  y += 22;
  for (const para of p.paras) {
    const lines = doc.splitTextToSize(para, 451);
    doc.text(para, 72, y, { align: 'justify', maxWidth: 451, lineHeightFactor: 1.25 });
    y += lines.length * 11 * 1.25 + 8;
  }
  if (p.table) {
    for (const row of p.table) {
      [[72, 150], [222, 80], [302, 150]].forEach(([x, w], i) => {
        doc.rect(x, y, w, 17);
        if (i === 1) doc.text(row[i], x + w - 4, y + 12, { align: 'right' });
        else doc.text(row[i], x + 4, y + 12);
      });
      y += 17;
    }
  }
});
fs.writeFileSync(process.argv[3], Buffer.from(doc.output('arraybuffer')));
