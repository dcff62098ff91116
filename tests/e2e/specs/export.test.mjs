// Exports and backups from the pages: each export button gives a workbook
// (offered as a download), the history page's date range, a draw's document
// as a download, and the data maintenance page (backup, restore from the list
// and from an upload).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import ExcelJS from 'exceljs'
import {
  loggedInSession, shot, toastShown, openMenu, call, addInspectors, addMerchants, answerBox, drawOnPage, ROWS, rowButton, rowMenuItem
} from '../lib.mjs'

// The program opens every written file with the desktop's opener: here one
// that only notes the file it was given, or fails while `noOpener` exists
// (a desktop without an application for the file).
const bin = fs.mkdtempSync(path.join(os.tmpdir(), 'lotvane-opener-'))
const opened = path.join(bin, 'opened.txt')
const noOpener = path.join(bin, 'no-opener')
fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\n[ -e "${noOpener}" ] && exit 1\necho "$1" >> "${opened}"\n`, { mode: 0o755 })
process.env.PATH = bin + ':' + process.env.PATH

let page
let program
loggedInSession((s) => { page = s.page; program = s.program })

// Clicks `button`, then the download link of the note that follows; returns
// the downloaded file's name and its first sheet's rows.
async function exportVia(button) {
  const note = page.locator('.el-notification').last()
  await button.click()
  await note.locator('a.export-download').waitFor()
  const title = await note.locator('.el-notification__title').innerText()
  const file = await downloadVia(note.locator('a.export-download'))
  const wb = new ExcelJS.Workbook()
  await wb.xlsx.readFile(file.path)
  const rows = []
  wb.worksheets[0].eachRow((r) => rows.push(r.values.slice(1).map((v) => (v == null ? '' : String(v)))))
  await note.locator('.el-notification__closeBtn').click()
  return { name: file.name, title, rows, sheets: wb.worksheets.map((w) => w.name) }
}

// Clicks `link` and saves what it downloads: { name, path, bytes }.
async function downloadVia(link) {
  const [download] = await Promise.all([page.waitForEvent('download'), link.click()])
  const file = path.join(bin, 'download-' + Date.now() + '-' + download.suggestedFilename())
  await download.saveAs(file)
  return { name: download.suggestedFilename(), path: file, bytes: fs.readFileSync(file) }
}

test('register pages: 导出 follows the search, 下载模板 gives the header and its guide', async () => {
  await page.setViewportSize({ width: 1366, height: 768 })
  await addInspectors(page, [
    { Name: '组长甲', Dept: '局', Number: '0001', IsLeader: true },
    { Name: '组长乙', Dept: '局', Number: '0002', IsLeader: true },
    { Name: '队员丙', Dept: '局', Number: '0003' },
    { Name: '队员丁', Dept: '局', Number: '0004' }
  ])
  await addMerchants(page, [
    { Name: '甲公司', Number: '0091' }, { Name: '乙公司', Number: '0092' }, { Name: '丙公司', Number: '0093' }
  ])
  await openMenu(page, '执法人员库')
  await page.locator(ROWS).first().waitFor()
  const all = await exportVia(page.getByRole('button', { name: '导出', exact: true }))
  assert.match(all.name, /^执法人员_\d{8}_\d{6}\.xlsx$/)
  assert.equal(all.rows[0][1], '执法证编号')
  assert.equal(all.rows.length, 5)
  assert.equal(all.rows[1][1], '0001')  // kept as text
  await shot(page, 'export-inspector-note')
  const tpl = await exportVia(page.getByRole('button', { name: '下载模板' }))
  assert.match(tpl.name, /^执法人员模板_/)
  assert.equal(tpl.rows.length, 1)  // the header alone; the example is on 填写说明
  assert.deepEqual(tpl.sheets, ['执法人员', '填写说明'])

  await openMenu(page, '市场主体库')
  await page.locator(ROWS).first().waitFor()
  await page.getByPlaceholder('名称', { exact: true }).fill('乙公司')
  const one = await exportVia(page.getByRole('button', { name: '导出', exact: true }))
  assert.deepEqual(one.rows.map((r) => r[3]), ['企业名称', '乙公司'])
  // The file could not be opened on the desktop: in a browser the notice
  // does not send the user to a folder there.
  fs.writeFileSync(noOpener, '')
  const mcTpl = await exportVia(page.getByRole('button', { name: '下载模板' }))
  fs.rmSync(noOpener)
  assert.equal(mcTpl.title, '导出成功')
  assert.equal(mcTpl.rows[0].join(','), '序号,所属地区,统一社会信用代码/组织机构代码,企业名称,法人姓名,具体地址,联系电话,信用风险等级')
  await shot(page, 'export-merchant-toolbar')
  // Without download the service handed each file to the opener.
  assert.equal(fs.readFileSync(opened, 'utf8').trim().split('\n').length, 3)
})

test('draw page and history: 导出Excel of one draw and of a date range', async () => {
  await call(page, '/saveCfg', { GROUP_COUNT: '2', INSPACTOR_COUNT: '1', MAERCHENT_COUNT: '1' })
  await openMenu(page, '抽检')
  const answer = await drawOnPage(page)
  assert.ok(answer.success, answer.msg)
  await toastShown(page, '抽取完成')
  const drawn = await exportVia(page.getByRole('button', { name: '导出Excel' }))
  assert.match(drawn.name, /^抽查结果_/)
  assert.deepEqual(drawn.sheets, ['抽查结果', '抽取设置', '回避记录'])
  assert.equal(drawn.rows.length, 3)  // header and one entity per group
  assert.equal(drawn.rows[0].length, 14)
  assert.deepEqual(drawn.rows[0].slice(11), ['检查结果', '检查日期', '处理情况'])  // for the inspectors to fill in

  await openMenu(page, '历史记录查询')
  await page.locator(ROWS).first().waitFor()
  const row = await exportVia(await rowMenuItem(page, '.docx', '导出Excel'))
  assert.equal(row.rows.length, 3)

  await page.locator('.range-input input').click()
  const today = page.locator('.el-date-range-picker td.today').first()
  await today.click()
  await today.click()
  await shot(page, 'export-history-range')
  const range = await exportVia(page.getByRole('button', { name: '导出Excel' }).first())
  assert.match(range.name, /^抽查结果_\d{4}-\d{2}-\d{2}_\d{4}-\d{2}-\d{2}_/)
  assert.equal(range.rows.length, 3)
})

test('history: 更多 holds the rarer actions, 下载 gives the draw\'s document, also when 打开 fails', async () => {
  await page.setViewportSize({ width: 1366, height: 768 })
  await openMenu(page, '历史记录查询')
  await page.locator(ROWS).first().waitFor()
  const his = (await call(page, '/allHis', { pagger: JSON.stringify({ currentPage: 1, pageSize: 10 }) })).data[0]
  const docx = (file) => assert.equal(file.bytes.subarray(0, 2).toString(), 'PK', file.name)

  // The row shows 打开, 下载, 打印, 复核 and 更多; the menu the rest.
  const actions = (await rowButton(page, his.DocName, '更多')).locator('xpath=ancestor::td')
  assert.deepEqual((await actions.locator('button, a').allInnerTexts()).map((t) => t.trim()), ['打开', '下载', '打印', '复核', '更多'])
  const menu = await rowMenuItem(page, his.DocName, '凭证')
  await menu.waitFor()
  assert.deepEqual((await page.locator('.el-dropdown-menu:visible .el-dropdown-menu__item').allInnerTexts()).map((t) => t.trim()),
    ['导出Excel', '凭证', '回避', '任务信息'])
  await shot(page, 'history-more')
  const proof = await downloadVia(menu)
  assert.equal(proof.name, 'draw-' + his.ID + '-proof.json')

  const doc = await downloadVia(actions.locator('a.doc-download'))
  assert.equal(doc.name, his.DocName)
  docx(doc)

  // 打开 on a desktop that cannot open it: the document is offered instead.
  fs.writeFileSync(noOpener, '')
  await (await rowButton(page, his.DocName, '打开')).click()
  const note = page.locator('.el-notification', { hasText: '可以下载' }).last()
  await note.locator('a.export-download').waitFor()
  await toastShown(page, '打开失败')
  await shot(page, 'history-open-failed')
  docx(await downloadVia(note.locator('a.export-download')))
  await note.locator('.el-notification__closeBtn').click()

  // The draw page's result: 下载 beside 生成文档, and the same offer.
  await openMenu(page, '抽检')
  assert.ok((await drawOnPage(page)).success)
  docx(await downloadVia(page.locator('#resultArea ~ .toolbar a.doc-download')))
  await page.getByRole('button', { name: '生成文档' }).click()
  await page.locator('.el-notification', { hasText: '可以下载' }).last().locator('a.export-download').waitFor()
  fs.rmSync(noOpener)
})

test('data maintenance: backup, restore from the list and from an uploaded file', async () => {
  await openMenu(page, '数据维护')
  await page.getByRole('button', { name: '备份' }).click()
  await page.locator(ROWS).first().waitFor()
  await toastShown(page, '备份成功')
  assert.equal(await page.locator(ROWS).count(), 1)
  await shot(page, 'maintenance')
  const total = async () => (await call(page, '/allMc')).pagger.total
  assert.equal(await total(), 3)

  // The listed backup as a file, for the upload below.
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator(ROWS).first().getByText('下载').click()])
  const zip = path.join(bin, 'backup.zip')
  await download.saveAs(zip)

  await addMerchants(page, [{ Name: '丁公司', Number: '0094' }])
  assert.equal(await total(), 4)
  await page.locator(ROWS).first().getByRole('button', { name: '恢复' }).click()
  await answerBox(page, '替换当前的全部数据吗', '确定')
  await page.locator('.el-message-box', { hasText: '恢复成功' }).waitFor()
  await shot(page, 'maintenance-restored')
  await answerBox(page, '恢复成功', '确定')
  assert.equal(await total(), 3)
  await page.waitForFunction(() => document.querySelectorAll('.backup-table .el-table__body tr').length === 2)

  // A file that is no backup changes nothing and says why.
  const bad = path.join(bin, 'bad.zip')
  fs.writeFileSync(bad, 'not a zip at all')
  const input = page.locator('.restore-upload input[type=file]')
  const refused = page.waitForResponse((r) => new URL(r.url()).pathname === '/restore')
  await input.setInputFiles(bad)
  await answerBox(page, '替换当前的全部数据吗', '确定')
  assert.equal((await (await refused).json()).success, false)
  await toastShown(page, '恢复失败: 不是有效的备份文件')

  await addMerchants(page, [{ Name: '戊公司', Number: '0095' }])
  await input.setInputFiles(zip)
  await answerBox(page, '替换当前的全部数据吗', '确定')
  await answerBox(page, '恢复成功', '确定')
  assert.equal(await total(), 3)
  assert.ok(fs.readdirSync(path.join(program.dir, 'backup')).length >= 3)
})
