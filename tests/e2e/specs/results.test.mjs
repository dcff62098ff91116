// After the draw: results of a draw of five groups entered on the 检查结果
// page by hand (one row, then several at once) and from the draw's workbook
// filled in as Excel leaves it, the due line on 系统介绍 following, the
// publication list downloaded and its entities marked 已公示.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import ExcelJS from 'exceljs'
import {
  loggedInSession, shot, toastShown, openMenu, call, addInspectors, addMerchants, answerBox, ROWS, rowButton, rowMenuItem, drawOnPage
} from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lotvane-e2e-results-'))
// The program opens written files with the desktop's opener: one that does nothing.
fs.writeFileSync(path.join(dir, 'xdg-open'), '#!/bin/sh\nexit 0\n', { mode: 0o755 })
process.env.PATH = dir + ':' + process.env.PATH

async function dueLine() {
  // from another page, so that 系统介绍 reads the counts anew
  await openMenu(page, '密码设置')
  await openMenu(page, '系统介绍')
  const line = page.locator('.about .due-line')
  await line.locator('.due-link').first().waitFor()
  return line.innerText()
}

// The 检查结果 page read anew.
async function openResults() {
  await openMenu(page, '密码设置')
  await openMenu(page, '检查结果')
}

async function statuses() {
  await page.waitForFunction(() => [...document.querySelectorAll('.el-loading-mask')].every((m) => getComputedStyle(m).display === 'none'))
  return page.locator('.results-table .el-table__body-wrapper .status').allInnerTexts()
}

let drawId

test('a draw of five groups is to be checked everywhere', async () => {
  await page.setViewportSize({ width: 1366, height: 768 })
  const people = []
  for (let i = 1; i <= 5; i++) people.push({ Name: '组长' + i, Number: 'L' + i, Dept: '局', IsLeader: true })
  for (let i = 1; i <= 5; i++) people.push({ Name: '队员' + i, Number: 'P' + i, Dept: '局' })
  await addInspectors(page, people)
  const shops = []
  for (let i = 1; i <= 12; i++) shops.push({ Name: '商户' + i, Number: '9132010000000000' + String(10 + i) })
  await addMerchants(page, shops)
  assert.ok((await call(page, '/saveCfg', { GROUP_COUNT: '5', INSPACTOR_COUNT: '1', MAERCHENT_COUNT: '2' })).success)
  const drawn = await call(page, '/assign')
  assert.ok(drawn.success, drawn.msg)
  drawId = drawn.data.ID
  assert.equal(await dueLine(), '待录入 10 户；0 户 5 个工作日内到期；已逾期 0 户')
  await page.locator('.about .due-link', { hasText: '待录入' }).click()
  await page.locator('.page-title', { hasText: '检查结果' }).waitFor()
  await page.locator('.results-table').waitFor()
  assert.deepEqual(await statuses(), Array(10).fill('待检查'))
  await shot(page, 'results-pending')
})

test('results by hand: one row in place, then several at once', async () => {
  await openResults()
  await page.locator('.results-table ' + ROWS).first().waitFor()
  const first = (await page.locator('.results-table ' + ROWS).first().innerText()).match(/商户\d+/)[0]
  await (await rowButton(page, first, '录入')).click()
  // (the fixed action column's copy of the table holds the inputs too)
  const editing = page.locator('.results-table .el-table__body-wrapper')
  await editing.locator('.edit-kind input').click()
  await page.locator('.el-select-dropdown:visible .el-select-dropdown__item', { hasText: '发现问题已责令改正' }).click()
  await editing.locator('.edit-note input').fill('已当场改正')
  await editing.locator('.edit-note input').press('Enter')
  await page.locator('.results-table ' + ROWS, { hasText: '已当场改正' }).waitFor()
  assert.equal((await statuses())[0], '已录入')

  // rows 2-4 by their check boxes, one kind for all
  const boxes = page.locator('.results-table .el-table__body-wrapper .el-checkbox')
  for (const i of [1, 2, 3]) await boxes.nth(i).click()
  await page.locator('.bulk-kind input').click()
  await page.locator('.el-select-dropdown:visible .el-select-dropdown__item', { hasText: '未发现问题' }).click()
  await page.getByRole('button', { name: '设为所选（3）' }).click()
  await page.waitForFunction(() => [...document.querySelectorAll('.results-table .status')].filter((s) => s.innerText === '已录入').length === 4)
  await toastShown(page, '已保存3户检查结果')
  assert.match(await page.locator('.kind-counts').innerText(), /未发现问题 3\s*发现问题已责令改正 1\s*未录入 6/)
  // the row's change log
  await (await rowButton(page, first, '记录')).click()
  const log = page.locator('.log-dialog .el-table__body-wrapper')
  await log.locator('tr', { hasText: '已当场改正' }).waitFor()
  await shot(page, 'results-log')
  await page.locator('.log-dialog .el-dialog__headerbtn').click()
})

test('results from the draw workbook as Excel saves it, refused rows first', async () => {
  const book = await page.evaluate(async (id) => {
    const r = await fetch('/exportHis?id=' + id + '&download=1&token=' + sessionStorage.getItem('token'), { credentials: 'same-origin' })
    return Array.from(new Uint8Array(await r.arrayBuffer()))
  }, drawId)
  const fill = async (file, rows) => {
    const wb = new ExcelJS.Workbook()
    await wb.xlsx.load(Buffer.from(book))
    const ws = wb.getWorksheet('抽查结果')
    assert.deepEqual([12, 13, 14].map((c) => ws.getRow(1).getCell(c).value), ['检查结果', '检查日期', '处理情况'])
    for (const [row, kind, date] of rows) {
      ws.getRow(row).getCell(12).value = kind
      ws.getRow(row).getCell(13).value = date
      ws.getRow(row).getCell(13).numFmt = 'yyyy/m/d'
    }
    await wb.xlsx.writeFile(file)
  }
  const input = page.locator('.results-upload input[type=file]')
  const bad = path.join(dir, '抽查结果-错误.xlsx')
  await fill(bad, [[6, '未发现问题', new Date(Date.UTC(2026, 2, 5))], [7, '基本合格', new Date(Date.UTC(2026, 2, 5))]])
  await openResults()
  await input.setInputFiles(bad)
  const box = page.locator('.el-message-box', { hasText: '本次上传的结果均未保存' })
  await box.waitFor()
  assert.match(await box.innerText(), /第7行：检查结果“基本合格”不在结果类型中/)
  await shot(page, 'results-refused')
  await answerBox(page, '本次上传的结果均未保存', '确定')
  assert.equal((await statuses()).filter((s) => s === '已录入').length, 4)

  const good = path.join(dir, '抽查结果-已填.xlsx')
  await fill(good, [[6, '未发现问题', new Date(Date.UTC(2026, 2, 5))], [7, '不予配合情节严重', new Date(Date.UTC(2026, 2, 6))]])
  await input.setInputFiles(good)
  await page.waitForFunction(() => [...document.querySelectorAll('.results-table .status')].filter((s) => s.innerText === '已录入').length === 6)
  await toastShown(page, '已录入2户检查结果')
  assert.match(await page.locator('.results-table').innerText(), /2026-03-06/)
  assert.equal(await dueLine(), '待录入 4 户；0 户 5 个工作日内到期；已逾期 0 户')
})

test('the publication list, then its entities marked 已公示', async () => {
  const today = new Date()
  const day = today.getFullYear() + '-' + String(today.getMonth() + 1).padStart(2, '0') + '-' + String(today.getDate()).padStart(2, '0')
  assert.ok((await call(page, '/saveTask', { id: drawId, endDate: day })).success)
  // the task's name from the history page's 更多 menu
  await openMenu(page, '历史记录查询')
  await (await rowMenuItem(page, day, '任务信息')).click()
  const dialog = page.locator('.task-dialog')
  await dialog.locator('.task-name input').fill('2026年第一批双随机抽查')
  await dialog.getByRole('button', { name: '保存' }).click()
  await dialog.waitFor({ state: 'detached' })
  await toastShown(page, '任务信息已保存')
  await openResults()
  await page.locator('.task-title', { hasText: '2026年第一批双随机抽查' }).waitFor()
  await page.locator('.deadline', { hasText: '公示截止日 2' }).waitFor()
  const note = page.locator('.el-notification').last()
  await page.getByRole('button', { name: '导出公示表' }).click()
  await note.locator('a.export-download').waitFor()
  // The question comes first; the notice with its link stays until closed.
  await answerBox(page, '标记为已公示', '确定')
  await page.waitForFunction(() => [...document.querySelectorAll('.results-table .status')].filter((s) => s.innerText === '已公示').length === 6)
  await toastShown(page, '已将6户标记为已公示')
  const [download] = await Promise.all([page.waitForEvent('download'), note.locator('a.export-download').click()])
  const file = path.join(dir, download.suggestedFilename())
  await download.saveAs(file)
  const wb = new ExcelJS.Workbook()
  await wb.xlsx.readFile(file)
  const rows = []
  wb.worksheets[0].eachRow((r) => rows.push(r.values.slice(1).map((v) => (v == null ? '' : String(v)))))
  assert.equal(rows.length, 7)  // the header and the six entities with a result
  assert.equal(rows[0][9], '抽取记录指纹')
  assert.equal(rows[1][9].length, 64)
  await shot(page, 'results-published')
  assert.equal(await dueLine(), '待录入 4 户；0 户 5 个工作日内到期；已逾期 0 户')
})

test('task details entered on the draw page before the draw are saved with it', async () => {
  await openMenu(page, '抽检')
  await page.locator('.next-task-button').click()
  const dialog = page.locator('.task-dialog')
  await dialog.locator('.task-name input').fill('2026年第二批')
  await dialog.locator('.task-items textarea').fill('年度报告公示情况')
  await dialog.getByRole('button', { name: '保存' }).click()
  await dialog.waitFor({ state: 'detached' })
  await toastShown(page, '任务信息将在抽取后保存')
  const attached = page.waitForResponse((r) => new URL(r.url()).pathname === '/saveTask')
  assert.ok((await drawOnPage(page)).success)
  assert.equal((await (await attached).json()).success, true)
  await toastShown(page, '任务信息已随本次抽取保存')
  const newest = (await call(page, '/resultDraws')).data[0]
  assert.notEqual(newest.ID, drawId)
  const task = (await call(page, '/task', { id: newest.ID })).data
  assert.deepEqual([task.Name, task.Items, task.Kind], ['2026年第二批', '年度报告公示情况', '不定向抽查'])
  await shot(page, 'results-task-before-draw')
  fs.rmSync(dir, { recursive: true, force: true })
})
