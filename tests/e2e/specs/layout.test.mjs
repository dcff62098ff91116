// Every page as a user meets it at the common window sizes, with registers of
// a few hundred rows imported through the pages: nothing covered, the row
// buttons in view, no title cut or wrapped letter by letter. Screenshots of
// each page at each size go to screenshots/<width>x<height>-<page>.png.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import fs from 'node:fs'
import os from 'node:os'
import path from 'node:path'
import {
  BASE, loggedInSession, shot, shotPath, toastShown, openMenu, call, addInspectors, SIZES, workbook, drawOnPage, quiet
} from '../lib.mjs'

let page
loggedInSession((s) => { page = s.page })

// A small deterministic source, so that every run imports the same rows.
function seeded(seed) {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
  }
}

const SURNAMES = '王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈'
const GIVEN = ['伟', '芳', '娜', '秀英', '敏', '静', '丽', '强', '磊', '军', '洋', '勇', '艳', '杰', '娟', '涛', '明', '超', '秀兰', '霞', '平', '刚', '桂英', '建华', '志强', '海燕', '晓东', '文博']
const DEPTS = ['市市场监督管理局', '城东市场监管所', '城西市场监管所', '高新区市场监管所', '经开区市场监管所', '综合执法支队']
const RANKS = ['科员', '副科长', '科长', '所长', '副所长', '执法队员']
const CATS = ['食品安全', '特种设备', '价格监督', '广告监管', '计量标准', '药品医疗器械']
const AREAS = ['城东区', '城西区', '高新区', '经开区', '南湖街道', '北山镇']
const SHOPS = ['便利店', '餐饮有限公司', '超市', '药房', '五金商行', '食品批发部', '服装店', '汽车维修中心', '电子科技有限公司', '农贸市场']
const STREETS = ['人民路', '解放大道', '建设街', '中山路', '和平街', '文化路', '工业园区']

function pick(rand, list) {
  return list[Math.floor(rand() * list.length)]
}

function personName(rand) {
  return pick(rand, [...SURNAMES]) + pick(rand, GIVEN)
}

async function inspectorBook(file, n) {
  const rand = seeded(7)
  const rows = []
  for (let i = 1; i <= n; i++) {
    rows.push([String(i), '3201' + String(100000 + i), pick(rand, DEPTS), personName(rand), rand() < 0.6 ? '男' : '女',
      rand() < 0.8 ? '行政编制' : '事业编制', pick(rand, RANKS), '025-8' + String(1000000 + Math.floor(rand() * 8999999)).slice(1),
      pick(rand, CATS), pick(rand, CATS), rand() < 0.5 ? '综合执法' : '专项执法', '2025-01-01至2029-12-31'])
  }
  await workbook(file, ['序号', '执法证件编号', '单位名称', '姓名', '性别', '编制性质', '职务', '单位电话',
    '执法类别', '执法类别1', '执法类型', '有效期限'], rows)
}

async function merchantBook(file, n) {
  const rand = seeded(11)
  const rows = []
  for (let i = 1; i <= n; i++) {
    const area = pick(rand, AREAS)
    const code = '91320' + String(1000000000000 + i * 7919).slice(0, 13)
    rows.push([String(i), area, code, area + pick(rand, [...SURNAMES]) + '记' + pick(rand, SHOPS), personName(rand),
      area + pick(rand, STREETS) + (1 + Math.floor(rand() * 300)) + '号', '138' + String(10000000 + Math.floor(rand() * 89999999))])
  }
  await workbook(file, ['序号', '所属地区', '统一社会信用代码/组织机构代码', '企业名称', '法人姓名', '具体地址', '联系电话'], rows)
}

async function importThroughPage(menu, file, count) {
  await openMenu(page, menu)
  await page.locator('.el-pagination__total').waitFor()
  await page.locator('.el-upload__input').setInputFiles(file)
  await page.locator('.el-pagination__total', { hasText: String(count) }).waitFor()
  await toastShown(page, `成功导入${count}条数据.`)
}

test('registers of a few hundred rows import through the pages', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lotvane-e2e-books-'))
  await inspectorBook(path.join(dir, '执法人员名录.xlsx'), 240)
  await merchantBook(path.join(dir, '市场主体名录.xlsx'), 360)
  await importThroughPage('执法人员库', path.join(dir, '执法人员名录.xlsx'), 240)
  await importThroughPage('市场主体库', path.join(dir, '市场主体名录.xlsx'), 360)
  fs.rmSync(dir, { recursive: true, force: true })
  const leaders = []
  for (let i = 1; i <= 6; i++) leaders.push({ Name: '组长' + '甲乙丙丁戊己'[i - 1], Number: 'Z' + i, Dept: DEPTS[i % DEPTS.length], IsLeader: true })
  await addInspectors(page, leaders)
  const saved = await call(page, '/saveCfg', { GROUP_COUNT: '5', INSPACTOR_COUNT: '3', MAERCHENT_COUNT: '4' })
  assert.ok(saved.success, saved.msg)
})

// Problems of the current page as the user sees it, as texts.
function layoutProblems(page) {
  return page.evaluate(async () => {
    const problems = []
    const shown = (el) => {
      const r = el.getBoundingClientRect()
      if (r.width === 0 || r.height === 0) return false
      for (let e = el; e; e = e.parentElement) {
        const st = getComputedStyle(e)
        if (st.visibility === 'hidden' || st.display === 'none') return false
      }
      return true
    }
    const name = (el) => (el.innerText || el.placeholder || el.className || el.tagName).trim().slice(0, 20)
    const vw = document.documentElement.clientWidth
    // the row buttons: inside the table's box and the window, without
    // sideways scrolling
    let rowButtons = 0
    for (const b of document.querySelectorAll('.el-table__body button')) {
      if (!shown(b)) continue
      rowButtons++
      const r = b.getBoundingClientRect()
      const table = b.closest('.el-table').getBoundingClientRect()
      if (r.left < Math.max(0, table.left) || r.right > Math.min(vw, table.right)) {
        problems.push('row button out of view: ' + name(b))
      }
    }
    if (document.querySelector('.el-table__body-wrapper tbody tr') && rowButtons === 0) problems.push('no row buttons')
    // column titles whole, on one line unless the title marks where it may
    // break (a zero-width space)
    for (const c of document.querySelectorAll('.el-table__header-wrapper th > .cell')) {
      if (!shown(c)) continue
      if (c.scrollWidth > c.clientWidth) problems.push('column title cut: ' + c.innerText)
      const tops = new Set()
      for (const node of c.childNodes) {
        if (node.nodeType !== 3) continue
        const range = document.createRange()
        range.selectNodeContents(node)
        for (const rect of range.getClientRects()) if (rect.width > 0) tops.add(Math.round(rect.top))
      }
      const lines = tops.size
      const breaks = (c.textContent.match(/\u200b/g) || []).length
      if (lines > 1 + breaks) problems.push('column title wrapped: ' + c.innerText)
    }
    // the 序号 column holds its numbers
    const heads = [...document.querySelectorAll('.el-table__header-wrapper th')]
    const seq = heads.findIndex((th) => th.innerText.trim() === '序号')
    if (seq >= 0) {
      for (const tr of document.querySelectorAll('.el-table__body-wrapper tr')) {
        const cell = tr.children[seq] && tr.children[seq].querySelector('.cell')
        if (cell && cell.scrollWidth > cell.clientWidth) problems.push('序号 cut: ' + cell.innerText)
      }
    }
    // every control can be reached: the element at its centre is itself
    const controls = document.querySelectorAll('.content-container button, .content-container .el-pager li, .content-container input')
    for (const el of controls) {
      if (!shown(el) || el.closest('.el-table__body-wrapper')) continue
      el.scrollIntoView({ block: 'center', inline: 'nearest' })
      await new Promise((r) => requestAnimationFrame(r))
      const r = el.getBoundingClientRect()
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
      if (!hit || !(el === hit || el.contains(hit) || (el.tagName === 'INPUT' && hit.contains(el)))) {
        problems.push('covered: ' + name(el) + ' by ' + (hit ? hit.className || hit.tagName : 'nothing'))
      }
    }
    // the footer comes after the page, never over it
    const footer = document.querySelector('.footer')
    const content = document.querySelector('.content-wrapper')
    if (footer && content) {
      // the page's own box and everything in it, however tall
      let bottom = content.getBoundingClientRect().bottom
      for (const el of content.querySelectorAll('*')) {
        if (shown(el)) bottom = Math.max(bottom, el.getBoundingClientRect().bottom)
      }
      if (footer.getBoundingClientRect().top < bottom - 1) problems.push('footer over the page')
    }
    document.querySelector('.content-container').scrollTop = 0
    return problems
  })
}

async function drawAtThisSize() {
  await openMenu(page, '抽检')
  await page.waitForFunction(() => (document.querySelector('input[placeholder="分组数量"]') || {}).value === '5')
  const answer = await drawOnPage(page)
  assert.ok(answer.success, answer.msg)
}

async function shotEnd(name) {
  await page.evaluate(() => { const c = document.querySelector('.content-container'); c.scrollTop = c.scrollHeight })
  await shot(page, name)
  await page.evaluate(() => { document.querySelector('.content-container').scrollTop = 0 })
}

for (const [w, h] of SIZES) {
  test(`at ${w}×${h} no control is covered and the row buttons are in view`, async () => {
    await page.setViewportSize({ width: w, height: h })
    const size = `${w}x${h}`
    const checks = [
      ['抽检', 'draw', drawAtThisSize],
      ['执法人员库', 'inspector', null],
      ['市场主体库', 'merchant', null],
      ['历史记录查询', 'history', null],
      ['检查结果', 'results', null],
      ['密码设置', 'password', null],
      ['数据维护', 'maintenance', null],
      ['系统介绍', 'about', null]
    ]
    for (const [menu, label, prepare] of checks) {
      if (prepare) await prepare()
      else await openMenu(page, menu)
      if (['inspector', 'merchant', 'history', 'results'].includes(label)) {
        await page.locator('.el-table__body-wrapper tr').first().waitFor()
      }
      await quiet(page)
      await shot(page, `${size}-${label}`)
      assert.deepEqual(await layoutProblems(page), [], `${label} at ${size}`)
      await shotEnd(`${size}-${label}-end`)
    }
    // the search bar's buttons on the line of the inputs
    if (w >= 1366) {
      for (const menu of ['执法人员库', '市场主体库']) {
        await openMenu(page, menu)
        const input = await page.locator('.search-bar input').first().boundingBox()
        const button = await page.getByRole('button', { name: '新增' }).boundingBox()
        assert.ok(Math.abs(input.y + input.height / 2 - (button.y + button.height / 2)) < 6, `${menu} at ${size}`)
      }
    }
    // the last page of the inspectors: three-digit 序号
    await openMenu(page, '执法人员库')
    await page.locator('.el-pager li.number').last().click()
    await page.locator('.el-pager li.number', { hasText: /^24$/ }).click()
    await page.locator('.el-pager li.number.active', { hasText: /^24$/ }).waitFor()
    await page.locator('.el-table__body-wrapper tr', { hasText: '240' }).first().waitFor()
    // the list's mask goes after its answer, then fades
    await quiet(page)
    assert.deepEqual(await layoutProblems(page), [], `inspector last page at ${size}`)
    await shot(page, `${size}-inspector-last`)
    // an edit dialog
    await page.locator('.el-table__fixed-right .el-table__body tr').first().getByRole('button', { name: '编辑' }).click()
    await page.locator('.el-dialog', { hasText: '编辑执法人员信息' }).waitFor()
    await shot(page, `${size}-inspector-edit`)
    await page.locator('.el-dialog', { hasText: '编辑执法人员信息' }).getByRole('button', { name: '取消' }).click()
  })
}

// The print of a draw of five groups (3 inspectors and 4 entities each), as
// the print frame holds it, laid out on A4 paper: the result document's
// parts in its order on at most two pages. The PDF goes to screenshots/.
test('the printout of a draw is one short A4 document', async () => {
  await page.setViewportSize({ width: 1366, height: 768 })
  await openMenu(page, '历史记录查询')
  await page.locator('.el-table__fixed-right .el-table__body tr').first().getByRole('button', { name: '打印' }).click()
  const dlg = page.locator('.el-dialog__wrapper:visible .el-dialog')
  await dlg.locator('#hisPrintArea table').first().waitFor()
  await dlg.getByRole('button', { name: '打印' }).click()
  const frame = await page.waitForFunction(() => {
    const f = document.getElementById('myIframe')
    const d = f && f.contentDocument
    return d && d.body && d.body.innerHTML && (d.doctype ? '<!DOCTYPE html>' : '') + d.documentElement.outerHTML
  })
  const html = await frame.jsonValue()
  fs.writeFileSync(shotPath('print-five-groups.html'), html)
  await page.keyboard.press('Escape')

  const paper = await page.context().newPage()
  try {
    // the frame's links to the page's styles are relative to the service
    await paper.setContent(html.replace('<head>', `<head><base href="${BASE}/">`))
    await paper.emulateMedia({ media: 'print' })
    const pdf = await paper.pdf({ path: shotPath('print-five-groups.pdf'), format: 'A4', preferCSSPageSize: true })
    const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page(?![a-z])/g) || []).length
    assert.ok(pages >= 1 && pages <= 2, `${pages} pages`)
    const text = await paper.locator('body').innerText()
    const order = ['Lotvane', '抽检结果', '抽取时间', '分组数量 5 组，每组检查人员 3 名（另加组长 1 名），每组抽检单位 4 户',
      '抽取规则：', '抽取范围：', '第1组', '第5组', '抽取人员签字：', '领导签字：', '抽取凭证：']
    let at = -1
    for (const part of order) {
      const next = text.indexOf(part, at + 1)
      assert.ok(next > at, `${part} after the part before it in: ${text}`)
      at = next
    }
    assert.ok(text.includes('在“历史记录查询”中按“复核”核对') && !text.includes('tools/'), text)
  } finally {
    await paper.close()
  }
})

test('the login and not-found pages at each size', async () => {
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h })
    await page.goto(BASE + '/#/no/such/page')
    await page.getByText('404 page not found').waitFor()
    await shot(page, `${w}x${h}-404`)
  }
  await page.goto(BASE + '/#/login')
  for (const [w, h] of SIZES) {
    await page.setViewportSize({ width: w, height: h })
    await page.getByRole('button', { name: '登录' }).waitFor()
    await shot(page, `${w}x${h}-login`)
  }
})
