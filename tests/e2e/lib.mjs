// Shared pieces of the browser tests: the program in a fresh working
// directory, Debian's Chromium through playwright-core, login and screenshots.
import { spawn } from 'node:child_process'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import net from 'node:net'
import { before, after } from 'node:test'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'
import ExcelJS from 'exceljs'

const here = path.dirname(fileURLToPath(import.meta.url))
export const BASE = 'http://127.0.0.1:8081'
// The installation's initial password, and the one the shared login set-up
// changes it to when the service asks for a change first.
export const PASSWORD = '840517'
export const CHANGED_PASSWORD = '73052468'
// The password the running program takes now (each program starts in a fresh
// working directory, so with the initial one).
let currentPassword = PASSWORD
export function password() {
  return currentPassword
}
// The rows of the register and history tables (the fixed action column is a
// table of its own, with copies of the rows).
export const ROWS = '.el-table__body-wrapper .el-table__body tr'
const shotDir = path.join(here, 'screenshots')

function portOpen() {
  return new Promise((resolve) => {
    const s = net.connect(8081, '127.0.0.1')
    s.once('connect', () => { s.destroy(); resolve(true) })
    s.once('error', () => resolve(false))
  })
}

async function waitFor(cond, ms, what) {
  const end = Date.now() + ms
  while (Date.now() < end) {
    if (await cond()) return
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error('timed out waiting for ' + what)
}

// The inode of the socket listening on 127.0.0.1:8081 (in this process's
// network namespace), from the kernel's table; null when there is none.
function listenerInode() {
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let text = ''
    try {
      text = fs.readFileSync(table, 'utf8')
    } catch (e) {
      continue
    }
    for (const line of text.split('\n').slice(1)) {
      const f = line.trim().split(/\s+/)
      // local address (hex ip:port), state 0A = LISTEN, the inode tenth
      if (f.length > 9 && /:1F91$/.test(f[1]) && f[3] === '0A') return f[9]
    }
  }
  return null
}

// True when the process `pid` holds the socket listening on the port.
function listensOnPort(pid) {
  const inode = listenerInode()
  if (!inode) return false
  let fds = []
  try {
    fds = fs.readdirSync(`/proc/${pid}/fd`)
  } catch (e) {
    return false
  }
  return fds.some((fd) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/fd/${fd}`) === `socket:[${inode}]`
    } catch (e) {
      return false
    }
  })
}

// Starts the program with --headless in a new temporary directory.
export async function startProgram() {
  const bin = process.env.LOTVANE_BIN
  if (!bin) throw new Error('LOTVANE_BIN is not set')
  // Another copy may still be shutting down (or another test run on this
  // machine may hold the port for a while): wait for it to be free.
  await waitFor(async () => !(await portOpen()), 120000, '127.0.0.1:8081 to be free')
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lotvane-e2e-'))
  const env = Object.assign({}, process.env)
  delete env.LOTVANE_INITIAL_PASSWORD
  const child = spawn(bin, ['--headless'], { cwd: dir, env, stdio: ['ignore', 'pipe', 'pipe'] })
  let output = ''
  child.stdout.on('data', (d) => { output += d })
  child.stderr.on('data', (d) => { output += d })
  const exited = new Promise((resolve) => child.once('exit', resolve))
  // The port may have been taken by another process in the meantime, in
  // which case ours ends: wait until ours is the one listening, or has ended.
  await waitFor(async () => child.exitCode !== null || listensOnPort(child.pid), 60000, 'the program to listen')
  if (child.exitCode !== null) throw new Error('the program ended early: ' + output)
  currentPassword = PASSWORD
  return {
    dir,
    output: () => output,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM')
      const t = setTimeout(() => child.kill('SIGKILL'), 5000)
      await exited
      clearTimeout(t)
      await waitFor(async () => !(await portOpen()), 30000, 'the port to close')
      fs.rmSync(dir, { recursive: true, force: true })
    }
  }
}

// Run in every page before its own scripts: keeps the text of every toast
// (Element's el-message) and notice (el-notification) the page shows, in
// order, so that a test can check what the page said after the toast has
// gone (a toast lasts three seconds, which a busy machine may spend before
// the test looks); and counts the page's requests under way (axios and the
// upload widgets use XMLHttpRequest).
function recordPage() {
  const said = []
  let open = 0
  Object.defineProperty(window, '__lotvaneToasts', { value: said })
  Object.defineProperty(window, '__lotvaneOpenRequests', { get: () => open })
  const send = XMLHttpRequest.prototype.send
  XMLHttpRequest.prototype.send = function () {
    open++
    let ended = false
    this.addEventListener('loadend', () => {
      if (!ended) open--
      ended = true
    })
    return send.apply(this, arguments)
  }
  const note = (node) => {
    if (node.nodeType !== 1) return
    if (node.classList.contains('el-message') || node.classList.contains('el-notification')) {
      said.push(node.textContent.replace(/\s+/g, ' ').trim())
    }
  }
  // (indexed: a test may take NodeList.prototype.forEach away, as IE 11 lacks it)
  new MutationObserver((changes) => {
    for (const c of changes) for (let i = 0; i < c.addedNodes.length; i++) note(c.addedNodes[i])
  }).observe(document, { childList: true, subtree: true })
}

export async function startBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lotvane-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1600, height: 1000 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync']
  })
  // generous: the tests run on busy machines; a wait ends when its state is
  // there, however soon
  context.setDefaultTimeout(30000)
  await context.addInitScript(recordPage)
  const page = context.pages()[0] || await context.newPage()
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  return {
    context,
    page,
    errors,
    async close() {
      await context.close()
      fs.rmSync(profile, { recursive: true, force: true })
    }
  }
}

// Where a file the tests keep for a look goes (screenshots/<name>), the folder made.
export function shotPath(name) {
  fs.mkdirSync(shotDir, { recursive: true })
  return path.join(shotDir, name)
}

export async function shot(page, name) {
  fs.mkdirSync(shotDir, { recursive: true })
  await settled(page)
  await page.screenshot({ path: path.join(shotDir, name + '.png') })
}

// Waits until nothing moves: no fade, dialog or menu transition under way
// (Vue's *-enter-active and *-leave-active classes) and no finite animation
// running (the spinners run forever and do not count).
export async function settled(page) {
  await page.waitForFunction(() => {
    const moving = document.getAnimations().some((a) => a.playState === 'running' && a.effect &&
      a.effect.getComputedTiming().endTime !== Infinity)
    return !moving && !document.querySelector('[class*="-enter-active"], [class*="-leave-active"]')
  })
}

// Waits until the page has had every answer it asked for and shows it: no
// request under way, no loading mask shown, nothing moving.
export async function quiet(page) {
  await page.waitForFunction(() => window.__lotvaneOpenRequests === 0 &&
    [...document.querySelectorAll('.el-loading-mask')].every((m) => getComputedStyle(m).display === 'none'))
  await settled(page)
  await page.waitForFunction(() => window.__lotvaneOpenRequests === 0)
}

// Logs in through the login page and waits for the introduction page. When
// the service asks for the initial password to be changed first, the page
// shows the password page: change it there (the program's password is then
// CHANGED_PASSWORD) and go on.
export async function login(page, pwd = currentPassword) {
  await page.goto(BASE + '/#/login')
  await page.getByPlaceholder('账号').fill('admin')
  await page.getByPlaceholder('密码').fill(pwd)
  await page.getByRole('button', { name: '登录' }).click()
  await page.waitForURL(/#\/(about|chPassword)$/)
  if (/#\/chPassword$/.test(page.url())) {
    await changePasswordOnPage(page, pwd, CHANGED_PASSWORD)
    await page.waitForURL(/#\/about$/)
  }
}

export async function changePasswordOnPage(page, oldPwd, newPwd) {
  await page.getByPlaceholder('旧密码').fill(oldPwd)
  await page.getByPlaceholder('新密码').fill(newPwd)
  await page.getByPlaceholder('确认密码').fill(newPwd)
  const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/changePwd')
  await page.getByRole('button', { name: '更改' }).click()
  const body = await (await answer).json()
  if (!body.success) throw new Error('changing the password failed: ' + body.msg)
  await toastShown(page, '修改成功')
  currentPassword = newPwd
}

// Calls a service route from inside the page (same origin, session cookie and
// the page token the login left in session storage).
export async function call(page, route, params = {}) {
  return page.evaluate(async ([route, params]) => {
    const q = new URLSearchParams(params).toString()
    const headers = { 'X-Lotvane-Token': sessionStorage.getItem('token') || '' }
    const r = await fetch(route + (q ? '?' + q : ''), { credentials: 'same-origin', headers })
    return r.json()
  }, [route, params])
}

// What the page said: the texts of the toasts and notices it has shown since
// it was loaded (or since forgetToasts), oldest first, gone or not.
export async function shownToasts(page) {
  return page.evaluate(() => window.__lotvaneToasts.slice())
}

export async function forgetToasts(page) {
  await page.evaluate(() => { window.__lotvaneToasts.length = 0 })
}

// Checks that the page has shown a toast or notice holding `text` since the
// last one this found (the record outlasts the toast). Call it after waiting
// for what the action leaves behind (a row, a closed dialog, the request's
// answer): a toast alone is gone after three seconds. It still waits a
// little, as a toast may follow the answer by a moment. Gives the full text.
export async function toastShown(page, text) {
  try {
    const found = await page.waitForFunction((t) => {
      const said = window.__lotvaneToasts
      const i = said.findIndex((m) => m.includes(t))
      return i >= 0 && said.splice(0, i + 1).pop()
    }, text)
    return found.jsonValue()
  } catch (e) {
    const said = await shownToasts(page).catch(() => [])
    throw new Error(`no toast held "${text}"; the page said since: ${JSON.stringify(said)} (${e.message})`)
  }
}

// Clicks the frame's menu entry and waits for the title strip to follow and
// for the previous view to fade out. The title changes at once, but the old
// view stays in the page for the 0.2 s of its fade; its instance is already
// destroyed, so its buttons do nothing and its inputs still show old values
// (going back to the same page within the fade would find those).
export async function openMenu(page, label) {
  await page.locator('.el-menu-item', { hasText: label }).click()
  await page.locator('.page-title', { hasText: label }).waitFor()
  await page.waitForFunction(() => !document.querySelector('.fade-leave-active'))
}

// Adds records through the service (the page's session cookie), for test data.
export async function addInspectors(page, list) {
  for (const ins of list) {
    const r = await call(page, '/addInspactor', { inspactor: JSON.stringify(Object.assign({ ID: 0, Gender: '男', IsLeader: false }, ins)) })
    if (!r.success) throw new Error('adding inspector failed: ' + r.msg)
  }
}

export async function addMerchants(page, list) {
  for (const mc of list) {
    const r = await call(page, '/addMerchant', { merchant: JSON.stringify(Object.assign({ ID: 0, AssignCount: 0 }, mc)) })
    if (!r.success) throw new Error('adding merchant failed: ' + r.msg)
  }
}

// Answers the open Element UI message box with its "确定" or "取消" button.
export async function answerBox(page, text, button) {
  const box = page.locator('.el-message-box', { hasText: text })
  await box.waitFor()
  await box.getByRole('button', { name: button }).click()
  await box.waitFor({ state: 'hidden' })
}

// Parameters (query string and form body) of the next request to a route
// made while `action` runs.
export async function paramsOf(page, route, action) {
  const [req] = await Promise.all([
    page.waitForRequest((r) => new URL(r.url()).pathname === route),
    action()
  ])
  return requestParams(req)
}

// Holds back the answers to the GET route `route` (the page's requests carry
// a query) until `release()`; `asked` counts the requests held so far, and
// `reached` settles with the first.
export async function holdAnswers(page, route) {
  let open, reached
  const held = new Promise((r) => { open = r })
  const pattern = '**' + route + '?*'
  const hold = async (r) => {
    state.asked++
    reached()
    await held
    await r.continue()
  }
  const state = {
    asked: 0,
    reached: new Promise((r) => { reached = r }),
    async release() {
      open()
      await page.unroute(pattern, hold)
    }
  }
  await page.route(pattern, hold)
  return state
}

// The answer (its JSON envelope) of the next request to `route` made while
// `action` runs.
export async function answerOf(page, route, action) {
  const [res] = await Promise.all([
    page.waitForResponse((r) => new URL(r.url()).pathname === route),
    action()
  ])
  return res.json()
}

// Presses the draw page's 一键抽取 and waits for the draw's answer and, when
// it drew, for the end of its animation: the button enabled again and the
// caption 抽取完成 (the button stays disabled from the press until then, so
// a caption left by an earlier draw does not count). Gives the answer's
// envelope.
export async function drawOnPage(page) {
  const body = await answerOf(page, '/assign', () => page.getByRole('button', { name: '一键抽取' }).click())
  if (body.success) await drawFinished(page)
  return body
}

// Waits for the end of the draw page's animation, after a press of 一键抽取
// whose draw succeeded.
export async function drawFinished(page) {
  await page.waitForFunction(() => {
    const b = [...document.querySelectorAll('button')].find((e) => e.textContent.includes('一键抽取'))
    const caption = document.querySelector('.status')
    return b && !b.disabled && caption && caption.textContent.includes('抽取完成')
  })
}

export function requestParams(req) {
  const params = new URL(req.url()).searchParams
  const type = req.headers()['content-type'] || ''
  if (type.startsWith('application/x-www-form-urlencoded')) {
    for (const [k, v] of new URLSearchParams(req.postData() || '')) params.append(k, v)
  }
  return params
}

// The viewport sizes the pages are checked at.
export const SIZES = [[1366, 768], [1920, 1080], [1024, 700]]

// For a file of tests: starts the program and a browser before the file's
// tests (and logs in, unless loggedIn is false), stops both after them.
// `ready` is given the object holding `program`, `browser` and `page`.
export function browserSession (ready, { loggedIn = true } = {}) {
  const s = {}
  before(async () => {
    s.program = await startProgram()
    s.browser = await startBrowser()
    s.page = s.browser.page
    if (loggedIn) await login(s.page)
    ready(s)
  })
  after(async () => {
    if (s.browser) await s.browser.close()
    if (s.program) await s.program.stop()
  })
  return s
}

export function loggedInSession (ready) {
  return browserSession(ready)
}

// Writes a one-sheet workbook: the header row, then the rows.
export async function workbook(file, header, rows) {
  const wb = new ExcelJS.Workbook()
  const ws = wb.addWorksheet('Sheet1')
  ws.addRow(header)
  for (const r of rows) ws.addRow(r)
  await wb.xlsx.writeFile(file)
}

// A button of the fixed action column in the table row that holds `text`.
export async function rowButton(page, text, name) {
  await page.locator(ROWS, { hasText: text }).first().waitFor()
  const texts = await page.locator(ROWS).allInnerTexts()
  const i = texts.findIndex((t) => t.includes(text))
  if (i < 0) throw new Error('no table row holds ' + text)
  return page.locator('.el-table__fixed-right .el-table__body tr').nth(i).getByRole('button', { name })
}

// An entry of the 更多 menu of the table row that holds `text` (the menu is
// opened by this call).
export async function rowMenuItem(page, text, name) {
  const button = await rowButton(page, text, '更多')
  // Element's dropdown turns its menu on and off with each click: a menu
  // left open before (or a click on a row the table has just drawn anew)
  // leaves it shut. The dropdown's own state says which; click until open.
  const open = () => button.evaluate((b) => {
    const d = b.closest('.el-dropdown')
    return !!(d && d.__vue__ && d.__vue__.visible)
  })
  for (let tries = 0; tries < 3 && !(await open()); tries++) await button.click()
  const item = page.locator('.el-dropdown-menu:visible .el-dropdown-menu__item', { hasText: name })
  await item.waitFor()
  return item
}
