// tools/verify.html opened from disk: proof files the program downloads (a
// draw by counts with recusals, a draw by ratio with an entity's recusal)
// checked in the page, a changed file and a kept hash that is not in the
// chain. With VERIFY_FIXTURES=<dir> the downloaded files are also written
// there (how tools/testdata/ was made).
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { loggedInSession, call, addInspectors, addMerchants, shotPath } from '../lib.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const pageUrl = pathToFileURL(path.join(here, '..', '..', '..', 'tools', 'verify.html')).href

let session
loggedInSession((s) => { session = s })

async function proofFile(page, id) {
  return page.evaluate(async (id) => {
    const token = sessionStorage.getItem('token') || ''
    const r = await fetch('/proofHis?id=' + id + '&download=1&token=' + encodeURIComponent(token), { credentials: 'same-origin' })
    return r.text()
  }, id)
}

async function ok(answer) {
  if (!answer.success) throw new Error(answer.msg)
  return answer.data
}

async function makeDraws(page) {
  const ins = [{ Name: '组长甲', Number: 'L1', Dept: '局', IsLeader: true }, { Name: '组长乙', Number: 'L2', Dept: '局', IsLeader: true },
    { Name: '组长丙', Number: 'L3', Dept: '局', IsLeader: true }]
  for (let i = 1; i <= 8; i++) ins.push({ Name: '队员' + i, Number: 'P' + i, Dept: '局' })
  await addInspectors(page, ins)
  const mcs = []
  for (let i = 1; i <= 12; i++) mcs.push({ Name: '低风险' + i, Number: 'A' + i, RiskClass: 'A' })
  for (let i = 1; i <= 5; i++) mcs.push({ Name: '较高风险' + i, Number: 'C' + i, RiskClass: 'C' })
  for (let i = 1; i <= 3; i++) mcs.push({ Name: '未分类' + i, Number: 'N' + i })
  await addMerchants(page, mcs)
  await ok(await call(page, '/saveCfg', { GROUP_COUNT: '2', INSPACTOR_COUNT: '2', MAERCHENT_COUNT: '3', DRAW_MODE: 'count' }))
  const plain = await ok(await call(page, '/assign'))
  const recused = await ok(await call(page, '/assign'))
  await ok(await call(page, '/recuse', { id: recused.ID, memberId: recused.Groups[1].Merchants[0].ID, kind: 'merchant', reason: '曾在该单位任职' }))
  await ok(await call(page, '/recuse', { id: recused.ID, memberId: recused.Groups[0].Leader.ID, kind: 'inspector', reason: '亲属关系' }))
  await ok(await call(page, '/saveCfg', { GROUP_COUNT: '2', INSPACTOR_COUNT: '2', MAERCHENT_COUNT: '3', DRAW_MODE: 'ratio', RATIO_A: '20', RATIO_B: '3', RATIO_C: '50', RATIO_D: '3', RATIO_NONE: '33.3' }))
  const ratio = await ok(await call(page, '/assign'))
  await ok(await call(page, '/recuse', { id: ratio.ID, memberId: ratio.Groups[0].Merchants[0].ID, kind: 'merchant', reason: '回避' }))
  const files = {}
  for (const [name, id] of [['plain', plain.ID], ['recusal', recused.ID], ['ratio', ratio.ID]]) files[name] = await proofFile(page, id)
  return files
}

test('the page re-checks proof files opened from disk', async () => {
  const files = await makeDraws(session.page)
  const head = await ok(await call(session.page, '/chainHead'))
  const dir = fs.mkdtempSync(path.join(session.program.dir, 'proofs-'))
  for (const [name, text] of Object.entries(files)) {
    fs.writeFileSync(path.join(dir, name + '.json'), text)
    if (process.env.VERIFY_FIXTURES) fs.writeFileSync(path.join(process.env.VERIFY_FIXTURES, name + '.json'), text)
  }
  const changed = JSON.parse(files.recusal)
  changed.groups[1].merchants[0] = 999999
  fs.writeFileSync(path.join(dir, 'changed.json'), JSON.stringify(changed))

  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width: 1366, height: 768 })
  const requests = []
  page.on('request', (r) => { if (!r.url().startsWith('file:')) requests.push(r.url()) })
  await page.goto(pageUrl)
  const verdict = page.locator('#verdict')
  async function check(name, expect, want) {
    await page.locator('#expect').fill(expect)
    await page.locator('#file').setInputFiles(path.join(dir, name + '.json'))
    // the whole text: 一致 is also part of 不一致
    await page.locator('#result:not([hidden]) #verdict', { hasText: new RegExp('^' + want + '$') }).waitFor()
    await page.locator('#run:not([disabled])').waitFor()
    assert.equal(await verdict.innerText(), want)
  }
  await check('ratio', '', '一致')
  assert.equal(await page.locator('#newestHash').innerText(), head.Hash)
  assert.equal(await page.locator('#newestSeq').innerText(), '第' + head.Seq + '条')
  assert.equal(await page.locator('#groups tbody tr').count(), 2)
  await page.screenshot({ path: shotPath('verify-page-consistent.png') })

  await check('recusal', '  ' + head.Hash.toUpperCase() + ' ', '一致')
  assert.match(await page.locator('#reason').innerText(), /含 2 次回避/)
  assert.match(await page.locator('#drawHash').innerText(), /^[0-9a-f]{64}$/)

  await check('changed', '', '不一致')
  assert.match(await page.locator('#reason').innerText(), /第2组保存的市场主体是 .*999999/)
  assert.ok(await page.locator('#hashes').isHidden())
  await page.screenshot({ path: shotPath('verify-page-inconsistent.png') })

  await check('plain', 'f'.repeat(64), '不一致')
  assert.match(await page.locator('#reason').innerText(),
    /^保存的指纹 ffffffffffffffff… 不在抽取凭证链中（该记录或其后的记录被删除或改动；或该指纹是在本文件导出（截至第\d+条记录）之后保存的：请重新下载抽取凭证文件）$/)

  fs.writeFileSync(path.join(dir, 'notjson.json'), '{"format": "lotvane-draw-proof",')
  await check('notjson', '', '文件格式错误')
  await page.screenshot({ path: shotPath('verify-page-malformed.png') })

  // A file dropped on the box, the pasted hash kept from before.
  await page.locator('#expect').fill('')
  const dropped = await page.evaluateHandle((text) => {
    const d = new DataTransfer()
    d.items.add(new File([text], 'draw-1-proof.json', { type: 'application/json' }))
    return d
  }, files.plain)
  await page.dispatchEvent('#drop', 'drop', { dataTransfer: dropped })
  await page.locator('#fileName', { hasText: '已选择：draw-1-proof.json' }).waitFor()
  await page.locator('#result:not([hidden]) #verdict', { hasText: /^一致$/ }).waitFor()
  assert.equal(await page.locator('#drawHash').innerText(), JSON.parse(files.plain).records[0].hash)
  assert.deepEqual(requests, [], 'the page asks the network for nothing')
  await page.close()
})
