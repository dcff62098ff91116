// Reference reader: exceljs's streaming workbook reader over the first sheet.
// Prints the number of rows read (header included).
const ExcelJS = require('exceljs');

async function main() {
  const reader = new ExcelJS.stream.xlsx.WorkbookReader(process.argv[2], {
    sharedStrings: 'cache', worksheets: 'emit', hyperlinks: 'ignore', styles: 'ignore', entries: 'ignore',
  });
  let n = 0;
  for await (const sheet of reader) {
    for await (const row of sheet) {
      n += 1;
    }
    break;  // first sheet only
  }
  console.log(n);
}

main().catch((e) => { console.error(e); process.exit(1); });
