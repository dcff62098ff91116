"""Reference reader: openpyxl in read-only mode over the first sheet.
Prints the number of rows read (header included)."""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
ws = wb.worksheets[0]
n = 0
for row in ws.iter_rows(values_only=True):
    n += 1
print(n)
