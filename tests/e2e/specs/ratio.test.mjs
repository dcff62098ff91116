// A draw by ratio from the draw page: two credit-risk classes with their
// ratios typed in, the summary per class against the pools the service
// reports, the draw itself and its groups on the screen and on paper.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { loggedInSession, shot, toastShown, openMenu, call, addInspectors, addMerchants, paramsOf, drawFinished } from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

const input = (ph) => page.getByPlaceholder(ph, { exact: true })

test('a draw by ratio over two classes', async () => {
  await addInspectors(page, [
    { Name: '组长甲', Number: 'L1', Dept: '局', IsLeader: true },
    { Name: '组长乙', Number: 'L2', Dept: '局', IsLeader: true },
    { Name: '队员一', Number: 'P1', Dept: '局' },
    { Name: '队员二', Number: 'P2', Dept: '局' }
  ])
  const mcs = []
  for (let i = 1; i <= 20; i++) mcs.push({ Name: '低风险' + i, Number: 'A' + i, RiskClass: 'A' })
  for (let i = 1; i <= 6; i++) mcs.push({ Name: '较高风险' + i, Number: 'C' + i, RiskClass: 'C' })
  await addMerchants(page, mcs)
  await openMenu(page, '抽检')
  await page.waitForFunction(() => (document.querySelector('input[placeholder="分组数量"]') || {}).value)
  await input('分组数量').fill('2')
  await input('每组检查人员数量').fill('1')

  await page.locator('.draw-mode .el-radio', { hasText: '按比例' }).click()
  await page.locator('.ratio-A input').fill('10')
  await page.locator('.ratio-C input').fill('50')
  // The summary per class: pool, ratio and count, as the service gives the pools.
  const pools = (await call(page, '/pools')).data
  const poolOf = (cls) => pools.Classes.filter((c) => c.Class === cls)[0].Pool
  assert.equal(poolOf('A'), 20)
  assert.equal(poolOf('C'), 6)
  const rowText = async (cls) => (await page.locator('.class-' + cls + ' td').allInnerTexts()).map((t) => t.trim())
  assert.deepEqual(await rowText('A'), ['A类', String(poolOf('A')), '10%', '2'])
  assert.deepEqual(await rowText('C'), ['C类', String(poolOf('C')), '50%', '3'])
  assert.deepEqual(await rowText('B'), ['B类', '0', '3%', '0'])
  assert.deepEqual(await rowText('none'), ['未分类', '0', '3%', '0'])
  assert.deepEqual((await page.locator('.class-total td').allInnerTexts()).map((t) => t.trim()), ['合计', '26', '', '5'])
  await page.locator('.group-sizes', { hasText: '分 2 组：前 1 组每组 3 户，其余每组 2 户' }).waitFor()
  await shot(page, 'draw-ratio-settings')

  // A ratio that is not a percentage is refused on the page.
  const sent = []
  const watch = (req) => { if (new URL(req.url()).pathname === '/saveCfg') sent.push(req.url()) }
  page.on('request', watch)
  await page.locator('.ratio-D input').fill('3.25')
  assert.deepEqual(await rowText('D'), ['D类', '0', '比例无效', '0'])
  // the press is checked on the page, at once: a toast says why, nothing is sent
  await page.getByRole('button', { name: '保存' }).click()
  await toastShown(page, 'D类抽取比例必须是0到100之间的数（最多一位小数）')
  page.off('request', watch)
  assert.deepEqual(sent, [])
  await page.locator('.ratio-D input').fill('3')

  // 一键抽取 saves the mode and the ratios first, then draws by them.
  const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/assign')
  const saved = await paramsOf(page, '/saveCfg', () => page.getByRole('button', { name: '一键抽取' }).click())
  assert.equal(saved.get('DRAW_MODE'), 'ratio')
  assert.equal(saved.get('RATIO_A'), '10')
  assert.equal(saved.get('RATIO_C'), '50')
  const result = (await (await answer).json()).data
  await drawFinished(page)
  const sizes = result.Groups.map((g) => g.Merchants.length)
  assert.deepEqual(sizes, [3, 2])
  const drawn = result.Groups.flatMap((g) => g.Merchants.map((m) => m.RiskClass)).sort()
  assert.deepEqual(drawn, ['A', 'A', 'C', 'C', 'C'])

  const tables = page.locator('#resultArea table')
  assert.equal(await tables.count(), 2)
  for (let g = 0; g < 2; g++) {
    const text = await tables.nth(g).innerText()
    for (const m of result.Groups[g].Merchants) assert.ok(text.includes(m.Name), text)
  }
  await shot(page, 'draw-ratio-done')

  // The paper names the mode and each class's ratio and count.
  await page.getByRole('button', { name: '打印' }).click()
  const frameHtml = await page.waitForFunction(() => {
    const f = document.getElementById('myIframe')
    const html = f && f.contentDocument && f.contentDocument.body && f.contentDocument.body.innerHTML
    return html && html.includes('按比例') ? html : ''
  })
  const html = await frameHtml.jsonValue()
  assert.ok(html.includes('按比例抽取市场主体 5 户：A类 10%（20 户中抽 2 户）'), html)
  assert.ok(html.includes('C类 50%（6 户中抽 3 户）'), html)
  for (const g of result.Groups) for (const m of g.Merchants) assert.ok(html.includes(m.Name), m.Name)

  // The draw re-checks.
  const v = await call(page, '/verifyHis', { id: result.ID })
  assert.equal(v.data.Consistent, true, JSON.stringify(v))
})
