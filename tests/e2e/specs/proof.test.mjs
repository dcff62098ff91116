// The draw's rules, scope and pool summary, the proof line, a recusal, and
// 复核 on the history page.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import {
  loggedInSession, shot, shotPath, toastShown, openMenu, call, addInspectors, addMerchants, rowButton, rowMenuItem, drawOnPage, answerOf
} from '../lib.mjs'

let page
const session = loggedInSession((s) => { page = s.page })

const summary = () => page.locator('.pool-summary').innerText()

test('the pool summary follows the rules and a rule that leaves too few is named', async () => {
  await addInspectors(page, [
    { Name: '组长甲', Number: 'L1', Dept: '甲局', IsLeader: true, Validity: '长期' },
    { Name: '组长乙', Number: 'L2', Dept: '乙局', IsLeader: true, Validity: '2001-01-01' },
    { Name: '队员一', Number: 'P1', Dept: '甲局', Validity: '2099.12.31' },
    { Name: '队员二', Number: 'P2', Dept: '甲局', Validity: '2099年12月31日' },
    { Name: '队员三', Number: 'P3', Dept: '甲局', Validity: '长期', Paused: true }
  ])
  const mcs = []
  for (let i = 1; i <= 6; i++) mcs.push({ Name: '商户' + i, Number: 'M' + i, Area: i <= 3 ? '西湖区' : '滨江区' })
  await addMerchants(page, mcs)
  await call(page, '/saveCfg', { GROUP_COUNT: '2', INSPACTOR_COUNT: '1', MAERCHENT_COUNT: '2', RULE_VALIDITY: '1' })
  await openMenu(page, '抽检')
  await page.locator('.pool-summary', { hasText: '可抽组长' }).waitFor()
  assert.equal(await summary(), '可抽组长 1 人，执法人员 2 人，市场主体 6 户；排除：证件过期 1，暂停 1，近 0 天已抽 0')
  assert.ok(await page.locator('.rule-validity input').isChecked())
  await shot(page, 'draw-rules')

  const refused = await drawOnPage(page)
  assert.equal(refused.success, false)
  await toastShown(page, '组长人数不足，无法抽取（排除：证件过期 1，暂停 1）')

  // The rule off: both leaders are back.
  await page.locator('.rule-validity').click()
  await page.getByRole('button', { name: '保存' }).click()
  await page.locator('.pool-summary', { hasText: '可抽组长 2 人' }).waitFor()
  await toastShown(page, '保存成功')
})

test('a draw prints its proof line and a member can recuse', async () => {
  const drawn = await drawOnPage(page)
  assert.ok(drawn.success, drawn.msg)
  await toastShown(page, '抽取完成')
  const line = page.locator('.proof-line')
  await line.waitFor()
  assert.match(await line.innerText(), /^抽取凭证：抽取时间 \d{4}-\d\d-\d\d \d\d:\d\d:\d\d，记录序号 \d+，记录指纹 [0-9a-f]{64}；复核：/)
  await shot(page, 'draw-proof-line')

  await page.locator('.recuse-button').click()
  await page.locator('.recuse-member').click()
  const option = page.locator('.el-select-dropdown__item:visible', { hasText: '被抽检单位' }).first()
  const label = await option.innerText()
  await option.click()
  await page.locator('.recuse-reason input').fill('曾在该单位任职')
  await shot(page, 'draw-recuse')
  await page.locator('.recuse-submit').click()
  const name = label.split(' ').pop()
  // Gone from the groups, and told in the 回避记录 under them.
  await page.waitForFunction((n) => ![...document.querySelectorAll('#resultArea table')].some((t) => t.innerText.includes(n)), name)
  const record = await page.locator('#resultArea .recusal-line').innerText()
  assert.ok(record.includes('被抽检单位 ' + name) && record.includes('理由：曾在该单位任职'), record)
  await toastShown(page, '回避成功')
  await shot(page, 'draw-recusal-record')
})

// 复核 with the hash pasted into its dialog (none, the chain head's, one
// never made), as a user keeps it from 数据维护.
async function verifyWith(pasted, answer) {
  await (await rowButton(page, '.docx', '复核')).click()
  const dialog = page.locator('.verify-dialog .el-dialog')
  await dialog.waitFor()
  await dialog.locator('.verify-expect input').fill(pasted)
  await dialog.locator('.verify-submit').click()
  const box = page.locator('.el-message-box', { hasText: answer })
  await box.waitFor()
  return box
}

test('复核 on the history page says the draw is consistent', async () => {
  await openMenu(page, '历史记录查询')
  const box = await verifyWith('', '复核一致')
  await shot(page, 'history-verify')
  await box.getByRole('button', { name: '确定' }).click()
})

test('复核 with a kept hash: the chain head\'s passes, another is named as missing', async () => {
  const head = (await call(page, '/chainHead', {})).data
  assert.match(head.Hash, /^[0-9a-f]{64}$/)
  let box = await verifyWith(head.Hash, '复核一致')
  await box.getByRole('button', { name: '确定' }).click()
  await box.waitFor({ state: 'hidden' })
  const other = 'f'.repeat(64)
  box = await verifyWith(other, '复核不一致')
  assert.ok((await box.innerText()).includes('保存的指纹 ' + other.substr(0, 16) + '… 不在抽取凭证链中'))
  await shot(page, 'history-verify-kept-hash')
  await box.getByRole('button', { name: '确定' }).click()
  await box.waitFor({ state: 'hidden' })
  // The list shows each draw's hash, its first 16 digits.
  await page.locator('.el-table__body td.proof-hash', { hasText: head.Hash.substr(0, 16) }).first().waitFor()
})

test('a member recuses from the history page, and the printed draw carries the new record', async () => {
  const before = (await call(page, '/allHis', { pagger: JSON.stringify({ currentPage: 1, pageSize: 10 }) })).data[0]
  await (await rowMenuItem(page, '.docx', '回避')).click()
  await page.locator('.recuse-member:visible').click()
  // The last entity left outside the draw replaces this one (every inspector is in it).
  await page.locator('.el-select-dropdown__item:visible', { hasText: '被抽检单位' }).first().click()
  await page.locator('.recuse-reason:visible input').fill('近期已被检查')
  await shot(page, 'history-recuse')
  await page.locator('.recuse-submit:visible').click()
  // The list shows the new document, and the print its newest record.
  // The main body only: the fixed action column repeats every row.
  await page.locator('.el-table__body-wrapper tr', { hasText: before.DocName }).waitFor({ state: 'detached' })
  await toastShown(page, '回避成功')
  const shown = (await call(page, '/showHis', { id: before.ID })).data
  await (await rowButton(page, shown.DocName, '打印')).click()
  const line = page.locator('.el-dialog__wrapper:visible .proof-line')
  await line.waitFor()
  assert.ok((await line.innerText()).includes('记录指纹 ' + shown.ProofHash.substr(0, 16)))
  // both recusals of the draw, oldest first
  const records = await page.locator('.el-dialog__wrapper:visible .recusal-line').allInnerTexts()
  assert.equal(records.length, 2)
  assert.ok(records[1].includes('理由：近期已被检查'), records[1])
  await shot(page, 'history-print-proof')
})

test('数据维护 shows the chain head: 复制 puts its hash on the clipboard, 导出 gives it as a file', async () => {
  const head = (await call(page, '/chainHead', {})).data
  await page.reload() // the print dialog of the test before may still be open
  await openMenu(page, '数据维护')
  await page.locator('.chain-head-hash', { hasText: head.Hash }).waitFor()
  assert.equal((await page.locator('.chain-head-seq').innerText()).trim(), String(head.Seq))
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'])
  await page.locator('.chain-head-copy').click()
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), head.Hash)
  await toastShown(page, '已复制：记录序号 ' + head.Seq + '，记录指纹 ' + head.Hash)
  await shot(page, 'maintenance-chain-head')
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('.chain-head-export').click()])
  assert.equal(download.suggestedFilename(), 'chain-head-' + head.Seq + '.txt')
  const file = shotPath('chain-head.txt')
  await download.saveAs(file)
  assert.ok(fs.readFileSync(file, 'utf8').includes(head.Hash))
})

test('in the program window 导出 keeps the file next to the data instead of a download', async () => {
  const head = (await call(page, '/chainHead', {})).data
  // The window opens the page with its key; the page then takes files
  // through the service.
  await page.evaluate(() => sessionStorage.setItem('windowKey', '00'))
  await page.reload()
  await openMenu(page, '数据维护')
  await page.locator('.chain-head-hash', { hasText: head.Hash }).waitFor()
  let downloads = 0
  page.on('download', () => { downloads++ })
  // the service's answer says where it kept the file; a notice (gone
  // after a while) says the same
  const answer = await answerOf(page, '/chainHead', () => page.locator('.chain-head-export').click())
  const kept = answer.data
  assert.match(kept, /^export\/chain-head-\d+_\d{8}_\d{6}\.txt$/)
  assert.ok(fs.readFileSync(session.program.dir + '/' + kept, 'utf8').includes(head.Hash))
  assert.ok((await toastShown(page, kept)).includes('export目录中'))
  assert.equal(downloads, 0)
  await shot(page, 'maintenance-kept-file')
  await page.evaluate(() => sessionStorage.removeItem('windowKey'))
  await page.reload()
})
