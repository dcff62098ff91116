// The register pages' tools for keeping a register in step with the office's
// workbook: an import's running state and its answer (counts, the records
// the file did not hold, which can be stopped), 清空, and 重复记录 with 合并.
// Answers the service may not give yet are stubbed where named.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import {
  loggedInSession, shot, openMenu, call, addInspectors, addMerchants, answerBox, answerOf, paramsOf, requestParams,
  toastShown, workbook, ROWS
} from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

const MC_HEADER = ['序号', '所属地区', '统一社会信用代码/组织机构代码', '企业名称', '法人姓名', '具体地址', '联系电话']

// The live records of a register by name: { name: ID }.
async function idsByName(route) {
  const list = await call(page, route, { pagger: JSON.stringify({ currentPage: 1, pageSize: 100 }) })
  const out = {}
  for (const r of list.data) out[r.Name] = r.ID
  return out
}

function envelope(msg, data, success = true) {
  return JSON.stringify({ msg, code: 0, success, data, pagger: { total: 0, pageSize: 10, currentPage: 1 } })
}

test('an import shows that it runs, then its counts and the records the file did not hold, which can be stopped', async () => {
  await page.setViewportSize({ width: 1366, height: 768 })
  await addMerchants(page, [{ Name: '甲店', Number: '91A' }, { Name: '乙店', Number: '91B' }, { Name: '丙店', Number: '91C' }])
  const ids = await idsByName('/allMc')
  await openMenu(page, '市场主体库')
  await page.locator(ROWS, { hasText: '丙店' }).waitFor()

  // The service's answer, held until the running state has been seen: a
  // service that matches records by their code answers this (stubbed).
  let release
  const held = new Promise((r) => { release = r })
  const answer = {
    Added: 1, Replaced: 0, Updated: 1, FieldsChanged: 2, Unchanged: 0, Skipped: 0, Notes: [],
    Missing: 2, MissingList: [{ ID: ids['乙店'], Name: '乙店', Number: '91B' }, { ID: ids['丙店'], Name: '丙店', Number: '91C' }]
  }
  const stub = async (route) => {
    await held
    await route.fulfill({ status: 200, contentType: 'application/json', body: envelope('成功导入2条数据.', answer) })
  }
  await page.route('**/imptMc', stub)
  const name = 'lotvane-e2e-office-book.xlsx'
  const file = path.join(os.tmpdir(), name)
  await workbook(file, MC_HEADER, [['1', '东区', '91A', '甲店', '王五', '南街2号', '333'], ['2', '东区', '91D', '丁店', '', '', '']])
  await page.locator('.el-upload__input').setInputFiles(file)
  const running = page.locator('.import-running', { hasText: `正在导入“${name}”…` })
  await running.waitFor()
  assert.ok(await page.locator('.import-button').isDisabled())
  await shot(page, 'import-running')
  release()
  await page.locator('.import-result', { hasText: '新增1条，更新1条（2项改动），未变0条' }).waitFor()
  await page.unroute('**/imptMc', stub)
  assert.equal(await running.count(), 0)
  assert.ok(await page.locator('.import-button').isEnabled())
  await toastShown(page, '成功导入2条数据.')

  // The records the file did not hold: counted, listed by name and code.
  assert.equal((await page.locator('.missing-count').innerText()).trim(), '文件中没有的记录2条')
  await page.locator('.missing-toggle', { hasText: '查看名单' }).click()
  const listed = await page.locator('.missing-table tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((td) => td.innerText.trim())))
  assert.deepEqual(listed, [['乙店', '91B'], ['丙店', '91C']])
  await shot(page, 'import-missing')
  await page.setViewportSize({ width: 1024, height: 700 })
  await shot(page, 'import-missing-1024')
  await page.setViewportSize({ width: 1366, height: 768 })

  // 停用这些记录: asked first (a cancel sends nothing), then the batch delete of their ids.
  let sent = 0
  const count = (r) => { if (new URL(r.url()).pathname === '/delMc') sent++ }
  page.on('request', count)
  await page.locator('.missing-stop').click()
  await answerBox(page, '将停用文件中没有的2条记录', '取消')
  page.off('request', count)
  assert.equal(sent, 0)
  await page.locator('.missing-stop').click()
  const box = page.locator('.el-message-box', { hasText: '将停用文件中没有的2条记录' })
  await box.waitFor()
  assert.match(await box.innerText(), /历史抽取记录中仍保留这些记录/)
  const params = await paramsOf(page, '/delMc', () => answerBox(page, '将停用文件中没有的2条记录', '停用'))
  assert.equal(params.get('id'), `${ids['乙店']},${ids['丙店']}`)
  await page.locator(ROWS, { hasText: '乙店' }).waitFor({ state: 'detached' })
  await page.locator('.import-stopped', { hasText: '已停用文件中没有的记录2条' }).waitFor()
  assert.equal(await page.locator('.import-missing').count(), 0)
  assert.equal(await page.locator(ROWS, { hasText: '丙店' }).count(), 0)
  await page.locator(ROWS, { hasText: '甲店' }).waitFor()
  await toastShown(page, '已停用2条记录')
  fs.rmSync(file, { force: true })
})

test('清空 names how many records go, counted without the search, and empties the register; the history keeps them', async () => {
  // a draw that holds members of both registers
  await addInspectors(page, [{ Name: '组长甲', Number: 'L1', Dept: '局', IsLeader: true }, { Name: '队员一', Number: 'P1', Dept: '局' }])
  await addMerchants(page, [{ Name: '己店', Number: '91F' }])
  assert.ok((await call(page, '/saveCfg', { GROUP_COUNT: '1', INSPACTOR_COUNT: '1', MAERCHENT_COUNT: '1' })).success)
  const drawn = await call(page, '/assign')
  assert.ok(drawn.success, drawn.msg)

  const cases = [
    // [menu, list route, clear route, search field, a name it finds, the page's name]
    ['执法人员库', '/allInspector', '/clearIns', '姓名', '队员一', '执法人员库'],
    ['市场主体库', '/allMc', '/clearMc', '名称', '甲店', '市场主体库']
  ]
  for (const [menu, list, clear, field, found, title] of cases) {
    const total = (await call(page, list)).pagger.total
    assert.ok(total >= 2, `${menu}: ${total}`)
    await openMenu(page, menu)
    // the table shows a search of one row
    await page.getByPlaceholder(field, { exact: true }).fill(found)
    await page.getByPlaceholder(field, { exact: true }).press('Enter')
    await page.waitForFunction(() => document.querySelectorAll('.el-table__body-wrapper .el-table__body tr').length === 1)
    const question = `将清空${title}的全部${total}条记录`
    await page.locator('.clear-button').click()
    const box = page.locator('.el-message-box', { hasText: question })
    await box.waitFor()
    assert.match(await box.innerText(), /历史抽取记录中仍保留这些记录/)
    await shot(page, 'clear-question-' + clear.slice(1))
    const cleared = await answerOf(page, clear, () => answerBox(page, question, '清空'))
    assert.ok(cleared.success, cleared.msg)
    await page.waitForFunction(() => document.querySelectorAll('.el-table__body-wrapper .el-table__body tr').length === 0)
    await toastShown(page, `已清空${total}条记录`)
    assert.equal((await call(page, list)).pagger.total, 0)
    // on an empty register the press asks nothing and says why
    await answerOf(page, list, () => page.locator('.clear-button').click())
    await toastShown(page, `${title}中没有记录`)
    assert.equal(await page.locator('.el-message-box:visible').count(), 0)
    await page.getByPlaceholder(field, { exact: true }).fill('')
  }
  // The draw still shows its members, marked as gone from the registers.
  const shown = (await call(page, '/showHis', { id: drawn.data.ID })).data
  const group = shown.Groups[0]
  assert.equal(group.Leader.Name, '组长甲')
  assert.equal(group.Merchants.length, 1)
  assert.equal(group.Merchants[0].Deleted, true)
})

test('重复记录: the records that share a code are listed, and each group merges into the record kept', async () => {
  await addMerchants(page, [{ Name: '丁店', Number: '91D' }, { Name: '丁店（新址）', Number: '91D' }, { Name: '戊店', Number: '91E' }])
  const ids = await idsByName('/allMc')
  const older = ids['丁店']
  const newer = ids['丁店（新址）']
  assert.ok(newer > older)
  // The service's answers, stubbed: one group until a merge goes through.
  let groups = [{ Key: '91D', Records: [
    { ID: older, Name: '丁店', Number: '91D', CreatedAt: '2026-01-05T02:00:00Z', AssignCount: 2 },
    { ID: newer, Name: '丁店（新址）', Number: '91D', CreatedAt: '2026-03-01T02:00:00Z', AssignCount: 0 }] }]
  const asked = []
  await page.route('**/duplicates?*', (route) => {
    asked.push(new URL(route.request().url()).searchParams.get('register'))
    return route.fulfill({ status: 200, contentType: 'application/json', body: envelope('', groups) })
  })
  const merges = []
  await page.route('**/mergeDuplicates', (route) => {
    merges.push(requestParams(route.request()))
    if (merges.length === 1) {
      return route.fulfill({ status: 200, contentType: 'application/json', body: envelope('合并失败：记录已有变化，请刷新后再试', null, false) })
    }
    groups = []
    return route.fulfill({ status: 200, contentType: 'application/json', body: envelope('已合并1条记录', null) })
  })

  await openMenu(page, '执法人员库')
  await openMenu(page, '市场主体库')
  const panel = page.locator('.duplicates')
  await panel.locator('.duplicate-group', { hasText: '91D' }).waitFor()
  assert.deepEqual(asked, ['ins', 'mc'])
  assert.match(await panel.locator('.duplicates-title').innerText(), /重复记录：1组记录的统一社会信用代码相同/)
  const rows = await panel.locator('.group-table tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].slice(1).map((td) => td.innerText.trim())))
  assert.deepEqual(rows.map((r) => [r[0], r[1], r[3]]), [['丁店', '91D', '2'], ['丁店（新址）', '91D', '0']])
  // the newest is kept unless another is picked
  assert.equal((await panel.locator('tr.is-kept td').nth(1).innerText()).trim(), '丁店（新址）')
  for (const [w, h] of [[1366, 768], [1024, 700]]) {
    await page.setViewportSize({ width: w, height: h })
    await shot(page, `duplicates-${w}x${h}`)
  }
  await page.setViewportSize({ width: 1366, height: 768 })

  // A refused merge says why and leaves the group.
  const merge = () => panel.locator('.merge-button').click()
  await merge()
  const question = '统一社会信用代码“91D”的2条记录合并为一条'
  const refused = await answerOf(page, '/mergeDuplicates', () => answerBox(page, question, '合并'))
  assert.equal(refused.success, false)
  await toastShown(page, '合并失败：记录已有变化，请刷新后再试')
  assert.equal(await panel.locator('.duplicate-group').count(), 1)

  // The older one picked to keep: the others are named.
  await panel.locator('tr', { hasText: '丁店' }).first().locator('.el-radio').click()
  assert.equal((await panel.locator('tr.is-kept td').nth(1).innerText()).trim(), '丁店')
  await merge()
  const box = page.locator('.el-message-box', { hasText: question })
  await box.waitFor()
  assert.match(await box.innerText(), /保留“丁店”，其余1条停用/)
  await answerOf(page, '/mergeDuplicates', () => answerBox(page, question, '合并'))
  await panel.waitFor({ state: 'detached' })
  await toastShown(page, '已合并1条记录')
  const sent = merges[1]
  assert.deepEqual([sent.get('register'), sent.get('keep'), sent.get('ids')], ['mc', String(older), String(newer)])
  assert.deepEqual([merges[0].get('keep'), merges[0].get('ids')], [String(newer), String(older)])
})
