// The frame: static serving, login (failure and success), the guard, the 404
// page, the menu and title strip, the introduction carousel and the password
// page's rules.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { BASE, password, browserSession, shot, login, toastShown, openMenu, answerOf } from '../lib.mjs'

let browser, page
browserSession((s) => { browser = s.browser; page = s.page }, { loggedIn: false })

test('the start page loads its scripts without errors and shows the login page', async () => {
  const res = await page.goto(BASE + '/')
  assert.equal(res.status(), 200)
  assert.equal(await page.title(), 'Lotvane')
  await page.getByRole('button', { name: '登录' }).waitFor()
  assert.equal(await page.getByPlaceholder('账号').inputValue(), 'admin')
  assert.equal(await page.getByPlaceholder('密码').inputValue(), '')
  assert.ok(await page.getByText('记住账号').isVisible())
  assert.match(page.url(), /#\/login$/)
  assert.deepEqual(browser.errors, [])
  await shot(page, 'login')
  const missing = await page.request.get(BASE + '/missing.txt')
  assert.equal(missing.status(), 404)
  assert.equal(await missing.text(), '')
})

test('an empty password is caught by the form and sends nothing', async () => {
  await page.goto(BASE + '/#/login')
  let sent = false
  const watch = (req) => { if (req.url().includes('/login?')) sent = true }
  page.on('request', watch)
  await page.getByRole('button', { name: '登录' }).click()
  await page.getByText('请输入密码').waitFor()
  await toastShown(page, '提交失败')
  await shot(page, 'login-empty-password')
  page.off('request', watch)
  assert.equal(sent, false)
})

test('a wrong password shows the service message after 错误', async () => {
  await page.goto(BASE + '/#/login')
  await page.getByPlaceholder('密码').fill('wrong')
  const answer = await answerOf(page, '/login', () => page.getByRole('button', { name: '登录' }).click())
  assert.equal(answer.success, false)
  await toastShown(page, '错误用户名或密码错误。')
  await shot(page, 'login-failed')
  assert.match(page.url(), /#\/login$/)
})

test('the guard sends a logged-out user to the login page', async () => {
  for (const path of ['/#/extract', '/#/inspector', '/#/nowhere']) {
    await page.goto(BASE + path)
    await page.waitForURL(/#\/login$/)
  }
})

test('logging in lands on the introduction page with its menu and carousel', async () => {
  await login(page)
  await page.locator('.page-title', { hasText: '系统介绍' }).waitFor()
  const active = await page.locator('.el-menu-item.is-active').innerText()
  assert.equal(active.trim(), '系统介绍')
  const items = (await page.locator('.el-menu-item').allInnerTexts()).map((s) => s.trim())
  assert.deepEqual(items, ['系统介绍', '抽检', '执法人员库', '市场主体库', '历史记录查询', '检查结果', '密码设置', '数据维护'])
  const icons = await page.locator('.el-menu-item i.fa').evaluateAll((els) => els.map((e) => e.className))
  for (const icon of ['fa-star', 'fa-search', 'fa-address-card', 'fa-list', 'fa-history', 'fa-gear']) {
    assert.ok(icons.some((c) => c.includes(icon)), icon)
  }
  assert.equal(await page.locator('.header .title').innerText(), 'Lotvane')
  // 13 slides (the loop adds two copies), all pictures loaded
  await page.locator('.swiper-slide-active img').waitFor()
  const real = await page.locator('.swiper-slide:not(.swiper-slide-duplicate) img').count()
  assert.equal(real, 13)
  assert.equal(await page.locator('.swiper-pagination-bullet').count(), 13)
  await page.waitForFunction(() => {
    const img = document.querySelector('.swiper-slide-active img')
    return img && img.complete && img.naturalWidth === 2560
  })
  assert.equal(JSON.parse(await page.evaluate(() => sessionStorage.getItem('user'))).name, 'admin')
  await shot(page, 'about')
})

test('an unknown path shows the 404 page when logged in', async () => {
  await page.goto(BASE + '/#/no/such/page')
  await page.waitForURL(/#\/404$/)
  await page.getByText('404 page not found').waitFor()
  await shot(page, '404')
})

test('the password page checks its fields before sending', async () => {
  await page.goto(BASE + '/#/about')
  await openMenu(page, '密码设置')
  await page.getByText('修改密码').waitFor()
  // different texts in the two new-password fields
  const initial = password()
  await page.getByPlaceholder('旧密码').fill(initial)
  await page.getByPlaceholder('新密码').fill('11111111')
  await page.getByPlaceholder('确认密码').fill('22222222')
  await page.getByRole('button', { name: '更改' }).click()
  await page.getByText('两次输入密码不一致!').waitFor()
  await toastShown(page, '请先把表单填完整')
  await shot(page, 'password-mismatch')
  // empty confirmation
  await page.getByPlaceholder('确认密码').fill('')
  await page.getByRole('button', { name: '更改' }).click()
  await page.locator('.el-form-item__error', { hasText: /请再次输入密码|请输入新密码/ }).waitFor()
  // wrong old password: the service's message
  await page.getByPlaceholder('旧密码').fill('000000')
  await page.getByPlaceholder('确认密码').fill('11111111')
  const change = () => answerOf(page, '/changePwd', () => page.getByRole('button', { name: '更改' }).click())
  assert.equal((await change()).success, false)
  await toastShown(page, '旧密码输入错误')
  // the right one changes it; the fields keep their content
  await page.getByPlaceholder('旧密码').fill(initial)
  assert.equal((await change()).success, true)
  await toastShown(page, '修改成功')
  assert.equal(await page.getByPlaceholder('新密码').inputValue(), '11111111')
  await shot(page, 'password-changed')
})

test('going to /login logs out; the new password works', async () => {
  await page.goto(BASE + '/#/login')
  await page.goto(BASE + '/#/extract')
  await page.waitForURL(/#\/login$/)
  await login(page, '11111111')
})
