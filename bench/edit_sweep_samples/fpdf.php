<?php
// The edit sweep's sample pages through FPDF: standard fonts, MultiCell justified text, a table of cells.
require('/usr/share/php/fpdf/fpdf.php');
$pages = json_decode(file_get_contents($argv[1]), true);
$pdf = new FPDF('P', 'pt', 'A4');
$pdf->SetMargins(72, 72);
foreach ($pages as $p) {
    $pdf->AddPage();
    $pdf->SetFont('Helvetica', 'B', 16);
    $pdf->Cell(0, 22, $p['title'], 0, 1, 'C');
    $pdf->SetFont('Times', '', 11);
    $pdf->Cell(0, 16, $p['date'], 0, 1, 'R');
    foreach ($p['paras'] as $para) {
        $pdf->MultiCell(0, 14, $para, 0, 'J');
        $pdf->Ln(6);
    }
    if ($p['table']) {
        foreach ($p['table'] as $row) {
            $pdf->Cell(160, 16, $row[0], 1, 0, 'L');
            $pdf->Cell(80, 16, $row[1], 1, 0, 'R');
            $pdf->Cell(160, 16, $row[2], 1, 1, 'L');
        }
    }
}
$pdf->Output('F', $argv[2]);
