// Logging in as the service sees it: the initial password that must be
// changed first, the page under its other name (localhost), a service that
// lost the session (restarted) and one that does not answer at all.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  BASE, PASSWORD, CHANGED_PASSWORD, startProgram, browserSession, shot, login, toastShown, shownToasts, forgetToasts,
  changePasswordOnPage, openMenu, password, answerOf
} from '../lib.mjs'

let page
// the tests below replace session.program; the session stops the last one
const session = browserSession((s) => { page = s.page }, { loggedIn: false })

// Needs the service to report the initial password at login.
test('the initial password leads to the password page, which stays until it is changed', async () => {
  await page.goto(BASE + '/#/login')
  await page.getByPlaceholder('密码').fill(PASSWORD)
  await page.getByRole('button', { name: '登录' }).click()
  await page.waitForURL(/#\/chPassword$/)
  await page.locator('.el-alert', { hasText: '请先修改初始密码' }).waitFor()
  await toastShown(page, '请先修改初始密码')
  assert.equal(JSON.parse(await page.evaluate(() => sessionStorage.getItem('user'))).initialPassword, true)
  await shot(page, 'password-initial')
  // neither the menu nor the address bar leads elsewhere
  await page.locator('.el-menu-item', { hasText: '抽检' }).click()
  await page.goto(BASE + '/#/inspector')
  await page.waitForURL(/#\/chPassword$/)
  await changePasswordOnPage(page, PASSWORD, CHANGED_PASSWORD)
  await page.waitForURL(/#\/about$/)
  await openMenu(page, '抽检')
  assert.match(page.url(), /#\/extract$/)
})

test('logging in works from http://localhost:8081', async () => {
  const other = 'http://localhost:8081'
  await page.goto(other + '/#/login')
  await page.getByPlaceholder('账号').fill('admin')
  await page.getByPlaceholder('密码').fill('wrong')
  const refused = await answerOf(page, '/login', () => page.getByRole('button', { name: '登录' }).click())
  assert.equal(refused.success, false)
  await toastShown(page, '错误用户名或密码错误。')
  await login(page) // through 127.0.0.1
  // a second login under the other name, and a list read there
  await page.goto(other + '/#/login')
  await page.getByPlaceholder('密码').fill(password())
  await page.getByRole('button', { name: '登录' }).click()
  await page.waitForURL(/localhost:8081\/#\/about$/)
  await openMenu(page, '执法人员库')
  await page.locator('.el-pagination__total', { hasText: '0' }).waitFor()
  await shot(page, 'localhost-inspector')
})

test('退出登录 ends the session on the service, not only in the page', async () => {
  await login(page)
  const token = await page.evaluate(() => sessionStorage.getItem('token'))
  const ended = await answerOf(page, '/logout', () => page.locator('.logout').click())
  assert.equal(ended.success, true)
  await page.waitForURL(/#\/login$/)
  // the old cookie and token, sent as the page would send them
  const status = await page.evaluate(async (t) => (await fetch('/cfgs', { headers: { 'X-Lotvane-Token': t } })).status, token)
  assert.equal(status, 401)
})

test('a login the service never answers stops the spinner and says so', async () => {
  await page.goto(BASE + '/#/login')
  await page.route('**/login?*', (route) => route.abort('connectionrefused'))
  await page.getByPlaceholder('密码').fill('whatever')
  await Promise.all([
    page.waitForEvent('requestfailed', (r) => new URL(r.url()).pathname === '/login'),
    page.getByRole('button', { name: '登录' }).click()
  ])
  await page.waitForFunction(() => ![...document.querySelectorAll('button')].some((b) => b.classList.contains('is-loading')))
  await toastShown(page, '无法连接服务')
  await page.unroute('**/login?*')
  assert.match(page.url(), /#\/login$/)
})

test('after the service restarts, a table request lands on the login page with a message', async () => {
  await login(page)
  await openMenu(page, '市场主体库')
  await page.locator('.el-pagination__total').waitFor()
  await session.program.stop()
  session.program = await startProgram()
  await page.getByRole('button', { name: '查询' }).click()
  await page.waitForURL(/#\/login$/)
  await toastShown(page, '登录已失效，请重新登录')
  assert.equal(await page.evaluate(() => sessionStorage.getItem('user')), null)
  // the draw page's four requests bring one message, not four
  await login(page)
  // The first page's own request (the due counts) answered before the stop,
  // so that the click below is the first request the new service sees.
  await page.locator('.due-line').waitFor()
  await session.program.stop()
  session.program = await startProgram()
  await forgetToasts(page)
  await page.locator('.el-menu-item', { hasText: '抽检' }).click()
  await page.waitForURL(/#\/login$/)
  // every request the draw page made has had its answer
  await page.waitForFunction(() => window.__lotvaneOpenRequests === 0)
  assert.deepEqual((await shownToasts(page)).filter((m) => m.includes('登录已失效')), ['登录已失效，请重新登录'])
})
