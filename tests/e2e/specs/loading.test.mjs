// Buttons that act on what a page reads first wait for it: while its answer
// is held back they are disabled (showing Element's loading state where the
// wait is theirs), and once it is in they do their work. (The draw page's
// 保存 and 一键抽取 are in draw.test.mjs.)
import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  loggedInSession, shot, openMenu, call, addInspectors, addMerchants, holdAnswers, answerOf, paramsOf, answerBox, toastShown
} from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

const ORG = '某某市市场监督管理局'

test('buttons wait for the data they act on, then work', async () => {
  await addInspectors(page, [{ Name: '组长甲', Number: 'L1', Dept: '局', IsLeader: true }, { Name: '队员一', Number: 'P1', Dept: '局' }])
  await addMerchants(page, [{ Name: '商户一', Number: 'M1' }, { Name: '商户二', Number: 'M2' }])
  assert.ok((await call(page, '/saveCfg', { ORG_NAME: ORG, GROUP_COUNT: '1', INSPACTOR_COUNT: '1', MAERCHENT_COUNT: '2' })).success)
  const drawn = await call(page, '/assign')
  assert.ok(drawn.success, drawn.msg)

  const cases = [
    // [menu, the route whose answer is held, the buttons that wait for it,
    //  a press once it is in and what that press does]
    ['数据维护', '/cfgs', ['.org-save'], async () => {
      // saved before the stored name was in, the empty field would have erased it
      assert.equal(await page.locator('.org-name input').inputValue(), ORG)
      const params = await paramsOf(page, '/saveCfg', () => page.locator('.org-save').click())
      assert.equal(params.get('ORG_NAME'), ORG)
      await toastShown(page, '实施机关已保存')
    }],
    ['执法人员库', '/allInspector', ['.clear-button'], async () => {
      await page.locator('.clear-button').click()
      await answerBox(page, '将清空执法人员库的全部2条记录', '取消')
      assert.equal((await call(page, '/allInspector')).pagger.total, 2)
    }],
    // while a draw's rows load, its action bar would act on the rows and
    // the upload address of the draw shown before
    ['检查结果', '/results', ['.export-public', '.task-edit', '.results-upload button'], async () => {
      const answer = await answerOf(page, '/exportPublic', () => page.locator('.export-public').click())
      assert.ok(answer.success, answer.msg)
      await page.locator('.el-notification a.export-download').last().waitFor()
    }]
  ]
  for (const [menu, route, buttons, press] of cases) {
    // from another page, so that the page reads its data anew
    await openMenu(page, '系统介绍')
    const held = await holdAnswers(page, route)
    await openMenu(page, menu)
    await held.reached
    for (const b of buttons) {
      await page.locator(b).first().waitFor()
      assert.ok(await page.locator(b).first().isDisabled(), `${menu}: ${b} before the answer`)
    }
    await shot(page, 'waiting-' + route.slice(1))
    await held.release()
    for (const b of buttons) {
      await page.waitForFunction((sel) => { const e = document.querySelector(sel); return e && !e.disabled }, b)
    }
    await press()
  }
})
