// .xlsx workbooks in and out of Excel data, through exceljs (loaded when first needed: it is
// large and only these two actions use it). Every cell comes in as its displayed text.
import type { ExcelDataFile, ExcelSheet } from './testData';

async function library() {
  const loaded = await import('exceljs');
  return (loaded as unknown as { default?: typeof loaded }).default ?? loaded;
}

function cellText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (value instanceof Date) return value.toISOString();
  if (typeof value === 'object') {
    const cell = value as { text?: unknown; result?: unknown; richText?: { text: string }[]; hyperlink?: string };
    if (Array.isArray(cell.richText)) return cell.richText.map((part) => part.text).join('');
    if (cell.result !== undefined) return cellText(cell.result);
    if (typeof cell.text === 'string') return cell.text;
    return JSON.stringify(value);
  }
  return String(value);
}

/** The sheets of a workbook: the first row of each gives the column names. */
export async function readWorkbook(bytes: ArrayBuffer | Uint8Array): Promise<ExcelDataFile> {
  const ExcelJS = await library();
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(bytes as ArrayBuffer);
  const sheets: ExcelSheet[] = [];
  workbook.eachSheet((worksheet) => {
    const grid: string[][] = [];
    worksheet.eachRow({ includeEmpty: true }, (row, rowNumber) => {
      const cells: string[] = [];
      row.eachCell({ includeEmpty: true }, (cell, column) => {
        cells[column - 1] = cellText(cell.value);
      });
      grid[rowNumber - 1] = Array.from(cells, (cell) => cell ?? '');
    });
    const rows = Array.from(grid, (row) => row ?? []);
    const [header = [], ...body] = rows;
    const width = Math.max(header.length, ...body.map((row) => row.length));
    const columns = Array.from({ length: width }, (_, index) => header[index] || `Column ${index + 1}`);
    sheets.push({
      name: worksheet.name,
      columns,
      rows: body.map((row) => Array.from({ length: width }, (_, index) => row[index] ?? '')),
    });
  });
  return { sheets };
}

/** An .xlsx workbook of the sheets, the column names as each sheet's first row. */
export async function writeWorkbook(file: ExcelDataFile): Promise<Uint8Array> {
  const ExcelJS = await library();
  const workbook = new ExcelJS.Workbook();
  for (const sheet of file.sheets) {
    const worksheet = workbook.addWorksheet(sheet.name);
    worksheet.addRow(sheet.columns);
    for (const row of sheet.rows) worksheet.addRow(row);
  }
  return new Uint8Array(await workbook.xlsx.writeBuffer());
}
