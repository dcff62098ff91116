// The draw page (settings, a draw animated to its end, a failed draw) and the
// history page with its print dialog.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  BASE, loggedInSession, shot, toastShown, openMenu, call,
  addInspectors, addMerchants, paramsOf, answerOf, holdAnswers, drawFinished, ROWS, rowButton
} from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

const input = (ph) => page.getByPlaceholder(ph, { exact: true })

test('保存 and 一键抽取 wait for the settings; then a draw without enough leaders shows the service message', async () => {
  // The settings' answer held back: pressed before it, the buttons would
  // check an empty form and do nothing.
  const settings = await holdAnswers(page, '/cfgs')
  await openMenu(page, '抽检')
  const save = page.getByRole('button', { name: '保存' })
  const draw = page.getByRole('button', { name: '一键抽取' })
  await settings.reached
  await page.waitForFunction(() => document.querySelector('.settings-card .el-loading-mask'))
  for (const [name, button] of [['保存', save], ['一键抽取', draw]]) assert.ok(await button.isDisabled(), name)
  await shot(page, 'draw-settings-loading')
  await settings.release()
  await page.waitForFunction(() => (document.querySelector('input[placeholder="分组数量"]') || {}).value)
  for (const [name, button] of [['保存', save], ['一键抽取', draw]]) assert.ok(await button.isEnabled(), name)
  assert.equal(await input('分组数量').inputValue(), '3')
  assert.equal(await input('每组检查人员数量').inputValue(), '3')
  assert.equal(await input('每组抽检单位数量').inputValue(), '4')
  const answer = await answerOf(page, '/assign', () => draw.click())
  assert.equal(answer.success, false)
  assert.equal(await toastShown(page, '错误抽取失败:'), '错误' + answer.msg)
  await page.waitForFunction(() => [...document.querySelectorAll('button')].some((b) => b.textContent.includes('一键抽取') && !b.disabled))
  assert.equal(await page.locator('.result-card').evaluate((e) => getComputedStyle(e).visibility), 'hidden')
  await shot(page, 'draw-failed')
})

test('saving the settings', async () => {
  await input('分组数量').fill('2')
  await input('每组检查人员数量').fill('1')
  await input('每组抽检单位数量').fill('2')
  // the stored settings read again after the save
  const reread = page.waitForResponse((r) => new URL(r.url()).pathname === '/cfgs')
  const params = await paramsOf(page, '/saveCfg', () => page.getByRole('button', { name: '保存' }).click())
  assert.equal(params.get('GROUP_COUNT'), '2')
  assert.equal(params.get('INSPACTOR_COUNT'), '1')
  assert.equal(params.get('MAERCHENT_COUNT'), '2')
  assert.match(params.get('t'), /^\d+$/)
  await reread
  await page.waitForFunction(() => (document.querySelector('input[placeholder="分组数量"]') || {}).value === '2')
  await toastShown(page, '保存成功')
  assert.deepEqual((await call(page, '/cfgs')).data, {
    DRAW_MODE: 'count',
    GROUP_COUNT: '2',
    INSPACTOR_COUNT: '1',
    MAERCHENT_COUNT: '2',
    ORG_NAME: '',
    RATIO_A: '3',
    RATIO_B: '3',
    RATIO_C: '3',
    RATIO_D: '3',
    RATIO_NONE: '3',
    RULE_REST_DAYS: '0',
    RULE_VALIDITY: '0',
    RULE_YEAR_LIMIT: '0',
    SCOPE_AREAS: '',
    SCOPE_CATAGORIES: '',
    SCOPE_DEPTS: ''
  })
  await shot(page, 'draw-settings')
})

test('counts that make no draw are refused on the page, and nothing is sent', async () => {
  const sent = []
  const watch = (req) => {
    const path = new URL(req.url()).pathname
    if (path === '/saveCfg' || path === '/assign') sent.push(path)
  }
  page.on('request', watch)
  const groups = '分组数量必须是大于0的整数'
  const cases = [
    // field, what is typed, what the page says
    ['分组数量', 'abc', groups],
    ['分组数量', '0', groups],
    ['分组数量', '-3', groups],
    ['分组数量', '2.5', groups],
    ['分组数量', '５', groups],
    ['每组检查人员数量', '', '每组检查人员数量必须是不小于0的整数'],
    ['每组抽检单位数量', '-1', '每组抽检单位数量必须是不小于0的整数']
  ]
  for (const [field, value, message] of cases) {
    const before = await input(field).inputValue()
    await input(field).fill(value)
    for (const name of ['保存', '一键抽取']) {
      await page.getByRole('button', { name }).click()
      // the field itself says so, and the press says it in a toast
      await page.locator('.el-form-item__error', { hasText: message }).waitFor()
      await toastShown(page, message)
    }
    if (value === '2.5') await shot(page, 'draw-settings-refused')
    await input(field).fill(before)
  }
  page.off('request', watch)
  assert.deepEqual(sent, [])
  assert.equal((await call(page, '/cfgs')).data.GROUP_COUNT, '2')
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
  await drawFinished(page)
  await toastShown(page, '抽取完成')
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
  // the paper says what the draw was made with, as the history tells it
  assert.ok(html.includes('抽取规则：') && html.includes('另加组长 1 名'), html)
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
  // #, 抽取时间 first, then the counts and the file's name
  assert.equal(cells[0], '1')
  assert.match(cells[1], /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/)
  assert.equal(cells[2], '2')
  const name = cells[5]
  await (await rowButton(page, name, '打印')).click()
  const dlg = page.locator('.el-dialog__wrapper:visible .el-dialog')
  await dlg.locator('#hisPrintArea table').first().waitFor()
  assert.equal(await dlg.locator('#hisPrintArea table').count(), 2)
  const tableRows = await dlg.locator('#hisPrintArea tr').count()
  assert.match(await dlg.locator('.draw-time').innerText(), /^抽取时间:\d{4}-\d\d-\d\d \d\d:\d\d$/)
  await shot(page, 'history-print')
  await dlg.getByRole('button', { name: '打印' }).click()
  await page.waitForFunction(() => !!document.getElementById('myIframe'))

  // A drawn entity deleted from the register stays in the draw, marked.
  const his = (await call(page, '/allHis', { pagger: JSON.stringify({ currentPage: 1, pageSize: 10 }) })).data[0]
  const drawn = (await call(page, '/showHis', { id: his.ID })).data
  const gone = drawn.Groups[1].Merchants[0]
  assert.ok((await call(page, '/delMc', { id: gone.ID })).success)
  // Closed by its button: the keys may still be with the print frame.
  await dlg.locator('.el-dialog__headerbtn').click()
  await dlg.waitFor({ state: 'hidden' })
  await (await rowButton(page, name, '打印')).click()
  const marked = dlg.locator('#hisPrintArea td', { hasText: gone.Name })
  await marked.waitFor()
  assert.equal(await marked.innerText(), gone.Name + '（已删除）')
  assert.equal(await dlg.locator('#hisPrintArea tr').count(), tableRows)
  await shot(page, 'history-print-deleted')
  await page.keyboard.press('Escape')
  await dlg.waitFor({ state: 'hidden' })
})

// "yyyy-MM-dd hh:mm" of a stored time, in the browser's zone (as the page writes it).
function minuteText(rfc3339) {
  return page.evaluate((t) => {
    const d = new Date(t)
    const p = (n) => String(n).padStart(2, '0')
    return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`
  }, rfc3339)
}

// Presses 一键抽取 and waits for the animation's end; returns the routes
// requested meanwhile (of /saveCfg and /assign) and the draw.
async function drawOnPage() {
  const sent = []
  const watch = (req) => {
    const path = new URL(req.url()).pathname
    if (path === '/saveCfg' || path === '/assign') sent.push(path)
  }
  page.on('request', watch)
  const answer = await answerOf(page, '/assign', () => page.getByRole('button', { name: '一键抽取' }).click())
  assert.ok(answer.success, answer.msg)
  await drawFinished(page)
  page.off('request', watch)
  return { sent, result: answer.data }
}

test('typed settings and the chosen scope are saved by 一键抽取, drawn with, and shown again', async () => {
  const west = []
  for (let i = 1; i <= 4; i++) west.push({ Name: '西湖商户' + i, Number: 'W' + i, Area: '西湖区' })
  await addMerchants(page, west)
  await openMenu(page, '系统介绍')
  await openMenu(page, '抽检')
  await page.waitForFunction(() => (document.querySelector('input[placeholder="分组数量"]') || {}).value === '2')
  // Typed, not saved.
  await input('分组数量').fill('1')
  await input('每组检查人员数量').fill('1')
  await input('每组抽检单位数量').fill('3')
  await page.locator('.scope-areas').click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: '西湖区' }).click()
  await page.locator('.pool-summary').click()
  await page.locator('.pool-summary', { hasText: '市场主体 4 户' }).waitFor()

  const first = await drawOnPage()
  assert.deepEqual(first.sent, ['/saveCfg', '/assign'])
  assert.deepEqual([first.result.GroupCount, first.result.GpInspactorCount, first.result.GpMerchantCount], [1, 1, 3])
  for (const m of first.result.Groups[0].Merchants) assert.match(m.Name, /^西湖商户/)
  const cfg = (await call(page, '/cfgs')).data
  assert.deepEqual([cfg.GROUP_COUNT, cfg.INSPACTOR_COUNT, cfg.MAERCHENT_COUNT, cfg.SCOPE_AREAS], ['1', '1', '3', '西湖区'])
  // 抽取时间 is the draw's own time, not the clock.
  const time = '抽取时间:' + await minuteText(first.result.InspactTime)
  assert.equal(await page.locator('#resultArea .draw-time').innerText(), time)
  await shot(page, 'draw-saved-first')

  // Nothing changed since: the draw goes without saving.
  const second = await drawOnPage()
  assert.deepEqual(second.sent, ['/assign'])
  assert.equal(await page.locator('#resultArea .draw-time').innerText(), '抽取时间:' + await minuteText(second.result.InspactTime))

  // The page opened again shows the stored settings and scope.
  await page.reload()
  await page.waitForFunction(() => (document.querySelector('input[placeholder="每组抽检单位数量"]') || {}).value === '3')
  await page.locator('.scope-areas .el-tag', { hasText: '西湖区' }).waitFor()
  await page.locator('.pool-summary', { hasText: '市场主体 4 户' }).waitFor()
  await shot(page, 'draw-scope-kept')
})
