// The page's self-check: on its first load, before any login, it posts what
// it runs on to "/clientInfo" (document mode, user agent, the polyfills it
// needed, the first script error, whether the app started); the program
// writes one line in its log (the data directory's logs/) and the 数据维护
// page shows the latest report.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import path from 'node:path'
import { BASE, browserSession, login, openMenu, shot } from '../lib.mjs'

let page
const session = browserSession((s) => { page = s.page }, { loggedIn: false })

// The log lines of the program under test that hold `text`.
function logLines(text) {
  const dir = path.join(session.program.dir, 'logs')
  if (!fs.existsSync(dir)) return []
  const out = []
  for (const name of fs.readdirSync(dir)) {
    for (const line of fs.readFileSync(path.join(dir, name), 'utf8').split('\n')) {
      if (line.includes(text)) out.push(line)
    }
  }
  return out
}

async function waitLogLines(text, count) {
  const end = Date.now() + 30000
  while (Date.now() < end) {
    const lines = logLines(text)
    if (lines.length >= count) return lines
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error(`timed out waiting for ${count} log line(s) with ${text}: ${logLines(text).join('\n')}`)
}

// The body of the next report the page posts while `action` runs.
async function nextReport(action) {
  const [req] = await Promise.all([
    page.waitForRequest((r) => new URL(r.url()).pathname === '/clientInfo' && r.method() === 'POST'),
    action()
  ])
  const body = req.postData() || ''
  assert.ok(Buffer.byteLength(body) <= 4096, 'the report stays under the cap: ' + body.length)
  return Object.fromEntries(new URLSearchParams(body))
}

test('the login page reports its engine once, and the log has the line', async () => {
  const posts = []
  const count = (r) => { if (new URL(r.url()).pathname === '/clientInfo') posts.push(r.method()) }
  page.on('request', count)
  const report = await nextReport(() => page.goto(BASE + '/#/login'))
  assert.equal(report.documentMode, '') // not an IE engine
  assert.match(report.userAgent, /Chrome\//)
  assert.equal(report.polyfills, '') // Chromium lacks nothing
  assert.equal(report.error, '')
  assert.equal(report.app, 'started')
  const lines = await waitLogLines('client info ', 1)
  assert.equal(lines.length, 1)
  assert.match(lines[0], /level=info/)
  assert.match(lines[0], /documentMode=\\"\\" app=\\"started\\" polyfills=\\"\\" error=\\"\\" userAgent=\\"Mozilla\/5\.0 .*Chrome\//)
  // moving around in the page sends nothing more: once per page load. The
  // mark shows that the document stayed (no load, so no report due); every
  // request the page made meanwhile has had its answer.
  await page.evaluate(() => { window.__e2eSameDocument = true })
  await page.goto(BASE + '/#/404')
  await page.goto(BASE + '/#/login')
  await page.getByRole('button', { name: '登录' }).waitFor()
  assert.equal(await page.evaluate(() => window.__e2eSameDocument), true)
  await page.waitForFunction(() => window.__lotvaneOpenRequests === 0)
  page.off('request', count)
  assert.deepEqual(posts, ['POST'])
})

test('an IE-like engine: the missing DOM interfaces are filled and named, a script error is reported', async () => {
  // Before any script of the page: take away what IE 11 lacks, give the
  // document IE's documentMode and let a library script fail to load.
  await page.addInitScript(() => {
    delete Element.prototype.closest
    Element.prototype.msMatchesSelector = Element.prototype.matches
    delete Element.prototype.matches
    delete NodeList.prototype.forEach
    Object.defineProperty(document, 'documentMode', { value: 11 })
  })
  await page.route('**/static/js/vendor.*.js', (route) => route.fulfill({
    contentType: 'application/javascript', body: 'throw new Error("e2e: the vendor script failed")'
  }))
  const report = await nextReport(() => page.goto(BASE + '/?ie#/login'))
  await page.unroute('**/static/js/vendor.*.js')
  assert.equal(report.documentMode, '11')
  assert.equal(report.polyfills, 'Element.prototype.matches,Element.prototype.closest,NodeList.prototype.forEach')
  assert.match(report.error, /e2e: the vendor script failed at http:\/\/127\.0\.0\.1:8081\/static\/js\/vendor\.\w+\.js:1:/)
  assert.equal(report.app, 'not started')
  const lines = await waitLogLines('e2e: the vendor script failed', 1)
  assert.match(lines[0], /documentMode=\\"11\\" app=\\"not started\\" polyfills=\\"Element\.prototype\.matches,Element\.prototype\.closest,NodeList\.prototype\.forEach\\"/)
  // the polyfills behave
  assert.equal(await page.evaluate(() => {
    const el = document.createElement('div')
    el.innerHTML = '<p class="x"><span></span></p>'
    let n = 0
    el.querySelectorAll('span').forEach(() => { n++ })
    return el.querySelector('span').closest('.x') === el.firstChild && n === 1
  }), true)
})

test('数据维护 shows the latest report', async () => {
  // a fresh page without the IE set-up: its report is the latest
  const fresh = await page.context().newPage()
  const [req] = await Promise.all([
    fresh.waitForRequest((r) => new URL(r.url()).pathname === '/clientInfo' && r.method() === 'POST'),
    fresh.goto(BASE + '/#/login')
  ])
  await req.response()
  await login(fresh)
  await openMenu(fresh, '数据维护')
  const block = fresh.locator('.client-info')
  await block.locator('td', { hasText: 'Chrome/' }).waitFor()
  const text = await block.innerText()
  assert.match(text, /本机页面环境/)
  assert.match(text, /文档模式\s+无（非 IE 引擎）/)
  assert.match(text, /补齐的接口\s+无/)
  assert.match(text, /脚本错误\s+无/)
  assert.match(text, /页面启动\s+正常/)
  await shot(fresh, 'maintenance-client-info')
  await fresh.close()
})
