/* Writes an inspector workbook of ROWS data rows under the ten inspector
 * headers, every cell a shared string, for the import benchmark.
 *   gen_workbook OUT.xlsx ROWS */
#include <stdio.h>
#include <stdlib.h>

#include <xlsxwriter.h>

static const char* kHead[10] = {"序号", "执法证件编号", "单位名称", "姓名", "性别",
                                "编制性质", "职务", "单位电话", "执法类别", "有效期"};
static const char* kDept[5] = {"市场监督管理局", "东城分局", "西城分局", "南城分局", "北城分局"};
static const char* kGender[2] = {"男", "女"};
static const char* kStaff[3] = {"行政", "事业", "参公"};
static const char* kRank[4] = {"科员", "副科长", "科长", "副局长"};
static const char* kCat[3] = {"市场监管", "食品安全", "特种设备"};
static const char* kValid[4] = {"2025-12-31", "2026-06-30", "2027-12-31", "2028-03-31"};

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s OUT.xlsx ROWS\n", argv[0]);
    return 2;
  }
  long rows = atol(argv[2]);
  /* Constant memory mode would write strings inline in the sheet, so it stays off to get a shared
     strings part; the price is that the workbook is held in memory until it is closed. */
  lxw_workbook_options opts = {.constant_memory = LXW_FALSE, .tmpdir = NULL, .use_zip64 = LXW_TRUE};
  lxw_workbook* wb = workbook_new_opt(argv[1], &opts);
  lxw_worksheet* ws = workbook_add_worksheet(wb, NULL);
  for (int c = 0; c < 10; ++c) worksheet_write_string(ws, 0, c, kHead[c], NULL);
  char buf[64];
  /* Row 0 holds the headers, so i is both the sheet row and the running number. A ROWS of 0, or
     one that is no number, leaves the headers alone. */
  for (long i = 1; i <= rows; ++i) {
    lxw_row_t r = (lxw_row_t)i;
    snprintf(buf, sizeof buf, "%ld", i);
    worksheet_write_string(ws, r, 0, buf, NULL);
    snprintf(buf, sizeof buf, "ZF%08ld", i);
    worksheet_write_string(ws, r, 1, buf, NULL);
    /* The fixed lists repeat by remainder: row 7 takes kDept[2], kGender[1], kStaff[1] and
       kRank[3]. */
    worksheet_write_string(ws, r, 2, kDept[i % 5], NULL);
    snprintf(buf, sizeof buf, "人员%ld", i);
    worksheet_write_string(ws, r, 3, buf, NULL);
    worksheet_write_string(ws, r, 4, kGender[i % 2], NULL);
    worksheet_write_string(ws, r, 5, kStaff[i % 3], NULL);
    worksheet_write_string(ws, r, 6, kRank[i % 4], NULL);
    /* The remainder keeps the part after 0571 at seven digits: row 12 gives 05710000012. */
    snprintf(buf, sizeof buf, "0571%07ld", i % 10000000);
    worksheet_write_string(ws, r, 7, buf, NULL);
    worksheet_write_string(ws, r, 8, kCat[i % 3], NULL);
    worksheet_write_string(ws, r, 9, kValid[i % 4], NULL);
  }
  /* Writes the file and frees wb, so write errors show up here and wb must not be used afterwards. */
  lxw_error err = workbook_close(wb);
  if (err != LXW_NO_ERROR) {
    fprintf(stderr, "gen_workbook: %s\n", lxw_strerror(err));
    return 1;
  }
  return 0;
}
