// The draw page (settings, a draw animated to its end, a failed draw) and the
// history page with its print dialog.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  BASE, loggedInSession, shot, waitToast, openMenu, call,
  addInspectors, addMerchants, paramsOf, ROWS, rowButton
} from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

const input = (ph) => page.getByPlaceholder(ph, { exact: true })

test('a draw without enough leaders shows the service message', async () => {
  await openMenu(page, '抽检')
  await page.waitForFunction(() => (document.querySelector('input[placeholder="分组数量"]') || {}).value)
  assert.equal(await input('分组数量').inputValue(), '3')
  assert.equal(await input('每组检查人员数量').inputValue(), '3')
  assert.equal(await input('每组抽检单位数量').inputValue(), '4')
  await page.getByRole('button', { name: '一键抽取' }).click()
  await waitToast(page, '错误抽取失败:')
  assert.equal(await page.locator('.result-card').evaluate((e) => getComputedStyle(e).visibility), 'hidden')
  await shot(page, 'draw-failed')
})

test('saving the settings, also with an empty count', async () => {
  await input('分组数量').fill('2')
  await input('每组检查人员数量').fill('1')
  await input('每组抽检单位数量').fill('2')
  const params = await paramsOf(page, '/saveCfg', () => page.getByRole('button', { name: '保存' }).click())
  assert.equal(params.get('GROUP_COUNT'), '2')
  assert.equal(params.get('INSPACTOR_COUNT'), '1')
  assert.equal(params.get('MAERCHENT_COUNT'), '2')
  assert.match(params.get('t'), /^\d+$/)
  await waitToast(page, '保存成功')
  assert.deepEqual((await call(page, '/cfgs')).data,
    { GROUP_COUNT: '2', INSPACTOR_COUNT: '1', MAERCHENT_COUNT: '2', RULE_REST_DAYS: '0', RULE_VALIDITY: '0' })

  await input('每组检查人员数量').fill('')
  await page.getByRole('button', { name: '保存' }).click()
  await waitToast(page, '保存配置失败，输入数据无效')
  // the form shows the stored values again
  await page.waitForFunction(() => (document.querySelector('input[placeholder="每组检查人员数量"]') || {}).value === '1')
  await shot(page, 'draw-settings')
})

test('a draw runs its animation to 抽取完成 and shows the drawn groups', async () => {
  await addInspectors(page, [
    { Name: '组长甲', Number: 'L1', Dept: '局', IsLeader: true },
    { Name: '组长乙', Number: 'L2', Dept: '局', IsLeader: true },
    { Name: '队员一', Number: 'P1', Dept: '局' },
    { Name: '队员二', Number: 'P2', Dept: '局' },
    { Name: '队员三', Number: 'P3', Dept: '局' }
  ])
  const mcs = []
  for (let i = 1; i <= 7; i++) mcs.push({ Name: '商户' + i, Number: 'M' + i })
  await addMerchants(page, mcs)
  // reopen the page so that it loads the lists the animation runs over
  await openMenu(page, '系统介绍')
  await openMenu(page, '抽检')
  await page.waitForFunction(() => (document.querySelector('input[placeholder="分组数量"]') || {}).value === '2')

  // Hold the draw's answer to look at the page while the request runs.
  let sent = 0
  let release
  const held = new Promise((r) => { release = r })
  await page.route('**/assign?*', async (route) => {
    sent++
    await held
    await route.continue()
  })
  // (the result card, hidden while the request runs, holds 打印)
  const button = (name) => page.locator('button', { hasText: name })
  const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/assign')
  await button('一键抽取').dblclick()
  await page.waitForFunction(() => document.querySelector('.result-card') &&
    [...document.querySelectorAll('button')].some((b) => b.textContent.includes('一键抽取') && b.disabled))
  for (const name of ['一键抽取', '保存', '打印']) assert.ok(await button(name).isDisabled(), name)
  release()
  const result = (await (await answer).json()).data
  await page.unroute('**/assign?*')
  assert.equal(sent, 1)
  await page.locator('.status', { hasText: '抽取中...' }).waitFor()
  await shot(page, 'draw-running')
  await page.locator('.status', { hasText: '抽取完成' }).waitFor({ timeout: 20000 })
  await waitToast(page, '抽取完成')
  for (const name of ['一键抽取', '保存', '打印']) assert.ok(await button(name).isEnabled(), name)
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('INSPACT_RESULT')))
  assert.equal(stored.ID, result.ID)

  const tables = page.locator('#resultArea table')
  assert.equal(await tables.count(), 2)
  for (let g = 0; g < 2; g++) {
    const text = await tables.nth(g).innerText()
    const group = result.Groups[g]
    assert.ok(text.includes(`第${g + 1}组`))
    assert.ok(text.includes(`${group.Leader.Name} ${group.Leader.Number}`), text)
    for (const p of group.Inspactors) assert.ok(text.includes(p.Name), text)
    for (const m of group.Merchants) assert.ok(text.includes(m.Name), text)
    assert.equal(await tables.nth(g).locator('tr').count(), 6 + group.Inspactors.length + group.Merchants.length - 1)
  }
  assert.match(await page.locator('.draw-time').innerText(), /^抽取时间:\d{4}-\d\d-\d\d \d\d:\d\d$/)
  await shot(page, 'draw-done')

  // printing writes the print area into a hidden frame
  await page.evaluate(() => { window.__printed = 0 })
  await page.getByRole('button', { name: '打印' }).click()
  const frameHtml = await page.waitForFunction(() => {
    const f = document.getElementById('myIframe')
    return f && f.contentDocument && f.contentDocument.body && f.contentDocument.body.innerHTML
  })
  const html = await frameHtml.jsonValue()
  assert.ok(html.includes('resultArea') && html.includes('第1组'))
  // the page's background picture stays on the screen
  assert.equal(await page.evaluate(() => {
    const f = document.getElementById('myIframe')
    return f.contentWindow.getComputedStyle(f.contentDocument.body).backgroundImage
  }), 'none')
  assert.ok(!html.includes('一键抽取'))
})

test('the history lists the draw and prints its groups in a dialog', async () => {
  await openMenu(page, '历史记录查询')
  const row = page.locator(ROWS).first()
  await row.waitFor()
  const cells = (await row.locator('td').allInnerTexts()).map((s) => s.trim())
  assert.equal(cells[1], '1')
  assert.equal(cells[2], '2')
  assert.match(cells[6], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/)
  const name = cells[5]
  await (await rowButton(page, name, '打印')).click()
  const dlg = page.locator('.el-dialog__wrapper:visible .el-dialog')
  await dlg.locator('#hisPrintArea table').first().waitFor()
  assert.equal(await dlg.locator('#hisPrintArea table').count(), 2)
  assert.match(await dlg.locator('.draw-time').innerText(), /^抽取时间:\d{4}-\d\d-\d\d \d\d:\d\d$/)
  await shot(page, 'history-print')
  await dlg.getByRole('button', { name: '打印' }).click()
  await page.waitForFunction(() => !!document.getElementById('myIframe'))
})
